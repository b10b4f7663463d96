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
    // Qt 6.4's widgets draw wrongly at fewer screen pixels than logical ones (measured under X:
    // a window at 0.92 of its pixels was painted unscaled and cut), so the window is never drawn
    // below its designed pixels either.
    const double floor =
        std::max(FloorFontPixels / DesignedFontPixels, FloorDevicePixelRatio) / screenScale;
    if (factor < floor)
        return {std::min(1.0, floor), true};
    return {factor, false};
}

double DrawnAt(const QScreen& screen)
{
    const QVariant factor = screen.property(DrawnAtProperty);
    return factor.isValid() ? factor.toDouble() : 1.0;
}

void DrawAt(QScreen& screen, double factor)
{
    if (std::abs(factor - DrawnAt(screen)) < 1e-6)
        return;
    screen.setProperty(DrawnAtProperty, factor);
    // Qt's per-screen factor, as QT_SCREEN_SCALE_FACTORS sets it at start; the screen's logical
    // geometry follows, and its windows are drawn at the new device pixel ratio.
    QHighDpiScaling::setScreenFactor(&screen, factor);
}

} // namespace WindowFit
