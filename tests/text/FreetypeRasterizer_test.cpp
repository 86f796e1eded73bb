/*
 * Renders small outlines through FreeType into 8-bit coverage bitmaps and compares them with
 * bitmaps built by hand. The fixture opens a FreeType library for each test, and the rasterizers
 * made in the tests use that handle. Outlines are passed as mutable references because rendering
 * transforms their stored points in place. Coordinates are 26.6 with y pointing up and matrices
 * are 16.16, while bitmap rows run from the top, so Block flips y when it builds an expectation.
 * Rendered turns a result into a vector that can be compared. The last test needs no library and
 * checks only how an outline records its contours.
 */
#include "text/FreetypeRasterizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavra {
namespace freetype_rasterizer_test {

constexpr int32_t kPixel = 64;  // one pixel in 26.6

class FreetypeRasterizerTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp makes googletest skip the test body, so no test goes on with a
    // null library.
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
    void TearDown() override { FT_Done_FreeType(library_); }

    FT_Library library_ = nullptr;
};

// A closed square of four on-curve points; counter-clockwise (y up) unless
// `clockwise`.
std::vector<ContourPoint> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clockwise = false) {
    std::vector<ContourPoint> points = {{x0, y0, 1}, {x1, y0, 1}, {x1, y1, 1}, {x0, y1, 1}};
    if (clockwise) {
        // Exchanging the second and fourth corners keeps the start but reverses the walk: (0,0)
        // (4,0) (4,4) (0,4) becomes (0,0) (0,4) (4,4) (4,0).
        std::swap(points[1], points[3]);
    }
    return points;
}

// The expected bitmap: 255 inside the pixel rectangle [left, right) x
// [bottom, top) counted from the bottom-left corner, 0 elsewhere. Rows are
// stored top first.
std::vector<uint8_t> Block(int width, int height, int left, int bottom, int right, int top) {
    std::vector<uint8_t> bytes(size_t(width) * height, 0);
    for (int y = bottom; y < top; ++y) {
        for (int x = left; x < right; ++x) {
            // Row y from the bottom is stored at row height - 1 - y. In an 8x8 bitmap, y = 0
            // starts at byte 56 and y = 7 at byte 0.
            bytes[size_t(height - 1 - y) * width + x] = 255;
        }
    }
    return bytes;
}

// A null result becomes an empty vector, which never equals a Block with a positive size, so a
// failed render fails the comparison instead of being dereferenced. The copy takes exactly width *
// height bytes, so rows are expected without padding.
std::vector<uint8_t> Rendered(const FreetypeRasterizer& rasterizer, RasterOutline& outline, int width, int height) {
    std::unique_ptr<uint8_t[]> pixels = rasterizer.Render(outline, width, height);
    if (!pixels) {
        return {};
    }
    return {pixels.get(), pixels.get() + size_t(width) * height};
}

