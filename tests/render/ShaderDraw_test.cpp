// Each program drawn into the 64x64 headless target and read back. Flat
// colours must come out exact; gradients are compared with reference models
// of the gradient geometry written independently of the shader code (a
// bisection along the ray for radial offsets, a segment search for stops).

#include "GLTestContext.h"

#include "render/backend/ShaderProgramDef.h"
#include "render/backend/RenderTarget.h"
#include "render/backend/TextureObject.h"

#include <array>
#include <cmath>
#include <vector>

namespace zavra::render::test {
namespace shader_draw_test {

using ShaderDrawTest = GLTest;

// With this as the gradient's inverse matrix, gradient space is pixel space, so the end points and
// radii set beside it are read in pixels.
constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// One gradient stop of the reference model, kept in doubles and as straight colour. Lists of stops
// must be in ascending offset order and not empty, since ColorAt reads front() and back()
// unconditionally.
struct Stop {
    double offset;
    std::array<double, 4> color;
};

// Straight colour at an offset: before the first stop its colour, after the
// last its colour, else the linear mix inside the segment that holds it.
std::array<double, 4> ColorAt(const std::vector<Stop>& stops, double offset) {
    if (offset <= stops.front().offset) return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
        // Two stops sharing an offset are never the segment picked here. With twins at 0.5, an
        // offset of 0.5 ends at the first twin with weight 1, while 0.51 passes both and is mixed
        // from the second twin on.
        if (offset <= stops[i].offset) {
            const double span = stops[i].offset - stops[i - 1].offset;
            // The weight runs from 0 at the left stop to 1 at the right. For stops at 0.25 and
            // 0.75, offset 0.5 gives 0.25 / 0.5 = 0.5.
            const double w = span > 0 ? (offset - stops[i - 1].offset) / span : 1.0;
            std::array<double, 4> c{};
            for (int k = 0; k < 4; ++k) c[k] = stops[i - 1].color[k] * (1 - w) + stops[i].color[k] * w;
            return c;
        }
    }
    // The offset is past the last stop, which also covers radial offsets above 1 and the pad
    // mode's overrun.
    return stops.back().color;
}

// Premultiplies after the mix, which fixes the order the shaders are held to. Halfway from opaque
// red to blue at alpha 0.5 the straight mix is (0.5, 0, 0.5, 0.75), so blue becomes 0.375; mixing
// premultiplied colours would give 0.25 instead.
RGBA Expected(const std::array<double, 4>& c, double alpha = 1.0) { return Premultiplied(c[0], c[1], c[2], c[3] * alpha); }

// The fraction of the way from the focal point to the circle along the ray
// through p, by bisection on the circle crossing.
double RadialOffset(double fx, double fy, double cx, double cy, double r, double px, double py) {
    const double dx = px - fx, dy = py - fy;
    const double length = std::hypot(dx, dy);
    // A point on the focal point has no ray direction, and the divisions below would yield NaN.
    // Its offset is 0 by definition.
    if (length == 0) return 0;
    const double ux = dx / length, uy = dy / length;
    // The focal point must lie strictly inside the circle, so that lo starts inside and ends above
    // zero. The farthest crossing is at most r plus the distance between focal point and centre,
    // so hi starts outside.
    double lo = 0, hi = 4 * r + std::hypot(fx - cx, fy - cy);
    // Each pass halves the bracket. Two hundred passes exhaust the precision of a double long
    // before the end, so the result needs no tolerance of its own.
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        // A midpoint still inside the circle moves the lower bound outwards, otherwise the upper
        // bound moves in. Both therefore close on the crossing from their own side.
        const bool inside = std::hypot(fx + ux * mid - cx, fy + uy * mid - cy) < r;
        (inside ? lo : hi) = mid;
    }
    // With the focal point at the centre and r = 28, a point 14 pixels out gives 14 / 28 = 0.5.
    // Points beyond the circle give more than 1, which ColorAt turns into the last colour.
    return length / lo;
}

// Taking the destination as a reference to a 16-element array makes the compiler reject any other
// size. The source length is not checked, so the matrix must not hold more than 16 values.
void SetMatrix(float (&out)[16], const Matrix4f& m) { std::copy(m.begin(), m.end(), out); }

