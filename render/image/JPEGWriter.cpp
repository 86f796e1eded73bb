/*
 * Compresses four-byte pixels to a JPEG in memory and, for a file, writes the bytes out
 * afterwards. EncodeImage checks the input and owns every allocation; Compress makes the libjpeg
 * calls and reports a fatal error as false. The split matters because a longjmp runs no
 * destructors, so nothing in Compress may need one.
 */
#include "render/image/JPEGWriter.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/Log.h"
#include "foundation/Path.h"
#include "render/image/ImageFileIO.h"
#include "render/image/JPEGCommon.h"

namespace zavra::render::JPEG {
namespace {

// Codec state of one encode; plain data, because libjpeg's fatal errors
// longjmp out of Compress.
struct Encoder {
    jpeg_compress_struct codec;
    jpeg_common::ErrorManager errors;
    unsigned char* output;  // libjpeg may replace it by a larger block of its own
    unsigned long outputSize;
};

bool Compress(Encoder& e, int32_t width, int32_t height, int32_t stride, const uint8_t* pixels, int32_t quality,
              uint8_t* row) {
    // Set before jpeg_create_compress, since that call can already fail and jump here.
    if (setjmp(e.errors.jump)) {
        jpeg_destroy_compress(&e.codec);
        return false;
    }
    jpeg_create_compress(&e.codec);
    jpeg_mem_dest(&e.codec, &e.output, &e.outputSize);
    e.codec.image_width = static_cast<JDIMENSION>(width);
    e.codec.image_height = static_cast<JDIMENSION>(height);
    e.codec.input_components = 3;
    e.codec.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also reset the quality
    // tables, so the quality comes after.
    jpeg_set_defaults(&e.codec);
    jpeg_set_quality(&e.codec, quality, TRUE);
    jpeg_start_compress(&e.codec, TRUE);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        // Drops each pixel's fourth byte, as libjpeg is given three components: pixel 2 moves from
        // byte 8 of the source to byte 6 of the row.
        for (int32_t x = 0; x < width; ++x) {
            std::memcpy(row + 3 * static_cast<size_t>(x), src + 4 * static_cast<size_t>(x), 3);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&e.codec, rows, 1);
    }
    jpeg_finish_compress(&e.codec);
    jpeg_destroy_compress(&e.codec);
    return true;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

bool EncodeImage(int32_t width, int32_t height, int32_t stride, const void* pixels, int32_t quality,
                 std::vector<uint8_t>& out) {
    if (pixels == nullptr || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        stride < 4 * static_cast<int64_t>(width)) {
        Log(kLogError, kLogTagCore, StringFormat("JPEG::WriteImage: cannot encode a %dx%d image", width, height));
        return false;
    }
    // One byte per pixel to start with; libjpeg moves to larger blocks as needed.
    const size_t initialSize = std::max<size_t>(static_cast<size_t>(width) * static_cast<size_t>(height), 4096);
    // A 100 x 50 picture starts with 5000 bytes, a 20 x 20 one with the minimum of 4096.
    std::unique_ptr<unsigned char, FreeDeleter> initial(static_cast<unsigned char*>(std::calloc(initialSize, 1)));
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(width) * 3]());
    if (!initial || !row) {
        Log(kLogError, kLogTagCore, "JPEG::WriteImage: out of memory");
        return false;
    }
    // make_unique zeroes the codec, so jpeg_destroy_compress finds nothing to release if creation
    // itself fails.
    auto encoder = std::make_unique<Encoder>();
    encoder->codec.err = jpeg_common::InstallErrorManager(encoder->errors);
    encoder->output = initial.get();
    encoder->outputSize = initialSize;
    const bool compressed =
        Compress(*encoder, width, height, stride, static_cast<const uint8_t*>(pixels), quality, row.get());
    // On failure out keeps its previous contents.
    if (compressed) {
        out.assign(encoder->output, encoder->output + encoder->outputSize);
    }
    // A block libjpeg allocated belongs to the caller and is freed here; the first block is left
    // to initial, which would otherwise free it a second time.
    if (encoder->output != initial.get()) {
        std::free(encoder->output);
    }
    return compressed;
}

// The file is not touched until the whole picture is encoded, so a failed encode leaves an
// existing target as it was.
bool WriteImage(const Path& path, int32_t width, int32_t height, int32_t stride, const void* pixels,
                int32_t quality) {
    std::vector<uint8_t> bytes;
    return EncodeImage(width, height, stride, pixels, quality, bytes) &&
           image::WriteFileReplacing(path, bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace zavra::render::JPEG
