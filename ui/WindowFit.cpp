#include "WindowFit.h"

#include <QScreen>
#include <QVariant>
#include <QtGui/private/qhighdpiscaling_p.h>

#include <algorithm>
#include <cmath>

namespace WindowFit {
namespace {

const char* const DrawnAtProperty = "vireroraDrawnAt";

// The share along one side: Qt rounds the drawn size to whole screen pixels, so half a pixel is
// kept in hand.
double Share(int room, int designed, double screenScale)
{
    return (room - 0.5 / screenScale) / designed;
}

} // namespace

Fit ForWorkArea(QSize client, QMargins frame, QSize workArea, double screenScale)
{
    if (client.isEmpty() || screenScale <= 0)
        return {};
    const int acrossRoom = workArea.width() - frame.left() - frame.right();
    const int downRoom = workArea.height() - frame.top() - frame.bottom();
    if (acrossRoom >= client.width() && downRoom >= client.height())
        return {};
    const double factor = std::min(Share(acrossRoom, client.width(), screenScale),
                                   Share(downRoom, client.height(), screenScale));
    // Both floors: the font on the screen, and the form's own layout below one screen pixel to
    // a logical one (SplitShare).
    const double floor = std::max(FloorFontPixels / (DesignedFontPixels * screenScale),
                                  FloorControlsShare / std::max(screenScale, 1.0));
    if (factor < floor)
        return {std::min(1.0, floor), true};
    return {factor, false};
}

Split SplitShare(double factor, double screenScale)
{
    const double screen = std::clamp(FloorDevicePixelRatio / screenScale, factor, 1.0);
    return {screen, factor / screen};
}

double DrawnAt(const QScreen& screen)
{
    const QVariant factor = screen.property(DrawnAtProperty);
    return factor.isValid() ? factor.toDouble() : 1.0;
}

void DrawAt(QScreen& screen, double factor)
{
    const double before = DrawnAt(screen);
    if (std::abs(factor - before) < 1e-6)
        return;
    // Qt's per-screen factor, as QT_SCREEN_SCALE_FACTORS sets it at start; the screen's logical
    // geometry follows, and its windows are drawn at the new device pixel ratio. It takes the
    // place of the system's scaling (measured under Wine: 125 % became 91 %, not 114 %), so it
    // carries that scaling too; QT_SCALE_FACTOR stays apart.
    const double global = QHighDpiScaling::factor(static_cast<const QScreen*>(nullptr));
    const double system = screen.devicePixelRatio() / before / global;
    screen.setProperty(DrawnAtProperty, factor);
    QHighDpiScaling::setScreenFactor(&screen, system * factor);
}

} // namespace WindowFit
