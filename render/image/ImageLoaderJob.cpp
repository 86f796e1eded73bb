/*
 * Turns a path and a size limit into a decoded picture ready for upload, and converts both ends of
 * that job to and from plain bytes. Build packs the request into one record, which WriteInput
 * copies out unchanged and FromBytes accepts back. Execute unpacks it, decodes through
 * ImageManager and shrinks the result. ReadResult rebuilds a picture from its bytes after checking
 * the header against the length.
 */
#include "render/image/ImageLoaderJob.h"

#include <cstring>

#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "render/image/ImageManager.h"

namespace zavra::render {
namespace {

constexpr int32_t kFixedBytes = 8;

int32_t ReadInt32(const uint8_t* p) {
    // The bytes are widened to unsigned before shifting, because a top byte of 128 or more shifted
    // by 24 would overflow a signed int.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void PutInt32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

}  // namespace

ImageLoaderJobData ImageLoaderJobData::Build(int32_t maxTextureSize, const Path& path) {
    ImageLoaderJobData data;
    const std::string& text = path.GetString();
    // The extra byte stays zero and ends the path, so "a.png" makes a record of 8 + 5 + 1 = 14
    // bytes.
    data.bytes.assign(kFixedBytes + text.size() + 1, 0);
    PutInt32(data.bytes.data(), maxTextureSize);
    PutInt32(data.bytes.data() + 4, static_cast<int32_t>(path.GetRoot()));
    std::memcpy(data.bytes.data() + kFixedBytes, text.data(), text.size());
    return data;
}

bool ImageLoaderJobData::FromBytes(const void* data, int32_t size, ImageLoaderJobData& out) {
    const auto* p = static_cast<const uint8_t*>(data);
    // The shortest valid record is 9 bytes, an empty path with its zero byte. The root number is
    // not checked here; GetPath deals with one out of range.
    if (p == nullptr || size < kFixedBytes + 1 || p[size - 1] != 0) {
        return false;
    }
    out.bytes.assign(p, p + size);
    return true;
}

int32_t ImageLoaderJobData::GetMaxTextureSize() const {
    return bytes.size() >= kFixedBytes ? ReadInt32(bytes.data()) : 0;
}

Path ImageLoaderJobData::GetPath() const {
    if (bytes.size() <= kFixedBytes) {
        return Path();
    }
    const int32_t root = ReadInt32(bytes.data() + 4);
    const char* text = reinterpret_cast<const char*>(bytes.data() + kFixedBytes);
    // A root number outside the enum falls back to 1. The length is bounded by the record, and a
    // zero byte inside the text ends the path early.
    return Path(static_cast<PathRoot>(root >= 0 && root < kPathRootCount ? root : 1),
                std::string(text, strnlen(text, bytes.size() - kFixedBytes)));
}

ImageLoadJob::Result ImageLoadJob::Execute(int32_t id, Input input) {
    const Path path = input.GetPath();
    ImageBufferPtr buffer = ImageManager::LoadImage(path, true);
    if (!buffer) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("ImageLoadJob::Execute: failed to load image '%s' @ %p", path.GetString(),
                         reinterpret_cast<const void*>(static_cast<intptr_t>(id))));
        return nullptr;
    }
    // Premultiplying has to come before the halving: HalveSimple averages channels without regard
    // to alpha, so the colour of transparent pixels would otherwise bleed into their neighbours.
    image::PremultiplyAlphaInPlace(*buffer);
    image::ExtendEdges(*buffer, 1);
    const int32_t maxSize = input.GetMaxTextureSize();
    // The allocated sides are compared, not the picture's. With a limit of 2048, a picture 3000
    // wide is allocated 4096 wide and is halved once to 1500, which is even and so is allocated as
    // it is. A limit of 0 or less turns the shrinking off.
    while (maxSize > 0 && (buffer->allocatedWidth > maxSize || buffer->allocatedHeight > maxSize)) {
        buffer = image::HalveSimple(*buffer);
        if (!buffer) {
            return nullptr;
        }
        // The halved buffer is a new allocation with an unfilled margin, which the next halving
        // reads when a side is odd.
        image::ExtendEdges(*buffer, 1);
    }
    return buffer;
}

int32_t ImageLoadJob::GetInputSize(const Input& input) {
    return static_cast<int32_t>(input.bytes.size());
}

bool ImageLoadJob::WriteInput(MemoryStream& stream, const Input& input) {
    stream.Write(input.bytes.data(), static_cast<int32_t>(input.bytes.size()));
    return true;
}

ImageLoadJob::Result ImageLoadJob::ReadResult(const void* bytes, int32_t length) {
    return ImageBufferFromBytes(bytes, length);
}

ImageBufferPtr ImageBufferFromBytes(const void* bytes, int32_t length) {
    if (bytes == nullptr || length < ImageBuffer::kHeaderSize) {
        return nullptr;
    }
    ImageBuffer header;
    // The header is copied out first because the incoming bytes need not be aligned for an
    // ImageBuffer.
    std::memcpy(&header, bytes, sizeof header);
    // The order matters: the sides are known to be non-negative and to fit a buffer before their
    // product is formed, in 64 bits. A 2 x 2 allocation has stride 8 and must come with exactly 28
    // + 8 * 2 = 44 bytes.
    const bool consistent = header.width >= 0 && header.height >= 0 && header.width <= header.allocatedWidth &&
                            header.height <= header.allocatedHeight &&
                            header.stride == 4 * static_cast<int64_t>(header.allocatedWidth) &&
                            image::FitsBuffer(header.allocatedWidth, header.allocatedHeight, false) &&
                            ImageBuffer::kHeaderSize + static_cast<int64_t>(header.stride) * header.allocatedHeight ==
                                length;
    if (!consistent) {
        return nullptr;
    }
    void* block = std::malloc(static_cast<size_t>(length));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, bytes, static_cast<size_t>(length));
    return ImageBufferPtr(static_cast<ImageBuffer*>(block));
}

}  // namespace zavra::render
