#pragma once
// JPEG pictures through libjpeg-turbo, decoded straight into RGBA rows. Grey,
// colour and Adobe-style CMYK files are read; alpha is always 255. Into a
// mipmap chain the rows go a band of scanlines at a time, each band halved
// down the chain before the next is decoded.

#include "render/image/ImageLoader.h"

namespace zavra::render {

class JPEGLoader final : public ImageLoader {
public:
    bool CanLoadExtension(const std::string& extension) const override;
    bool CanLoad(File& file) const override;
    bool GetImageInfo(File& file, ImageInfo& info) const override;
    ImageBufferPtr LoadImage(File& file, bool powerOfTwo) const override;
    bool LoadMipmapChain(File& file, MipmapChain& chain) const override;

    // Decodes a JPEG held in memory.
    static ImageBufferPtr LoadImage(const void* data, int32_t size, bool powerOfTwo);
    static bool LoadMipmapChain(const void* data, int32_t size, MipmapChain& chain);
};

}  // namespace zavra::render
