#pragma once
// Cuts an image larger than one texture into tiles of at most tileSize
// pixels that overlap their neighbours by 2 * border pixels. Each tile owns an
// inner rectangle; the inner rectangles cover the image without overlap.
// Tiles are numbered row by row: index = column + row * columns.

#include "render/scene/Viewport.h"

#include <cstdint>

namespace zavra::render {

struct TileGrid {
    int32_t width = 0;
    int32_t height = 0;
    int32_t tileSize = 0;
    int32_t border = 0;
    int32_t columns = 0;
    int32_t rows = 0;

    // Needs tileSize > 2 * border; an image smaller than 2 * border + 1
    // pixels on an axis gets one tile on that axis. Returns false (and an
    // empty grid) when the tile size leaves no step.
    bool Init(int32_t width, int32_t height, int32_t tileSize, int32_t border);

    int32_t GetStep() const { return tileSize - 2 * border; }
    int32_t GetTileCount() const { return columns * rows; }
    bool IsTiled() const { return GetTileCount() > 1; }
    void GetTileColumnRow(int32_t index, int32_t& column, int32_t& row) const;
    // The tile's pixel rectangle including its borders.
    Viewport GetTileRect(int32_t index) const;
    // The part of the image the tile owns.
    Viewport GetInnerRect(int32_t index) const;
    // The inner rectangle's size, and its offset inside the tile as position.
    Viewport GetInnerOffsets(int32_t index) const;
    // The tile whose inner rectangle holds the pixel.
    int32_t GetTileAt(int32_t px, int32_t py) const;
};

}  // namespace zavra::render
