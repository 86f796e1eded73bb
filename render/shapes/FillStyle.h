#pragma once

// How an area is painted: a solid colour, or a linear or radial gradient with
// colour stops, a spread method, gradient points and a gradient transform.

#include <cstdint>
#include <vector>

#include "foundation/Color.h"

namespace zavra {
class Stream;
}

namespace zavra::render {

struct ColorStop {
    Color color;
    double offset = 0.0; // in [0, 1]

    bool operator==(const ColorStop& o) const { return offset == o.offset && color == o.color; }
    bool operator!=(const ColorStop& o) const { return !(*this == o); }
};

// A 3x3 single-precision matrix stored column by column.
using Matrix3f = float[9];

class FillStyle {
public:
    // Sorted by ascending offset.
    std::vector<ColorStop> stops;
    // p0: start of a linear gradient, focal point of a radial one.
    double x0 = 0.0;
    double y0 = 0.0;
    // p1: end of a linear gradient, centre of a radial one.
    double x1 = 0.0;
    double y1 = 0.0;
    // 0 for a linear gradient.
    double radius = 0.0;
    // Shape coordinates (x, y, 1) to gradient space.
    float inverseMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // 0 pad, 1 reflect, 2 repeat.
    int32_t spread = 0;
    // 0: gradient points are fractions of the filled geometry's bounds;
    // anything else: shape coordinates.
    int32_t units = 0;

    // No stops: paints nothing. This is what a style is read into.
    FillStyle() = default;
    // The solid style of one colour (same as Solid).
    explicit FillStyle(const Color& color);
    // The general constructor. `matrix` maps gradient space to shape space;
    // its inverse is stored. Offsets are clamped to [0, 1] and sorted, the
    // points are clamped to [0, 1] when units is 0, a negative radius becomes 0.
    FillStyle(const std::vector<ColorStop>& stops, int32_t spread, int32_t units, const float matrix[9],
              double x0, double y0, double x1, double y1, double radius);

    static FillStyle Solid(const Color& color);
    static FillStyle FromStops(const std::vector<ColorStop>& stops, int32_t spread, int32_t units, double x0,
                               double y0, double x1, double y1);
    // Vertical gradient over the bounds, colour a at the top.
    static FillStyle TwoColor(const Color& a, const Color& b);
    static FillStyle TwoColorHorizontal(const Color& a, const Color& b);
    // (fx, fy) is the focal point, (cx, cy) the centre of the circle.
    static FillStyle FromStopsRadial(const std::vector<ColorStop>& stops, int32_t spread, int32_t units, double cx,
                                     double cy, double r, double fx, double fy);
    static FillStyle FromStopsWithMatrix(const float matrix[9], const std::vector<ColorStop>& stops, int32_t spread,
                                         int32_t units, double cx, double cy, double r, double fx, double fy);

    // Stored unchanged, whatever units says.
    void SetGradientPoints(double x0, double y0, double x1, double y1);

    bool HasPaint() const { return !stops.empty(); }

    // Keeps the gradient attached to geometry that is moved by
    // x' = a·x + b·y + e, y' = c·x + d·y + f.
    void FollowTransform(double a, double b, double c, double d, double e, double f);

    bool operator==(const FillStyle& o) const;
    bool operator!=(const FillStyle& o) const { return !(*this == o); }

    // Byte form: points, radius, spread, units, stop count and raw 24-byte
    // stops. The matrix is not part of it; reading yields the identity.
    uint32_t SerializedSize() const { return 52 + 24 * uint32_t(stops.size()); }
    void Serialize(Stream& stream) const;
    // False, with the style left default, when the bytes are short or the
    // values are not finite.
    bool Deserialize(Stream& stream);
};

// The full inverse in single precision; a singular matrix is not detected.
void InvertMatrix3(const float m[9], float out[9]);

} // namespace zavra::render
