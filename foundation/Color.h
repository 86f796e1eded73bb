#pragma once

// The engine's colour: four single-precision channels, nominally in [0, 1]
// and clamped only where stated. Packed forms are 0xRRGGBBAA (RGBA) and
// 0xAABBGGRR (ABGR, the byte order R, G, B, A in little-endian memory).

#include <cstdint>
#include <ostream>

namespace zavra {

struct ColorTransform;

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    static Color FromRGBA(uint32_t v);
    // Bits 24-31 of v are ignored; alpha is clamped to [0, 1].
    static Color FromRGB(uint32_t v, float alpha);
    // Alpha is narrowed to single precision, not clamped.
    Color WithAlpha(double alpha) const;

    // Channels outside [0, 1] are not masked in ToRGBA (they spill into the
    // neighbouring bytes); ToABGR masks each of r, g and b to 8 bits.
    uint32_t ToRGBA() const;
    uint32_t ToABGR() const;

    static Color Lerp(const Color& from, const Color& to, float t);

    void ApplyTransform(const ColorTransform& t);
    Color WithTransform(const ColorTransform& t) const;

    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

// Four 8-bit channels, only for exact byte comparison.
struct ColorBytes {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    bool operator==(const ColorBytes& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const ColorBytes& o) const { return !(*this == o); }
};

// "Color(r, g, b, a)" with the stream's number formatting.
std::ostream& operator<<(std::ostream& os, const Color& c);

} // namespace zavra
