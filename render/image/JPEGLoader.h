#pragma once
// JPEG pictures through libjpeg-turbo, decoded straight into RGBA rows. Grey,
// colour and Adobe-style CMYK files are read; alpha is always 255.

#include "render/image/ImageLoader.h"

namespace zavra::render {

class JPEGLoader final : public ImageLoader {
public:
    bool CanLoadExtension(const std::string& extension) const override;
    bool CanLoad(File& file) const override;
    bool GetImageInfo(File& file, ImageInfo& info) const override;
    ImageBufferPtr LoadImage(File& file, bool powerOfTwo) const override;

    // Decodes a JPEG held in memory.
    static ImageBufferPtr LoadImage(const void* data, int32_t size, bool powerOfTwo);
};

}  // namespace zavra::render