// Draws one rectangle per case and compares exact bytes, both at its corners and just outside each
// side. Colour and alpha arrive as separate uniforms: green at 1 with alpha 0.6 must read 0.6 *
// 255 = 153 in green and in alpha.
TEST_F(ShaderDrawTest, FlatColoursComeOutExact) {
    struct Case {
        const char* what;
        std::array<float, 4> color;
        float alpha;
        RGBA expected;
    };
    // Channel values are multiples of 1/255 so the premultiplied result is an
    // exact byte.
    const Case cases[] = {
        {"opaque red", {1, 0, 0, 1}, 1.0f, {255, 0, 0, 255}},
        {"translucent white", {1, 1, 1, 0.4f}, 1.0f, {102, 102, 102, 102}},
        {"entity alpha multiplies", {0, 1, 0, 1}, 0.6f, {0, 153, 0, 153}},
        {"fully transparent draws nothing", {1, 1, 1, 0}, 1.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one target. Without the clear, the transparent case would blend over the
        // green left by the case before it and read that back.
        ClearTarget(0, 0, 0, 0);
        TextCanvasUniforms u;
        SetMatrix(u.mvp, PixelSpace());
        std::copy(c.color.begin(), c.color.end(), u.color);
        u.alpha = c.alpha;
        DrawRect(ProgramId::TextCanvas, &u, 16, 8, 48, 40);
        const auto pixels = ReadTarget();
        // The corners pin the coverage rule. A rectangle from 16 to 48 covers the pixel centres
        // 16.5 to 47.5, so 16 and 47 are the first and last columns drawn, and rows run from 8 to
        // 39 likewise.
        EXPECT_EQ(PixelAt(pixels, 16, 8), c.expected);
        EXPECT_EQ(PixelAt(pixels, 47, 39), c.expected);
        EXPECT_EQ(PixelAt(pixels, 30, 20), c.expected);
        EXPECT_EQ(PixelAt(pixels, 15, 20), RGBA{}) << "left of the rectangle";
        EXPECT_EQ(PixelAt(pixels, 48, 20), RGBA{}) << "right of the rectangle";
        EXPECT_EQ(PixelAt(pixels, 30, 7), RGBA{}) << "above the rectangle";
        EXPECT_EQ(PixelAt(pixels, 30, 40), RGBA{}) << "below the rectangle";
    }
}

TEST_F(ShaderDrawTest, CanvasProgramBlendsPerVertexColourOverTheTarget) {
    // White vertices at alpha 0.4 over opaque blue: 0.4 white + 0.6 blue.
    ClearTarget(0, 0, 1, 1);
    // No colour is set in these uniforms: the white comes from the vertices that DrawRect
    // supplies, and alpha scales it.
    CanvasUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    u.alpha = 0.4f;
    DrawRect(ProgramId::Canvas, &u, 0, 0, 32, 64);
    const auto pixels = ReadTarget();
    // The source is premultiplied to 102 in each channel. The blue target keeps 0.6 of its 255,
    // which is 153, so blue and alpha add up to 255 while red and green stay at 102.
    EXPECT_EQ(PixelAt(pixels, 10, 10), (RGBA{102, 102, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 40, 10), (RGBA{0, 0, 255, 255}));
}

TEST_F(ShaderDrawTest, LinearGradientFollowsItsAxis) {
    // Both stops lie inside the axis, so one row shows the padding as well as the ramp: columns 0
    // to 15 are plain red and columns 48 to 63 plain half-transparent blue.
    const std::vector<Stop> stops = {{0.25, {1, 0, 0, 1}}, {0.75, {0, 0, 1, 0.5}}};
    LinearGradientUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    std::copy(std::begin(kIdentity3), std::end(kIdentity3), u.gradInvMatrix);
    // The axis runs along the top edge from 0 to 64, which makes the offset of a pixel its
    // centre's x divided by 64.
    u.p0[0] = 0, u.p0[1] = 0, u.p1[0] = 64, u.p1[1] = 0;
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k) u.colors[i * 4 + k] = static_cast<float>(stops[i].color[k]);
        u.steps[i] = static_cast<float>(stops[i].offset);
    }
    u.alpha = 1.0f;
    DrawRect(ProgramId::LinearGradient, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    for (int x = 0; x < 64; ++x) {
        // Fragments are evaluated at pixel centres, hence the added half. Column 31 has offset
        // 31.5 / 64 = 0.492 and a weight of about 0.484 towards blue.
        const RGBA expected = Expected(ColorAt(stops, (x + 0.5) / 64.0));
        EXPECT_LE(MaxDifference(PixelAt(pixels, x, 31), expected), 2) << "x " << x;
    }
}

TEST_F(ShaderDrawTest, LinearGradientThroughTheInverseMatrix) {
    // The gradient lives in its own space: an inverse matrix that maps
    // pixels to (y / 64, 0) turns the horizontal axis into a vertical one.
    const std::vector<Stop> stops = {{0, {0, 1, 0, 1}}, {1, {1, 1, 1, 1}}};
    LinearGradientUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    // The second column carries the 1/64, so y feeds the transformed x and the pixel's own x drops
    // out. A centre at y = 31.5 lands on gradient x 0.492.
    const float inverse[9] = {0, 0, 0, 1.0f / 64, 0, 0, 0, 0, 1};  // columns
    std::copy(std::begin(inverse), std::end(inverse), u.gradInvMatrix);
    // The axis is one unit long because the matrix already scales to 0..1. The start point and
    // alpha are not set, so the expected colours rely on the struct defaulting to the origin and
    // to full opacity.
    u.p1[0] = 1;
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k) u.colors[i * 4 + k] = static_cast<float>(stops[i].color[k]);
        u.steps[i] = static_cast<float>(stops[i].offset);
    }
    DrawRect(ProgramId::LinearGradient, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    for (int y = 0; y < 64; y += 7) {
        const RGBA expected = Expected(ColorAt(stops, (y + 0.5) / 64.0));
        // Two far-apart columns are held to the same expected colour, which fails if x still
        // influences the offset.
        EXPECT_LE(MaxDifference(PixelAt(pixels, 5, y), expected), 2) << "y " << y;
        EXPECT_LE(MaxDifference(PixelAt(pixels, 60, y), expected), 2) << "y " << y;
    }
}

