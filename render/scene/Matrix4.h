#pragma once
// A 4x4 matrix of doubles in column-major order (element (row r, column c) at
// index 4c + r), applied to column vectors: clip = projection * view * point.
// View space looks along +z, so the projections below are the classic OpenGL
// ones with their third column negated.

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zavra::render {

// The single-precision form handed to the GPU and to on-screen measures.
using Matrix4f = std::array<float, 16>;

struct Vector4d {
    double x = 0, y = 0, z = 0, w = 0;
};

struct Matrix4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4 Identity() { return Matrix4(); }

    double& operator[](int i) { return m[static_cast<size_t>(i)]; }
    double operator[](int i) const { return m[static_cast<size_t>(i)]; }
    double At(int row, int column) const { return m[static_cast<size_t>(4 * column + row)]; }

    // Pixel space: SetOrtho(0, width, height, 0, -1, 1) maps (0, 0) to the
    // top-left corner and leaves z unchanged.
    void SetOrtho(double left, double right, double bottom, double top, double nearZ, double farZ);
    void SetFrustum(double left, double right, double bottom, double top, double nearZ, double farZ);

    Matrix4 operator*(const Matrix4& other) const;
    // The product term by term, zero factors and all; operator* gives the
    // same bits, faster for planar matrices.
    Matrix4 GeneralProduct(const Matrix4& other) const;
    Vector4d Transform(const Vector4d& v) const;

    // The general inverse by cofactors; false (and `out` untouched) when the
    // matrix is singular or not finite.
    bool Invert(Matrix4& out) const;

    Matrix4f ToFloat() const;

    // True when the matrix moves points within the plane and depth apart
    // from them (elements 2, 3, 6, 7, 8, 9 and 11 are zero: x and y take
    // no z, z takes no x or y, w is element 15 alone) and every element is
    // finite: the cameras' views and projections and the entities'
    // placements.
    bool IsPlanar() const;
    // (a * b).ToFloat() for planar a and b, to the bit: each element adds up
    // the terms of the whole product that have no zero factor, in the same
    // order from 0 (a finite value times zero is a zero, and adding a zero
    // to a sum that starts at +0 changes nothing).
    static void PlanarProductToFloat(const Matrix4& a, const Matrix4& b, Matrix4f& out);
    // The elements a planar product reads of its right factor (0, 1, 4, 5,
    // 10, 12, 13, 14 and 15, in that order), kept in a table where the
    // whole matrix would take too much room.
    using PlanarTerms = std::array<double, 9>;
    PlanarTerms GetPlanarTerms() const;
    // PlanarProductToFloat(a, b, out) for the terms of a planar b, to the
    // bit; inline, for the tables that place thousands of entities a frame.
    static void PlanarProductToFloat(const Matrix4& a, const PlanarTerms& b, Matrix4f& out);

    friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

// The arithmetic of the planar products.
namespace planar {

// The elements that are zero in a planar matrix, and those that are not.
inline constexpr size_t kZeros[] = {2, 3, 6, 7, 8, 9, 11};
inline constexpr size_t kTermsAt[] = {0, 1, 4, 5, 10, 12, 13, 14, 15};

// Sums of products from 0 and in order, as the whole product adds up each
// element.
inline double Terms(double a, double b) {
    double sum = 0.0;
    sum += a * b;
    return sum;
}
inline double Terms(double a, double b, double c, double d) {
    double sum = Terms(a, b);
    sum += c * d;
    return sum;
}
inline double Terms(double a, double b, double c, double d, double e, double f) {
    double sum = Terms(a, b, c, d);
    sum += e * f;
    return sum;
}

// The planar product's elements, summed in doubles and stored as the
// elements of `r` (doubles, or floats narrowed from the sums); the others
// are +0.
template <typename B, typename Out>
void Product(const std::array<double, 16>& a, const B& b, Out& r) {
    using Element = typename Out::value_type;
    r[0] = static_cast<Element>(Terms(a[0], b[0], a[4], b[1]));
    r[1] = static_cast<Element>(Terms(a[1], b[0], a[5], b[1]));
    r[4] = static_cast<Element>(Terms(a[0], b[4], a[4], b[5]));
    r[5] = static_cast<Element>(Terms(a[1], b[4], a[5], b[5]));
    r[10] = static_cast<Element>(Terms(a[10], b[10]));
    r[12] = static_cast<Element>(Terms(a[0], b[12], a[4], b[13], a[12], b[15]));
    r[13] = static_cast<Element>(Terms(a[1], b[12], a[5], b[13], a[13], b[15]));
    r[14] = static_cast<Element>(Terms(a[10], b[14], a[14], b[15]));
    r[15] = static_cast<Element>(Terms(a[15], b[15]));
    // The elements of kZeros, written out: a loop over them costs half as
    // much again as the sums.
    static_assert(std::to_array(kZeros) == std::array<size_t, 7>{2, 3, 6, 7, 8, 9, 11});
    r[2] = r[3] = r[6] = r[7] = r[8] = r[9] = r[11] = Element{0};
}

}  // namespace planar

inline void Matrix4::PlanarProductToFloat(const Matrix4& a, const PlanarTerms& b, Matrix4f& out) {
    // planar::Product with b's elements read from their terms (kTermsAt).
    using planar::Terms;
    const std::array<double, 16>& m = a.m;
#if defined(__SSE2__)
    // Rows 0 and 1 of a column take the same terms of b: two sums at once,
    // each lane adding the same products in the same order from +0 as the
    // single sums, and narrowed as they are; the narrowing of a pair leaves
    // 0 in the two floats after it, which are the column's zeros.
    const __m128d zero = _mm_setzero_pd();
    const __m128d m01 = _mm_loadu_pd(&m[0]), m45 = _mm_loadu_pd(&m[4]), m1213 = _mm_loadu_pd(&m[12]);
    const auto times = [](__m128d pair, double term) { return _mm_mul_pd(pair, _mm_set1_pd(term)); };
    const __m128d c0 = _mm_add_pd(_mm_add_pd(zero, times(m01, b[0])), times(m45, b[1]));
    const __m128d c1 = _mm_add_pd(_mm_add_pd(zero, times(m01, b[2])), times(m45, b[3]));
    const __m128d c3 =
        _mm_add_pd(_mm_add_pd(_mm_add_pd(zero, times(m01, b[5])), times(m45, b[6])), times(m1213, b[8]));
    // Elements 14 and 15.
    const __m128d c3z = _mm_set_pd(Terms(m[15], b[8]), Terms(m[10], b[7], m[14], b[8]));
    _mm_storeu_ps(&out[0], _mm_cvtpd_ps(c0));
    _mm_storeu_ps(&out[4], _mm_cvtpd_ps(c1));
    _mm_storeu_ps(&out[8], _mm_set_ps(0.0f, static_cast<float>(Terms(m[10], b[4])), 0.0f, 0.0f));
    _mm_storeu_ps(&out[12], _mm_movelh_ps(_mm_cvtpd_ps(c3), _mm_cvtpd_ps(c3z)));
#else
    const auto narrow = [](double sum) { return static_cast<float>(sum); };
    out[0] = narrow(Terms(m[0], b[0], m[4], b[1]));
    out[1] = narrow(Terms(m[1], b[0], m[5], b[1]));
    out[4] = narrow(Terms(m[0], b[2], m[4], b[3]));
    out[5] = narrow(Terms(m[1], b[2], m[5], b[3]));
    out[10] = narrow(Terms(m[10], b[4]));
    out[12] = narrow(Terms(m[0], b[5], m[4], b[6], m[12], b[8]));
    out[13] = narrow(Terms(m[1], b[5], m[5], b[6], m[13], b[8]));
    out[14] = narrow(Terms(m[10], b[7], m[14], b[8]));
    out[15] = narrow(Terms(m[15], b[8]));
    for (const size_t i : planar::kZeros) out[i] = 0.0f;
#endif
}

}  // namespace zavra::render
