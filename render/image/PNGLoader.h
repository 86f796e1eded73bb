#pragma once
// PNG pictures through libpng's classic read API, set up as its simplified
// reader sets itself up, so that every flavour (palette, tRNS, grey, gamma,
// 16-bit samples) converts to 8-bit RGBA as that reader converts it (and
// interlaced 16-bit files, whose rows that reader mixes up, come out right).
// The simplified reader is not used: its read structure cannot be bounded
// before it reads the chunks ahead of the pixels. Every read structure is
// bounded (png_common::LimitReader): no ancillary chunk costs more than a
// few megabytes, whatever length it claims. A picture in memory reports
// libpng's messages as the simplified reader's were ("PNGLoader::LoadImage:
// %s"). Mipmap chains are filled row by row from the file, so that every
// band of rows is halved down the chain as it is decoded (beside the chain's
// helper for large pictures).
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
// Answers from a file's first bytes, without setting libpng up, for the
// files whose answer needs nothing libpng could warn about or refuse: a
// valid header chunk of a picture without a palette, then only text, time
// and pixel-size chunks with their checksums right, then the first pixel
// chunk. False (with nothing logged and `info` untouched) means the bytes
// are not such a file, or not enough of it: ask GetImageInfo.
bool ReadPlainHeader(const uint8_t* bytes, size_t size, ImageInfo& info);
}  // namespace PNG

}  // namespace zavra::render
