/*
 * Turns a caller-built outline into 8-bit coverage without a font face. The size and count guards
 * run first, then the points, tags and contour ends are copied into arrays that an FT_Outline
 * borrows. The transform goes through that view and back into the caller's outline before FreeType
 * checks and renders it.
 */
#include "text/FreetypeRasterizer.h"

#include <cstring>
#include <limits>
#include <vector>

#include FT_OUTLINE_H

namespace zavra {

namespace {

// FreeType's outline counts are 16-bit.
constexpr size_t kMaxOutlineCount = 32767;

// The counts must fit the shorts Render narrows them to, and FreeType reads one tag per point, so
// a shorter tag list would be overrun.
bool FitsFreetypeCounts(const RasterOutline& outline) {
    return outline.points.size() <= kMaxOutlineCount && outline.contourEnds.size() <= kMaxOutlineCount &&
           outline.tags.size() == outline.points.size();
}

// The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
bool IsRenderableSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 &&
           static_cast<int64_t>(width) * height <= std::numeric_limits<int32_t>::max();
}

void TransformInPlace(RasterOutline& outline, FT_Outline& view) {
    FT_Matrix matrix;
    matrix.xx = static_cast<FT_Fixed>(outline.xx);
    matrix.xy = static_cast<FT_Fixed>(outline.xy);
    matrix.yx = static_cast<FT_Fixed>(outline.yx);
    matrix.yy = static_cast<FT_Fixed>(outline.yy);
    FT_Outline_Transform(&view, &matrix);
    // Translating after the matrix leaves the offset unscaled: with xx = 0x20000 (2.0 in 16.16),
    // xy = 0 and dx = 64, x = 64 becomes 192.
    FT_Outline_Translate(&view, static_cast<FT_Pos>(outline.dx), static_cast<FT_Pos>(outline.dy));
    for (size_t i = 0; i < outline.points.size(); ++i) {
        outline.points[i] = {view.points[i].x, view.points[i].y};
    }
}

}  // namespace

std::unique_ptr<uint8_t[]> FreetypeRasterizer::Render(RasterOutline& outline, int32_t width, int32_t height) const {
    if (library_ == nullptr || !FitsFreetypeCounts(outline) || !IsRenderableSize(width, height)) {
        return nullptr;
    }
    std::vector<FT_Vector> points(outline.points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        points[i].x = static_cast<FT_Pos>(outline.points[i].x);
        points[i].y = static_cast<FT_Pos>(outline.points[i].y);
    }
    std::vector<short> contours(outline.contourEnds.begin(), outline.contourEnds.end());
    std::vector<char> tags(outline.tags.begin(), outline.tags.end());

    FT_Outline view{};
    view.n_contours = static_cast<short>(contours.size());
    view.n_points = static_cast<short>(points.size());
    view.points = points.data();
    view.tags = tags.data();
    view.contours = contours.data();
    view.flags = FT_OUTLINE_NONE;

    TransformInPlace(outline, view);
    // The caller's points have already been moved by now, so a null result from here on still
    // leaves the outline transformed.
    if (FT_Outline_Check(&view) != 0) {
        return nullptr;
    }

    const size_t byteCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[byteCount]);
    // FreeType's smooth renderer writes only the spans it covers, so untouched pixels must start
    // at zero.
    std::memset(pixels.get(), 0, byteCount);

    FT_Bitmap target{};
    target.rows = static_cast<unsigned>(height);
    target.width = static_cast<unsigned>(width);
    // A positive pitch makes the buffer's first row the top one.
    target.pitch = width;
    target.buffer = pixels.get();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;

    FT_Raster_Params params{};
    params.target = &target;
    params.flags = FT_RASTER_FLAG_AA;
    if (FT_Outline_Render(library_, &view, &params) != 0) {
        return nullptr;
    }
    return pixels;
}

}  // namespace zavra
