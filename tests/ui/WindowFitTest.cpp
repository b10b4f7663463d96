// How large the window is drawn where its work area is too small, and where a window that the
// screen or the taskbar changed under goes: judged on the screen's own pixels, as the owner sees
// them, not on the formula.
#include "WindowFit.h"
#include "WindowPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Windows 10 and 11: title bar and border 31 above, 8 around, at every scaling in logical
// pixels. Wine and X without a window manager: a 22-pixel caption, or nothing.
const QMargins Windows{8, 31, 8, 8};
const QMargins Wine{0, 22, 0, 0};
// The window as built: the designed form and the strip for the USB hint.
const QSize Window{409, 649};

enum class Expect { AsDesigned, Fitted, AtTheFloor };

} // namespace

TEST(WindowFit, theWholeFrameFitsTheWorkAreaAtTheLargestSizeAboveTheFloor)
{
    const struct {
        const char* screen;
        QMargins frame;
        QSize workArea; // logical pixels at the screen's scaling
        double scale;
        Expect expect;
    } cases[] = {
        {"1366x768, Windows 10 taskbar, 100 %", Windows, {1366, 728}, 1.0, Expect::AsDesigned},
        {"exactly the framed window", Windows, {425, 688}, 1.0, Expect::AsDesigned},
        {"one pixel short", Windows, {425, 687}, 1.0, Expect::Fitted},
        {"one pixel short at 150 %", Windows, {425, 687}, 1.5, Expect::Fitted},
        {"1366x768, Windows 10 taskbar, 125 %", Windows, {1093, 582}, 1.25, Expect::Fitted},
        {"1366x768 at 125 % under Wine", Wine, {1093, 614}, 1.25, Expect::Fitted},
        {"1920x1080, Windows 11 taskbar, 150 %", Windows, {1280, 672}, 1.5, Expect::Fitted},
        {"1920x1080, Windows 10 taskbar, 150 %", Windows, {1280, 693}, 1.5, Expect::AsDesigned},
        {"1920x1080, Windows 11 taskbar, 175 %", Windows, {1097, 590}, 1.75, Expect::Fitted},
        {"1920x1080, Windows 11 taskbar, 200 %", Windows, {960, 516}, 2.0, Expect::Fitted},
        {"3840x2160 at 300 %", Windows, {1280, 704}, 3.0, Expect::AsDesigned},
        {"X, 1024x600 at 100 %", {}, {1024, 600}, 1.0, Expect::AtTheFloor},
        {"X, 1024x630 at 100 %", {}, {1024, 630}, 1.0, Expect::Fitted},
        {"X, 1366x768 drawn at 2x", {}, {683, 384}, 2.0, Expect::Fitted},
        {"narrower than the window", Windows, {360, 1000}, 1.25, Expect::Fitted},
        {"1280x720 at 100 %, Windows 10 taskbar", Windows, {1280, 680}, 1.0, Expect::Fitted},
        {"800x480 at 100 %", {}, {800, 480}, 1.0, Expect::AtTheFloor},
        {"800x480 with a panel", {}, {800, 440}, 1.0, Expect::AtTheFloor},
        {"800x480 with a panel", {}, {800, 440}, 1.0, Expect::AtTheFloor},
        {"1366x768 at 200 %, Windows 10 taskbar", Windows, {683, 364}, 2.0, Expect::Fitted},
        {"1366x768 at 200 %, Windows 11 taskbar", Windows, {683, 360}, 2.0, Expect::Fitted},
        {"640x360 at 100 %", Windows, {640, 320}, 1.0, Expect::AtTheFloor},
        {"1024x600 at 200 %", Windows, {512, 280}, 2.0, Expect::AtTheFloor},
        {"1024x768 at 200 %, a slim taskbar", Windows, {512, 360}, 2.0, Expect::Fitted},
        {"1024x600 at 200 %, a taskbar", Windows, {512, 270}, 2.0, Expect::AtTheFloor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const WindowFit::Fit fit = WindowFit::ForWorkArea(Window, c.frame, c.workArea, c.scale);
        // In the screen's own pixels: Qt rounds the window's size to whole ones.
        const QSize drawn(qRound(Window.width() * fit.factor * c.scale),
                          qRound(Window.height() * fit.factor * c.scale));
        const QSize framed = drawn + QSize(qRound((c.frame.left() + c.frame.right()) * c.scale),
                                           qRound((c.frame.top() + c.frame.bottom()) * c.scale));
        const QSize room(qRound(c.workArea.width() * c.scale),
                         qRound(c.workArea.height() * c.scale));
        const double font = WindowFit::DesignedFontPixels * fit.factor * c.scale;
        // The form's own layout, where Qt's factor stops: no smaller than every text is whole at.
        const double controls = WindowFit::SplitShare(fit.factor, c.scale).controls;
        switch (c.expect) {
        case Expect::AsDesigned:
            EXPECT_EQ(fit.factor, 1.0);
            EXPECT_FALSE(fit.belowFloor);
            break;
        case Expect::Fitted:
            EXPECT_LT(fit.factor, 1.0);
            EXPECT_FALSE(fit.belowFloor);
            EXPECT_LE(framed.width(), room.width()) << "the whole frame in the work area";
            EXPECT_LE(framed.height(), room.height());
            // No smaller than it must be: one side meets the work area's edge.
            EXPECT_LE(std::min(room.width() - framed.width(), room.height() - framed.height()), 2);
            EXPECT_NEAR(double(drawn.width()) / drawn.height(),
                        double(Window.width()) / Window.height(), 0.01)
                << "in proportion";
            EXPECT_GE(font, WindowFit::FloorFontPixels);
            EXPECT_GE(controls, WindowFit::FloorControlsShare - 1e-9);
            break;
        case Expect::AtTheFloor:
            EXPECT_TRUE(fit.belowFloor);
            EXPECT_GE(font, WindowFit::FloorFontPixels - 0.01);
            EXPECT_GE(controls, WindowFit::FloorControlsShare - 1e-9);
            EXPECT_TRUE(std::abs(font - WindowFit::FloorFontPixels) < 0.01 ||
                        std::abs(controls - WindowFit::FloorControlsShare) < 1e-9)
                << "at the floor, not below";
            EXPECT_TRUE(framed.width() > room.width() || framed.height() > room.height());
            break;
        }
    }
}

TEST(WindowFit, aWindowIsMovedAsLittleAsItMustToBeInsideTheWorkArea)
{
    const QRect workArea{0, 0, 1280, 672};
    const QSize client{300, 480};
    const struct {
        const char* where;
        QPoint at; // the client area's top left
        QRect workArea;
        QPoint expected;
    } cases[] = {
        {"inside already", {100, 100}, workArea, {100, 100}},
        {"below the work area's edge", {100, 300}, workArea, {100, 672 - 8 - 480}},
        {"right of it", {1100, 100}, workArea, {1280 - 8 - 300, 100}},
        {"its title bar above the top", {100, 5}, workArea, {100, 31}},
        {"left of it", {-50, 100}, workArea, {8, 100}},
        {"on a screen left of the main one", {-200, 100}, {-1920, 0, 1920, 1040}, {-308, 100}},
        {"a taskbar at the top", {100, 40}, {0, 48, 1280, 672}, {100, 79}},
        {"taller than the work area", {100, 100}, {0, 0, 1280, 400}, {100, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QRect placed = KeepInWorkArea({c.at, client}, Windows, c.workArea);
        EXPECT_EQ(placed.topLeft(), c.expected);
        EXPECT_EQ(placed.size(), client);
        const QRect framed = placed.marginsAdded(Windows);
        EXPECT_GE(framed.top(), c.workArea.top()) << "the title bar on the screen";
        if (framed.height() <= c.workArea.height()) {
            EXPECT_TRUE(c.workArea.contains(framed));
        }
    }
}

// Qt's factor for the screen never below one screen pixel to a logical one, where its widgets
// draw wrongly; the form's layout takes the rest.
TEST(WindowFit, theShareIsSplitBetweenTheScreenAndTheFormAtOneScreenPixel)
{
    const struct {
        double factor;
        double screenScale;
        bool formSmaller;
    } cases[] = {
        {1.0, 1.0, false},  {0.92, 1.0, true},  {0.91, 1.25, false}, {0.7, 1.25, true},
        {0.8, 1.25, false}, {0.59, 2.0, false}, {0.4, 2.0, true},    {0.73, 3.0, false},
        {1.0, 0.75, false}, {0.9, 0.75, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " at " << c.screenScale);
        const WindowFit::Split split = WindowFit::SplitShare(c.factor, c.screenScale);
        EXPECT_NEAR(split.screen * split.controls, c.factor, 1e-9) << "the whole share";
        EXPECT_LE(split.screen, 1.0);
        EXPECT_LE(split.controls, 1.0);
        EXPECT_GE(split.screen * c.screenScale,
                  std::min(c.screenScale, WindowFit::FloorDevicePixelRatio) - 1e-9)
            << "no fewer screen pixels than logical ones where the screen has them";
        EXPECT_EQ(split.controls < 1.0, c.formSmaller);
    }
}
