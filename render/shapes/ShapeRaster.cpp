/*
 * Turns a shape's path commands into fixed-point contours and has the font manager's rasterizer
 * fill them into a bitmap. RasterizeShape first sizes and checks the bitmap, then BuildContours
 * places the points relative to the bounds' corner, and a matrix and offset turn them to the
 * rasterizer's axis. A request that fails the size or point check is logged and returns before
 * rendering.
 */
#include "render/shapes/ShapeRaster.h"

#include <cmath>
#include <vector>

#include "foundation/Log.h"
#include "render/shapes/Shape2D.h"
#include "text/FreetypeFontManager.h"
#include "text/RasterOutline.h"

namespace zavra::render {

namespace {

constexpr const char* kLogTag = "zavra_log:render";
constexpr uint8_t kOnCurve = 1, kConic = 0, kCubic = 2;

// NaN fails both comparisons, so it is refused along with infinities and out-of-range values
// before the cast to int32_t, which would be undefined for them.
bool FitsInt32(double v) { return v >= -2147483648.0 && v <= 2147483647.0; }

// Builds the outline's contours in 26.6 units relative to the bounds' corner;
// false when a point does not fit.
bool BuildContours(const Shape2D& shape, const Rectangle& bounds, double scale, RasterOutline& outline)
{
    std::vector<ContourPoint> contour;
    auto add = [&](const Vector2<double>& p, uint8_t tag) {
        // Adding 0.5 before truncating rounds offsets from the corner to the nearest 1/64 pixel: 2
        // units at scale 1.5 give 192, which is 3 pixels.
        const double x = std::trunc((p.x - bounds.x) * 64.0 * scale + 0.5);
        const double y = std::trunc((p.y - bounds.y) * 64.0 * scale + 0.5);
        if (!FitsInt32(x) || !FitsInt32(y))
            return false;
        contour.push_back(ContourPoint{int32_t(x), int32_t(y), tag});
        return true;
    };
    for (const SubPath& sub : shape.GetSubPaths()) {
        size_t index = 0;
        for (int32_t code : sub.commands) {
            const Vector2<double>* p = sub.points.data() + index;
            index += PointsForCommand(code);
            bool ok = true;
            switch (PathCommand(code)) {
            case PathCommand::MoveTo:
                outline.AddContour(contour);
                contour.clear();
                ok = add(p[0], kOnCurve);
                break;
            case PathCommand::LineTo:
                ok = add(p[0], kOnCurve);
                break;
            case PathCommand::QuadTo:
                ok = add(p[0], kConic) && add(p[1], kOnCurve);
                break;
            case PathCommand::CubicTo:
                ok = add(p[0], kCubic) && add(p[1], kCubic) && add(p[2], kOnCurve);
                break;
            case PathCommand::ArcTo:
                // The arc's points were already skipped through index, so the next segment
                // continues from the last point added.
                break;
            }
            if (!ok)
                return false;
        }
        outline.AddContour(contour);
        contour.clear();
    }
    return true;
}

} // namespace

void RasterizeShape(ShapeRaster& raster, FreetypeFontManager& fonts, Shape2D& shape, double scale)
{
    FreetypeRasterizer& rasterizer = fonts.GetRasterizer();
    const Rectangle bounds = shape.GetBounds();
    // Dropped first, so a reused raster cannot keep an old bitmap when a check below returns
    // early.
    raster.pixels.reset();
    const double left = std::floor(bounds.x * scale), top = std::floor(-(bounds.y * scale));
    const double width = std::ceil(bounds.width * scale), height = std::ceil(bounds.height * scale);
    // Tested as doubles, before the casts. The negated comparison also catches NaN sizes. The area
    // limit is the tighter one: a side of 16384 leaves at most 4096 for the other.
    if (!std::isfinite(scale) || !FitsInt32(left) || !FitsInt32(top) || !(width >= 0 && height >= 0) ||
        width > kMaxShapeRasterSide || height > kMaxShapeRasterSide ||
        width * height > double(kMaxShapeRasterArea)) {
        Log(kLogError, kLogTag,
            StringFormat("RasterizeShape: a %g x %g bitmap at scale %g is not drawable", width, height, scale));
        raster.left = raster.top = raster.width = raster.height = 0;
        return;
    }
    raster.left = int32_t(left);
    raster.top = int32_t(top);
    raster.width = int32_t(width);
    raster.height = int32_t(height);

    RasterOutline outline;
    if (!BuildContours(shape, bounds, scale, outline)) {
        Log(kLogError, kLogTag, "RasterizeShape: outline points do not fit 26.6 fixed point");
        // The position and size stay set here, so only the null pixels show that nothing was
        // rendered.
        return;
    }
    // Flip y into the bitmap: shapes are y down, the rasterizer y up.
    outline.SetMatrix(0x10000, 0, 0, -0x10000);
    // Negated y runs from -height to 0; adding the height in 1/64 pixels lifts it back into the
    // bitmap.
    outline.SetOffset(0, raster.height * 64);
    raster.pixels = rasterizer.Render(outline, raster.width, raster.height);
}

} // namespace zavra::render
