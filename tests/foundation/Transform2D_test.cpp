/*
 * Compares Transform2D with a second implementation built on complex numbers, where rotation and
 * scaling are one multiplication. Random transforms from fixed seeds are sent through both,
 * covering points, vectors, inverses and products. Fixed transforms then cover the array
 * functions, the matrices and equality. Results reached by different arithmetic are compared
 * within a tolerance; exact comparison is used where both sides must do the same calculation.
 */
#include "foundation/Transform2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace zavra {
namespace transform2_d_test {

// Independent model: a similarity transform is z -> t + s * e^(i a) * z over
// the complex plane.
using C = std::complex<double>;
C Model(const Transform2D& t, C z)
{
    // For x = 1, y = 2, scale 2 and a quarter turn, z = 1 becomes 1 + 2i + 2i = 1 + 4i, the point
    // (1, 4).
    return C(t.x, t.y) + t.scale * std::polar(1.0, t.angle) * z;
}

Transform2D RandomTransform(std::mt19937& rng)
{
    // The scale stays well above zero because the inverse divides by it. Angles reach past a full
    // turn in both directions, as 7 is more than 2 pi.
    std::uniform_real_distribution<double> pos(-100, 100), scale(0.1, 10), angle(-7, 7);
    return Transform2D(pos(rng), pos(rng), scale(rng), angle(rng));
}

void ExpectNear(const Vector2<double>& v, C z, double tol = 1e-9)
{
    EXPECT_NEAR(v.x, z.real(), tol);
    EXPECT_NEAR(v.y, z.imag(), tol);
}

TEST(Transform2DTest, DefaultIsIdentity)
{
    const Transform2D t;
    EXPECT_EQ(t, Transform2D(0, 0, 1, 0));
    EXPECT_EQ(t.Apply({3, -4}), Vector2<double>(3, -4));
}

TEST(Transform2DTest, ApplyAndComposeMatchComplexModel)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-50, 50);
    for (int n = 0; n < 200; ++n) {
        const Transform2D a = RandomTransform(rng), b = RandomTransform(rng);
        const Vector2<double> p(coord(rng), coord(rng));
        const C z(p.x, p.y);
        // A single transform scales by at most 10, but a product of two by up to 100, which
        // magnifies rounding errors; hence the looser tolerance for a * b below.
        ExpectNear(a.Apply(p), Model(a, z), 1e-9);
        // A vector is turned and scaled but not moved, so the translation is taken off the model's
        // result.
        ExpectNear(a.ApplyToVector(p), Model(a, z) - C(a.x, a.y), 1e-9);
        // a * b applies b first.
        ExpectNear((a * b).Apply(p), Model(a, Model(b, z)), 1e-7);
        // The inverse maps back: solve the model for z.
        const C w = (z - C(a.x, a.y)) / (a.scale * std::polar(1.0, a.angle));
        // Here p plays the part of an already mapped point, and w is the point that a would send
        // to it.
        ExpectNear(a.ApplyInverse(p), w, 1e-9);
        ExpectNear(a.Inverse().Apply(p), w, 1e-9);
        ExpectNear(a.ApplyInverseToVector(p), z / (a.scale * std::polar(1.0, a.angle)), 1e-9);
        ExpectNear(a.ApplyInverse(a.Apply(p)), z, 1e-9);
    }
}

TEST(Transform2DTest, ComposedWithInverseIsIdentity)
{
    std::mt19937 rng(5);
    for (int n = 0; n < 50; ++n) {
        const Transform2D a = RandomTransform(rng);
        // Both orders are tried, since composition is not commutative. The angle has to come back
        // as 0 itself; a full turn would look the same on points but fail here.
        for (const Transform2D& id : {a * a.Inverse(), a.Inverse() * a}) {
            EXPECT_NEAR(id.x, 0, 1e-9);
            EXPECT_NEAR(id.y, 0, 1e-9);
            EXPECT_NEAR(id.scale, 1, 1e-12);
            EXPECT_NEAR(id.angle, 0, 1e-12);
        }
    }
}

