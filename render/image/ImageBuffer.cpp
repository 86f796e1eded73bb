#include "render/image/ImageBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <sys/mman.h>

#include "foundation/Log.h"

namespace zavra::render {

void ImageBufferDeleter::operator()(ImageBuffer* buffer) const {
    std::free(buffer);
}

namespace image {
namespace {

// Blocks from this size on are placed on 2 MB pages where the kernel has them
// (a 4000 x 3000 picture is 12,000 small pages, each faulted in and cleared on
// its first write: a fifth of a decode's time on a virtual machine).
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugePageFrom = 4 * kHugePage;

void* AllocateBlock(size_t bytes) {
    if (bytes < kHugePageFrom) {
        return std::malloc(bytes);
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block != nullptr) {
        // Advice only: without huge pages the block works as any other.
        madvise(block, rounded, MADV_HUGEPAGE);
    }
    return block;
}

int64_t RoundToPowerOfTwo(int64_t n) {
    if (n <= 0) {
        return 0;
    }
    int64_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

int64_t RoundToEven(int64_t n) {
    return n <= 0 ? 0 : (n + 1) & ~int64_t{1};
}

int64_t AllocatedSide(int32_t side, bool powerOfTwo) {
    return powerOfTwo ? RoundToPowerOfTwo(side) : RoundToEven(side);
}

// Block size for that rounding, or -1 when it cannot be represented.
int64_t BlockSize(int32_t width, int32_t height, bool powerOfTwo) {
    if (width < 0 || height < 0) {
        return -1;
    }
    const int64_t w = AllocatedSide(width, powerOfTwo);
    const int64_t h = AllocatedSide(height, powerOfTwo);
    // Checked before multiplying: two sides near 2^31 would overflow the
    // product (2^31 x 2^31 x 4 wraps to 0 and would "fit").
    if (w != 0 && h > (kMaxBufferBytes - ImageBuffer::kHeaderSize) / 4 / w) {
        return -1;
    }
    return ImageBuffer::kHeaderSize + 4 * w * h;
}

uint32_t LoadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void StorePixel(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// round(x / 255) for x in [0, 255 * 255], without a division.
inline uint8_t DivideBy255(uint32_t x) {
    x += 128;
    return static_cast<uint8_t>((x + (x >> 8)) >> 8);
}

// Source column (or row) pairs of output index i; a one-pixel side whose
// allocation has no margin pairs its only pixel with itself.
inline int32_t SecondOfPair(int32_t i, int32_t allocated) {
    return std::min(2 * i + 1, allocated - 1);
}

// floor((a + b + c + d) / 4) per byte of four pixels, without unpacking
// them: the upper six bits of each byte are summed apart from the lower two.
inline uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    constexpr uint32_t kHigh = 0x3F3F3F3Fu;
    constexpr uint32_t kLow = 0x03030303u;
    const uint32_t high = ((a >> 2) & kHigh) + ((b >> 2) & kHigh) + ((c >> 2) & kHigh) + ((d >> 2) & kHigh);
    const uint32_t low = (((a & kLow) + (b & kLow) + (c & kLow) + (d & kLow)) >> 2) & kLow;
    return high + low;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The box mean of eight output pixels at a time where the processor has AVX2:
// each lane's four pixels are reordered so that a pixel pair's samples of one
// channel sit side by side, and one multiply-add against ones sums them into
// 16-bit lanes. Returns the pixels done; the rest is left to the loops below.
__attribute__((target("avx2"))) int32_t MeanOfBlocksAVX2(const uint8_t* row0, const uint8_t* row1, uint8_t* out,
                                                          int32_t w, int32_t allocatedWidth) {
    const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                           0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i ones = _mm256_set1_epi8(1);
    int32_t x = 0;
    for (; x + 8 <= w && 2 * (x + 8) <= allocatedWidth; x += 8) {
        __m256i sums[2];
        for (int half = 0; half < 2; ++half) {
            const size_t at = 8 * static_cast<size_t>(x) + 32 * static_cast<size_t>(half);
            const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + at));
            const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + at));
            sums[half] = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_shuffle_epi8(top, order), ones),
                                          _mm256_maddubs_epi16(_mm256_shuffle_epi8(bottom, order), ones));
        }
        // Packing works per 128-bit lane: outputs come as 0 1 4 5 2 3 6 7.
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(sums[0], 2), _mm256_srli_epi16(sums[1], 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<size_t>(x)),
                            _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return x;
}

