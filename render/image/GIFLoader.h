#pragma once
// GIF pictures through giflib. Only the first image of a file is decoded, at
// its own size (its offset on the logical screen is ignored); later frames of
// an animation are never read.

#include "render/image/ImageLoader.h"

namespace zavra::render {

class GIFLoader final : public ImageLoader {
public:
    bool CanLoadExtension(const std::string& extension) const override;
    bool CanLoad(File& file) const override;
    bool GetImageInfo(File& file, ImageInfo& info) const override;
    ImageBufferPtr LoadImage(File& file, bool powerOfTwo) const override;

    // Decodes the first image of a GIF held in memory.
    static ImageBufferPtr LoadImage(const void* data, int32_t size, bool powerOfTwo);
};

}  // namespace zavra::render
