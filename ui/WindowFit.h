// How large the window is drawn on its screen. The form's layout is fixed; a screen whose work
// area is smaller than the window at the screen's scaling gets the whole window drawn smaller, in
// proportion, through Qt's own scale factor for that screen: fonts, pictures, frames and
// positions scale together, so the owner sees the same window, only smaller.
#pragma once

#include <QMargins>
#include <QSize>

class QScreen;

namespace WindowFit {

// The window's own font is 11 pixels high as designed; below 8 pixels on the screen it is not
// read any more.
inline constexpr double DesignedFontPixels = 11;
inline constexpr double FloorFontPixels = 8;
// Qt 6.4's widgets draw wrongly at fewer screen pixels than logical ones (measured under X: a
// window at 0.92 of its pixels was painted unscaled and cut), so Qt's scale factor goes no lower
// and the form's own layout takes the rest (FormScale).
inline constexpr double FloorDevicePixelRatio = 1;
// The smallest share the form's own layout goes down to: the texts of the failed transfer and of
// the unconfirmed start, with the support report's long path, need every pixel of the Explanation
// box at 8 pixels; below this share some text of some language is cut (measured in DejaVu Sans:
// whole at 0.95, cut at 0.949, 0.92 and 0.73).
inline constexpr double FloorControlsShare = 0.95;

struct Fit {
    // The share of its designed size the window is drawn at: 1 where it fits as designed.
    double factor = 1;
    // The work area needs a smaller window than can be read whole: it is drawn at the floor
    // instead and does not fit.
    bool belowFloor = false;
};

// The largest share, at most 1, at which a window of that client size in that frame fits the
// work area. All sizes are in the screen's own logical pixels (its scaling, screenScale, but no
// share), as the frame is drawn by the system at the screen's scaling whatever the window's.
[[nodiscard]] Fit ForWorkArea(QSize client, QMargins frame, QSize workArea, double screenScale);

// A share split in two: Qt's factor for the screen, which keeps at least one screen pixel to a
// logical one, and the rest for the form's layout.
struct Split {
    double screen = 1;
    double controls = 1;
};
[[nodiscard]] Split SplitShare(double factor, double screenScale);

// The share the windows on that screen are drawn at now.
[[nodiscard]] double DrawnAt(const QScreen& screen);
// Draws every window on that screen at that share of its size.
void DrawAt(QScreen& screen, double factor);

} // namespace WindowFit
