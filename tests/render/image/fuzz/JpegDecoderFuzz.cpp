// Feeds arbitrary bytes to the JPEG decoder as a picture held in memory, both
// as a plain picture and band by band into mipmap chains, with and without the
// chain's helper thread.
#include "render/image/JPEGLoader.h"
#include "tests/render/image/fuzz/ImageDecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::render::image_fuzz::DecodeBothWays(
        [](const uint8_t* bytes, int32_t length, bool powerOfTwo) {
            return zavra::render::JPEGLoader::LoadImage(bytes, length, powerOfTwo);
        },
        data, size);
    // Into a chain built on the decoding thread alone, and into one with the
    // helper thread that large pictures get.
    for (int64_t helperFromPixels : {int64_t{-1}, int64_t{0}}) {
        zavra::render::MipmapChain chain({.premultiply = true, .helperFromPixels = helperFromPixels});
        if (size <= static_cast<size_t>(INT32_MAX) &&
            zavra::render::JPEGLoader::LoadMipmapChain(data, static_cast<int32_t>(size), chain)) {
            // The last level is 1 x 1 and made last: touching it reads what
            // the whole chain wrote.
            const zavra::render::ImageBuffer& last = *chain.GetLevel(chain.GetLevelCount() - 1);
            volatile uint8_t pixel = last.Pixels()[0];
            (void)pixel;
        }
    }
    return 0;
}