TEST_F(ShaderDrawTest, RadialGradientMeasuresFromTheFocalPointToTheCircle) {
    struct Case {
        const char* what;
        double fx, fy;
    };
    // The second case moves the focal point about 10.8 pixels from the centre, well inside the
    // radius of 28 as RadialOffset requires. Offsets then grow faster on the near side than on the
    // far side.
    const Case cases[] = {{"focal point at the centre", 32, 32}, {"focal point off the centre", 22, 36}};
    const std::vector<Stop> stops = {{0, {1, 1, 0, 1}}, {1, {0, 0, 1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTarget(0, 0, 0, 0);
        RadialGradientUniforms u;
        SetMatrix(u.mvp, PixelSpace());
        std::copy(std::begin(kIdentity3), std::end(kIdentity3), u.gradInvMatrix);
        // p0 is the focal point and p1 the centre. Swapping them would go unnoticed in the first
        // case, where they coincide, but not in the second.
        u.p0[0] = static_cast<float>(c.fx), u.p0[1] = static_cast<float>(c.fy);
        u.p1[0] = 32, u.p1[1] = 32;
        // The circle stays within the 64-pixel target and leaves its corners outside. The corner
        // pixel is about 44.5 pixels from the centre, offset 1.59 in the centred case, so padding
        // beyond the circle is compared too.
        u.radius = 28;
        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < 4; ++k) u.colors[i * 4 + k] = static_cast<float>(stops[i].color[k]);
            u.steps[i] = static_cast<float>(stops[i].offset);
        }
        DrawRect(ProgramId::RadialGradient, &u, 0, 0, 64, 64);
        const auto pixels = ReadTarget();
        int worst = 0;
        // Every third pixel in both directions gives 22 * 22 = 484 samples, which keeps the
        // bisection per sample affordable.
        for (int y = 0; y < 64; y += 3) {
            for (int x = 0; x < 64; x += 3) {
                const double offset = RadialOffset(c.fx, c.fy, 32, 32, 28, x + 0.5, y + 0.5);
                // The largest difference is gathered and tested once after the loops, so a wrong
                // gradient reports one figure per case and not hundreds of failures.
                worst = std::max(worst, MaxDifference(PixelAt(pixels, x, y), Expected(ColorAt(stops, offset))));
            }
        }
        EXPECT_LE(worst, 2);
    }
}

