// The flag pictures on the three language buttons. At 96 dpi each is a small palette bitmap:
// the flag inside a one-pixel grey frame whose colour the button treats as transparent, so the
// frame shows the button face and the flag looks inset. At other densities the same flag is
// painted from its proportions at the screen's own pixel size.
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

// The flag as a button icon at any device pixel ratio: at 1x exactly GlyphIcon(FlagGlyph());
// otherwise painted at the requested device pixel size with the frame transparent. The button
// asks for the ratio of whatever it is painted on, so a move to another screen follows.
[[nodiscard]] QIcon FlagIcon(Flag flag);
