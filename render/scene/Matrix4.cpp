#include "render/scene/Matrix4.h"

#include <cmath>

namespace zavra::render {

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

namespace {

// The elements that are 0 in a matrix that moves points within the plane and
// depth apart from them (x and y take no z, z takes no x or y, w is m15
// alone): the cameras' views and projections and the entities' transforms.
constexpr size_t kPlanarZeros[] = {2, 3, 6, 7, 8, 9, 11};

bool IsPlanar(const std::array<double, 16>& m) {
    for (const size_t i : kPlanarZeros) {
        if (m[i] != 0.0) return false;
    }
    for (const double v : m) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

// Each element as the general product adds it up (from 0, over k in order),
// leaving out the terms with a zero factor: a finite value times zero is a
// zero, and adding a zero to a sum that starts at +0 changes nothing, so the
// result is the same to the bit.
Matrix4 PlanarProduct(const std::array<double, 16>& a, const std::array<double, 16>& b) {
    Matrix4 r;
    r.m.fill(0.0);
    double s = 0.0;
    s += a[0] * b[0];
    s += a[4] * b[1];
    r.m[0] = s;
    s = 0.0;
    s += a[1] * b[0];
    s += a[5] * b[1];
    r.m[1] = s;
    s = 0.0;
    s += a[0] * b[4];
    s += a[4] * b[5];
    r.m[4] = s;
    s = 0.0;
    s += a[1] * b[4];
    s += a[5] * b[5];
    r.m[5] = s;
    s = 0.0;
    s += a[10] * b[10];
    r.m[10] = s;
    s = 0.0;
    s += a[0] * b[12];
    s += a[4] * b[13];
    s += a[12] * b[15];
    r.m[12] = s;
    s = 0.0;
    s += a[1] * b[12];
    s += a[5] * b[13];
    s += a[13] * b[15];
    r.m[13] = s;
    s = 0.0;
    s += a[10] * b[14];
    s += a[14] * b[15];
    r.m[14] = s;
    s = 0.0;
    s += a[15] * b[15];
    r.m[15] = s;
    return r;
}

}  // namespace

Matrix4 Matrix4::operator*(const Matrix4& b) const {
    // Every canvas entity's draw multiplies the view by its transform, every
    // frame the camera moves: most such products are planar.
    if (IsPlanar(m) && IsPlanar(b.m)) return PlanarProduct(m, b.m);
    return GeneralProduct(b);
}

Matrix4 Matrix4::GeneralProduct(const Matrix4& b) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += At(row, k) * b.At(k, c);
            r.m[static_cast<size_t>(4 * c + row)] = sum;
        }
    }
    return r;
}

Vector4d Matrix4::Transform(const Vector4d& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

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

    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double scale = 1.0 / det;
    for (size_t i = 0; i < 16; ++i) out.m[i] = inv[i] * scale;
    return true;
}

Matrix4f Matrix4::ToFloat() const {
    Matrix4f f{};
    for (size_t i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    return f;
}

}  // namespace zavra::render
