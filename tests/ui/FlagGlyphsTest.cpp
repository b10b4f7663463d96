// The flag glyphs on the language buttons: the bitmap format the buttons expect, the frame
// that must key out, each flag's colours and bars, and the icon made from a glyph.
#include "FlagGlyphs.h"

#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const QRgb FrameGrey = qRgb(132, 132, 132);
const QRgb White = qRgb(255, 255, 255);
const QRgb DanishRed = qRgb(247, 33, 16);
const QRgb Black = qRgb(0, 0, 0);
const QRgb GermanRed = qRgb(255, 33, 8);
const QRgb Gold = qRgb(255, 231, 33);
const QRgb UnionRed = qRgb(206, 8, 0);
const QRgb UnionBlue = qRgb(0, 19, 196);

constexpr int FlagWidth = 24;
constexpr int FlagHeight = 12;

// Colour of flag pixel (x, y), inside the frame.
[[nodiscard]] QRgb FlagPixel(const QImage& glyph, int x, int y)
{
    return glyph.pixel(x + 1, y + 1);
}

using Runs = std::vector<std::pair<QRgb, int>>;

// Colours and their lengths, one after the other, along `count` pixels.
template <class Pixel> [[nodiscard]] Runs RunsAlong(int count, Pixel pixel)
{
    Runs runs;
    for (int i = 0; i < count; ++i) {
        const QRgb colour = pixel(i);
        if (runs.empty() || runs.back().first != colour)
            runs.emplace_back(colour, 0);
        ++runs.back().second;
    }
    return runs;
}

[[nodiscard]] Runs RowRuns(const QImage& glyph, int y)
{
    return RunsAlong(FlagWidth, [&](int x) { return FlagPixel(glyph, x, y); });
}

[[nodiscard]] Runs ColumnRuns(const QImage& glyph, int x)
{
    return RunsAlong(FlagHeight, [&](int y) { return FlagPixel(glyph, x, y); });
}

[[nodiscard]] std::set<QRgb> FlagColours(const QImage& glyph)
{
    std::set<QRgb> colours;
    for (int y = 0; y < FlagHeight; ++y)
        for (int x = 0; x < FlagWidth; ++x)
            colours.insert(FlagPixel(glyph, x, y));
    return colours;
}

[[nodiscard]] bool OnFrame(const QImage& image, int x, int y)
{
    return x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
}

// SHA-256 of the picture's straight-alpha pixels, row by row.
[[nodiscard]] std::string PixelDigest(const QImage& picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < argb.height(); ++y)
        hash.addData(QByteArrayView(argb.constScanLine(y), argb.width() * 4));
    return hash.result().toHex().toStdString();
}

struct GlyphCase {
    std::string name;
    Flag flag;
    std::set<QRgb> colours;
    // What the button shows at 96 dpi, taken from the hand-drawn bitmaps before the flags
    // were painted for other densities; at 1x they must stay exactly these pixels.
    std::string digestAt1x;
};

void PrintTo(const GlyphCase& glyphCase, std::ostream* out)
{
    *out << glyphCase.name;
}

class FlagGlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(FlagGlyphTest, IsAFramedPaletteBitmapOfTheButtonSize)
{
    const QImage glyph = FlagGlyph(GetParam().flag);

    EXPECT_EQ(glyph.format(), QImage::Format_Indexed8);
    EXPECT_EQ(glyph.size(), QSize(26, 14));
    EXPECT_EQ(glyph.size(), FlagGlyphSize);
    EXPECT_EQ(glyph.colorCount(), 256);
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (OnFrame(glyph, x, y)) {
                EXPECT_EQ(glyph.pixel(x, y), FrameGrey) << "frame pixel " << x << "," << y;
            }
}

TEST_P(FlagGlyphTest, FlagUsesExactlyItsOwnColours)
{
    // The frame grey inside the flag would key out as a hole in the picture.
    EXPECT_EQ(FlagColours(FlagGlyph(GetParam().flag)), GetParam().colours);
}

TEST_P(FlagGlyphTest, OneTimesPictureIsUnchanged)
{
    const QIcon icon = GlyphIcon(FlagGlyph(GetParam().flag));
    const QPixmap shown = icon.pixmap(FlagGlyphSize, 1.0);
    ASSERT_EQ(shown.size(), FlagGlyphSize);
    EXPECT_EQ(PixelDigest(shown.toImage()), GetParam().digestAt1x);
}

