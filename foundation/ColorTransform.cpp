/*
 * Folds two multiply-and-add colour transforms into one.
 */
#include "foundation/ColorTransform.h"

namespace zavra {

ColorTransform ColorTransform::Concat(const ColorTransform& first, const ColorTransform& second)
{
    const Color& m1 = first.mul;
    const Color& a1 = first.add;
    const Color& m2 = second.mul;
    const Color& a2 = second.add;
    // From (c * m1 + a1) * m2 + a2, the first offset is scaled too.
    return ColorTransform(
        Color(m1.r * m2.r, m1.g * m2.g, m1.b * m2.b, m1.a * m2.a),
        Color(a1.r * m2.r + a2.r, a1.g * m2.g + a2.g, a1.b * m2.b + a2.b, a1.a * m2.a + a2.a));
}

} // namespace zavra
