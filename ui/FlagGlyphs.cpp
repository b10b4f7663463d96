// Draws the three flag glyphs pixel by pixel into one shared palette, turns a glyph into a
// button icon with its frame colour keyed out, and paints the same flags at other densities.
#include "FlagGlyphs.h"

#include <QIconEngine>
#include <QList>
#include <QPainter>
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

[[nodiscard]] QImage KeyedOut(const QImage& glyph)
{
    QImage keyed = glyph.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = keyed.pixel(0, keyed.height() - 1);
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x)
            if (keyed.pixel(x, y) == key)
                keyed.setPixel(x, y, qRgba(0, 0, 0, 0));
    return keyed;
}

// Paints in the glyph's flag grid (24 x 12 inside the frame) on a picture of any pixel size.
class GridPainter {
public:
    explicit GridPainter(QImage& picture)
        : painter(&picture)
        , scaleX(picture.width() / qreal(FlagGlyphSize.width()))
        , scaleY(picture.height() / qreal(FlagGlyphSize.height()))
    {
        painter.setPen(Qt::NoPen);
    }

    // Edges on whole device pixels, so bars and the flag's outline stay sharp at 1.5x too.
    void Bar(int left, int top, int right, int bottom, Slot slot)
    {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setClipping(false);
        painter.fillRect(Snapped(left, top, right, bottom), QColor(SlotColours[slot]));
    }

    // A smooth-edged polygon, cut off at the given part of the flag.
    void Polygon(const QList<QPointF>& corners, Slot slot, int clipLeft = 0,
                 int clipRight = FlagWidth)
    {
        QPolygonF device;
        for (const QPointF& corner : corners)
            device << QPointF((corner.x() + 1) * scaleX, (corner.y() + 1) * scaleY);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setClipRect(Snapped(clipLeft, 0, clipRight, FlagHeight));
        painter.setBrush(QColor(SlotColours[slot]));
        painter.drawPolygon(device);
    }

private:
    [[nodiscard]] QRect Snapped(int left, int top, int right, int bottom) const
    {
        const auto x = [this](int grid) {
            return qRound((grid + 1) * scaleX);
        };
        const auto y = [this](int grid) {
            return qRound((grid + 1) * scaleY);
        };
        return QRect(QPoint(x(left), y(top)), QPoint(x(right) - 1, y(bottom) - 1));
    }

    QPainter painter;
    qreal scaleX;
    qreal scaleY;
};

// The Union flag as flown: each white diagonal 6 grid columns wide, the red one 2 wide with
// one edge on the centre line, below it in the hoist half and above it in the fly half; the
// upright cross over them. The hand-drawn glyph is this geometry sampled at pixel centres,
// but for the four corner pixels of the crossing, which it fills red.
void PaintUnion(GridPainter& grid)
{
    grid.Bar(0, 0, FlagWidth, FlagHeight, UnionBlue);
    // Centre lines x = 2y (top hoist to bottom fly) and x = 24 - 2y.
    grid.Polygon({{-3, 0}, {3, 0}, {27, 12}, {21, 12}}, White);
    grid.Polygon({{21, 0}, {27, 0}, {3, 12}, {-3, 12}}, White);
    constexpr int Middle = FlagWidth / 2;
    grid.Polygon({{-2, 0}, {0, 0}, {24, 12}, {22, 12}}, UnionRed, 0, Middle);
    grid.Polygon({{0, 0}, {2, 0}, {26, 12}, {24, 12}}, UnionRed, Middle, FlagWidth);
    grid.Polygon({{22, 0}, {24, 0}, {0, 12}, {-2, 12}}, UnionRed, Middle, FlagWidth);
    grid.Polygon({{24, 0}, {26, 0}, {2, 12}, {0, 12}}, UnionRed, 0, Middle);
    grid.Bar(10, 0, 14, FlagHeight, White);
    grid.Bar(0, 4, FlagWidth, 8, White);
    grid.Bar(11, 0, 13, FlagHeight, UnionRed);
    grid.Bar(0, 5, FlagWidth, 7, UnionRed);
}

// The flag at `pixels` device pixels, frame included: the glyph itself at its own size.
[[nodiscard]] QImage FlagPicture(Flag flag, QSize pixels)
{
    if (pixels == FlagGlyphSize)
        return KeyedOut(FlagGlyph(flag));

    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    GridPainter grid(picture);
    switch (flag) {
    case Flag::UnitedKingdom: PaintUnion(grid); break;
    case Flag::Denmark:
        grid.Bar(0, 0, FlagWidth, FlagHeight, DanishRed);
        grid.Bar(8, 0, 10, FlagHeight, White);
        grid.Bar(0, 5, FlagWidth, 7, White);
        break;
    case Flag::Germany:
        grid.Bar(0, 0, FlagWidth, 4, Black);
        grid.Bar(0, 4, FlagWidth, 8, GermanRed);
        grid.Bar(0, 8, FlagWidth, FlagHeight, Gold);
        break;
    }
    return picture;
}

// Hands the button a picture made for the pixel size it asks for; the last one is kept, as a
// button stays on one screen.
class FlagIconEngine final : public QIconEngine {
public:
    explicit FlagIconEngine(Flag flag)
        : flag(flag)
    {
    }

    QIconEngine* clone() const override { return new FlagIconEngine(*this); }
    QString key() const override { return QStringLiteral("VireroraFlag"); }

    QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        return FlagGlyphSize.scaled(size, Qt::KeepAspectRatio);
    }

    // `size` is in device pixels: QIcon asks for the icon size times the ratio.
    QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override
    {
        const QSize pixels = FlagGlyphSize.scaled(size, Qt::KeepAspectRatio);
        if (last.size() != pixels)
            last = QPixmap::fromImage(FlagPicture(flag, pixels));
        return last;
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal /*scale*/) override
    {
        return pixmap(size, mode, state);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatio();
        painter->drawPixmap(rect, pixmap((QSizeF(rect.size()) * ratio).toSize(), mode, state));
    }

private:
    Flag flag;
    QPixmap last;
};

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
    const QPixmap pixmap = QPixmap::fromImage(KeyedOut(glyph));
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

QIcon FlagIcon(Flag flag)
{
    return QIcon(new FlagIconEngine(flag));
}
