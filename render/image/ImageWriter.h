#pragma once
// Writes a rectangle of an image buffer as a file of a chosen encoding.

#include <cstdint>

#include "render/image/ImageBuffer.h"

namespace zavra {
class Path;
}

namespace zavra::render::image {

// Encodes the w x h rectangle at (x, y) of the buffer, pixels as stored: kind 0
// as TGA, 1 as JPEG of quality 95, 2 as PNG with fast compression. GIF (3) and
// unknown kinds are refused. True only when the whole file was written.
bool WriteImage(const ImageBuffer& buffer, int32_t x, int32_t y, int32_t w, int32_t h, const Path& target,
                int32_t kind);

}  // namespace zavra::render::image
