/*
 * Splits each axis of an image into evenly stepped cells and combines the two into tile numbers
 * and rectangles. Init has to succeed first, since the other methods work from the counts and
 * sizes it stores. Lookup by pixel reverses the inner rectangles, so the two must change together.
 */
#include "render/image/TileGrid.h"

#include <algorithm>

namespace zavra::render {
namespace {

// With tileSize 256 and border 1 the step is 254: an extent of 256 gives 253 / 254 + 1 = 1 cell,
// and 257 gives 254 / 254 + 1 = 2.
int32_t CellCount(int32_t extent, int32_t border, int32_t step) {
    const int32_t inner = extent - 2 * border - 1;
    return inner < 0 ? 1 : inner / step + 1;
}

int32_t CellAt(int32_t p, int32_t extent, int32_t border, int32_t step, int32_t cells) {
    // The last border strip has no further tile to own it. Positions outside the image end up in
    // the first or last cell.
    if (p >= extent - border) return cells - 1;
    const int32_t cell = (p - (p >= border ? border : 0)) / step;
    return std::clamp(cell, 0, cells - 1);
}

}  // namespace

bool TileGrid::Init(int32_t width_, int32_t height_, int32_t tileSize_, int32_t border_) {
    *this = TileGrid{};
    // The grid is already reset here, so a refusal leaves zero counts. A positive step also keeps
    // CellCount from dividing by zero.
    if (width_ <= 0 || height_ <= 0 || border_ < 0 || tileSize_ - 2 * border_ <= 0) return false;
    width = width_;
    height = height_;
    tileSize = tileSize_;
    border = border_;
    columns = CellCount(width, border, GetStep());
    rows = CellCount(height, border, GetStep());
    return true;
}

void TileGrid::GetTileColumnRow(int32_t index, int32_t& column, int32_t& row) const {
    column = columns > 0 ? index % columns : 0;
    row = columns > 0 ? index / columns : 0;
}

Viewport TileGrid::GetTileRect(int32_t index) const {
    int32_t column = 0, row = 0;
    GetTileColumnRow(index, column, row);
    const int32_t x = column * GetStep();
    const int32_t y = row * GetStep();
    return {x, y, std::min(x + tileSize, width) - x, std::min(y + tileSize, height) - y};
}

// Borders are cut off only where a neighbour exists. With tileSize 256 and border 1, column 0 owns
// x 0 to 254 and a middle column 1 owns 255 to 508.
Viewport TileGrid::GetInnerRect(int32_t index) const {
    int32_t column = 0, row = 0;
    GetTileColumnRow(index, column, row);
    Viewport rect = GetTileRect(index);
    if (column > 0) {
        rect.x += border;
        rect.width -= border;
    }
    if (column < columns - 1) rect.width -= border;
    if (row > 0) {
        rect.y += border;
        rect.height -= border;
    }
    if (row < rows - 1) rect.height -= border;
    return rect;
}

Viewport TileGrid::GetInnerOffsets(int32_t index) const {
    int32_t column = 0, row = 0;
    GetTileColumnRow(index, column, row);
    const Viewport inner = GetInnerRect(index);
    return {column > 0 ? border : 0, row > 0 ? border : 0, inner.width, inner.height};
}

int32_t TileGrid::GetTileAt(int32_t px, int32_t py) const {
    if (columns <= 0 || rows <= 0) return 0;
    const int32_t column = CellAt(px, width, border, GetStep(), columns);
    const int32_t row = CellAt(py, height, border, GetStep(), rows);
    return column + row * columns;
}

}  // namespace zavra::render
