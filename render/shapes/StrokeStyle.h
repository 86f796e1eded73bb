#pragma once

// Line width, miter limit, cap and join, and the fill that paints a stroke.

#include <cstdint>

#include "render/shapes/FillStyle.h"

namespace zavra::render {

class StrokeStyle {
public:
    FillStyle fill;
    // -1: no stroke; 0: a hairline; otherwise the full width in shape units.
    double width = -1.0;
    double miterLimit = 3.0;
    // 0 round, 1 butt, 2 square.
    int32_t cap = 0;
    // 0 round, 1 miter, 2 square.
    int32_t join = 0;

    StrokeStyle() = default;
    StrokeStyle(const Color& color, double width);

    // Drawn only with a width other than -1 and a paint.
    bool IsDrawn() const { return width != -1.0 && fill.HasPaint(); }

    bool operator==(const StrokeStyle& o) const;
    bool operator!=(const StrokeStyle& o) const { return !(*this == o); }

    uint32_t SerializedSize() const { return fill.SerializedSize() + 24; }
    void Serialize(Stream& stream) const;
    bool Deserialize(Stream& stream);
};

} // namespace zavra::render
