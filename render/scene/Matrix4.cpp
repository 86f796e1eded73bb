/*
 * Builds the projections and multiplies, applies, inverts and narrows matrices, with all
 * arithmetic in doubles. A product first asks IsPlanar of both factors and then takes either the
 * short sums of planar::Product or the full triple loop. Both paths must give the same bits, so
 * the order of their additions and the finiteness test belong together.
 */
#include "render/scene/Matrix4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zavra::render {

// Maps each range to -1..1: with left 0 and right 800, x = 200 becomes 200 * 0.0025 - 1 = -0.5.
// The two ends of a range must differ, or the divisions give non-finite elements; passing them
// swapped flips that axis.
void Matrix4::SetOrtho(double left, double right, double bottom, double top, double nearZ, double farZ) {
    m.fill(0.0);
    m[0] = 2.0 / (right - left);
    m[5] = 2.0 / (top - bottom);
    m[10] = 2.0 / (farZ - nearZ);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(farZ + nearZ) / (farZ - nearZ);
    m[15] = 1.0;
}

// Element 11 copies view z into clip w, so the later division by w makes the perspective. With
// near 1 and far 3, elements 10 and 14 are 2 and -3: z = 1 gives -1 / 1 = -1 and z = 3 gives 3 / 3
// = 1. That same element makes the matrix fail IsPlanar.
void Matrix4::SetFrustum(double left, double right, double bottom, double top, double nearZ, double farZ) {
    m.fill(0.0);
    m[0] = 2.0 * nearZ / (right - left);
    m[5] = 2.0 * nearZ / (top - bottom);
    m[8] = -(right + left) / (right - left);
    m[9] = -(top + bottom) / (top - bottom);
    m[10] = (farZ + nearZ) / (farZ - nearZ);
    m[11] = 1.0;
    m[14] = -2.0 * farZ * nearZ / (farZ - nearZ);
}

bool Matrix4::IsPlanar() const {
    // Every product of the moving camera's frames asks this of both factors:
    // the elements are read as bits, two at a time.
    using Pair = uint64_t __attribute__((vector_size(16)));
    // The pairs picked by hand below match this list only; a change to kZeros has to stop the
    // build here.
    static_assert(std::to_array(planar::kZeros) == std::array<size_t, 7>{2, 3, 6, 7, 8, 9, 11});
    const auto pair = [this](size_t i) {
        Pair two;
        std::memcpy(&two, &m[2 * i], sizeof two);
        return two;
    };
    const Pair p[8] = {pair(0), pair(1), pair(2), pair(3), pair(4), pair(5), pair(6), pair(7)};
    // A finite element's exponent bits plus one at their lowest stay below
    // the sign bit; all ones (an infinity or a NaN) carry into it.
    constexpr uint64_t kExponent = 0x7FF0000000000000ull, kExponentOne = 0x0010000000000000ull;
    // The mask drops the sign before the addition, so a negative number does not pass for a
    // special one. The exponent of 1.0 goes from 0x3FF to 0x400, that of an infinity from 0x7FF to
    // 0x800, which is the sign bit.
    const auto special = [](Pair two) { return (two & kExponent) + kExponentOne; };
    const Pair specials = special(p[0]) | special(p[1]) | special(p[2]) | special(p[3]) | special(p[4]) |
                          special(p[5]) | special(p[6]) | special(p[7]);
    // Zeros of either sign have no bit set but the sign: elements 2, 3, 6,
    // 7, 8, 9 and 11 (element 10, beside 11, is left out).
    const Pair high = {0, ~uint64_t{0}};
    // The shift pushes the sign out, so -0.0 counts as zero while the smallest denormal still
    // leaves a bit.
    const Pair zeros = (p[1] | p[3] | p[4] | (p[5] & high)) << 1;
    const Pair either = zeros | (specials >> 63);
    return (either[0] | either[1]) == 0;
}

// Does not test its factors: elements that are not zero as planar form demands would be dropped
// silently.
void Matrix4::PlanarProductToFloat(const Matrix4& a, const Matrix4& b, Matrix4f& out) {
    planar::Product(a.m, b.m, out);
}

Matrix4::PlanarTerms Matrix4::GetPlanarTerms() const {
    PlanarTerms terms;
    for (size_t i = 0; i < terms.size(); ++i) terms[i] = m[planar::kTermsAt[i]];
    return terms;
}

Matrix4 Matrix4::operator*(const Matrix4& b) const {
    // Both factors have to be finite as well, since the full product turns zero times infinity
    // into NaN where the short sums skip the term.
    if (IsPlanar() && b.IsPlanar()) {
        Matrix4 r;
        planar::Product(m, b.m, r.m);
        return r;
    }
    return GeneralProduct(b);
}

Matrix4 Matrix4::GeneralProduct(const Matrix4& b) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Starts at +0 and adds in the order of k, as planar::Terms does; another order could
            // round differently and break the bit equality.
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += At(row, k) * b.At(k, c);
            r.m[static_cast<size_t>(4 * c + row)] = sum;
        }
    }
    return r;
}

// Leaves the division by w to the caller. With v.w = 0 the translation column drops out.
Vector4d Matrix4::Transform(const Vector4d& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// The cofactors are gathered in a local array, so `out` may be this very matrix.
bool Matrix4::Invert(Matrix4& out) const {
    const auto& a = m;
    std::array<double, 16> inv{};
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // The first row of the cofactor result times the first column of the matrix. A diagonal of 2,
    // 2, 2, 1 gives 2 * 4 = 8, and element 0 becomes 4 / 8 = 0.5.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero counts as singular, so a nearly singular matrix passes with large
    // elements; a determinant that underflows to zero or overflows is refused.
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double scale = 1.0 / det;
    for (size_t i = 0; i < 16; ++i) out.m[i] = inv[i] * scale;
    return true;
}

// Narrowing comes last because floats lose whole units early: 16777217 becomes 16777216.
Matrix4f Matrix4::ToFloat() const {
    Matrix4f f{};
    for (size_t i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    return f;
}

}  // namespace zavra::render