bool HasAVX2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Eight pixels' samples widened to 16-bit lanes, premultiplied as the SSE2
// loop of PremultiplyRow does it four pixels at a time.
__attribute__((target("avx2"))) inline __m256i PremultiplyLanesAVX2(__m256i pixels) {
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    const __m256i alphaFactor = _mm256_set_epi16(255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0);
    const __m256i alpha =
        _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixels, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m256i factor = _mm256_or_si256(_mm256_andnot_si256(alphaLanes, alpha), alphaFactor);
    const __m256i product = _mm256_add_epi16(_mm256_mullo_epi16(pixels, factor), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(product, _mm256_srli_epi16(product, 8)), 8);
}

// PremultiplyRow eight pixels at a time where the processor has AVX2 (the
// samples of each 128-bit half are widened and packed back in place).
// Returns the pixels done.
__attribute__((target("avx2"))) int32_t PremultiplyAVX2(const uint8_t* in, uint8_t* out, int32_t width) {
    const __m256i zero = _mm256_setzero_si256();
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * static_cast<size_t>(x)));
        const __m256i low = PremultiplyLanesAVX2(_mm256_unpacklo_epi8(pixels, zero));
        const __m256i high = PremultiplyLanesAVX2(_mm256_unpackhi_epi8(pixels, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * static_cast<size_t>(x)),
                            _mm256_packus_epi16(low, high));
    }
    return x;
}
#endif

// One output row of the 2 x 2 box mean: w pixels from rows row0 and row1.
// The vector loops compute the same floor of the mean, in 16-bit lanes; they
// are the bulk of a mipmap chain's own time.
void MeanOfBlocks(const uint8_t* row0, const uint8_t* row1, uint8_t* out, int32_t w, int32_t allocatedWidth) {
    int32_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAVX2()) {
        x = MeanOfBlocksAVX2(row0, row1, out, w, allocatedWidth);
    }
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    struct Sums {
        __m128i low, high;
    };
    auto pairSums = [zero](const uint8_t* p) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));        // p0 p1 p2 p3
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));  // p4 p5 p6 p7
        const __m128i a = _mm_unpacklo_epi8(first, zero), b = _mm_unpackhi_epi8(first, zero);
        const __m128i c = _mm_unpacklo_epi8(second, zero), d = _mm_unpackhi_epi8(second, zero);
        // (p0 + p1, p2 + p3) and (p4 + p5, p6 + p7) per channel.
        return Sums{_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)),
                                           _mm_add_epi16(_mm_unpacklo_epi64(c, d), _mm_unpackhi_epi64(c, d))};
    };
    for (; x + 4 <= w && 2 * (x + 4) <= allocatedWidth; x += 4) {
        const auto [top0, top1] = pairSums(row0 + 8 * static_cast<size_t>(x));
        const auto [bottom0, bottom1] = pairSums(row1 + 8 * static_cast<size_t>(x));
        const __m128i mean0 = _mm_srli_epi16(_mm_add_epi16(top0, bottom0), 2);
        const __m128i mean1 = _mm_srli_epi16(_mm_add_epi16(top1, bottom1), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * static_cast<size_t>(x)),
                         _mm_packus_epi16(mean0, mean1));
    }
#endif
    for (; x < w; ++x) {
        const size_t x0 = 8 * static_cast<size_t>(x);
        const size_t x1 = 4 * static_cast<size_t>(SecondOfPair(x, allocatedWidth));
        StorePixel(out + 4 * static_cast<size_t>(x),
                   MeanOfFour(LoadPixel(row0 + x0), LoadPixel(row0 + x1), LoadPixel(row1 + x0), LoadPixel(row1 + x1)));
    }
}

