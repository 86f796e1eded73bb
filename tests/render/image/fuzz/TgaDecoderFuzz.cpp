// Feeds arbitrary bytes to the TGA decoder as a picture held in memory.
#include "render/image/TGALoader.h"
#include "tests/render/image/fuzz/ImageDecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return zavra::render::image_fuzz::DecodeBothWays(&zavra::render::TGAReadImage, data, size);
}