// Fifteen stops of distinct colours, evenly spread, with a hard edge in the
// middle (two stops at the same offset).
std::vector<Stop> FifteenStops() {
    std::vector<Stop> stops;
    for (int i = 0; i < 15; ++i) {
        // Stops 7 and 8 both land on 7 / 14 = 0.5, and later ones are shifted down by one. The
        // last stop is therefore at 13 / 14, not 1, and offsets beyond it take its colour.
        const double offset = i < 8 ? i / 14.0 : (i - 1) / 14.0;
        // The moduli keep all fifteen colours distinct and alternate alpha between 1 and 0.5. At
        // the hard edge, stop 7 is (0.5, 1, 0.5, 0.5) and stop 8 is (1, 1, 0.75, 1), a jump in
        // every channel but green.
        stops.push_back({offset, {(i % 3) / 2.0, ((i / 3) % 3) / 2.0, (i % 5) / 4.0, 1.0 - (i % 2) * 0.5}});
    }
    return stops;
}

// Loads a stop list into the fixed arrays of the complex gradient uniforms. The list must hold
// between one stop and kMaxGradientStops: for an empty list size() - 1 would wrap around, and a
// longer one would give a count beyond the entries filled.
void FillComplex(ComplexGradientUniforms& u, const std::vector<Stop>& stops) {
    u.count = static_cast<int32_t>(stops.size());
    for (int i = 0; i < kMaxGradientStops; ++i) {
        // Entries past the end repeat the last stop, so the unused tail has its offset and colour.
        // With three stops, entry 2 and all later ones are stop 2.
        const Stop& s = stops[std::min<size_t>(static_cast<size_t>(i), stops.size() - 1)];
        for (int k = 0; k < 4; ++k) u.colors[i * 4 + k] = static_cast<float>(s.color[k]);
        u.steps[i] = static_cast<float>(s.offset);
    }
}

// Reference for the spread modes, folding an offset into 0..1 before ColorAt. With neither flag
// the offset passes through unchanged, and ColorAt's clamping at both ends is the pad mode.
double Spread(double offset, bool repeat, bool reflect) {
    // floor wraps negative offsets upwards as well: -0.25 becomes 0.75 and 1.3 becomes 0.3.
    if (repeat) offset -= std::floor(offset);
    if (reflect) {
        // Reflection is symmetric about 0 and has period 2, so the sign can be dropped first.
        // -0.25 becomes 0.25, 1.3 becomes 0.7 and 2.4 becomes 0.4.
        const double period = std::fmod(std::fabs(offset), 2.0);
        offset = period <= 1.0 ? period : 2.0 - period;
    }
    return offset;
}