TEST_F(FreetypeRasterizerTest, SquaresRenderByteForByte) {
    // Contours and offset are in 26.6 units, the matrix in 16.16 (0x10000 is 1.0), and the
    // expected block in whole pixels.
    struct Case {
        std::string name;
        std::vector<std::vector<ContourPoint>> contours;
        int32_t matrix[4];
        int32_t offset[2];
        std::vector<uint8_t> expected;
    };
    const int32_t identity[4] = {0x10000, 0, 0, 0x10000};
    // In "scaled then offset" a 2x2 pixel square is stretched to 4x2 and then moved by (1, 1),
    // covering columns 1 to 4 and rows 1 to 2; an offset applied before the matrix would start at
    // column 2. In "nested same direction" the windings add up to 2 in the middle, which is still
    // filled. An empty outline must give 64 zero bytes, not null.
    const std::vector<Case> cases = {
        {"empty outline", {}, {0x10000, 0, 0, 0x10000}, {0, 0}, Block(8, 8, 0, 0, 0, 0)},
        {"unit square", {Square(0, 0, 4 * kPixel, 4 * kPixel)}, {0x10000, 0, 0, 0x10000}, {0, 0}, Block(8, 8, 0, 0, 4, 4)},
        {"clockwise square", {Square(0, 0, 4 * kPixel, 4 * kPixel, true)}, {0x10000, 0, 0, 0x10000}, {0, 0},
         Block(8, 8, 0, 0, 4, 4)},
        {"offset right", {Square(0, 0, 4 * kPixel, 4 * kPixel)}, {0x10000, 0, 0, 0x10000}, {4 * kPixel, 0},
         Block(8, 8, 4, 0, 8, 4)},
        {"offset up", {Square(0, 0, 4 * kPixel, 4 * kPixel)}, {0x10000, 0, 0, 0x10000}, {0, 2 * kPixel},
         Block(8, 8, 0, 2, 4, 6)},
        {"doubled", {Square(0, 0, 4 * kPixel, 4 * kPixel)}, {0x20000, 0, 0, 0x20000}, {0, 0}, Block(8, 8, 0, 0, 8, 8)},
        {"scaled then offset", {Square(0, 0, 2 * kPixel, 2 * kPixel)}, {0x20000, 0, 0, 0x10000}, {kPixel, kPixel},
         Block(8, 8, 1, 1, 5, 3)},
        {"nested same direction", {Square(0, 0, 8 * kPixel, 8 * kPixel), Square(2 * kPixel, 2 * kPixel, 6 * kPixel, 6 * kPixel)},
         {0x10000, 0, 0, 0x10000}, {0, 0}, Block(8, 8, 0, 0, 8, 8)},
        {"clipped at the bitmap edge", {Square(-4 * kPixel, -4 * kPixel, 2 * kPixel, 2 * kPixel)},
         {0x10000, 0, 0, 0x10000}, {0, 0}, Block(8, 8, 0, 0, 2, 2)},
    };
    FreetypeRasterizer rasterizer(library_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterOutline outline;
        for (const auto& contour : c.contours) {
            outline.AddContour(contour);
        }
        // Identity cases leave SetMatrix uncalled, so they also rely on a new outline starting
        // with the identity matrix.
        if (std::equal(c.matrix, c.matrix + 4, identity) == false) {
            outline.SetMatrix(c.matrix[0], c.matrix[1], c.matrix[2], c.matrix[3]);
        }
        outline.SetOffset(c.offset[0], c.offset[1]);
        EXPECT_EQ(Rendered(rasterizer, outline, 8, 8), c.expected);
    }
}

// The inner square runs the other way, so its winding cancels the outer one to zero and pixels 2
// to 5 in both directions stay empty.
TEST_F(FreetypeRasterizerTest, OppositeNestedSquareLeavesAHole) {
    RasterOutline outline;
    outline.AddContour(Square(0, 0, 8 * kPixel, 8 * kPixel));
    outline.AddContour(Square(2 * kPixel, 2 * kPixel, 6 * kPixel, 6 * kPixel, true));
    std::vector<uint8_t> expected = Block(8, 8, 0, 0, 8, 8);
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x) {
            expected[size_t(7 - y) * 8 + x] = 0;
        }
    }
    EXPECT_EQ(Rendered(FreetypeRasterizer(library_), outline, 8, 8), expected);
}

TEST_F(FreetypeRasterizerTest, HalfCoveredPixelsAreGrey) {
    // A square whose right edge lies in the middle of pixel column 2.
    RasterOutline outline;
    // The right edge is at 2 * 64 + 32 = 160 units, which is 2.5 pixels.
    outline.AddContour(Square(0, 0, 2 * kPixel + kPixel / 2, kPixel));
    std::vector<uint8_t> bytes = Rendered(FreetypeRasterizer(library_), outline, 4, 1);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    // Half of 255 is 127.5, so the tolerance accepts rounding either way.
    EXPECT_NEAR(bytes[2], 128, 1);
    EXPECT_EQ(bytes[3], 0);
}

