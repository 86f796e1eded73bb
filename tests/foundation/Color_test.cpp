/*
 * Checks colours held as four float channels: unpacking from and packing into 32-bit values,
 * blending, printing, and multiply-and-add transforms. Packing does not clamp to the 0 to 1 range,
 * whereas applying a transform does, and the tests fix both behaviours. That clamp also matters
 * for combining transforms: one combined transform equals two in turn only while the colour
 * between them stays in range.
 */
#include "foundation/Color.h"
#include "foundation/ColorTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>

namespace zavra {
namespace color_test {

// 1/255 as a float, so a byte n is expected to unpack to n * k.
constexpr float k = 0.003921569f;

TEST(ColorTest, Unpacking)
{
    struct Case {
        const char* name;
        Color got;
        Color expected;
    };
    // Red sits in the top byte of an RGBA value. FromRGB limits its alpha argument to the 0 to 1
    // range, but WithAlpha stores what it is given, so 2.5 stays 2.5.
    const Case cases[] = {
        {"rgba red half alpha", Color::FromRGBA(0xFF000080u), Color(1.0f, 0.0f, 0.0f, 128 * k)},
        {"rgba channels in order", Color::FromRGBA(0x01020304u), Color(1 * k, 2 * k, 3 * k, 4 * k)},
        {"rgb ignores top byte", Color::FromRGB(0xAB102030u, 0.25f), Color(16 * k, 32 * k, 48 * k, 0.25f)},
        {"rgb alpha above one", Color::FromRGB(0x000000u, 1.5f), Color(0, 0, 0, 1.0f)},
        {"rgb alpha below zero", Color::FromRGB(0xFFFFFFu, -0.5f), Color(255 * k, 255 * k, 255 * k, 0.0f)},
        {"with alpha unclamped", Color(0.1f, 0.2f, 0.3f, 0.4f).WithAlpha(2.5), Color(0.1f, 0.2f, 0.3f, 2.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_NEAR(Color::FromRGBA(0xFF000080u).a, 0.50196, 1e-5);
}

TEST(ColorTest, Packing)
{
    struct Case {
        Color c;
        uint32_t rgba;
        uint32_t abgr;
    };
    // Packing cuts the fraction off: 0.5 * 255 = 127.5 becomes 127, or 0x7F, not 0x80. The two
    // results hold the same bytes in opposite order.
    const Case cases[] = {
        {Color(1, 0.5f, 0, 1), 0xFF7F00FFu, 0xFF007FFFu},
        {Color(1, 0, 0, 1), 0xFF0000FFu, 0xFF0000FFu},
        {Color(0, 0, 0, 0), 0u, 0u},
        {Color(0.2f, 0.4f, 0.6f, 0.8f), 0x336699CCu, 0xCC996633u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.c.ToRGBA(), c.rgba) << c.c;
        EXPECT_EQ(c.c.ToABGR(), c.abgr) << c.c;
    }
}

// Unpack and pack are inverse on every byte value, in every channel.
TEST(ColorTest, PackingRoundTripsEveryByte)
{
    for (uint32_t n = 0; n < 256; ++n) {
        for (int shift : {0, 8, 16, 24}) {
            // The next channel up holds 0x5A, wrapping from the top byte to the bottom, so a spill
            // into a neighbour shows. For n = 0x12 at shift 24 the value is 0x1200005A.
            const uint32_t v = (n << shift) | (0x5Au << ((shift + 8) % 32));
            const Color c = Color::FromRGBA(v);
            // Since packing truncates, a product n * k * 255 that fell just under n would come
            // back as n - 1. Trying all 256 values rules that out.
            ASSERT_EQ(c.ToRGBA(), v);
            // ABGR is the same bytes reversed.
            ASSERT_EQ(c.ToABGR(), __builtin_bswap32(v));
        }
    }
}

// Channels outside [0, 1], NaN and huge values pack without undefined
// float-to-int conversions.
TEST(ColorTest, PackingOutOfRangeChannels)
{
    const float nan = std::nanf("");
    // NaN has no integer value, so the tests settle on 0 for it.
    EXPECT_EQ(Color(nan, nan, nan, nan).ToRGBA(), 0u);
    EXPECT_EQ(Color(nan, nan, nan, nan).ToABGR(), 0u);
    // A huge alpha must fill the top byte and leave the other three at zero.
    EXPECT_EQ(Color(0, 0, 0, 1e30f).ToABGR(), 0xFF000000u);
    // ABGR masks r, g and b to one byte each.
    EXPECT_EQ(Color(2.0f, 0, 0, 0).ToABGR(), 0xFEu);
    // -1.0 * 255 = -255, whose low byte in two's complement is 0x01.
    EXPECT_EQ(Color(-1.0f, 0, 0, 0).ToABGR(), 0x01u);
    // RGBA does not mask: 2.0 * 255 = 510 = 0x1FE spills into the top.
    EXPECT_EQ(Color(0, 0, 0, 2.0f).ToRGBA(), 0x1FEu);
    // Green starts at bit 16, so 0x1FE there gives 0x1FE0000 and its ninth bit lands in red's
    // byte.
    EXPECT_EQ(Color(0, 2.0f, 0, 0).ToRGBA(), 0x1FE0000u);
}

TEST(ColorTest, LerpAndEquality)
{
    const Color a(0, 0.5f, 1, 1), b(1, 0.5f, 0, 0);
    EXPECT_EQ(Color::Lerp(a, b, 0), a);
    EXPECT_EQ(Color::Lerp(a, b, 1), b);
    EXPECT_EQ(Color::Lerp(a, b, 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
    // At t = 2 red goes from 0 past 1 to 2, and blue from 1 past 0 to -1.
    EXPECT_EQ(Color::Lerp(a, b, 2), Color(2, 0.5f, -1, -1)); // unclamped
    EXPECT_NE(Color(1, 1, 1, 1), Color(1, 1, 1, 0.5f));
    const Color n(std::nanf(""), 0, 0, 0);
    // A NaN channel makes a colour unequal even to itself, as with plain floats.
    EXPECT_NE(n, n);
    EXPECT_TRUE(n != n);
    EXPECT_EQ((ColorBytes{1, 2, 3, 4}), (ColorBytes{1, 2, 3, 4}));
    EXPECT_NE((ColorBytes{1, 2, 3, 4}), (ColorBytes{1, 2, 3, 5}));
}

TEST(ColorTest, StreamOutputUsesStreamFormatting)
{
    std::ostringstream plain;
    plain << Color(1, 0.5f, 0, 0.25f);
    EXPECT_EQ(plain.str(), "Color(1, 0.5, 0, 0.25)");
    std::ostringstream fixed;
    // The manipulators set on the stream must reach each channel, so the output operator may not
    // impose its own precision.
    fixed << std::fixed << std::setprecision(2) << Color(1, 0.5f, 0, 0.25f);
    EXPECT_EQ(fixed.str(), "Color(1.00, 0.50, 0.00, 0.25)");
}

TEST(ColorTransformTest, ApplyClampsEveryChannel)
{
    struct Case {
        const char* name;
        ColorTransform t;
        Color in;
        Color out;
    };
    // Each channel becomes in * mul + add, then is limited to the 0 to 1 range. In the double case
    // red is 0.75 * 2 = 1.5, cut to 1; in the last case alpha is 1 * 0.5 + 0.1 = 0.6.
    const Case cases[] = {
        {"identity", ColorTransform(), Color(0.1f, 0.2f, 0.3f, 0.4f), Color(0.1f, 0.2f, 0.3f, 0.4f)},
        {"double", ColorTransform(Color(2, 2, 2, 2), Color(0, 0, 0, 0)), Color(0.75f, 0.25f, 0, 1), Color(1, 0.5f, 0, 1)},
        {"negative add", ColorTransform(Color(1, 1, 1, 1), Color(-0.5f, -0.5f, 0, -2)), Color(0.25f, 0.75f, 0.5f, 1), Color(0, 0.25f, 0.5f, 0)},
        {"alpha included", ColorTransform(Color(1, 1, 1, 0.5f), Color(0, 0, 0, 0.1f)), Color(0, 0, 0, 1), Color(0, 0, 0, 0.6f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.in.WithTransform(c.t), c.out);
        Color x = c.in;
        x.ApplyTransform(c.t);
        EXPECT_EQ(x, c.out);
    }
}

TEST(ColorTransformTest, ConcatEqualsApplyingInTurn)
{
    // The fixed seed repeats the same draws on each run with a given standard library.
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> mul(0.0f, 1.0f), add(-0.2f, 0.2f), ch(0.2f, 0.8f);
    const auto random = [&] {
        return ColorTransform(Color(mul(rng), mul(rng), mul(rng), mul(rng)), Color(add(rng), add(rng), add(rng), add(rng)));
    };
    for (int n = 0; n < 500; ++n) {
        const ColorTransform a = random(), b = random(), c = random();
        const Color in(ch(rng), ch(rng), ch(rng), ch(rng));
        // Skip draws where the intermediate colour leaves [0, 1].
        const Color mid(in.r * a.mul.r + a.add.r, in.g * a.mul.g + a.add.g, in.b * a.mul.b + a.add.b,
                        in.a * a.mul.a + a.add.a);
        // Applying the identity transform only clamps, so a difference means mid was out of range.
        // The stepwise path would turn a mid channel of -0.1 into 0 before b, while the combined
        // transform carries -0.1 on, and the two could then differ.
        if (mid.WithTransform(ColorTransform()) != mid)
            continue;
        const Color stepwise = in.WithTransform(a).WithTransform(b);
        // The first argument is the transform applied first. Working it through, mul is a.mul *
        // b.mul and add is a.add * b.mul + b.add, so swapping the arguments generally changes add.
        const Color composed = in.WithTransform(ColorTransform::Concat(a, b));
        EXPECT_NEAR(stepwise.r, composed.r, 1e-6f);
        EXPECT_NEAR(stepwise.g, composed.g, 1e-6f);
        EXPECT_NEAR(stepwise.b, composed.b, 1e-6f);
        EXPECT_NEAR(stepwise.a, composed.a, 1e-6f);
        // Associative up to rounding.
        const ColorTransform l = ColorTransform::Concat(ColorTransform::Concat(a, b), c);
        const ColorTransform r = ColorTransform::Concat(a, ColorTransform::Concat(b, c));
        EXPECT_NEAR(l.add.g, r.add.g, 1e-6f);
        EXPECT_NEAR(l.mul.a, r.mul.a, 1e-6f);
    }
    const ColorTransform t(Color(0.5f, 2, 3, 4), Color(0.1f, 0.2f, 0.3f, 0.4f));
    // The identity must be neutral on either side, and t has multipliers above 1, so Concat may
    // not clamp its fields.
    EXPECT_EQ(ColorTransform::Concat(ColorTransform(), t), t);
    EXPECT_EQ(ColorTransform::Concat(t, ColorTransform()), t);
    EXPECT_NE(t, ColorTransform(t.mul, Color(0.1f, 0.2f, 0.3f, 0.5f)));
}

}  // namespace color_test
} // namespace zavra
