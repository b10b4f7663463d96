// A window's controls laid out smaller than designed, for a screen on which even the window at
// the screen's own pixels does not fit: Qt's widgets draw wrongly at fewer screen pixels than
// logical ones, so below that the form itself is made smaller, in proportion: every control's
// place and size, its font and its picture.
#pragma once

class QWidget;

namespace FormScale {

// The dynamic property that holds the share the window's controls are laid out at; the window
// hears of a change through QEvent::DynamicPropertyChange.
inline constexpr const char* ShareProperty = "vireroraControlsAt";

// The share of their designed size the window's controls are laid out at: 1 as designed.
[[nodiscard]] double ControlsAt(const QWidget& window);

// Lays the window's controls out at that share of their designed size, the window's own size
// with them, and fits every text again at its new font size.
void DrawControlsAt(QWidget& window, double share);

} // namespace FormScale
