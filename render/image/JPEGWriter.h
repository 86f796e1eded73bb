#pragma once
// Baseline JPEG output through libjpeg-turbo; the picture is encoded in memory
// and written as one file. Alpha is dropped.

#include <cstdint>
#include <vector>

namespace zavra {
class Path;
}

namespace zavra::render::JPEG {

// Encodes 4-byte RGBA pixels whose rows lie stride bytes apart.
bool EncodeImage(int32_t width, int32_t height, int32_t stride, const void* pixels, int32_t quality,
                 std::vector<uint8_t>& out);
// Encodes and writes one file; true only when the whole file was written.
bool WriteImage(const Path& path, int32_t width, int32_t height, int32_t stride, const void* pixels,
                int32_t quality);

}  // namespace zavra::render::JPEG