// Colour as the alpha-weighted mean of each 2 x 2 block, alpha as its mean.
void AlphaWeightedMeanOfBlocks(const uint8_t* row0, const uint8_t* row1, uint8_t* out, int32_t w,
                               int32_t allocatedWidth) {
    const uint8_t* rows[2] = {row0, row1};
    for (int32_t x = 0; x < w; ++x, out += 4) {
        const size_t columns[2] = {8 * static_cast<size_t>(x), 4 * static_cast<size_t>(SecondOfPair(x, allocatedWidth))};
        uint32_t alphaSum = 0;
        uint32_t colourSum[3] = {0, 0, 0};
        for (const uint8_t* row : rows) {
            for (size_t column : columns) {
                const uint8_t* p = row + column;
                alphaSum += p[3];
                for (int c = 0; c < 3; ++c) {
                    colourSum[c] += p[c] * uint32_t{p[3]};
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            out[c] = alphaSum == 0 ? 0 : static_cast<uint8_t>((colourSum[c] + alphaSum / 2) / alphaSum);
        }
        out[3] = static_cast<uint8_t>((alphaSum + 1) >> 2);
    }
}

// The header fields halving reads, taken before an in-place halving changes them.
struct Geometry {
    int32_t width, height, allocatedWidth, allocatedHeight, stride;
    static Geometry Of(const ImageBuffer& b) {
        return {b.width, b.height, b.allocatedWidth, b.allocatedHeight, b.stride};
    }
};

using RowHalver = void (*)(const uint8_t* row0, const uint8_t* row1, uint8_t* out, int32_t w, int32_t allocatedWidth);

// Output row y is written after source rows 2y and 2y + 1 are read, and each
// output pixel after its four source pixels, always at or before them in
// memory: `out` may be `pixels` itself.
void HalveRows(const uint8_t* pixels, const Geometry& source, uint8_t* out, int32_t outStride, RowHalver halve) {
    const int32_t w = (source.width + 1) / 2;
    const int32_t h = (source.height + 1) / 2;
    auto row = [&](int32_t y) { return pixels + static_cast<size_t>(y) * static_cast<size_t>(source.stride); };
    for (int32_t y = 0; y < h; ++y) {
        halve(row(2 * y), row(SecondOfPair(y, source.allocatedHeight)),
              out + static_cast<size_t>(y) * static_cast<size_t>(outStride), w, source.allocatedWidth);
    }
}

ImageBufferPtr CreateHalf(const ImageBuffer& source) {
    return CreateImage((source.width + 1) / 2, (source.height + 1) / 2, source.format, source.kind, false);
}

}  // namespace

const char* GetKindExtension(int32_t kind) {
    switch (kind) {
        case kImageKindTGA:
            return "tga";
        case kImageKindJPEG:
            return "jpg";
        case kImageKindPNG:
            return "png";
        case kImageKindGIF:
            return "gif";
        default:
            return "";
    }
}

ImageBufferPtr CreateImage(int32_t width, int32_t height, int32_t format, int32_t kind, bool powerOfTwo) {
    const int64_t bytes = BlockSize(width, height, powerOfTwo);
    if (bytes < 0) {
        return nullptr;
    }
    void* block = AllocateBlock(static_cast<size_t>(bytes));
    if (block == nullptr) {
        return nullptr;
    }
    auto* buffer = static_cast<ImageBuffer*>(block);
    buffer->width = width;
    buffer->height = height;
    buffer->format = format;
    buffer->kind = kind;
    buffer->allocatedWidth = static_cast<int32_t>(AllocatedSide(width, powerOfTwo));
    buffer->allocatedHeight = static_cast<int32_t>(AllocatedSide(height, powerOfTwo));
    buffer->stride = 4 * buffer->allocatedWidth;
    return ImageBufferPtr(buffer);
}

int32_t GetBufferSize(int32_t width, int32_t height, bool powerOfTwo) {
    return static_cast<int32_t>(BlockSize(width, height, powerOfTwo));
}

int32_t GetByteSize(const ImageBuffer& buffer) {
    return static_cast<int32_t>(ImageBuffer::kHeaderSize +
                                static_cast<int64_t>(buffer.stride) * buffer.allocatedHeight);
}

bool FitsBuffer(int32_t width, int32_t height, bool powerOfTwo) {
    return BlockSize(width, height, powerOfTwo) >= 0;
}

bool CopyRect(const ImageBuffer& source, int32_t x, int32_t y, int32_t w, int32_t h, ImageBuffer& destination,
              int32_t dx, int32_t dy) {
    auto inside = [](const ImageBuffer& b, int64_t px, int64_t py, int64_t pw, int64_t ph) {
        return px >= 0 && py >= 0 && pw >= 0 && ph >= 0 && px + pw <= b.allocatedWidth &&
               py + ph <= b.allocatedHeight;
    };
    if (!inside(source, x, y, w, h) || !inside(destination, dx, dy, w, h)) {
        Log(kLogError, kLogTagCore, "image::CopyRect: rectangle outside the buffer");
        return false;
    }
    for (int32_t row = 0; row < h; ++row) {
        std::memmove(destination.Row(dy + row) + 4 * static_cast<size_t>(dx),
                     source.Row(y + row) + 4 * static_cast<size_t>(x), 4 * static_cast<size_t>(w));
    }
    return true;
}

void ExtendEdges(ImageBuffer& buffer, int32_t n) {
    if (buffer.width <= 0 || buffer.height <= 0 || n <= 0) {
        return;
    }
    const int32_t columns = std::min(n, buffer.allocatedWidth - buffer.width);
    for (int32_t y = 0; y < buffer.height && columns > 0; ++y) {
        uint8_t* row = buffer.Row(y);
        const uint32_t last = LoadPixel(row + 4 * static_cast<size_t>(buffer.width - 1));
        for (int32_t x = buffer.width; x < buffer.width + columns; ++x) {
            StorePixel(row + 4 * static_cast<size_t>(x), last);
        }
    }
    const int32_t rows = std::min(n, buffer.allocatedHeight - buffer.height);
    for (int32_t y = buffer.height; y < buffer.height + rows; ++y) {
        std::memcpy(buffer.Row(y), buffer.Row(buffer.height - 1), static_cast<size_t>(buffer.stride));
    }
}

void PremultiplyAlphaInPlace(ImageBuffer& buffer) {
    if (!HasAlphaFormat(buffer.format)) {
        return;
    }
    for (int32_t y = 0; y < buffer.height; ++y) {
        PremultiplyRow(buffer.Row(y), buffer.Row(y), buffer.width);
    }
}

void PremultiplyAlpha(const ImageBuffer& source, ImageBuffer& destination) {
    if (destination.allocatedWidth < source.width || destination.allocatedHeight < source.height) {
        Log(kLogError, kLogTagCore, "image::PremultiplyAlpha: output size is smaller than input size.");
        return;
    }
    destination.width = source.width;
    destination.height = source.height;
    destination.format = source.format;
    destination.kind = source.kind;
    const bool premultiply = HasAlphaFormat(source.format);
    for (int32_t y = 0; y < source.height; ++y) {
        if (premultiply) {
            PremultiplyRow(source.Row(y), destination.Row(y), source.width);
        } else {
            std::memcpy(destination.Row(y), source.Row(y), 4 * static_cast<size_t>(source.width));
        }
    }
}

void UnpremultiplyAlpha(ImageBuffer& buffer) {
    for (int32_t y = 0; y < buffer.height; ++y) {
        uint8_t* p = buffer.Row(y);
        for (int32_t x = 0; x < buffer.width; ++x, p += 4) {
            const uint32_t a = p[3];
            for (int c = 0; c < 3; ++c) {
                p[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255u + a / 2) / a));
            }
        }
    }
}

