#pragma once
// FreeType's anti-aliasing outline renderer used directly on a caller-built
// outline, without a font. Owned by the FreeType font manager
// (FreetypeFontManager::GetRasterizer).

#include <cstdint>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "text/RasterOutline.h"

namespace zavra {

class FreetypeRasterizer {
public:
    // `library` is the owner's library slot, read at every render: the owner
    // may replace its library (FreetypeFontManager::Reset) while this
    // rasterizer is held, and it must never render with a released one.
    explicit FreetypeRasterizer(const FT_Library& library) : library_(library) {}

    FreetypeRasterizer(const FreetypeRasterizer&) = delete;
    FreetypeRasterizer& operator=(const FreetypeRasterizer&) = delete;

    // Applies the outline's matrix and then its offset to its stored points
    // (in place: rendering the outline again applies them again), and renders
    // it with the non-zero winding rule into width x height coverage bytes,
    // top row first, the outline's origin at the bottom-left corner. Null when
    // the outline is invalid, the size is not positive or rendering fails.
    std::unique_ptr<uint8_t[]> Render(RasterOutline& outline, int32_t width, int32_t height) const;

private:
    const FT_Library& library_;
};

}  // namespace zavra
