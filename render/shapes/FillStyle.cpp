/*
 * Builds, compares, moves and stores fill styles. The factories funnel into the general
 * constructor, which normalises stops, points and radius and keeps the inverse of the given matrix
 * rather than the matrix itself; the one-colour constructor reaches the same result by a shortcut.
 * FollowTransform later updates that inverse when the geometry moves. Serialize and Deserialize
 * must agree on field order and on the 24-byte stop, which SerializedSize in the header also
 * counts on.
 */
#include "render/shapes/FillStyle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/Stream.h"
#include "render/shapes/CheckedReads.h"

namespace zavra::render {

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Four 4-byte colour channels followed by an 8-byte offset.
constexpr uint32_t kStopBytes = 24;

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Column-major product a·b.
void MultiplyMatrix3(const float a[9], const float b[9], float out[9])
{
    // Collected in a local array so that out may be the same array as a or b; FollowTransform
    // multiplies inverseMatrix in place.
    float r[9];
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            r[col * 3 + row] = a[0 * 3 + row] * b[col * 3 + 0] + a[1 * 3 + row] * b[col * 3 + 1] +
                               a[2 * 3 + row] * b[col * 3 + 2];
    std::memcpy(out, r, sizeof(r));
}

} // namespace

// Inverts through the cofactors divided by the determinant. For a scale by 2 with a translation of
// 10 in x, the determinant is 4, out[0] is 0.5 and out[6] is -5, so x = 16 goes back to 3.
void InvertMatrix3(const float m[9], float out[9])
{
    // m[col*3+row]; cofactor expansion in single precision.
    const float a = m[0], b = m[3], c = m[6];
    const float d = m[1], e = m[4], f = m[7];
    const float g = m[2], h = m[5], i = m[8];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float inv = 1.0f / det;
    // All results are gathered before the copy, so out may be m.
    float r[9];
    r[0] = A * inv;
    r[1] = B * inv;
    r[2] = C * inv;
    r[3] = -(b * i - c * h) * inv;
    r[4] = (a * i - c * g) * inv;
    r[5] = -(a * h - b * g) * inv;
    r[6] = (b * f - c * e) * inv;
    r[7] = -(a * f - c * d) * inv;
    r[8] = (a * e - b * d) * inv;
    std::memcpy(out, r, sizeof(r));
}

// What the general constructor stores for the identity: the inverse as
// InvertMatrix3 works it out, signed zeros and all.
static const float* IdentityInverse()
{
    // A function-local static, so the inverse is computed once, on first use, and then shared by
    // all solid styles.
    static const struct Inverse {
        float m[9];
        Inverse() { InvertMatrix3(kIdentity, m); }
    } inverse;
    return inverse.m;
}

// The general constructor's result for one stop at 0, the identity and zero
// points, without its list to copy, sort and clamp: every shape starts with
// two of these.
FillStyle::FillStyle(const Color& color) : stops(1, ColorStop{color, 0.0})
{
    std::memcpy(inverseMatrix, IdentityInverse(), sizeof(inverseMatrix));
}

FillStyle::FillStyle(const std::vector<ColorStop>& stops_, int32_t spread_, int32_t units_, const float matrix[9],
                     double x0_, double y0_, double x1_, double y1_, double radius_)
    : stops(stops_), spread(spread_), units(units_)
{
    // Clamping comes before sorting, so the order is that of the stored values: offsets 1.4, -0.2
    // and 0.5 become 1, 0 and 0.5, then 0, 0.5 and 1.
    for (ColorStop& stop : stops)
        stop.offset = Clamp01(stop.offset);
    std::sort(stops.begin(), stops.end(),
              [](const ColorStop& l, const ColorStop& r) { return l.offset < r.offset; });
    if (units == 0) {
        x0_ = Clamp01(x0_);
        y0_ = Clamp01(y0_);
        x1_ = Clamp01(x1_);
        y1_ = Clamp01(y1_);
    }
    x0 = x0_;
    y0 = y0_;
    x1 = x1_;
    y1 = y1_;
    radius = std::max(0.0, radius_);
    InvertMatrix3(matrix, inverseMatrix);
}

FillStyle FillStyle::Solid(const Color& color) { return FillStyle(color); }

FillStyle FillStyle::FromStops(const std::vector<ColorStop>& stops, int32_t spread, int32_t units, double x0,
                               double y0, double x1, double y1)
{
    return FillStyle(stops, spread, units, kIdentity, x0, y0, x1, y1, 0.0);
}

FillStyle FillStyle::TwoColor(const Color& a, const Color& b)
{
    // With units 0 these points are fractions of the bounds, so the gradient runs from (0, 0) to
    // (0, 1); the last 0.0 is the radius, which makes it linear.
    return FillStyle({{a, 0.0}, {b, 1.0}}, 0, 0, kIdentity, 0.0, 0.0, 0.0, 1.0, 0.0);
}