void FlipVertically(ImageBuffer& buffer) {
    const size_t stride = static_cast<size_t>(buffer.stride);
    for (int32_t i = 0; i < buffer.height / 2; ++i) {
        uint8_t* top = buffer.Row(i);
        std::swap_ranges(top, top + stride, buffer.Row(buffer.height - 1 - i));
    }
}

void MipMapSimple(const ImageBuffer& source, ImageBuffer& destination) {
    const int32_t w = (source.width + 1) / 2;
    const int32_t h = (source.height + 1) / 2;
    if (destination.allocatedWidth < w || destination.allocatedHeight < h) {
        Log(kLogError, kLogTagCore, "image::MipMapSimple: output size is too small.");
        return;
    }
    destination.width = w;
    destination.height = h;
    destination.format = source.format;
    destination.kind = source.kind;
    HalveRows(source.Pixels(), Geometry::Of(source), destination.Pixels(), destination.stride, &MeanOfBlocks);
}

ImageBufferPtr HalveSimple(const ImageBuffer& source) {
    ImageBufferPtr half = CreateHalf(source);
    if (half) {
        MipMapSimple(source, *half);
    }
    return half;
}

ImageBufferPtr HalveAlphaWeighted(const ImageBuffer& source) {
    ImageBufferPtr half = CreateHalf(source);
    if (half) {
        HalveRows(source.Pixels(), Geometry::Of(source), half->Pixels(), half->stride, &AlphaWeightedMeanOfBlocks);
    }
    return half;
}

