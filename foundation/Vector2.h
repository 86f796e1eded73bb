/*
 * Supplies component-wise arithmetic on a pair of values, usable in constant expressions; a
 * default-constructed pair is zero.
 */
#pragma once

// A plain two-dimensional point or vector; compared exactly.

namespace zavra {

template <typename T>
struct Vector2 {
    T x = 0;
    T y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}

    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    // The factor stands on the right only: v * s compiles, s * v does not.
    constexpr Vector2 operator*(T s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(T s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }

    constexpr T Dot(const Vector2& o) const { return x * o.x + y * o.y; }
    // Comparing squared lengths orders vectors as their lengths would, without a square root.
    constexpr T LengthSquared() const { return x * x + y * y; }

    // No tolerance is applied, so results that differ by rounding are unequal, and a NaN component
    // makes a vector unequal even to itself.
    constexpr bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vector2& o) const { return !(*this == o); }
};

using Vector2f = Vector2<float>;
using Vector2d = Vector2<double>;

} // namespace zavra
