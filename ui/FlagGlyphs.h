// The flag pictures on the three language buttons. Each is a small palette bitmap: the flag
// inside a one-pixel grey frame whose colour the button treats as transparent, so the frame
// shows the button face and the flag looks inset.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

enum class Flag { UnitedKingdom, Denmark, Germany };

// Size of every glyph, frame included; the buttons' icon size, so Qt never rescales them.
inline constexpr QSize FlagGlyphSize{26, 14};

// The flag as a 26 x 14 Format_Indexed8 picture with a 256-colour table.
[[nodiscard]] QImage FlagGlyph(Flag flag);

// The glyph as a button icon: every pixel of the bottom-left pixel's colour is transparent. A
// disabled button shows the same picture, as the toolkit would otherwise grey the flag out.
[[nodiscard]] QIcon GlyphIcon(const QImage& glyph);
