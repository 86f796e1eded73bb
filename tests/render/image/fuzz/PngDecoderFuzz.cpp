// Feeds arbitrary bytes to the PNG decoder as a picture held in memory.
#include "render/image/PNGLoader.h"
#include "tests/render/image/fuzz/ImageDecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zavra::render::image_fuzz::DecodeBothWays(
        [](const uint8_t* bytes, int32_t length, bool powerOfTwo) {
            return zavra::render::PNGLoader::LoadImage(bytes, length, powerOfTwo);
        },
        data, size);
}
