#pragma once
// Truevision TGA pictures, read and written by our own code: uncompressed and
// run-length-encoded colour-mapped, true-colour and grey images in; plain
// 32-bit top-down images out. TGA has no signature, so the loader recognises a
// file by a plausible 18-byte header and is asked last.

#include <cstdint>
#include <vector>

#include "render/image/ImageLoader.h"

namespace zavra {
class Path;
}

namespace zavra::render {

class TGALoader final : public ImageLoader {
public:
    bool CanLoadExtension(const std::string& extension) const override;
    bool CanLoad(File& file) const override;
    bool GetImageInfo(File& file, ImageInfo& info) const override;
    ImageBufferPtr LoadImage(File& file, bool powerOfTwo) const override;
};

// Decodes a whole TGA file held in memory; never reads outside data[0, length).
ImageBufferPtr TGAReadImage(const uint8_t* data, int32_t length, bool powerOfTwo);

namespace TGA {
// The encoded file for width x height RGBA pixels whose rows lie stride bytes apart.
bool EncodeImage(int32_t width, int32_t height, int32_t stride, const void* pixels, std::vector<uint8_t>& out);
// Writes an uncompressed 32-bit top-down TGA; true only when the whole file was written.
bool WriteImage(const Path& path, int32_t width, int32_t height, int32_t stride, const void* pixels);
}  // namespace TGA

}  // namespace zavra::render
