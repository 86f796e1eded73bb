/*
 * Converts colours between float channels and packed 32-bit values, blends them and applies colour
 * transforms. Packing sends each channel through TruncChannel, so fractions are dropped: 0.5
 * becomes 127. Clamping happens in the transform functions and for the alpha of FromRGB; blending
 * and packing take channels as they are.
 */
#include "foundation/Color.h"

#include "foundation/ColorTransform.h"

#include <algorithm>
#include <cstdint>

namespace zavra {

namespace {

// Multiplied, not divided: (n * k) * 255 >= n for every byte n, so packing
// an unpacked byte gives it back.
constexpr float kByteToUnit = 0.003921569f;

// Truncation toward zero of c * 255 for any float: NaN gives 0 and values
// beyond the 32-bit range saturate, so the conversion is always defined.
int32_t TruncChannel(float c)
{
    const float v = c * 255.0f;
    if (!(v == v))
        return 0;
    // As a float this literal rounds up to 2147483648, so whatever passes both range tests fits
    // the cast.
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

float ClampUnit(float c)
{
    // The argument order matters: std::max returns its first argument when the comparison is
    // false, so NaN becomes 0.
    return std::min(1.0f, std::max(0.0f, c));
}

} // namespace

Color Color::FromRGBA(uint32_t v)
{
    return Color(static_cast<float>(v >> 24) * kByteToUnit,
                 static_cast<float>((v >> 16) & 0xFF) * kByteToUnit,
                 static_cast<float>((v >> 8) & 0xFF) * kByteToUnit,
                 static_cast<float>(v & 0xFF) * kByteToUnit);
}

Color Color::FromRGB(uint32_t v, float alpha)
{
    return Color(static_cast<float>((v >> 16) & 0xFF) * kByteToUnit,
                 static_cast<float>((v >> 8) & 0xFF) * kByteToUnit,
                 static_cast<float>(v & 0xFF) * kByteToUnit,
                 alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha));
}

Color Color::WithAlpha(double alpha) const
{
    return Color(r, g, b, static_cast<float>(alpha));
}

uint32_t Color::ToRGBA() const
{
    const auto u = [](float c) { return static_cast<uint32_t>(TruncChannel(c)); };
    // With g = 2 the channel is 510, or 0x1FE, and its ninth bit lands in the lowest bit of red.
    return (u(r) << 24) | (u(g) << 16) | (u(b) << 8) | u(a);
}

uint32_t Color::ToABGR() const
{
    const auto u = [](float c) { return static_cast<uint32_t>(TruncChannel(c)); };
    // Alpha needs no mask, because the shift by 24 already drops its higher bits.
    return (u(r) & 0xFF) | ((u(g) & 0xFF) << 8) | ((u(b) & 0xFF) << 16) | (u(a) << 24);
}

Color Color::Lerp(const Color& from, const Color& to, float t)
{
    // t is not clamped, so values outside 0 to 1 extrapolate: t = 2 gives 2 * to - from.
    const float s = 1.0f - t;
    return Color(from.r * s + to.r * t, from.g * s + to.g * t, from.b * s + to.b * t,
                 from.a * s + to.a * t);
}

void Color::ApplyTransform(const ColorTransform& t)
{
    r = ClampUnit(r * t.mul.r + t.add.r);
    g = ClampUnit(g * t.mul.g + t.add.g);
    b = ClampUnit(b * t.mul.b + t.add.b);
    a = ClampUnit(a * t.mul.a + t.add.a);
}

Color Color::WithTransform(const ColorTransform& t) const
{
    Color c = *this;
    c.ApplyTransform(t);
    return c;
}

std::ostream& operator<<(std::ostream& os, const Color& c)
{
    return os << "Color(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

} // namespace zavra
