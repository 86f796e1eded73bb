// What movies show beyond solid shapes, drawn by the bridge on the headless
// context and compared with pixels worked out independently: bitmap fills
// sampled as the OpenGL rules for nearest and linear filtering with repeat
// and clamp-to-edge wrapping say, placed bitmaps (lossless with alpha, JPEG
// with and without shared tables, decoded by libjpeg as the oracle) and
// colour transforms on them; static texts whose glyph boxes land where the
// font's em square, the text height, pen positions and matrices put them;
// morph shapes at their placements' ratios; buttons in their up state.
#include "tests/entities/MovieTestSupport.h"

#include "tests/swf/JpegCodec.h"
#include "tests/swf/MovieContent.h"

#include <array>
#include <cmath>

namespace zavra::render::test {
namespace movie_content_test {

using swftest::Box;
using swftest::Bytes;
using swftest::Concat;
using swftest::Placement;
using swftest::Place;
using swftest::RectangleShape;
using swftest::ShowFrame;

class MovieContentTest : public MovieDrawTest {};

// A straight-colour picture of `width` x `height` texels, row by row.
struct Texels {
    int width = 0;
    int height = 0;
    std::vector<std::array<double, 4>> rgba;  // 0..1
    const std::array<double, 4>& At(int x, int y) const { return rgba[static_cast<size_t>(y * width + x)]; }
};

// One texel coordinate under the wrap mode (OpenGL's repeat or
// clamp-to-edge).
int Wrap(int i, int size, bool repeat) {
    if (repeat) return ((i % size) + size) % size;
    return std::clamp(i, 0, size - 1);
}

// The texture's value at normalised (u, v) as OpenGL samples it: nearest
// takes the texel holding the point, linear weighs the four texels around
// it (their centres half a texel in).
std::array<double, 4> Sample(const Texels& t, double u, double v, bool smooth, bool repeat) {
    const double x = u * t.width, y = v * t.height;
    if (!smooth) return t.At(Wrap(static_cast<int>(std::floor(x)), t.width, repeat), Wrap(static_cast<int>(std::floor(y)), t.height, repeat));
    const double fx = x - 0.5, fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const auto texel = [&](int dx, int dy) {
            return t.At(Wrap(x0 + dx, t.width, repeat), Wrap(y0 + dy, t.height, repeat))[static_cast<size_t>(c)];
        };
        out[static_cast<size_t>(c)] = (1 - ax) * (1 - ay) * texel(0, 0) + ax * (1 - ay) * texel(1, 0) +
                                      (1 - ax) * ay * texel(0, 1) + ax * ay * texel(1, 1);
    }
    return out;
}

RGBA Expected(const std::array<double, 4>& straight) {
    return Premultiplied(straight[0], straight[1], straight[2], straight[3]);
}

// DefineBitsLossless of format 5 from straight opaque colours.
Bytes OpaqueLossless(uint16_t id, const Texels& t) {
    Bytes rows;
    for (const auto& texel : t.rgba) {
        rows.push_back(0xFF);
        for (int c = 0; c < 3; ++c) rows.push_back(static_cast<uint8_t>(std::lround(texel[static_cast<size_t>(c)] * 255)));
    }
    return swftest::LosslessBitmap(id, false, t.width, t.height, rows);
}

const Texels kFourColours{2, 2, {{{1, 0, 0, 1}}, {{0, 1, 0, 1}}, {{0, 0, 1, 1}}, {{1, 1, 1, 1}}}};

// The four bitmap fill types, one per quarter of the stage: a 32 x 32 pixel
// square filled with a 2 x 2 bitmap whose texels are 8 pixels wide, so the
// bitmap covers the square's top-left 16 x 16 pixels and the rest shows the
// wrap mode. Every sampled pixel is what OpenGL's sampling rules give at the
// pixel's centre.
TEST_F(MovieContentTest, BitmapFillsRepeatOrClampSmoothedOrNot) {
    swftest::Matrix eightPixels;
    eightPixels.scale = {160.0, 160.0};
    const uint8_t types[4] = {0x40, 0x41, 0x42, 0x43};
    Bytes tags = OpaqueLossless(7, kFourColours);
    for (int i = 0; i < 4; ++i) {
        const uint16_t id = static_cast<uint16_t>(10 + i);
        tags = Concat({tags, swftest::BitmapFilledShape(id, Box(0, 640, 0, 640), types[i], 7, eightPixels),
                       Place(Placement(static_cast<uint16_t>(i + 1)).Of(id).At(640 * (i % 2), 640 * (i / 2)))});
    }
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("fills.swf", StageFile(Concat({tags, ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);
    for (int i = 0; i < 4; ++i) {
        const bool repeat = (types[i] & 1) == 0, smooth = (types[i] & 2) == 0;
        for (int y : {1, 5, 8, 11, 15, 17, 22, 30}) {
            for (int x : {0, 3, 7, 8, 12, 15, 16, 19, 24, 31}) {
                const double u = (x + 0.5) / 16.0, v = (y + 0.5) / 16.0;
                const RGBA got = PixelAt(pixels, 32 * (i % 2) + x, 32 * (i / 2) + y);
                EXPECT_LE(MaxDifference(got, Expected(Sample(kFourColours, u, v, smooth, repeat))), 3)
                    << "type " << int(types[i]) << " at " << x << "," << y << ": " << got;
            }
        }
    }
}

// A fill through a rotated, offset bitmap matrix: the texel under a pixel is
// the matrix's inverse applied to the pixel's centre.
TEST_F(MovieContentTest, BitmapFillsFollowTheirMatrix) {
    // Bitmap pixel (bx, by) lands at (-by * 8 + 40, bx * 8 + 4) screen pixels:
    // a quarter turn, eight pixels a texel, offset (40, 4).
    swftest::Matrix turned;
    turned.scale = {0.0, 0.0};
    turned.rotate = {160.0, -160.0};
    turned.translateX = 800;
    turned.translateY = 80;
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("turned.swf", StageFile(Concat({
        OpaqueLossless(7, kFourColours), swftest::BitmapFilledShape(10, Box(0, 1280, 0, 1280), 0x43, 7, turned),
        Place(Placement(1).Of(10).At(0, 0)), ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);
    for (int y = 0; y < 64; y += 3) {
        for (int x = 0; x < 64; x += 3) {
            // Inverse: bx = (py - 4) / 8, by = (40 - px) / 8.
            const double bx = (y + 0.5 - 4.0) / 8.0, by = (40.0 - (x + 0.5)) / 8.0;
            const RGBA expected = Expected(Sample(kFourColours, bx / 2.0, by / 2.0, false, false));
            EXPECT_LE(MaxDifference(PixelAt(pixels, x, y), expected), 1) << x << "," << y;
        }
    }
}

// Bitmaps placed as characters: one bitmap pixel to one stage pixel times
// the placement's scale, not smoothed. A lossless bitmap with alpha (stored
// premultiplied) shows its premultiplied colours; JPEG bitmaps, whole or
// split from the file's shared tables, show what libjpeg decodes; a colour
// transform applies to the straight colour.
TEST_F(MovieContentTest, PlacedBitmapsShowTheirPixels) {
    const swftest::RgbImage picture = [] {
        swftest::RgbImage image{16, 16, {}};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (int c : {x * 16, y * 16, 128}) image.pixels.push_back(static_cast<uint8_t>(c));
        return image;
    }();
    const Bytes jpeg = swftest::EncodeJpeg(picture, 95);
    const swftest::RgbImage decoded = *swftest::DecodeJpeg(jpeg);
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    // ARGB, premultiplied: opaque red, half-transparent grey, transparent.
    const Bytes argb = {0xFF, 0xFF, 0, 0, 0x80, 0x40, 0x40, 0x40, 0, 0, 0, 0};
    swftest::Matrix four;
    four.scale = {4.0, 4.0};
    four.translateX = 160;
    four.translateY = 160;
    swftest::Matrix tinted = four;
    tinted.translateY = 800;
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("placed.swf", StageFile(Concat({
        swftest::LosslessBitmap(5, true, 3, 1, argb), swftest::JpegBitmap(6, jpeg), swftest::Tag(8, tables),
        swftest::Tag(6, Concat({{9, 0}, image})),
        Place(Placement(1).Of(5).With(four)), Place(Placement(2).Of(6).At(640, 0)), Place(Placement(3).Of(9).At(640, 640)),
        Place(Placement(4).Of(5).With(tinted).Colors({128, 256, 256, 256, 0, 0, 255, 0})), ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);

    EXPECT_LE(MaxDifference(PixelAt(pixels, 9, 9), RGBA{255, 0, 0, 255}), 1);
    EXPECT_LE(MaxDifference(PixelAt(pixels, 14, 10), RGBA{64, 64, 64, 128}), 1);
    EXPECT_EQ(PixelAt(pixels, 18, 10), kClear) << "transparent bitmap pixel";
    EXPECT_EQ(PixelAt(pixels, 21, 10), kClear) << "right of the bitmap";
    EXPECT_EQ(PixelAt(pixels, 9, 13), kClear) << "below the bitmap";

    for (int y = 0; y < 16; y += 3) {
        for (int x = 0; x < 16; x += 3) {
            const size_t at = static_cast<size_t>((y * 16 + x) * 3);
            const RGBA expected{decoded.pixels[at], decoded.pixels[at + 1], decoded.pixels[at + 2], 255};
            EXPECT_LE(MaxDifference(PixelAt(pixels, 32 + x, y), expected), 2) << "whole JPEG at " << x << "," << y;
            EXPECT_LE(MaxDifference(PixelAt(pixels, 32 + x, 32 + y), expected), 2) << "JPEG with tables at " << x << "," << y;
        }
    }

    // Red halved, blue raised to full: opaque red becomes (128, 0, 255);
    // the grey of alpha 0.5 becomes straight (0.25, 0.5, 1) at 0.5.
    EXPECT_LE(MaxDifference(PixelAt(pixels, 9, 41), RGBA{128, 0, 255, 255}), 1);
    EXPECT_LE(MaxDifference(PixelAt(pixels, 14, 42), Premultiplied(0.25, 0.5, 1.0, 128.0 / 255.0)), 2);
}

// Damaged or missing bitmaps draw nothing and take nothing else with them.
TEST_F(MovieContentTest, MissingOrDamagedBitmapsDrawNothing) {
    swftest::Matrix twenty;
    twenty.scale = {20.0, 20.0};
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("damaged.swf", StageFile(Concat({
        swftest::JpegBitmap(4, {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 4, 0, 4, 1, 1, 0x11, 0}),
        swftest::BitmapFilledShape(10, Box(0, 640, 0, 640), 0x41, 4, twenty),
        swftest::BitmapFilledShape(11, Box(0, 640, 0, 640), 0x41, 99, twenty),
        RectangleShape(12, Box(0, 640, 0, 640), kBlue),
        Place(Placement(1).Of(4)), Place(Placement(2).Of(10).At(640, 0)), Place(Placement(3).Of(11).At(0, 640)),
        Place(Placement(4).Of(12).At(640, 640)), ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    for (int round = 0; round < 2; ++round) {
        const std::vector<RGBA> pixels = Draw(*entry);
        EXPECT_EQ(PixelAt(pixels, 2, 2), kClear);
        EXPECT_EQ(PixelAt(pixels, 40, 10), kClear);
        EXPECT_EQ(PixelAt(pixels, 10, 40), kClear);
        EXPECT_EQ(PixelAt(pixels, 40, 40), kOpaqueBlue);
    }
}

// Two glyphs, a tall box (half an em wide, an em tall) and a flat one (an em
// wide, half an em tall), standing on the baseline. A DefineText at 20 pixels
// (pen at 10, 30; text matrix 5 pixels right) puts the tall box at x 15-25,
// y 10-30 and, one 20-pixel advance on, the flat box at x 35-55, y 20-30, in
// opaque red. A DefineText2 at 10 pixels in half-transparent blue, placed 40
// pixels down with red added, puts the flat box at x 0-10, y 45-50 in
// half-transparent magenta.
TEST_F(MovieContentTest, StaticTextsDrawTheirGlyphsWhereTheyStand) {
    swftest::Matrix fivePixels;
    fivePixels.translateX = 100;
    const swftest::TextLine red{3, 400, {255, 0, 0, 255}, 200, 600, {{0, 400}, {1, 400}}};
    const swftest::TextLine blue{3, 200, {0, 0, 255, 128}, 0, 200, {{1, 200}}};
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("texts.swf", StageFile(Concat({
        swftest::BoxFont(3, {{512, 1024}, {1024, 512}}),
        swftest::StaticText(11, 20, red, fivePixels, Box(0, 1280, 0, 640)),
        swftest::StaticText(33, 21, blue, {}, Box(0, 400, 0, 200)),
        Place(Placement(1).Of(20)), Place(Placement(2).Of(21).At(0, 800).Colors({256, 256, 256, 256, 255, 0, 0, 0})),
        ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);
    struct Case { int x, y; RGBA expected; const char* where; };
    const Case cases[] = {
        {20, 20, kOpaqueRed, "tall glyph"},          {16, 11, kOpaqueRed, "tall glyph's top left"},
        {24, 29, kOpaqueRed, "tall glyph's foot"},   {13, 20, kClear, "left of the tall glyph"},
        {20, 8, kClear, "above the tall glyph"},     {20, 31, kClear, "below the baseline"},
        {30, 25, kClear, "between the glyphs"},      {45, 25, kOpaqueRed, "flat glyph"},
        {53, 21, kOpaqueRed, "flat glyph's end"},    {45, 17, kClear, "above the flat glyph"},
        {57, 25, kClear, "after the flat glyph"},    {5, 47, Premultiplied(1, 0, 1, 128.0 / 255.0), "tinted text"},
        {5, 43, kClear, "above the tinted text"},    {12, 47, kClear, "after the tinted text"},
    };
    for (const Case& c : cases) EXPECT_LE(MaxDifference(PixelAt(pixels, c.x, c.y), c.expected), 1) << c.where;
}

// A morph from a red 20-pixel square at the left edge to a blue rectangle
// from x 40 to 64, shown at three ratios on three rows: halfway (x 20 to 42,
// colour (127, 0, 128)), at the start and at the end.
TEST_F(MovieContentTest, MorphShapesDrawAtTheirRatio) {
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("morph.swf", StageFile(Concat({
        swftest::MorphRectangles(84, 9, Box(0, 400, 0, 400), Box(800, 1280, 0, 400), kRed, kBlue),
        Place(Placement(1).Of(9).Ratio(32768)), Place(Placement(2).Of(9).At(0, 440).Ratio(0)),
        Place(Placement(3).Of(9).At(0, 880).Ratio(65535)), ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);
    struct Case { int x, y; RGBA expected; const char* where; };
    const Case cases[] = {
        {21, 10, {127, 0, 128, 255}, "halfway, left edge"}, {41, 10, {127, 0, 128, 255}, "halfway, right edge"},
        {19, 10, kClear, "left of halfway"},                 {43, 10, kClear, "right of halfway"},
        {10, 30, kOpaqueRed, "start"},                       {21, 30, kClear, "right of the start"},
        {50, 50, kOpaqueBlue, "end"},                        {38, 50, kClear, "left of the end"},
    };
    for (const Case& c : cases) EXPECT_LE(MaxDifference(PixelAt(pixels, c.x, c.y), c.expected), 1) << c.where;
}

// A button whose up state is a red square with blue added (magenta) and
// whose over and down states are a blue square beside it: only the up
// state shows, as the player takes no input.
TEST_F(MovieContentTest, ButtonsShowTheirUpState) {
    swftest::Matrix beside;
    beside.translateX = 400;
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("button.swf", StageFile(Concat({
        RectangleShape(1, Box(0, 400, 0, 400), kRed), RectangleShape(2, Box(0, 400, 0, 400), kBlue),
        swftest::Button(34, 5, {{0x01, 1, 1, {}, {256, 256, 256, 256, 0, 0, 255, 0}}, {0x06, 2, 2, beside}}),
        Place(Placement(1).Of(5).At(200, 200)), ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);
    EXPECT_EQ(PixelAt(pixels, 15, 15), (RGBA{255, 0, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 5, 5), kClear);
    EXPECT_EQ(PixelAt(pixels, 35, 15), kClear) << "the over state";
}

}  // namespace movie_content_test
}  // namespace zavra::render::test
