#pragma once
// One decoded picture: a fixed 28-byte header followed by 32-bit RGBA pixels
// (red first in memory, rows top to bottom), in a single allocation. Decoders
// produce it, image jobs transform it on the worker thread and hand it back as
// their result bytes, texture uploads read it. The `image` functions below are
// stateless helpers over such buffers.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zavra::render {

// Channel layout of the source picture; decoders compute it as
// 1 + hasAlpha + 2 * hasColour. The pixels are RGBA whatever the format says.
enum ImageFormat : int32_t {
    kImageFormatGrey = 1,
    kImageFormatGreyAlpha = 2,
    kImageFormatRGB = 3,
    kImageFormatRGBA = 4,
};

// The encoding a picture came from or is meant for.
enum ImageKind : int32_t {
    kImageKindTGA = 0,
    kImageKindJPEG = 1,
    kImageKindPNG = 2,
    kImageKindGIF = 3,
};

// Size, format and kind of a picture, read without decoding its pixels.
struct ImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int32_t kind = 0;
};

// The header lies at offset 0 of the block and the pixels at offset 28; the
// layout is the byte form in which image jobs return pictures, so it is fixed.
struct ImageBuffer {
    int32_t width;
    int32_t height;
    int32_t format;
    int32_t kind;
    int32_t allocatedWidth;   // pixel columns per row, >= width
    int32_t allocatedHeight;  // rows allocated, >= height
    int32_t stride;           // bytes per row, always 4 * allocatedWidth

    uint8_t* Pixels() { return reinterpret_cast<uint8_t*>(this) + kHeaderSize; }
    const uint8_t* Pixels() const { return reinterpret_cast<const uint8_t*>(this) + kHeaderSize; }
    uint8_t* Row(int32_t y) { return Pixels() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const uint8_t* Row(int32_t y) const {
        return Pixels() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    }

    static constexpr int32_t kHeaderSize = 28;
};
static_assert(sizeof(ImageBuffer) == ImageBuffer::kHeaderSize, "the header layout is a byte format");

struct ImageBufferDeleter {
    void operator()(ImageBuffer* buffer) const;
};
// Whoever holds this pointer owns the whole block.
using ImageBufferPtr = std::unique_ptr<ImageBuffer, ImageBufferDeleter>;

namespace image {

// The largest block a buffer may occupy: its byte size travels as an int32.
inline constexpr int64_t kMaxBufferBytes = 0x7FFFFFFF;

// File extension of a kind ("tga", "jpg", "png", "gif"); empty for other kinds.
const char* GetKindExtension(int32_t kind);

// Allocates and fills the header; pixels are left as allocated. With
// powerOfTwo the allocated sides are the smallest powers of two not below the
// picture's, otherwise they are rounded up to even numbers. Null when a side is
// negative, the block would exceed kMaxBufferBytes, or memory runs out.
ImageBufferPtr CreateImage(int32_t width, int32_t height, int32_t format, int32_t kind, bool powerOfTwo);
// 28 + 4 * allocatedWidth * allocatedHeight for that rounding; -1 when the
// sides are negative or the size exceeds kMaxBufferBytes.
int32_t GetBufferSize(int32_t width, int32_t height, bool powerOfTwo);
// 28 + stride * allocatedHeight of an existing buffer.
int32_t GetByteSize(const ImageBuffer& buffer);
// True when a picture of this size can be held in a buffer at all.
bool FitsBuffer(int32_t width, int32_t height, bool powerOfTwo);

// Copies h rows of w pixels from (x, y) of source to (dx, dy) of destination.
// Returns false (and copies nothing) when either rectangle leaves its buffer's
// allocated area.
bool CopyRect(const ImageBuffer& source, int32_t x, int32_t y, int32_t w, int32_t h, ImageBuffer& destination,
              int32_t dx, int32_t dy);
// Fills up to n margin columns right of the picture with each row's last pixel
// and up to n margin rows below it with copies of the last row. Downsampling
// callers run it with n = 1 so that odd sizes average their edge with itself.
void ExtendEdges(ImageBuffer& buffer, int32_t n);

// Premultiplication rounds c * a / 255 to nearest, so an opaque 255 stays 255.
// Only formats 2 and 4 (with alpha) are premultiplied.
void PremultiplyAlphaInPlace(ImageBuffer& buffer);
// Writes a premultiplied copy into a destination at least as large as the
// picture (the destination keeps its own allocated size and stride).
void PremultiplyAlpha(const ImageBuffer& source, ImageBuffer& destination);
// Divides colour by alpha with rounding, clamped to 255; alpha 0 gives black.
void UnpremultiplyAlpha(ImageBuffer& buffer);
void FlipVertically(ImageBuffer& buffer);

// The floor of the 2 x 2 box mean of every channel into the destination, which
// must hold ((width + 1) / 2) x ((height + 1) / 2) pixels. Odd sides read the
// first margin column or row (see ExtendEdges).
void MipMapSimple(const ImageBuffer& source, ImageBuffer& destination);
// New half-size buffer (even rounding) filled by MipMapSimple; null without memory.
ImageBufferPtr HalveSimple(const ImageBuffer& source);
// New half-size buffer whose colour is the alpha-weighted mean of each block.
ImageBufferPtr HalveAlphaWeighted(const ImageBuffer& source);
// HalveSimple for RGB pictures, HalveAlphaWeighted for every other format.
ImageBufferPtr Halve(const ImageBuffer& source);
// Halve without a new buffer: the half picture takes the start of the same
// block, with the header (sizes, even allocation, stride) Halve would give it
// and the same pixels. Mipmap chains run it level after level.
void HalveInPlace(ImageBuffer& buffer);

// Row-sized pieces of the functions above, for code that builds a picture a
// few rows at a time (the mipmap chain).
bool HasAlphaFormat(int32_t format);
// One row of PremultiplyAlpha; `out` may be `in`.
void PremultiplyRow(const uint8_t* in, uint8_t* out, int32_t width);
// One output row of a halving: `width` pixels from the source rows row0 and
// row1, whose allocatedWidth columns include the margin an odd width reads.
// The floor of the box mean, or the alpha-weighted mean (see Halve).
void HalveRow(const uint8_t* row0, const uint8_t* row1, uint8_t* out, int32_t width, int32_t allocatedWidth,
              bool alphaWeighted);

}  // namespace image
}  // namespace zavra::render
