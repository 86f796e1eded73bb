#pragma once

// A whole Shape2D rendered into an 8-bit coverage bitmap through the font
// subsystem's outline rasterizer (the glyph atlas uses it for glyphs that
// exist only as vector shapes).

#include <cstdint>
#include <memory>

namespace zavra {
class FreetypeFontManager;
}

namespace zavra::render {

class Shape2D;

struct ShapeRaster {
    std::unique_ptr<uint8_t[]> pixels; // width·height bytes, top row first; null when nothing was rendered
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Largest bitmap side and area a shape is rasterised into; a larger request
// is logged and leaves the pixels null.
inline constexpr int32_t kMaxShapeRasterSide = 16384;
inline constexpr int64_t kMaxShapeRasterArea = int64_t(1) << 26;

// Renders the shape at `scale` pixels per unit: the bitmap covers the shape's
// bounds, its top-left corner at (left, -top) in scaled units. Arcs add no
// coverage; sub-path styles and flags play no part.
void RasterizeShape(ShapeRaster& raster, FreetypeFontManager& fonts, Shape2D& shape, double scale);

} // namespace zavra::render
