// Feeds arbitrary bytes to the byte forms of the image jobs' payloads, which
// travel between the frame thread and the worker. The first byte picks the
// reader:
//   0: ImageLoaderJobData::FromBytes (decode request)
//   1: MipmapLoaderJobData::FromBytes (static mipmap levels request)
//   2: MipmapLoaderJobResult::FromBytes (the levels that come back)
//   3: ImageBufferFromBytes (a decoded picture that comes back)
//   4: FileCopyJobData::Deserialize (a file copy request)
//   5: a small picture is made from the next bytes, its level block built,
//      one byte of the block changed as the rest says, and read back with 2
//      and 3, so the readers also meet nearly well-formed blocks.
// Everything a reader accepts is then used the way the completion uses it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "render/image/ImageBuffer.h"
#include "render/image/ImageLoaderJob.h"
#include "render/image/MipmapJobs.h"

namespace {

using namespace zavra::render;

void Touch(const ImageBuffer* image) {
    if (image == nullptr || image->allocatedHeight <= 0 || image->stride <= 0) return;
    volatile uint8_t first = image->Pixels()[0];
    volatile uint8_t last = image->Row(image->allocatedHeight - 1)[image->stride - 1];
    (void)first;
    (void)last;
}

void UseLevels(MipmapLoaderJobResult& result) {
    if (result.IsFailed()) return;
    for (int32_t level = 0; level < result.GetLevelCount(); ++level) Touch(result.GetLevel(level));
}

void NearlyWellFormed(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const int32_t width = 1 + data[0] % 40, height = 1 + data[1] % 40, levels = 1 + data[2] % 6;
    ImageBufferPtr source = image::CreateImage(width, height, 4, 0, false);
    if (source == nullptr) return;
    MipmapLoaderJobResult block(*source, levels);
    std::vector<uint8_t> bytes = block.GetBytes();
    if (bytes.empty()) return;
    size_t at = 0;
    for (size_t i = 3; i + 1 < size && i < 7; ++i) at = (at << 8) | data[i];
    bytes[at % bytes.size()] ^= data[size - 1];
    MipmapLoaderJobResult changed = MipmapLoaderJobResult::FromBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    UseLevels(changed);
    const int32_t pictureBytes = image::GetByteSize(*source);
    std::vector<uint8_t> picture(reinterpret_cast<const uint8_t*>(source.get()),
                                 reinterpret_cast<const uint8_t*>(source.get()) + pictureBytes);
    picture[at % picture.size()] ^= data[size - 1];
    Touch(ImageBufferFromBytes(picture.data(), pictureBytes).get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    zavra::fuzz::ModeAndRest input;
    if (!zavra::fuzz::SplitMode(data, size, input)) return 0;
    const uint8_t* rest = input.rest;
    const int32_t length = input.length;
    switch (input.mode % 6) {
        case 0: {
            ImageLoaderJobData request;
            if (ImageLoaderJobData::FromBytes(rest, length, request)) {
                request.GetMaxTextureSize();
                request.GetPath();
            }
            break;
        }
        case 1: {
            MipmapLoaderJobData request;
            if (MipmapLoaderJobData::FromBytes(rest, length, request)) {
                request.GetFirstLevel();
                request.GetLevelCount();
                request.GetKind();
                request.GetPath();
            }
            break;
        }
        case 2: {
            MipmapLoaderJobResult result = MipmapLoaderJobResult::FromBytes(rest, length);
            UseLevels(result);
            break;
        }
        case 3:
            Touch(ImageBufferFromBytes(rest, length).get());
            break;
        case 4: {
            FileCopyJobData copy = FileCopyJobData::Deserialize(rest, length);
            if (copy.content != nullptr && copy.size > 0) {
                volatile uint8_t last = copy.content[copy.size - 1];
                (void)last;
            }
            break;
        }
        default:
            NearlyWellFormed(rest, static_cast<size_t>(length));
            break;
    }
    return 0;
}