// Rendering the same outline twice applies the matrix twice: the 2-pixel square becomes 4 pixels
// wide, then 8. A caller who wants the same picture again must start from fresh points.
TEST_F(FreetypeRasterizerTest, TransformIsAppliedToTheStoredPoints) {
    RasterOutline outline;
    outline.AddContour(Square(0, 0, 2 * kPixel, 2 * kPixel));
    outline.SetMatrix(0x20000, 0, 0, 0x20000);
    FreetypeRasterizer rasterizer(library_);
    std::vector<uint8_t> first = Rendered(rasterizer, outline, 8, 8);
    EXPECT_EQ(first, Block(8, 8, 0, 0, 4, 4));
    EXPECT_EQ(outline.points[2].x, 4 * kPixel);
    std::vector<uint8_t> second = Rendered(rasterizer, outline, 8, 8);
    EXPECT_EQ(second, Block(8, 8, 0, 0, 8, 8));
    EXPECT_NE(first, second);
}

TEST_F(FreetypeRasterizerTest, InvalidOutlinesAndSizesGiveNull) {
    FreetypeRasterizer rasterizer(library_);
    struct Case {
        std::string name;
        RasterOutline outline;
        int width;
        int height;
    };
    RasterOutline valid;
    valid.AddContour(Square(0, 0, kPixel, kPixel));
    RasterOutline badEnd = valid;
    // The outline has four points, so the last valid index is 3.
    badEnd.contourEnds.back() = 7;  // beyond the last point
    RasterOutline decreasing = valid;
    decreasing.AddContour(Square(0, 0, kPixel, kPixel));
    // Eight points would normally end at {3, 7}. Both values here are within range, so only their
    // order is wrong.
    decreasing.contourEnds = {5, 2};
    RasterOutline pointsWithoutContours = valid;
    pointsWithoutContours.contourEnds.clear();
    RasterOutline tooManyPoints;
    // 40000 is above 32767, the largest value of the int16_t used for contour ends.
    tooManyPoints.AddContour(std::vector<ContourPoint>(40000, ContourPoint{0, 0, 1}));
    // The outlines are copied into non-const cases because Render takes a mutable reference. 70000
    // * 70000 is 4.9 billion, above the 4294967295 that 32 bits can hold.
    std::vector<Case> cases = {
        {"contour end beyond the points", badEnd, 8, 8},
        {"contour ends not increasing", decreasing, 8, 8},
        {"points without contours", pointsWithoutContours, 8, 8},
        {"more points than FreeType counts", tooManyPoints, 8, 8},
        {"zero width", valid, 0, 8},
        {"negative height", valid, 8, -1},
        {"size beyond 32-bit", valid, 70000, 70000},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rasterizer.Render(c.outline, c.width, c.height), nullptr);
    }
}

TEST(RasterOutline, AddContourRecordsEndsAndTags) {
    RasterOutline outline;
    EXPECT_EQ(outline.xx, 0x10000);
    EXPECT_EQ(outline.yy, 0x10000);
    outline.AddContour({});
    EXPECT_TRUE(outline.contourEnds.empty());
    outline.AddContour({{1, 2, 1}, {3, 4, 0}, {5, 6, 1}});
    outline.AddContour({});
    outline.AddContour({{-7, -8, 2}, {9, 10, 1}});
    // Ends are inclusive point indices: three points end at 2 and two more at 4. The empty contour
    // between them adds no repeated end.
    EXPECT_EQ(outline.contourEnds, (std::vector<int16_t>{2, 4}));
    EXPECT_EQ(outline.tags, (std::vector<uint8_t>{1, 0, 1, 2, 1}));
    ASSERT_EQ(outline.points.size(), 5u);
    EXPECT_EQ(outline.points[3].x, -7);
    EXPECT_EQ(outline.points[3].y, -8);
    // Four different values with mixed signs make a swapped or unsigned member show up.
    outline.SetMatrix(-1, 2, -3, 4);
    outline.SetOffset(-5, 6);
    EXPECT_EQ(outline.xx, -1);
    EXPECT_EQ(outline.yx, -3);
    EXPECT_EQ(outline.dx, -5);
    EXPECT_EQ(outline.dy, 6);
}

}  // namespace freetype_rasterizer_test
}  // namespace zavra
