// Draws the three flag glyphs pixel by pixel into one shared palette, and turns a glyph into
// a button icon with its frame colour keyed out.
#include "FlagGlyphs.h"

#include <QList>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr int FlagWidth = 24;
constexpr int FlagHeight = 12;

// Palette slots; the rest of the 256 entries stay black and unused.
enum Slot : uint {
    Frame,
    White,
    DanishRed,
    Black,
    GermanRed,
    Gold,
    UnionRed,
    UnionBlue,
    SlotCount
};

constexpr std::array<QRgb, SlotCount> SlotColours{
    qRgb(132, 132, 132), qRgb(255, 255, 255), qRgb(247, 33, 16), qRgb(0, 0, 0),
    qRgb(255, 33, 8),    qRgb(255, 231, 33),  qRgb(206, 8, 0),   qRgb(0, 19, 196),
};

// Drawn by hand: at 24 x 12 every bar is whole pixels, easier to judge as a picture. The red
// diagonals lie below the white ones in the upper hoist quarter and turn with the flag, so the
// picture reads the same upside down but not mirrored, as the real flag does.
constexpr std::array<std::string_view, FlagHeight> UnionPixels{
    "RWWWBBBBBBWRRWBBBBBBWRRW", //
    "WRRWWWBBBBWRRWBBBBWRRWWW", //
    "BBWRRWWWBBWRRWBBWRRWWWBB", //
    "BBBBWRRWWWWRRWWRRWWWBBBB", //
    "WWWWWWWWWWRRRRWWWWWWWWWW", //
    "RRRRRRRRRRRRRRRRRRRRRRRR", //
    "RRRRRRRRRRRRRRRRRRRRRRRR", //
    "WWWWWWWWWWRRRRWWWWWWWWWW", //
    "BBBBWWWRRWWRRWWWWRRWBBBB", //
    "BBWWWRRWBBWRRWBBWWWRRWBB", //
    "WWWRRWBBBBWRRWBBBBWWWRRW", //
    "WRRWBBBBBBWRRWBBBBBBWWWR", //
};

[[nodiscard]] Slot UnionSlot(int x, int y)
{
    switch (UnionPixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
    case 'R': return UnionRed;
    case 'W': return White;
    default: return UnionBlue;
    }
}

[[nodiscard]] Slot DanishSlot(int x, int y)
{
    const bool crossColumn = x >= 8 && x < 10;
    const bool crossRow = y >= 5 && y < 7;
    return crossColumn || crossRow ? White : DanishRed;
}

[[nodiscard]] Slot GermanSlot(int /*x*/, int y)
{
    constexpr std::array<Slot, 3> bands{Black, GermanRed, Gold};
    return bands[static_cast<std::size_t>(y / 4)];
}

[[nodiscard]] Slot FlagSlot(Flag flag, int x, int y)
{
    switch (flag) {
    case Flag::UnitedKingdom: return UnionSlot(x, y);
    case Flag::Denmark: return DanishSlot(x, y);
    case Flag::Germany: return GermanSlot(x, y);
    }
    return Frame;
}

} // namespace

QImage FlagGlyph(Flag flag)
{
    QImage glyph(FlagGlyphSize, QImage::Format_Indexed8);
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    std::copy(SlotColours.begin(), SlotColours.end(), colours.begin());
    glyph.setColorTable(colours);
    glyph.fill(Frame);
    for (int y = 0; y < FlagHeight; ++y)
        for (int x = 0; x < FlagWidth; ++x)
            glyph.setPixel(x + 1, y + 1, FlagSlot(flag, x, y));
    return glyph;
}

QIcon GlyphIcon(const QImage& glyph)
{
    QImage keyed = glyph.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyed.pixel(0, keyed.height() - 1);
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x)
            if (keyed.pixel(x, y) == key)
                keyed.setPixel(x, y, qRgba(0, 0, 0, 0));

    const QPixmap pixmap = QPixmap::fromImage(keyed);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}
