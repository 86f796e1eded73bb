// Feeds arbitrary bytes to the PNG decoder as a picture held in memory, both
// as a plain picture and row by row into mipmap chains, with and without the
// chain's helper thread; and to the header's reader of a file's first bytes,
// whose every answer must be libpng's.
#include <cstdlib>

#include "foundation/MemoryStream.h"
#include "render/image/PNGLoader.h"
#include "tests/render/image/fuzz/ImageDecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::render::image_fuzz::DecodeBothWays(
        [](const uint8_t* bytes, int32_t length, bool powerOfTwo) {
            return zavra::render::PNGLoader::LoadImage(bytes, length, powerOfTwo);
        },
        data, size);
    zavra::render::ImageInfo plain;
    if (size <= static_cast<size_t>(INT32_MAX) && zavra::render::PNG::ReadPlainHeader(data, size, plain)) {
        zavra::render::ImageInfo read;
        zavra::MemoryStream stream(data, static_cast<int32_t>(size));
        if (!zavra::render::PNG::GetImageInfo(stream, read) || read.width != plain.width ||
            read.height != plain.height || read.format != plain.format || read.kind != plain.kind) {
            std::abort();
        }
    }
    for (int64_t helperFromPixels : {int64_t{-1}, int64_t{0}}) {
        zavra::render::MipmapChain chain({.premultiply = true, .helperFromPixels = helperFromPixels});
        if (size <= static_cast<size_t>(INT32_MAX) &&
            zavra::render::PNGLoader::LoadMipmapChain(data, static_cast<int32_t>(size), chain)) {
            // The last level is made last: touching it reads what the whole
            // chain wrote.
            volatile uint8_t pixel = chain.GetLevel(chain.GetLevelCount() - 1)->Pixels()[0];
            (void)pixel;
        }
    }
    return 0;
}
