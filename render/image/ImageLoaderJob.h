#pragma once
// The background decoding job of file images: decode with power-of-two
// rounding, premultiply, extend the edges and halve until the picture fits the
// largest texture. Runs on the job system's worker (queue 0).

#include <cstdint>
#include <vector>

#include "foundation/Path.h"
#include "render/image/ImageBuffer.h"

namespace zavra {
class MemoryStream;
}

namespace zavra::render {

// Job kind numbers of the image jobs; other job systems use them to find the
// job type of serialised records.
enum ImageJobKind : int32_t {
    kJobKindFileCopy = 0,
    kJobKindImageLoad = 1,
    kJobKindMipmapLoad = 2,
    kJobKindMipmapWrite = 3,
};

// Flat little-endian record: int32 maxTextureSize, int32 path root, the path
// string and a zero byte. The record is also its own byte form.
struct ImageLoaderJobData {
    std::vector<uint8_t> bytes;

    static ImageLoaderJobData Build(int32_t maxTextureSize, const Path& path);
    // Checks the layout of bytes from elsewhere; false for a malformed record.
    static bool FromBytes(const void* data, int32_t size, ImageLoaderJobData& out);
    int32_t GetMaxTextureSize() const;
    Path GetPath() const;
};

struct ImageLoadJob {
    using Input = ImageLoaderJobData;
    // Premultiplied, edge-extended and no larger than the maximum texture
    // size; null when the picture could not be loaded.
    using Result = ImageBufferPtr;

    static Result Execute(int32_t id, Input input);
    static int32_t GetInputSize(const Input& input);
    static bool WriteInput(MemoryStream& stream, const Input& input);
    // The result's byte form is the buffer's own bytes; a malformed block
    // gives no buffer.
    static Result ReadResult(const void* bytes, int32_t length);
};

// A buffer rebuilt from its byte form; null when the header does not describe
// exactly `length` bytes.
ImageBufferPtr ImageBufferFromBytes(const void* bytes, int32_t length);

}  // namespace zavra::render
