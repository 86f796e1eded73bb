#pragma once
// PNG pictures through libpng: the header through the classic read API, the
// pixels of a plain picture through the simplified API, which converts every
// flavour (palette, tRNS, grey, gamma, 16-bit samples) to 8-bit RGBA, except
// for interlaced 16-bit files, whose rows it mixes up: those are read by the
// classic API set up as the simplified reader sets itself up. Mipmap chains
// are filled by that classic reader too, row by row from the file, so that
// every band of rows is halved down the chain as it is decoded (beside the
// chain's helper for large pictures); the pixels are the simplified reader's.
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
    bool LoadMipmapChain(File& file, MipmapChain& chain) const override;

    // Decodes a PNG held in memory into the chain.
    static bool LoadMipmapChain(const void* data, int32_t size, MipmapChain& chain);

    // Decodes a PNG held in memory.
    static ImageBufferPtr LoadImage(const void* data, int32_t size, bool powerOfTwo);
};

namespace PNG {
// Reads the header chunk from the stream's position.
bool GetImageInfo(Stream& stream, ImageInfo& info);
}  // namespace PNG

}  // namespace zavra::render
