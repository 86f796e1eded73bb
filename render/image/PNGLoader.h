#pragma once
// PNG pictures through libpng: the header through the classic read API, the
// pixels of 8-bit and smaller files through the simplified API, which converts
// every flavour (palette, tRNS, grey, gamma) to 8-bit RGBA; 16-bit files are
// read as 16-bit rows through the classic API and narrowed with rounding.
// Alpha stays straight.

#include <cstdint>

#include "render/image/ImageLoader.h"

namespace zavra {
class Stream;
}

namespace zavra::render {

class PNGLoader final : public ImageLoader {
public:
    bool CanLoadExtension(const std::string& extension) const override;
    bool CanLoad(File& file) const override;
    bool GetImageInfo(File& file, ImageInfo& info) const override;
    ImageBufferPtr LoadImage(File& file, bool powerOfTwo) const override;

    // Decodes a PNG held in memory.
    static ImageBufferPtr LoadImage(const void* data, int32_t size, bool powerOfTwo);
};

namespace PNG {
// Reads the header chunk from the stream's position.
bool GetImageInfo(Stream& stream, ImageInfo& info);
}  // namespace PNG

}  // namespace zavra::render
