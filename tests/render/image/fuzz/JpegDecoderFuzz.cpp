// Feeds arbitrary bytes to the JPEG decoder as a picture held in memory, both
// as a plain picture and band by band into mipmap chains, with and without the
// chain's helper thread; and as a file large enough for the helper to read it
// ahead of the decoder.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/File.h"
#include "render/image/JPEGLoader.h"
#include "tests/render/image/fuzz/ImageDecoderFuzz.h"

namespace {

// The input followed by zero bytes up to a size the helper reads ahead
// (128 KB), as a read-only file.
class PaddedFile final : public zavra::File {
public:
    PaddedFile(const uint8_t* data, size_t size) : bytes_(data, data + size) {
        bytes_.resize(std::max<size_t>(size, size_t{128} << 10));
    }
    int32_t Read(void* buffer, int32_t count) override {
        const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Tell() override { return static_cast<int64_t>(at_); }
    int64_t Seek(int64_t offset, int32_t origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? Tell() : Size();
        const int64_t to = base + offset;
        if (to < 0 || to > Size()) return -1;
        at_ = static_cast<size_t>(to);
        return to;
    }
    void Flush() override {}

private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace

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
    PaddedFile file(data, size);
    zavra::render::MipmapChain chain({.premultiply = true, .helperFromPixels = 0});
    if (zavra::render::JPEGLoader().LoadMipmapChain(file, chain)) {
        volatile uint8_t pixel = chain.GetLevel(chain.GetLevelCount() - 1)->Pixels()[0];
        (void)pixel;
    }
    return 0;
}