FillStyle FillStyle::TwoColorHorizontal(const Color& a, const Color& b)
{
    return FillStyle({{a, 0.0}, {b, 1.0}}, 0, 0, kIdentity, 0.0, 0.0, 1.0, 0.0, 0.0);
}

FillStyle FillStyle::FromStopsRadial(const std::vector<ColorStop>& stops, int32_t spread, int32_t units, double cx,
                                     double cy, double r, double fx, double fy)
{
    // The argument order flips here: the focal point is stored as p0 and the centre as p1.
    return FillStyle(stops, spread, units, kIdentity, fx, fy, cx, cy, r);
}

FillStyle FillStyle::FromStopsWithMatrix(const float matrix[9], const std::vector<ColorStop>& stops,
                                         int32_t spread, int32_t units, double cx, double cy, double r, double fx,
                                         double fy)
{
    return FillStyle(stops, spread, units, matrix, fx, fy, cx, cy, r);
}

void FillStyle::SetGradientPoints(double x0_, double y0_, double x1_, double y1_)
{
    x0 = x0_;
    y0 = y0_;
    x1 = x1_;
    y1 = y1_;
}

void FillStyle::FollowTransform(double a, double b, double c, double d, double e, double f)
{
    // Laid out column by column, hence a, c first and the translation e, f last.
    const float t[9] = {float(a), float(c), 0.0f, float(b), float(d), 0.0f, float(e), float(f), 1.0f};
    float tInverse[9];
    InvertMatrix3(t, tInverse);
    // The new inverse first undoes the move and then applies the old one. After a shift of 5 in x,
    // a vertex that went from 3 to 8 is still mapped from 3, so it keeps its colour. The order of
    // the factors matters.
    MultiplyMatrix3(inverseMatrix, tInverse, inverseMatrix);
}

bool FillStyle::operator==(const FillStyle& o) const
{
    if (x0 != o.x0 || y0 != o.y0 || x1 != o.x1 || y1 != o.y1)
        return false;
    // The loop indexes both lists, so their sizes have to match first.
    if (stops.size() != o.stops.size())
        return false;
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] != o.stops[i])
            return false;
    if (radius != o.radius || spread != o.spread || units != o.units)
        return false;
    for (int i = 0; i < 9; ++i)
        if (inverseMatrix[i] != o.inverseMatrix[i])
            return false;
    return true;
}

// The fixed part takes 52 bytes, five doubles and three 32-bit integers; a style with two stops
// takes 100.
void FillStyle::Serialize(Stream& stream) const
{
    stream.WriteDouble(x0);
    stream.WriteDouble(y0);
    stream.WriteDouble(x1);
    stream.WriteDouble(y1);
    stream.WriteDouble(radius);
    stream.WriteInt32(spread);
    stream.WriteInt32(units);
    stream.WriteInt32(int32_t(stops.size()));
    for (const ColorStop& stop : stops) {
        // Packed by hand so that the stored form does not depend on how ColorStop is laid out in
        // memory.
        uint8_t bytes[kStopBytes];
        const float channels[4] = {stop.color.r, stop.color.g, stop.color.b, stop.color.a};
        std::memcpy(bytes, channels, 16);
        std::memcpy(bytes + 16, &stop.offset, 8);
        stream.Write(bytes, int32_t(kStopBytes));
    }
}

bool FillStyle::Deserialize(Stream& stream)
{
    // Everything is read into a local style and moved over at the end, so a failed read leaves
    // this object as it was. The local's inverse matrix stays the identity.
    FillStyle read;
    int32_t count = 0;
    if (!ReadDoubles(stream, {&read.x0, &read.y0, &read.x1, &read.y1, &read.radius}) ||
        !ReadInt32Value(stream, read.spread) || !ReadInt32Value(stream, read.units) ||
        !ReadCount(stream, count, kStopBytes))
        return false;
    // ReadCount has already checked that count stops of 24 bytes are still in the stream, which
    // bounds this allocation by the data present.
    read.stops.resize(size_t(count));
    for (ColorStop& stop : read.stops) {
        uint8_t bytes[kStopBytes];
        if (stream.Read(bytes, int32_t(kStopBytes)) != int32_t(kStopBytes))
            return false;
        float channels[4];
        std::memcpy(channels, bytes, 16);
        std::memcpy(&stop.offset, bytes + 16, 8);
        stop.color = Color(channels[0], channels[1], channels[2], channels[3]);
        // The offset arrives as raw bytes, not through ReadDoubles, so its finite check is made
        // here.
        if (!std::isfinite(stop.offset))
            return false;
    }
    *this = std::move(read);
    return true;
}

} // namespace zavra::render
