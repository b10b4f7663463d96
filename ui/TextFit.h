// Making the window's texts fit their controls on machines without the designed font. The
// design gives font heights in pixels; the stand-in sans-serif font is wider, so a text that
// would be cut is drawn a little smaller instead.
#pragma once

#include <QList>

class QLabel;
class QPushButton;
class QWidget;

namespace TextFit {

// Smallest size a text is shrunk to before it is allowed to be cut.
inline constexpr int MinimumPixelSize = 8;

// Gives every control the designed pixel height of its font (8 pt was drawn 11 px high, 12 pt
// 16 px, 24 pt 32 px), in the face that stands in for the designed one on this system
// (WindowFace::ForThisSystem), or the desktop's sans-serif.
void UseDesignedFonts(QWidget& window);

// Every control's designed font size at that share of itself, for a window whose controls are
// laid out smaller (FormScale), and every text fitted again at it.
void UseDesignedFontsAt(QWidget& window, double share);

// The width a label may take from its left edge to the inner edge of its parent.
[[nodiscard]] int AvailableWidth(const QLabel& label);

// Shrinks the label's font, from its designed size, until its text fits: its width for fixed
// labels, its height for word-wrapped ones, the space up to its parent's edge for self-sizing
// ones (which then take the text's width).
void FitLabel(QLabel& label);

// Gives labels that belong together the smallest of their sizes, so a list reads evenly.
void MatchFonts(const QList<QLabel*>& labels);

// Shrinks the button's font, from its designed size, until its caption fits.
void FitButton(QPushButton& button);

// Whether the text is drawn whole.
[[nodiscard]] bool Fits(const QLabel& label);
[[nodiscard]] bool Fits(const QPushButton& button);

} // namespace TextFit