TEST_P(FlagGlyphTest, IconKeysOutTheFrameAndKeepsTheFlagOpaque)
{
    const QIcon icon = GlyphIcon(FlagGlyph(GetParam().flag));
    const QImage normal = icon.pixmap(FlagGlyphSize, QIcon::Normal).toImage();
    ASSERT_EQ(normal.size(), FlagGlyphSize);
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            EXPECT_EQ(qAlpha(normal.pixel(x, y)), OnFrame(normal, x, y) ? 0 : 255)
                << "pixel " << x << "," << y;

    // A disabled button keeps the flag in colour rather than a greyed shape.
    const QImage disabled = icon.pixmap(FlagGlyphSize, QIcon::Disabled).toImage();
    EXPECT_EQ(disabled.convertToFormat(QImage::Format_ARGB32),
              normal.convertToFormat(QImage::Format_ARGB32));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, FlagGlyphTest,
    ::testing::Values(GlyphCase{"UnitedKingdom",
                                Flag::UnitedKingdom,
                                {UnionRed, White, UnionBlue},
                                "bf41fcca53075f3d19c736cf0d96b36e5dfe6343ba1ca97f556e32039ebd8f43"},
                      GlyphCase{"Denmark",
                                Flag::Denmark,
                                {DanishRed, White},
                                "c89ef404155f9a126d1857058492e3c6c4d92cda0a0fbe37980be1c2276117e5"},
                      GlyphCase{
                          "Germany",
                          Flag::Germany,
                          {Black, GermanRed, Gold},
                          "36df47755f561da1a7bc53d4d79618f92623e0f5f646d73743dc060e9d0234f2"}),
    [](const ::testing::TestParamInfo<GlyphCase>& info) { return info.param.name; });

TEST(DanishGlyph, CrossIsTwoPixelBarsAtColumnEightAndRowFive)
{
    const QImage glyph = FlagGlyph(Flag::Denmark);
    const Runs crossedRow{{DanishRed, 8}, {White, 2}, {DanishRed, 14}};
    const Runs crossedColumn{{DanishRed, 5}, {White, 2}, {DanishRed, 5}};
    const Runs whiteRow{{White, FlagWidth}};
    const Runs whiteColumn{{White, FlagHeight}};

    for (int y = 0; y < FlagHeight; ++y)
        EXPECT_EQ(RowRuns(glyph, y), y == 5 || y == 6 ? whiteRow : crossedRow) << "row " << y;
    for (int x = 0; x < FlagWidth; ++x)
        EXPECT_EQ(ColumnRuns(glyph, x), x == 8 || x == 9 ? whiteColumn : crossedColumn)
            << "column " << x;
}

TEST(GermanGlyph, ThreeBandsOfFourRows)
{
    const QImage glyph = FlagGlyph(Flag::Germany);
    const QRgb bands[] = {Black, GermanRed, Gold};
    for (int y = 0; y < FlagHeight; ++y)
        EXPECT_EQ(RowRuns(glyph, y), (Runs{{bands[y / 4], FlagWidth}})) << "row " << y;
}

TEST(UnionGlyph, ReadsTheSameUpsideDownButNotMirrored)
{
    const QImage glyph = FlagGlyph(Flag::UnitedKingdom);
    bool mirrored = true;
    for (int y = 0; y < FlagHeight; ++y)
        for (int x = 0; x < FlagWidth; ++x) {
            EXPECT_EQ(FlagPixel(glyph, x, y),
                      FlagPixel(glyph, FlagWidth - 1 - x, FlagHeight - 1 - y))
                << "pixel " << x << "," << y;
            mirrored = mirrored && FlagPixel(glyph, x, y) == FlagPixel(glyph, FlagWidth - 1 - x, y);
        }
    // The red diagonals are set off to one side of the white ones.
    EXPECT_FALSE(mirrored);
}

TEST(UnionGlyph, RedCentreCrossRunsEdgeToEdgeOverBlueQuarters)
{
    const QImage glyph = FlagGlyph(Flag::UnitedKingdom);
    for (int y = 0; y < FlagHeight; ++y)
        for (int x = 0; x < FlagWidth; ++x) {
            const bool centreCross = x == 11 || x == 12 || y == 5 || y == 6;
            if (centreCross) {
                EXPECT_EQ(FlagPixel(glyph, x, y), UnionRed) << "pixel " << x << "," << y;
            }
        }
    // Each quarter shows the blue field between the diagonals.
    for (const auto& [x, y] :
         {std::pair{5, 0}, std::pair{18, 0}, std::pair{5, 11}, std::pair{18, 11}})
        EXPECT_EQ(FlagPixel(glyph, x, y), UnionBlue) << "pixel " << x << "," << y;
}

TEST(GlyphIcon, KeysOutTheBottomLeftColourWhereverItIs)
{
    // A picture whose bottom-left is white, with white inside as well: all white goes, not
    // the frame grey.
    QImage glyph(FlagGlyphSize, QImage::Format_Indexed8);
    glyph.setColorTable(QList<QRgb>{FrameGrey, White, UnionBlue});
    glyph.fill(2);
    glyph.setPixel(0, glyph.height() - 1, 1);
    glyph.setPixel(10, 5, 1);
    glyph.setPixel(0, 0, 0);

    const QImage icon = GlyphIcon(glyph).pixmap(FlagGlyphSize).toImage();
    EXPECT_EQ(qAlpha(icon.pixel(0, glyph.height() - 1)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(10, 5)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 255);
    EXPECT_EQ(icon.pixel(0, 0), FrameGrey);
    EXPECT_EQ(icon.pixel(5, 5), UnionBlue);
}

} // namespace
