#pragma once

#include <cstdint>

namespace xvg {
class Stream;
}

namespace xvg::swf {

// A rectangle in twips (1/20 pixel).
struct RECT {
    int32_t xMin = 0;
    int32_t xMax = 0;
    int32_t yMin = 0;
    int32_t yMax = 0;

    bool operator==(const RECT&) const = default;
};

// A 2-D affine matrix: scales and skews as read from their fixed-point bit
// fields, the translation in twips.
struct MATRIX {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotateSkew0 = 0.0f;
    float rotateSkew1 = 0.0f;
    float translateX = 0.0f;
    float translateY = 0.0f;

    bool operator==(const MATRIX&) const = default;
};

// A colour as its four bytes in the order red, green, blue, alpha.
struct RGBA {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    // The bytes as a little-endian 32-bit value: red in the lowest byte.
    uint32_t Value() const {
        return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
               static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(alpha) << 24;
    }

    bool operator==(const RGBA&) const = default;
};

// Record reads; each begins byte-aligned.
RECT ReadRect(Stream& stream);
MATRIX ReadMatrix(Stream& stream);
// Three bytes; alpha 255.
RGBA ReadRGB(Stream& stream);
RGBA ReadRGBA(Stream& stream);
// RGB before shape version 3, RGBA from it on.
RGBA ReadColor(Stream& stream, int32_t version);

}  // namespace xvg::swf