TEST(Transform2DTest, PointArrays)
{
    // Twice the size and a quarter turn keep the numbers easy: the three points map to (1, 4),
    // (-1, 2) and (-3, 6).
    const Transform2D t(1, 2, 2, std::numbers::pi / 2);
    const Vector2<double> in[3] = {{1, 0}, {0, 1}, {2, 2}};
    Vector2<double> out[3], back[3];
    t.ApplyToPoints(3, in, out);
    for (int i = 0; i < 3; ++i)
        ExpectNear(out[i], Model(t, C(in[i].x, in[i].y)));
    t.ApplyInverseToPoints(3, out, back);
    for (int i = 0; i < 3; ++i)
        ExpectNear(back[i], C(in[i].x, in[i].y));

    // Mapping an array gives each point exactly what mapping it alone
    // gives, in place too.
    const Transform2D odd(-3.5, 7.25, 0.3, 2.1);
    // Input and output are the same array, so the new y must be computed from the old x before
    // that is overwritten.
    Vector2<double> many[3] = {in[0], in[1], in[2]};
    odd.ApplyToPoints(3, many, many);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(many[i], odd.Apply(in[i]));
    // The array now holds mapped points, so the exact counterpart is the single inverse of the
    // single mapping, not the original point, which rounding may miss.
    odd.ApplyInverseToPoints(3, many, many);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(many[i], odd.ApplyInverse(odd.Apply(in[i])));

    // A non-positive count touches nothing.
    Vector2<double> untouched[1] = {{42, 42}};
    t.ApplyToPoints(0, in, untouched);
    t.ApplyToPoints(-5, in, untouched);
    t.ApplyInverseToPoints(-1, in, untouched);
    EXPECT_EQ(untouched[0], Vector2<double>(42, 42));
}

TEST(Transform2DTest, Matrices)
{
    const Transform2D t(3, -4, 2, 0.3);
    const auto m = t.GetMatrix2();
    const auto inv = t.GetInverseMatrix2();
    // Column-major: m * (1, 0) is column 0.
    ExpectNear({m[0], m[1]}, Model(t, C(1, 0)) - C(3, -4));
    ExpectNear({m[2], m[3]}, Model(t, C(0, 1)) - C(3, -4));
    // m * inv is the identity.
    const double p00 = m[0] * inv[0] + m[2] * inv[1];
    // The digits in the names are row and column. In column-major order row 1 of m is m[1] and
    // m[3], and column 0 of inv is inv[0] and inv[1].
    const double p10 = m[1] * inv[0] + m[3] * inv[1];
    const double p01 = m[0] * inv[2] + m[2] * inv[3];
    const double p11 = m[1] * inv[2] + m[3] * inv[3];
    EXPECT_NEAR(p00, 1, 1e-12);
    EXPECT_NEAR(p10, 0, 1e-12);
    EXPECT_NEAR(p01, 0, 1e-12);
    EXPECT_NEAR(p11, 1, 1e-12);

    const auto m4 = t.ToMatrix4();
    // The matrix is compared exactly, so the angle must be rounded to float before the sine and
    // cosine are taken; a double calculation could differ in the last bit.
    const float a = 0.3f;
    // The first two columns hold the scaled rotation, the third leaves z alone and the last holds
    // the translation.
    const float expected[16] = {2 * std::cos(a), 2 * std::sin(a), 0, 0, -2 * std::sin(a), 2 * std::cos(a), 0, 0,
                                0, 0, 1, 0, 3, -4, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m4[i], expected[i]) << i;
}

TEST(Transform2DTest, EqualityIsExact)
{
    EXPECT_EQ(Transform2D(1, 2, 3, 4), Transform2D(Vector2<double>(1, 2), 3, 4));
    EXPECT_NE(Transform2D(1, 2, 3, 4), Transform2D(1, 2, 3, 4.0000001));
    const double nan = std::nan("");
    // NaN differs from itself, so equality has to compare numbers and not bytes.
    EXPECT_NE(Transform2D(0, 0, nan, 0), Transform2D(0, 0, nan, 0));
}

}  // namespace transform2_d_test
} // namespace zavra