ImageBufferPtr Halve(const ImageBuffer& source) {
    return source.format == kImageFormatRGB ? HalveSimple(source) : HalveAlphaWeighted(source);
}

bool HasAlphaFormat(int32_t format) {
    return format == kImageFormatGreyAlpha || format == kImageFormatRGBA;
}

void PremultiplyRow(const uint8_t* in, uint8_t* out, int32_t width) {
    int32_t x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAVX2()) {
        x = PremultiplyAVX2(in, out, width);
        in += 4 * static_cast<size_t>(x);
        out += 4 * static_cast<size_t>(x);
    }
#endif
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes, with the same rounding: every
    // lane is multiplied by its pixel's alpha, the alpha lane by 255, which
    // the rounded division gives back unchanged.
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i alphaFactor = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    const __m128i half = _mm_set1_epi16(128);
    auto premultiply = [&](__m128i pixels) {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, _MM_SHUFFLE(3, 3, 3, 3)),
                                                  _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i factor = _mm_or_si128(_mm_andnot_si128(alphaLanes, alpha), alphaFactor);
        const __m128i product = _mm_add_epi16(_mm_mullo_epi16(pixels, factor), half);
        return _mm_srli_epi16(_mm_add_epi16(product, _mm_srli_epi16(product, 8)), 8);
    };
    for (; x + 4 <= width; x += 4, in += 16, out += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i low = premultiply(_mm_unpacklo_epi8(pixels, zero));
        const __m128i high = premultiply(_mm_unpackhi_epi8(pixels, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x, in += 4, out += 4) {
        const uint32_t a = in[3];
        out[0] = DivideBy255(in[0] * a);
        out[1] = DivideBy255(in[1] * a);
        out[2] = DivideBy255(in[2] * a);
        out[3] = static_cast<uint8_t>(a);
    }
}

void HalveRow(const uint8_t* row0, const uint8_t* row1, uint8_t* out, int32_t width, int32_t allocatedWidth,
              bool alphaWeighted) {
    (alphaWeighted ? &AlphaWeightedMeanOfBlocks : &MeanOfBlocks)(row0, row1, out, width, allocatedWidth);
}

void HalveInPlace(ImageBuffer& buffer) {
    const Geometry before = Geometry::Of(buffer);
    const int32_t w = (before.width + 1) / 2;
    const int32_t h = (before.height + 1) / 2;
    const int32_t allocatedWidth = static_cast<int32_t>(RoundToEven(w));
    HalveRows(buffer.Pixels(), before, buffer.Pixels(), 4 * allocatedWidth,
              buffer.format == kImageFormatRGB ? &MeanOfBlocks : &AlphaWeightedMeanOfBlocks);
    buffer.width = w;
    buffer.height = h;
    buffer.allocatedWidth = allocatedWidth;
    buffer.allocatedHeight = static_cast<int32_t>(RoundToEven(h));
    buffer.stride = 4 * allocatedWidth;
}

}  // namespace image
}  // namespace zavra::render
