// The flag glyphs on the language buttons: the bitmap format the buttons expect, the frame
// that must key out, each flag's colours and bars, and the icon made from a glyph.
#include "FlUpdate.h"
#include "FormTestAccess.h"
#include "FlagGlyphs.h"

#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPixmap>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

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
    for (const QIcon& icon : {GlyphIcon(FlagGlyph(GetParam().flag)), FlagIcon(GetParam().flag)}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QPixmap shown = icon.pixmap(FlagGlyphSize, 1.0, mode);
            ASSERT_EQ(shown.size(), FlagGlyphSize);
            EXPECT_EQ(PixelDigest(shown.toImage()), GetParam().digestAt1x);
        }
    }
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

// The flags at other densities, as the buttons ask for them.

[[nodiscard]] QImage AtScale(Flag flag, double scale, QIcon::Mode mode = QIcon::Normal)
{
    return FlagIcon(flag)
        .pixmap(FlagGlyphSize, scale, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

[[nodiscard]] QImage AtOneTimes(Flag flag)
{
    return AtScale(flag, 1.0);
}

// The opaque part of a picture: where the flag lies inside its frame.
[[nodiscard]] QRect OpaqueBounds(const QImage& picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

struct DensityCase {
    std::string name;
    Flag flag;
    double scale;
};

void PrintTo(const DensityCase& density, std::ostream* out)
{
    *out << density.name;
}

[[nodiscard]] std::vector<DensityCase> Densities(std::initializer_list<Flag> flags,
                                                 std::initializer_list<double> scales)
{
    std::vector<DensityCase> cases;
    for (const Flag flag : flags)
        for (const double scale : scales) {
            const char* name = flag == Flag::UnitedKingdom ? "UnitedKingdom"
                               : flag == Flag::Denmark     ? "Denmark"
                                                           : "Germany";
            std::string factor = QString::number(scale).replace('.', '_').toStdString();
            cases.push_back({std::string(name) + "_x" + factor, flag, scale});
        }
    return cases;
}

const auto CaseName = [](const auto& info) {
    return info.param.name;
};

class FlagAtDensity : public ::testing::TestWithParam<DensityCase> {};

TEST_P(FlagAtDensity, FillsTheDevicePixelsInsideAFrameOfOneButtonPixel)
{
    const auto [name, flag, scale] = GetParam();
    const QPixmap pixmap = FlagIcon(flag).pixmap(FlagGlyphSize, scale);
    const QSize pixels = (QSizeF(FlagGlyphSize) * scale).toSize();
    ASSERT_EQ(pixmap.size(), pixels);
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), scale);

    const QImage picture = AtScale(flag, scale);
    const QRect flagArea = OpaqueBounds(picture);
    const int thinnest = static_cast<int>(std::floor(scale));
    const int widest = static_cast<int>(std::ceil(scale));
    for (const int frame : {flagArea.left(), flagArea.top(), pixels.width() - 1 - flagArea.right(),
                            pixels.height() - 1 - flagArea.bottom()}) {
        EXPECT_GE(frame, thinnest);
        EXPECT_LE(frame, widest);
    }
    // No soft outline: the flag is a solid block and the frame clear.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            EXPECT_EQ(qAlpha(picture.pixel(x, y)), flagArea.contains(x, y) ? 255 : 0)
                << "pixel " << x << "," << y;

    EXPECT_EQ(AtScale(flag, scale, QIcon::Disabled), picture);
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagAtDensity,
                         ::testing::ValuesIn(Densities(
                             {Flag::UnitedKingdom, Flag::Denmark, Flag::Germany}, {1.5, 2, 3})),
                         CaseName);

class StripedFlagAtDensity : public ::testing::TestWithParam<DensityCase> {};

// Runs of the same colours as at 1x, each as long as the 1x run times the scale, give or take
// the pixel a fractional scale rounds away.
void ExpectScaledRuns(const Runs& atOne, const Runs& scaled, double scale)
{
    ASSERT_EQ(scaled.size(), atOne.size());
    for (std::size_t i = 0; i < atOne.size(); ++i) {
        EXPECT_EQ(scaled[i].first, atOne[i].first) << "run " << i;
        EXPECT_NEAR(scaled[i].second, atOne[i].second * scale, 1.0) << "run " << i;
    }
}

TEST_P(StripedFlagAtDensity, BarsKeepTheirProportionsWithSharpEdges)
{
    const auto [name, flag, scale] = GetParam();
    const QImage atOne = AtOneTimes(flag);
    const QImage picture = AtScale(flag, scale);
    const QRect flagArea = OpaqueBounds(picture);

    // Only the flag's own colours: an edge blended or smoothed by scaling would add others.
    std::set<QRgb> colours;
    for (int y = flagArea.top(); y <= flagArea.bottom(); ++y)
        for (int x = flagArea.left(); x <= flagArea.right(); ++x)
            colours.insert(picture.pixel(x, y));
    EXPECT_EQ(colours, FlagColours(FlagGlyph(flag)));

    // Through the middle of every 1x row and column.
    const auto middle = [scale](int onePixel) {
        return static_cast<int>((onePixel + 1.5) * scale);
    };
    for (int y = 0; y < FlagHeight; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        ExpectScaledRuns(
            RowRuns(atOne, y),
            RunsAlong(flagArea.width(),
                      [&](int x) { return picture.pixel(flagArea.left() + x, middle(y)); }),
            scale);
    }
    for (int x = 0; x < FlagWidth; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        ExpectScaledRuns(
            ColumnRuns(atOne, x),
            RunsAlong(flagArea.height(),
                      [&](int y) { return picture.pixel(middle(x), flagArea.top() + y); }),
            scale);
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, StripedFlagAtDensity,
                         ::testing::ValuesIn(Densities({Flag::Denmark, Flag::Germany},
                                                       {1.5, 2, 3})),
                         CaseName);

class UnionAtDensity : public ::testing::TestWithParam<int> {};

[[nodiscard]] int ChannelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Box-averaged back to 1x, the painted flag gives the hand-drawn one: where an edge of the
// diagonals crosses a pixel, a blend in which the 1x colour is at least half; elsewhere, most of
// the flag, the same colour. The exception is the crossing's four corner pixels, red in the
// hand drawing and white in the flag.
TEST_P(UnionAtDensity, DownscaledIsTheOneTimesPicture)
{
    const int scale = GetParam();
    const QImage atOne = AtOneTimes(Flag::UnitedKingdom);
    const QImage picture = AtScale(Flag::UnitedKingdom, scale);
    const int area = scale * scale;
    const auto downscaled = [&](int x, int y) {
        int red = 0, green = 0, blue = 0;
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
                const QRgb pixel = picture.pixel(x * scale + dx, y * scale + dy);
                red += qRed(pixel);
                green += qGreen(pixel);
                blue += qBlue(pixel);
            }
        return qRgb(red / area, green / area, blue / area);
    };
    const std::set<std::pair<int, int>> crossingCorners{{10, 4}, {13, 4}, {10, 7}, {13, 7}};

    int samePixels = 0;
    for (int y = 0; y < FlagHeight; ++y)
        for (int x = 0; x < FlagWidth; ++x) {
            const QRgb shown = downscaled(x + 1, y + 1);
            const QRgb drawn = FlagPixel(atOne, x, y);
            if (crossingCorners.contains({x, y})) {
                EXPECT_EQ(drawn, UnionRed);
                EXPECT_EQ(shown, White);
                continue;
            }
            EXPECT_LE(ChannelDistance(shown, drawn), 128) << "pixel " << x << "," << y;
            samePixels += shown == drawn ? 1 : 0;
        }
    EXPECT_GT(samePixels, FlagWidth * FlagHeight / 2);
}

// Scaled up from 1x, the diagonal's edge would stand still for `scale` rows at a time; painted
// at the density, it moves on every device row, two pixels for each as its slope says.
TEST_P(UnionAtDensity, DiagonalEdgeMovesOnEveryDeviceRow)
{
    const int scale = GetParam();
    const QImage picture = AtScale(Flag::UnitedKingdom, scale);
    // The upper hoist quarter, left of the upright cross, where the blue field lies to the
    // right of the white diagonal; flag coordinates in device pixels.
    const int quarterRight = 10 * scale;
    std::vector<int> edges;
    for (int row = 0; row < 3 * scale; ++row) {
        int edge = quarterRight;
        while (edge > 0 && picture.pixel(scale + edge - 1, scale + row) == UnionBlue)
            --edge;
        edges.push_back(edge);
    }
    for (std::size_t row = 1; row < edges.size(); ++row) {
        EXPECT_GE(edges[row] - edges[row - 1], 1) << "row " << row;
        EXPECT_LE(edges[row] - edges[row - 1], 3) << "row " << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, UnionAtDensity, ::testing::Values(2, 3));

// Where `part` lies inside `whole`, pixel for pixel.
[[nodiscard]] std::optional<QPoint> Find(const QImage& whole, const QImage& part)
{
    for (int top = 0; top + part.height() <= whole.height(); ++top)
        for (int left = 0; left + part.width() <= whole.width(); ++left) {
            bool same = true;
            for (int y = 0; same && y < part.height(); ++y)
                for (int x = 0; same && x < part.width(); ++x)
                    same = whole.pixel(left + x, top + y) == part.pixel(x, y);
            if (same)
                return QPoint(left, top);
        }
    return std::nullopt;
}

// What a button paints on a surface of the given ratio, the way its paint event does; the
// widget's own rendering would paint through the widget, always at the screen's ratio.
[[nodiscard]] QImage PaintedButton(const QPushButton& button, double scale)
{
    struct Options : QPushButton {
        using QPushButton::initStyleOption;
    };
    QStyleOptionButton options;
    (button.*(&Options::initStyleOption))(&options);
    QPixmap shown((QSizeF(button.size()) * scale).toSize());
    shown.setDevicePixelRatio(scale);
    shown.fill(Qt::magenta);
    QPainter painter(&shown);
    button.style()->drawControl(QStyle::CE_PushButton, &options, &painter, &button);
    painter.end();
    return shown.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The window's buttons ask for the picture at the ratio of the surface they are painted on,
// the screen's; the flag appears there untouched, not a 1x picture scaled.
TEST(LanguageButtons, ShowTheFlagPaintedForTheSurfaceTheyArePaintedOn)
{
    TForm1 form;
    const FormWidgets ui = TForm1TestAccess::widgets(form);
    const std::pair<QPushButton*, Flag> buttons[] = {
        {ui.UKBtn, Flag::UnitedKingdom}, {ui.DKBtn, Flag::Denmark}, {ui.GBtn, Flag::Germany}};
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (const auto& [button, flag] : buttons) {
            SCOPED_TRACE(button->objectName().toStdString() + " at " + std::to_string(scale));
            const QImage picture = AtScale(flag, scale);
            const QImage flagOnly = picture.copy(OpaqueBounds(picture));
            EXPECT_TRUE(Find(PaintedButton(*button, scale), flagOnly).has_value());
        }
    }
}

} // namespace
