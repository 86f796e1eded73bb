#pragma once
// One glyph rendered into 8-bit coverage for the glyph atlas.
#include <cstdint>
#include <memory>

namespace zavra::render {

struct GlyphBitmap {
    // Placement relative to the glyph origin (top upwards from the baseline)
    // and size, in pixels.
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // width x height bytes, top row first, or null. Unless ownedPixels holds
    // them they belong to the font manager and last until its next render.
    const uint8_t* pixels = nullptr;
    std::unique_ptr<uint8_t[]> ownedPixels;

    bool HasPixels() const { return pixels != nullptr && width > 0 && height > 0; }
};

}  // namespace zavra::render
