#pragma once

// Per-channel multiply-and-add applied to colours: clamp(c * mul + add, 0, 1),
// alpha included.

#include "foundation/Color.h"

namespace zavra {

struct ColorTransform {
    Color mul{1.0f, 1.0f, 1.0f, 1.0f};
    Color add{0.0f, 0.0f, 0.0f, 0.0f};

    constexpr ColorTransform() = default;
    constexpr ColorTransform(const Color& mul_, const Color& add_) : mul(mul_), add(add_) {}

    // Applying first and then second, without the intermediate clamp.
    static ColorTransform Concat(const ColorTransform& first, const ColorTransform& second);

    bool operator==(const ColorTransform& o) const { return add == o.add && mul == o.mul; }
    bool operator!=(const ColorTransform& o) const { return !(*this == o); }
};

} // namespace zavra