TEST_F(ShaderDrawTest, ComplexLinearGradientWithSpreadModes) {
    struct Case {
        const char* what;
        bool repeat;
        bool reflect;
    };
    const Case cases[] = {{"pad", false, false}, {"repeat", true, false}, {"reflect", false, true}};
    const std::vector<Stop> stops = FifteenStops();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTarget(0, 0, 0, 0);
        ComplexGradientUniforms u;
        SetMatrix(u.mvp, PixelSpace());
        std::copy(std::begin(kIdentity3), std::end(kIdentity3), u.gradInvMatrix);
        // The axis spans 20 pixels starting at x = 6, so the 64-pixel row
        // crosses about three periods and a stretch before the start.
        u.p0[0] = 6, u.p0[1] = 0, u.p1[0] = 26, u.p1[1] = 0;
        FillComplex(u, stops);
        u.linear = 1;
        u.spreadRepeat = c.repeat;
        u.spreadReflect = c.reflect;
        DrawRect(ProgramId::ComplexGradient, &u, 0, 0, 64, 64);
        const auto pixels = ReadTarget();
        int checked = 0;
        for (int x = 0; x < 64; ++x) {
            // Offsets run from -5.5 / 20 = -0.275 at column 0 to 57.5 / 20 = 2.875 at column 63.
            const double offset = Spread((x + 0.5 - 6) / 20.0, c.repeat, c.reflect);
            // Pixels within a fraction of a pixel of a period boundary or of
            // the hard edge may round to either side.
            const double nearestEdge = std::min({std::fabs(offset - 0.5), std::fabs(offset), std::fabs(1 - offset)});
            // Multiplying by 20 turns an offset distance into pixels. Padding is continuous at 0
            // and 1, so its pixels there are still compared.
            if ((c.repeat || c.reflect) && nearestEdge * 20 < 0.6) continue;
            // The hard edge is a jump in all three modes, so this skip applies to pad as well.
            if (std::fabs(offset - 0.5) * 20 < 0.6) continue;
            const RGBA expected = Expected(ColorAt(stops, offset));
            EXPECT_LE(MaxDifference(PixelAt(pixels, x, 10), expected), 3) << "x " << x << " offset " << offset;
            ++checked;
        }
        // Keeps the skips from hollowing out the test. Repeat and reflect each lose two pixels at
        // three period boundaries and at three hard edges, leaving 64 - 12 = 52; pad loses two and
        // leaves 62.
        EXPECT_GT(checked, 50);
    }
}

