/*
 * Checks how fill and stroke styles are built, compared and stored as bytes. Constructors bring
 * stops, points and radius into range and keep the inverse of the matrix they are given, so later
 * tests can rely on normalised fields. The byte form leaves that inverse out, which is why a style
 * read back equals its source only if the matrix was the identity. Reading either succeeds as a
 * whole or leaves the target style as it was.
 */
#include "render/shapes/FillStyle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/MemoryStream.h"
#include "render/shapes/StrokeStyle.h"

namespace zavra::render {
namespace fill_style_test {

const Color kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kBlue(0, 0, 1, 1);
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(FillStyle, GeneralConstructorClampsAndSorts)
{
    struct Case {
        const char* name;
        std::vector<ColorStop> stops;
        int32_t units;
        double points[4];
        double radius;
        std::vector<ColorStop> expectedStops;
        double expectedPoints[4];
        double expectedRadius;
    };
    // Offsets 0.7, -0.2 and 1.4 become 0.7, 0 and 1 and are then put in rising order, each colour
    // moving with its offset. Points are held to 0..1 only for units 0: x values -1 and 2 become 0
    // and 1 there, but stay as they are for units 1.
    const Case cases[] = {
        {"offsets clamped and sorted", {{kRed, 0.7}, {kBlue, -0.2}, {kGreen, 1.4}}, 1, {0, 0, 0, 0}, 0,
         {{kBlue, 0}, {kRed, 0.7}, {kGreen, 1}}, {0, 0, 0, 0}, 0},
        {"bounds units clamp points", {{kRed, 0}}, 0, {-1, 0.5, 2, 0.5}, 0, {{kRed, 0}}, {0, 0.5, 1, 0.5}, 0},
        {"shape units keep points", {{kRed, 0}}, 1, {-1, 0.5, 2, 0.5}, 0, {{kRed, 0}}, {-1, 0.5, 2, 0.5}, 0},
        {"negative radius becomes 0", {{kRed, 0}, {kBlue, 1}}, 1, {0, 0, 1, 1}, -3, {{kRed, 0}, {kBlue, 1}},
         {0, 0, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        FillStyle style(c.stops, 0, c.units, kIdentity, c.points[0], c.points[1], c.points[2], c.points[3], c.radius);
        EXPECT_EQ(style.stops, c.expectedStops) << c.name;
        EXPECT_EQ(style.x0, c.expectedPoints[0]) << c.name;
        EXPECT_EQ(style.y0, c.expectedPoints[1]) << c.name;
        EXPECT_EQ(style.x1, c.expectedPoints[2]) << c.name;
        EXPECT_EQ(style.y1, c.expectedPoints[3]) << c.name;
        EXPECT_EQ(style.radius, c.expectedRadius) << c.name;
    }
}

TEST(FillStyle, NamedConstructors)
{
    const FillStyle solid = FillStyle::Solid(kRed);
    EXPECT_EQ(solid, FillStyle(kRed));
    ASSERT_EQ(solid.stops.size(), 1u);
    EXPECT_EQ(solid.stops[0], (ColorStop{kRed, 0}));
    // One colour stores what the general constructor stores for one stop at
    // 0, to the bit: the inverse's zeros keep their signs.
    const FillStyle general({{kRed, 0}}, 0, 0, kIdentity, 0, 0, 0, 0, 0);
    EXPECT_EQ(solid, general);
    // Float comparison treats 0 and -0 as equal, so the check above cannot see a changed sign;
    // comparing the bytes can.
    EXPECT_EQ(std::memcmp(solid.inverseMatrix, general.inverseMatrix, sizeof(solid.inverseMatrix)), 0);

    // The two-colour forms differ only in the end point: (0, 1) runs the gradient along y, (1, 0)
    // along x.
    const FillStyle vertical = FillStyle::TwoColor(kRed, kBlue);
    EXPECT_EQ(vertical.stops, (std::vector<ColorStop>{{kRed, 0}, {kBlue, 1}}));
    EXPECT_EQ(vertical.x1, 0.0);
    EXPECT_EQ(vertical.y1, 1.0);
    const FillStyle horizontal = FillStyle::TwoColorHorizontal(kRed, kBlue);
    EXPECT_EQ(horizontal.x1, 1.0);
    EXPECT_EQ(horizontal.y1, 0.0);

    // The points change places on the way in: (10, 20), passed first, is stored as x1, y1, and
    // (11, 20), passed after the radius, as x0, y0.
    const FillStyle radial = FillStyle::FromStopsRadial({{kRed, 0}, {kBlue, 1}}, 0, 1, 10, 20, 5, 11, 20);
    EXPECT_EQ(radial.x0, 11.0);
    EXPECT_EQ(radial.y0, 20.0);
    EXPECT_EQ(radial.x1, 10.0);
    EXPECT_EQ(radial.y1, 20.0);
    EXPECT_EQ(radial.radius, 5.0);

    // The caller passes the forward matrix and the style keeps its inverse, so a scale of 2 is
    // stored as 0.5. That value is exact in a float, which allows the equality check.
    const float scale2[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    const FillStyle scaled = FillStyle::FromStopsWithMatrix(scale2, {{kRed, 0}}, 0, 1, 0, 0, 1, 0, 0);
    const float half[9] = {0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(scaled.inverseMatrix[i], half[i]) << i;
}

TEST(FillStyle, InverseOfGeneralMatrixTimesMatrixIsIdentity)
{
    // Rotation, scale and translation, column-major.
    const float m[9] = {0.8f, 0.6f, 0, -1.2f, 1.6f, 0, 5, -7, 1};
    // The upper 2 by 2 part has determinant 0.8 * 1.6 + 1.2 * 0.6 = 2, so the matrix can be
    // inverted.
    float inv[9];
    InvertMatrix3(m, inv);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) {
            float v = 0;
            // Sums row times column for one element of the product. Columns are stored one after
            // another, so element (row, k) of m is at k * 3 + row.
            for (int k = 0; k < 3; ++k)
                v += m[k * 3 + row] * inv[col * 3 + k];
            EXPECT_NEAR(v, row == col ? 1.0f : 0.0f, 1e-5f) << row << "," << col;
        }
}

TEST(FillStyle, EqualityComparesEveryField)
{
    const FillStyle base({{kRed, 0}, {kBlue, 1}}, 0, 1, kIdentity, 1, 2, 3, 4, 5);
    // One copy for each edit below. A new edit needs a larger count, and a copy left unedited
    // would equal the base and fail the loop.
    std::vector<FillStyle> changed(8, base);
    changed[0].x0 = 9;
    changed[1].stops[1].offset = 0.5;
    changed[2].stops[0].color.a = 0.5f;
    changed[3].radius = 1;
    changed[4].spread = 2;
    changed[5].units = 0;
    changed[6].inverseMatrix[6] = 3;
    changed[7].stops.pop_back();
    EXPECT_EQ(base, FillStyle(base));
    // Both operators are checked, so that they cannot drift apart.
    for (const FillStyle& c : changed) {
        EXPECT_NE(base, c);
        EXPECT_FALSE(base == c);
    }
}

TEST(FillStyle, ByteFormRoundTripDropsOnlyTheMatrix)
{
    const float m[9] = {2, 0, 0, 0, 3, 0, 1, 1, 1};
    const FillStyle withMatrix({{kRed, 0.25}, {kGreen, 0.5}, {kBlue, 0.75}}, 2, 1, m, 1.5, -2.5, 3.5, 4.5, 6);
    const FillStyle identityOnly({{kRed, 0}}, 1, 1, kIdentity, 1, 2, 3, 4, 0);
    for (const FillStyle* style : {&withMatrix, &identityOnly}) {
        MemoryStream out(16, 64);
        style->Serialize(out);
        EXPECT_EQ(out.Tell(), int64_t(style->SerializedSize()));
        // The fixed part takes 52 bytes and each stop 24, so three stops give 124 bytes and one
        // stop gives 76.
        EXPECT_EQ(style->SerializedSize(), 52u + 24u * style->stops.size());
        MemoryStream in(out.GetData(), int32_t(out.Tell()));
        FillStyle read;
        ASSERT_TRUE(read.Deserialize(in));
        EXPECT_EQ(read.stops, style->stops);
        EXPECT_EQ(read.spread, style->spread);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(read.inverseMatrix[i], kIdentity[i]);
        // Equality is expected only for the style built with the identity, since the other one
        // loses its matrix.
        EXPECT_EQ(read == *style, style == &identityOnly);
    }

    // Cap, join and miter limit are moved off their constructed values of 0, 0 and 3, so a field
    // that is not stored shows up as a difference.
    StrokeStyle stroke(kBlue, 4.5);
    stroke.cap = 2;
    stroke.join = 1;
    stroke.miterLimit = 7;
    MemoryStream out(16, 64);
    stroke.Serialize(out);
    // 76 bytes for the fill with its single stop, plus 24 for the stroke's own fields.
    EXPECT_EQ(out.Tell(), int64_t(76 + 24));
    MemoryStream in(out.GetData(), int32_t(out.Tell()));
    StrokeStyle read;
    ASSERT_TRUE(read.Deserialize(in));
    EXPECT_EQ(read, stroke);
}

TEST(FillStyle, TruncatedOrHugeByteFormsAreRefused)
{
    const FillStyle style({{kRed, 0}, {kBlue, 1}}, 0, 1, kIdentity, 1, 2, 3, 4, 0);
    MemoryStream out(16, 64);
    style.Serialize(out);
    const int32_t full = int32_t(out.Tell());
    // The full form is 52 + 2 * 24 = 100 bytes. Cuts up to 51 end inside the fixed part, 52 leaves
    // no stops at all, 60 ends within the first stop and 99 lacks one byte.
    for (int32_t cut : {0, 7, 40, 48, 51, 52, 60, full - 1}) {
        MemoryStream in(out.GetData(), cut);
        // Starts from a green solid, so even a partly overwritten style would be noticed.
        FillStyle read(kGreen);
        EXPECT_FALSE(read.Deserialize(in)) << cut;
        EXPECT_EQ(read, FillStyle(kGreen)) << "a failed read leaves the style alone";
    }
    // A stop count far beyond the bytes present.
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + full);
    const int32_t huge = 0x7fffffff;
    // The stop count occupies the last four bytes of the fixed part, from byte 48. At 24 bytes a
    // stop, this count asks for far more than a 32-bit size can hold.
    std::memcpy(bytes.data() + 48, &huge, 4);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    FillStyle read;
    EXPECT_FALSE(read.Deserialize(in));
}

TEST(StrokeStyle, ColourConstructorAndDrawnRule)
{
    const StrokeStyle s(kRed, 2.5);
    EXPECT_EQ(s.fill, FillStyle::Solid(kRed));
    EXPECT_EQ(s.width, 2.5);
    EXPECT_EQ(s.miterLimit, 3.0);
    EXPECT_EQ(s.cap, 0);
    EXPECT_EQ(s.join, 0);
    struct Case {
        double width;
        bool paint;
        bool drawn;
    };
    // A width of 0 still counts as drawn and only a negative one does not. Without stops there is
    // no paint, so even a width of 2 is not drawn.
    for (const Case& c : {Case{-1, true, false}, Case{0, true, true}, Case{2, true, true}, Case{2, false, false}}) {
        StrokeStyle t(kRed, c.width);
        if (!c.paint)
            t.fill.stops.clear();
        EXPECT_EQ(t.IsDrawn(), c.drawn) << c.width;
    }
}

}  // namespace fill_style_test
} // namespace zavra::render