TEST_F(ShaderDrawTest, ComplexGradientUsesEveryStopUpToItsCount) {
    // Eight stops fit the first pass; the ninth (index 8) needs the second.
    struct Case {
        const char* what;
        size_t count;
    };
    const Case cases[] = {{"eight stops", 8}, {"nine stops", 9}, {"fifteen stops", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Stop> stops;
        for (size_t i = 0; i < c.count; ++i) {
            // Spreads the stops from exactly 0 to exactly 1, which needs at least two of them.
            // Nine stops are 1/8 apart, or 8 pixels each.
            const double offset = static_cast<double>(i) / static_cast<double>(c.count - 1);
            // Red alternates between neighbouring stops, so a stop that is ignored changes the
            // ramp around it visibly.
            stops.push_back({offset, {i % 2 == 0 ? 1.0 : 0.0, i % 3 == 0 ? 1.0 : 0.0, (i % 4) / 3.0, 1.0}});
        }
        ClearTarget(0, 0, 0, 0);
        ComplexGradientUniforms u;
        SetMatrix(u.mvp, PixelSpace());
        std::copy(std::begin(kIdentity3), std::end(kIdentity3), u.gradInvMatrix);
        u.p1[0] = 64;
        FillComplex(u, stops);
        u.linear = 1;
        DrawRect(ProgramId::ComplexGradient, &u, 0, 0, 64, 64);
        const auto pixels = ReadTarget();
        int worst = 0;
        // Each column is compared because segments are narrow: fifteen stops leave about 4.6
        // pixels per segment, and coarse sampling could step over one.
        for (int x = 0; x < 64; ++x) {
            worst = std::max(worst, MaxDifference(PixelAt(pixels, x, 40), Expected(ColorAt(stops, (x + 0.5) / 64.0))));
        }
        EXPECT_LE(worst, 3);
    }
}

TEST_F(ShaderDrawTest, ComplexRadialGradientWithFewStopsAndReflect) {
    // Three stops repeated up to entry 15; the circle of radius 16 around the
    // centre reflects outwards.
    const std::vector<Stop> stops = {{0, {1, 0, 0, 1}}, {0.5, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}};
    ComplexGradientUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    std::copy(std::begin(kIdentity3), std::end(kIdentity3), u.gradInvMatrix);
    // Focal point and centre coincide, so the offset is simply the distance divided by the radius
    // and RadialOffset is not needed.
    u.p0[0] = 32, u.p0[1] = 32, u.p1[0] = 32, u.p1[1] = 32;
    u.radius = 16;
    FillComplex(u, stops);
    u.linear = 0;
    u.spreadReflect = 1;
    DrawRect(ProgramId::ComplexGradient, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    int worst = 0;
    for (int y = 0; y < 64; y += 5) {
        for (int x = 0; x < 64; x += 5) {
            const double distance = std::hypot(x + 0.5 - 32, y + 0.5 - 32) / 16;
            // 0.05 of the radius is 0.8 pixels. The stop at 0.5 needs no such gap, since the
            // colour is continuous there.
            if (std::fabs(distance - std::round(distance)) < 0.05) continue;  // reflection crease
            // A distance of 1.3 reflects to 0.7, which lies 0.4 of the way from green to blue: (0,
            // 0.6, 0.4).
            const RGBA expected = Expected(ColorAt(stops, Spread(distance, false, true)));
            worst = std::max(worst, MaxDifference(PixelAt(pixels, x, y), expected));
        }
    }
    EXPECT_LE(worst, 3);
}

TEST_F(ShaderDrawTest, GradientAtAHardEdgeStopIsNeverUndefined) {
    // Both stops at 0.5: every pixel is one colour or the other, never a NaN
    // blend (which drivers turn into black or garbage).
    LinearGradientUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    std::copy(std::begin(kIdentity3), std::end(kIdentity3), u.gradInvMatrix);
    u.p1[0] = 64;
    const float colors[8] = {1, 0, 0, 1, 0, 1, 0, 1};
    std::copy(std::begin(colors), std::end(colors), u.colors);
    u.steps[0] = u.steps[1] = 0.5f;
    DrawRect(ProgramId::LinearGradient, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    for (int x = 0; x < 64; ++x) {
        // No pixel centre falls on the edge itself: column 31 is at 0.492 and column 32 at 0.508.
        // Nothing is mixed, so the comparison can be exact.
        const RGBA expected = x < 32 ? RGBA{255, 0, 0, 255} : RGBA{0, 255, 0, 255};
        EXPECT_EQ(PixelAt(pixels, x, 5), expected) << "x " << x;
    }
}

// A 2x2 RGBA texture, premultiplied: red, green / blue, transparent.
TextureObject* Checker(RenderBackend& backend) {
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    TextureObject* texture = backend.CreateTexture(2, 2, TextureFormat::RGBA, 0, false);
    texture->Upload(texels);
    // The texture is left bound for the draw that follows, so binding another one in between would
    // change what is sampled. The caller has to pass it to DestroyTexture when done.
    texture->Bind();
    return texture;
}

TEST_F(ShaderDrawTest, ImageProgramSamplesAndClipsItsQuad) {
    TextureObject* texture = Checker(*backend);
    ImageUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    u.clipMins[0] = 0, u.clipMins[1] = 0;
    u.clipMaxs[0] = 48, u.clipMaxs[1] = 64;  // the right quarter is clipped away
    // A scale of 1/64 maps the 64-pixel quad onto texture coordinates 0 to 1, so each texel covers
    // 32 by 32 pixels.
    u.uvScaleMin[0] = u.uvScaleMin[1] = 1.0f / 64;
    u.uvScaleMax[0] = u.uvScaleMax[1] = 1.0f / 64;
    u.alpha = 1.0f;
    DrawRect(ProgramId::Image, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    EXPECT_EQ(PixelAt(pixels, 10, 10), (RGBA{255, 0, 0, 255}));
    // Column 40 samples at 40.5 / 64 = 0.63, between the texel centres 0.25 and 0.75. Pure green
    // there needs nearest sampling, as linear filtering would mix in red.
    EXPECT_EQ(PixelAt(pixels, 40, 10), (RGBA{0, 255, 0, 255})) << "texture coordinates stay with the pixels";
    EXPECT_EQ(PixelAt(pixels, 10, 50), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 40, 50), (RGBA{0, 0, 0, 0}));
    // The texel here is green, so a zero result can come only from the clip rectangle ending at
    // 48.
    EXPECT_EQ(PixelAt(pixels, 50, 10), (RGBA{0, 0, 0, 0})) << "clipped";
    EXPECT_EQ(PixelAt(pixels, 63, 63), (RGBA{0, 0, 0, 0})) << "clipped";
    backend->DestroyTexture(texture);
}

TEST_F(ShaderDrawTest, ImageColourTransformWorksOnStraightColour) {
    // Texel (0, 0, 102, 102) is blue at alpha 0.4. Multiply green by 0 and
    // add 0.6 to red: straight (0.6, 0, 1, 0.4), premultiplied (0.24, 0, 0.4, 0.4).
    const uint8_t texels[8] = {0, 0, 102, 102, 0, 0, 0, 0};
    TextureObject* texture = backend->CreateTexture(2, 1, TextureFormat::RGBA, 0, false);
    texture->Upload(texels);
    texture->Bind();
    ImageUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    u.clipMaxs[0] = u.clipMaxs[1] = 64;
    const float mul[4] = {1, 0, 1, 1};
    const float add[4] = {0.6f, 0, 0, 0};
    std::copy(std::begin(mul), std::end(mul), u.colorTransformMul);
    std::copy(std::begin(add), std::end(add), u.colorTransformAdd);
    DrawRect(ProgramId::ImageCX, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    // One step of tolerance is needed because the result is not a whole byte: 0.24 * 255 = 61.2.
    EXPECT_LE(MaxDifference(PixelAt(pixels, 10, 30), Premultiplied(0.6, 0, 1, 0.4)), 1);
    // Alpha 0 has no straight colour to recover, and 0.6 is still added to red. Multiplying by
    // alpha again must remove it, or empty parts of an image would glow.
    EXPECT_EQ(PixelAt(pixels, 50, 30), (RGBA{0, 0, 0, 0})) << "a transparent texel stays transparent";
    backend->DestroyTexture(texture);
}

TEST_F(ShaderDrawTest, TextSamplerUsesTheAtlasAsCoverage) {
    // One byte per texel: full coverage, then 102 / 255 = 0.4. With white vertices, coverage
    // scales all four channels alike, giving 102 in each.
    const uint8_t coverage[2] = {255, 102};
    TextureObject* atlas = backend->CreateTexture(2, 1, TextureFormat::Luminance, 0, false);
    atlas->Upload(coverage);
    atlas->Bind();
    TextSamplerUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    DrawRect(ProgramId::TextSampler, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    EXPECT_EQ(PixelAt(pixels, 10, 10), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(pixels, 50, 10), (RGBA{102, 102, 102, 102}));
    backend->DestroyTexture(atlas);
}

TEST_F(ShaderDrawTest, GuiProgramModulatesTextureByVertexColour) {
    TextureObject* texture = Checker(*backend);
    GuiUniforms u;
    SetMatrix(u.mvp, PixelSpace());
    DrawRect(ProgramId::Gui, &u, 0, 0, 64, 64);
    const auto pixels = ReadTarget();
    // The vertices are white here too, so the modulation multiplies by 1 and the texel comes back
    // unchanged.
    EXPECT_EQ(PixelAt(pixels, 10, 10), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 50, 50), (RGBA{0, 0, 0, 0}));
    backend->DestroyTexture(texture);
}

TEST_F(ShaderDrawTest, FullscreenProgramCopiesARenderTarget) {
    auto target = backend->CreateRenderTarget(16, 16, false);
    ASSERT_NE(target, nullptr);
    target->Bind();
    // The viewport has to follow the smaller target, and is put back below before the 64x64 one is
    // drawn to.
    backend->SetViewport({0, 0, 16, 16}, 16, 16);
    ClearTarget(0, 1, 0, 1);
    // Leaves the target before its texture is sampled. Drawing into a texture while reading from
    // it is undefined in OpenGL.
    backend->BindDefaultFramebuffer();
    backend->SetViewport({0, 0, kTargetSize, kTargetSize}, kTargetSize, kTargetSize);
    target->GetColorTexture()->Bind();
    FullscreenUniforms u;
    u.alpha = 0.6f;
    // Positions in clip space: the left half of the target.
    DrawRect(ProgramId::FullscreenTexture, &u, -1, -1, 0, 1);
    const auto pixels = ReadTarget();
    // Clip-space x from -1 to 0 covers columns 0 to 31. The green is scaled by alpha in both
    // colour and coverage: 0.6 * 255 = 153.
    EXPECT_EQ(PixelAt(pixels, 10, 30), (RGBA{0, 153, 0, 153}));
    EXPECT_EQ(PixelAt(pixels, 40, 30), (RGBA{0, 0, 0, 0}));
}

}  // namespace shader_draw_test
}  // namespace zavra::render::test
