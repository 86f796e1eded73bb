/*
 * Decodes TGA data held in memory into RGBA pixels, and encodes RGBA pixels as TGA. The methods
 * that look at file contents share one header check. Decoding then refuses unsupported layouts,
 * works out where the colour map and the pixels start, and compares lengths before it allocates. A
 * converter turns source pixels into RGBA while a cursor tells where the next one goes, so the raw
 * and run-length decoders need to know neither pixel format nor row direction. Writing is a
 * separate path that builds the whole file in memory before saving it.
 */
#include "render/image/TGALoader.h"

#include <cstring>

#include "foundation/File.h"
#include "foundation/Log.h"
#include "render/image/ImageFileIO.h"

namespace zavra::render {
namespace {

constexpr int32_t kHeaderSize = 18;

// Holds the header as numbers, not as an image of the file: the 16-bit field at file offset 3 is
// unaligned, so the bytes are picked out one by one. The fields have no defaults and may be used
// once ParseHeader has returned true.
struct TGAHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapFirstEntry;
    uint16_t colorMapLength;
    uint8_t colorMapEntrySize;
    uint16_t xOrigin;
    uint16_t yOrigin;
    uint16_t width;
    uint16_t height;
    uint8_t pixelDepth;
    uint8_t imageDescriptor;

    bool IsColorMapped() const { return imageType == 1 || imageType == 9; }
    bool IsGrey() const { return imageType == 3 || imageType == 11; }
    // Enough as a test because ParseHeader admits no types but 1, 2, 3, 9, 10 and 11.
    bool IsRunLength() const { return imageType >= 9; }
    bool HasAlphaBits() const { return (imageDescriptor & 0x0F) != 0; }
    bool IsRightToLeft() const { return (imageDescriptor & 0x10) != 0; }
    bool IsTopDown() const { return (imageDescriptor & 0x20) != 0; }
    // Depends on the type and the alpha bit count in the descriptor, not on pixelDepth. Decoded
    // pixels take four bytes whatever this returns.
    int32_t Format() const {
        if (IsGrey()) {
            return HasAlphaBits() ? kImageFormatGreyAlpha : kImageFormatGrey;
        }
        return HasAlphaBits() ? kImageFormatRGBA : kImageFormatRGB;
    }
    // 256 entries of 24 bits take 256 * 24 / 8 = 768 bytes.
    int32_t ColorMapBytes() const { return colorMapType == 1 ? colorMapLength * colorMapEntrySize / 8 : 0; }
};

// Low byte first, whatever the machine's own order: 0x2C 0x01 gives 44 + 256 = 300.
uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Null or short data fails before h is touched; a later failure leaves h filled with values that
// must not be used.
bool ParseHeader(const uint8_t* data, int32_t length, TGAHeader& h) {
    if (data == nullptr || length < kHeaderSize) {
        return false;
    }
    h.idLength = data[0];
    h.colorMapType = data[1];
    h.imageType = data[2];
    h.colorMapFirstEntry = ReadU16(data + 3);
    h.colorMapLength = ReadU16(data + 5);
    h.colorMapEntrySize = data[7];
    h.xOrigin = ReadU16(data + 8);
    h.yOrigin = ReadU16(data + 10);
    h.width = ReadU16(data + 12);
    h.height = ReadU16(data + 14);
    h.pixelDepth = data[16];
    h.imageDescriptor = data[17];

    auto oneOf = [](int v, std::initializer_list<int> allowed) {
        for (int a : allowed) {
            if (v == a) {
                return true;
            }
        }
        return false;
    };
    if (h.colorMapType > 1 || !oneOf(h.imageType, {1, 2, 3, 9, 10, 11}) ||
        !oneOf(h.colorMapEntrySize, {0, 15, 16, 24, 32}) || !oneOf(h.pixelDepth, {8, 16, 24, 32}) ||
        h.imageDescriptor >= 64) {
        return false;
    }
    // The map fields must agree with the type. A colour map of length 0 still passes here; Convert
    // then rejects the first index.
    if (h.IsColorMapped() ? (h.colorMapType != 1 || h.colorMapEntrySize == 0)
                          : (h.colorMapType != 0 || h.colorMapEntrySize != 0)) {
        return false;
    }
    // The operands are promoted to int, so the sums cannot wrap: 40000 + 30000 is 70000 and fails.
    return h.colorMapFirstEntry + h.colorMapLength <= 65535 && h.xOrigin + h.width <= 65535 &&
           h.yOrigin + h.height <= 65535;
}

// Turns source pixels into RGBA; the colour map, when there is one, has been
// checked to lie inside the data.
class PixelConverter {
public:
    // Keeps a reference to the header and the bare map pointer, so both must outlive the
    // converter. Without a colour map the pointer is not read.
    PixelConverter(const TGAHeader& h, const uint8_t* colorMap)
        : header_(h), map_(colorMap), bytesPerPixel_(h.pixelDepth / 8), mapEntryBytes_(h.colorMapEntrySize / 8) {}

    int32_t BytesPerPixel() const { return bytesPerPixel_; }

    // False when a colour-map index lies past the table.
    bool Convert(const uint8_t* s, uint8_t* out) const {
        if (header_.IsColorMapped()) {
            // One byte is the whole index, because TGAReadImage refuses indexed pixels of other
            // depths.
            if (s[0] >= header_.colorMapLength) {
                return false;
            }
            // Entries lie blue first: with 3-byte entries, index 10 starts at byte 30 and its red
            // is byte 32.
            const uint8_t* e = map_ + s[0] * mapEntryBytes_;
            out[0] = e[2];
            out[1] = e[1];
            out[2] = e[0];
            out[3] = mapEntryBytes_ == 4 ? e[3] : 255;
            return true;
        }
        switch (bytesPerPixel_) {
            case 1:
                out[0] = out[1] = out[2] = s[0];
                out[3] = 255;
                break;
            case 2: {
                // Two bytes, low one first, hold five bits each of blue, green and red; the top
                // bit is dropped. The five bits move to the top of the output byte and the low
                // three stay 0, so white, 0x7FFF, becomes 248, 248, 248.
                const uint8_t lo = s[0], hi = s[1];
                out[0] = static_cast<uint8_t>((hi << 1) & 0xF8);
                out[1] = static_cast<uint8_t>(((lo >> 2) & 0x38) | ((hi << 6) & 0xC0));
                out[2] = static_cast<uint8_t>((lo << 3) & 0xF8);
                out[3] = 255;
                break;
            }
            case 3:
                out[0] = s[2];
                out[1] = s[1];
                out[2] = s[0];
                out[3] = 255;
                break;
            default:
                out[0] = s[2];
                out[1] = s[1];
                out[2] = s[0];
                out[3] = s[3];
                break;
        }
        return true;
    }

private:
    const TGAHeader& header_;
    const uint8_t* map_;
    int32_t bytesPerPixel_;
    int32_t mapEntryBytes_;
};

// Walks the destination in file order: rows bottom-up unless the picture is
// stored top-down, pixels right-to-left when the descriptor says so.
class PixelCursor {
public:
    PixelCursor(ImageBuffer& image, const TGAHeader& h) : image_(image), header_(h) {}

    bool Done() const { return row_ >= image_.height; }
    // Must not be called once Done() is true: a bottom-up picture would then give y = -1. In a 4x3
    // picture stored bottom-up and left to right, the first pixel goes to x 0, y 2.
    uint8_t* Current() {
        const int32_t y = header_.IsTopDown() ? row_ : image_.height - 1 - row_;
        const int32_t x = header_.IsRightToLeft() ? image_.width - 1 - column_ : column_;
        return image_.Row(y) + 4 * static_cast<size_t>(x);
    }
    void Advance() {
        // column_ counts pixels in file order and is not x, so a row ends at the same count in
        // both directions.
        if (++column_ == image_.width) {
            column_ = 0;
            ++row_;
        }
    }

private:
    ImageBuffer& image_;
    const TGAHeader& header_;
    int32_t row_ = 0;
    int32_t column_ = 0;
};

enum class DecodeResult { kOk, kTruncated, kBadIndex };

DecodeResult DecodeRaw(const uint8_t* p, const uint8_t* end, const PixelConverter& convert, PixelCursor& cursor) {
    const int32_t bpp = convert.BytesPerPixel();
    for (; !cursor.Done(); cursor.Advance(), p += bpp) {
        // Comparing the distance left, rather than p + bpp with end, avoids forming a pointer past
        // the data. Bytes after the last pixel are left unread.
        if (end - p < bpp) {
            return DecodeResult::kTruncated;
        }
        if (!convert.Convert(p, cursor.Current())) {
            return DecodeResult::kBadIndex;
        }
    }
    return DecodeResult::kOk;
}

// Expands packets until the picture is full. The length test in TGAReadImage is just a lower bound
// for packed data, so the bytes left are tested again before each read.
DecodeResult DecodeRunLength(const uint8_t* p, const uint8_t* end, const PixelConverter& convert,
                             PixelCursor& cursor) {
    const int32_t bpp = convert.BytesPerPixel();
    while (!cursor.Done()) {
        if (p >= end) {
            return DecodeResult::kTruncated;
        }
        const uint8_t packet = *p++;
        // The low seven bits hold the count less one: 0x83 repeats one pixel 4 times, while 0x03
        // is followed by 4 separate pixels.
        const int32_t count = (packet & 0x7F) + 1;
        const bool repeated = (packet & 0x80) != 0;
        uint8_t pixel[4];
        if (repeated) {
            if (end - p < bpp) {
                return DecodeResult::kTruncated;
            }
            // A repeated pixel is converted once and then copied as finished RGBA.
            if (!convert.Convert(p, pixel)) {
                return DecodeResult::kBadIndex;
            }
            p += bpp;
        }
        // A packet may run on into the next row; what passes the last row is ignored.
        for (int32_t i = 0; i < count && !cursor.Done(); ++i, cursor.Advance()) {
            if (repeated) {
                std::memcpy(cursor.Current(), pixel, 4);
                continue;
            }
            if (end - p < bpp) {
                return DecodeResult::kTruncated;
            }
            if (!convert.Convert(p, cursor.Current())) {
                return DecodeResult::kBadIndex;
            }
            p += bpp;
        }
    }
    return DecodeResult::kOk;
}

}  // namespace

// The comparison is exact: lower case and no dot.
bool TGALoader::CanLoadExtension(const std::string& extension) const {
    return extension == "tga";
}

// Looks at the header alone. True does not promise that LoadImage will succeed: a zero size or
// 16-bit grey passes here and is refused later.
bool TGALoader::CanLoad(File& file) const {
    uint8_t head[kHeaderSize];
    TGAHeader header;
    return image::ReadFileHead(file, head, kHeaderSize) && ParseHeader(head, kHeaderSize, header);
}

// Unlike CanLoad, this refuses a zero width or height. info is written after the last test, so a
// failure leaves it unchanged.
bool TGALoader::GetImageInfo(File& file, ImageInfo& info) const {
    uint8_t head[kHeaderSize];
    TGAHeader header;
    if (file.Read(head, kHeaderSize) != kHeaderSize || !ParseHeader(head, kHeaderSize, header) ||
        header.width == 0 || header.height == 0) {
        return false;
    }
    info.width = header.width;
    info.height = header.height;
    info.format = header.Format();
    info.kind = kImageKindTGA;
    return true;
}

ImageBufferPtr TGALoader::LoadImage(File& file, bool powerOfTwo) const {
    std::vector<uint8_t> bytes;
    if (!image::ReadWholeFile(file, bytes, "TGALoader::LoadImage")) {
        return nullptr;
    }
    return TGAReadImage(bytes.data(), static_cast<int32_t>(bytes.size()), powerOfTwo);
}

ImageBufferPtr TGAReadImage(const uint8_t* data, int32_t length, bool powerOfTwo) {
    TGAHeader h;
    if (!ParseHeader(data, length, h)) {
        Log(kLogError, kLogTagCore, "TGAReadImage: not a valid TGA file");
        return nullptr;
    }
    if (h.IsColorMapped()) {
        if (h.pixelDepth != 8) {
            Log(kLogError, kLogTagCore, "TGAReadImage: only 8-bit color-mapped images supported");
            return nullptr;
        }
        // ParseHeader also lets 15 and 16 through, but Convert reads three or four bytes per
        // entry.
        if (h.colorMapEntrySize != 24 && h.colorMapEntrySize != 32) {
            Log(kLogError, kLogTagCore,
                StringFormat("TGAReadImage: colormap entry size %d not supported", int{h.colorMapEntrySize}));
            return nullptr;
        }
    } else if (h.IsGrey() && h.pixelDepth != 8) {
        Log(kLogError, kLogTagCore, "TGAReadImage: only 8-bit grayscale images supported");
        return nullptr;
    }
    if (h.width == 0 || h.height == 0) {
        Log(kLogError, kLogTagCore, StringFormat("TGAReadImage: image has no pixels (%dx%d)", h.width, h.height));
        return nullptr;
    }
    // The file holds the header, the id field, the colour map and then the pixels. A 10-byte id
    // and a 768-byte map give mapOffset 28 and pixelOffset 796.
    const int64_t mapOffset = kHeaderSize + int64_t{h.idLength};
    const int64_t pixelOffset = mapOffset + h.ColorMapBytes();
    // Passing this also proves that the whole colour map lies inside the data, which leaves
    // Convert just the index to check.
    if (pixelOffset > length) {
        Log(kLogError, kLogTagCore, "TGAReadImage: file is truncated before the pixel data");
        return nullptr;
    }
    // The fewest bytes that can describe every pixel: one each for raw data, one
    // 128-pixel run packet per 128 pixels for run-length data. Checked before
    // allocating, so a short file cannot make us reserve a huge buffer.
    const int64_t pixelCount = int64_t{h.width} * h.height;
    // For 300 pixels of 3 bytes, raw data needs 900 bytes, while run-length data needs at least
    // (300 + 127) / 128 = 3 packets of 1 + 3 bytes, so 12.
    const int64_t bytesPerPixel = h.pixelDepth / 8;
    const int64_t fewestBytes =
        h.IsRunLength() ? (pixelCount + 127) / 128 * (1 + bytesPerPixel) : pixelCount * bytesPerPixel;
    if (length - pixelOffset < fewestBytes) {
        Log(kLogError, kLogTagCore, "TGAReadImage: pixel data is truncated");
        return nullptr;
    }
    if (!image::FitsBuffer(h.width, h.height, powerOfTwo)) {
        Log(kLogError, kLogTagCore, StringFormat("TGAReadImage: image of %dx%d pixels is too large", h.width, h.height));
        return nullptr;
    }
    ImageBufferPtr result = image::CreateImage(h.width, h.height, h.Format(), kImageKindTGA, powerOfTwo);
    if (!result) {
        return nullptr;
    }
    const PixelConverter convert(h, data + mapOffset);
    PixelCursor cursor(*result, h);
    const uint8_t* pixels = data + pixelOffset;
    const uint8_t* end = data + length;
    const DecodeResult decoded =
        h.IsRunLength() ? DecodeRunLength(pixels, end, convert, cursor) : DecodeRaw(pixels, end, convert, cursor);
    // After a decoding error the partly filled picture is not returned.
    switch (decoded) {
        case DecodeResult::kOk:
            return result;
        case DecodeResult::kTruncated:
            Log(kLogError, kLogTagCore, "TGAReadImage: pixel data is truncated");
            return nullptr;
        case DecodeResult::kBadIndex:
            Log(kLogError, kLogTagCore,
                StringFormat("TGAReadImage: colour-map index past the table of %d entries", h.colorMapLength));
            return nullptr;
    }
    return nullptr;
}

namespace TGA {

// A zero width or height is accepted and gives the 18-byte header alone; pixels may then be null.
// The upper limit is what the two-byte size fields can hold.
bool EncodeImage(int32_t width, int32_t height, int32_t stride, const void* pixels, std::vector<uint8_t>& out) {
    if (width < 0 || height < 0 || width > 65535 || height > 65535 || (pixels == nullptr && width * height > 0)) {
        Log(kLogError, kLogTagCore,
            StringFormat("TGA::WriteImage: cannot store a %dx%d image", width, height));
        return false;
    }
    // The zero fill matters: the id length, the colour map fields and the origin are not set below
    // and have to be 0.
    out.assign(kHeaderSize + static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    uint8_t* header = out.data();
    header[2] = 2;  // uncompressed true colour
    header[12] = static_cast<uint8_t>(width & 0xFF);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height & 0xFF);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = 32;
    header[17] = 0x28;  // 8 alpha bits, rows top to bottom
    uint8_t* dst = out.data() + kHeaderSize;
    for (int32_t y = 0; y < height; ++y) {
        // Source rows are found through stride, so padding between them is skipped; the output
        // rows are packed.
        const uint8_t* src = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return true;
}

// Encoding comes first, so a refused size leaves the path untouched.
bool WriteImage(const Path& path, int32_t width, int32_t height, int32_t stride, const void* pixels) {
    std::vector<uint8_t> bytes;
    return EncodeImage(width, height, stride, pixels, bytes) &&
           image::WriteFileReplacing(path, bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace TGA
}  // namespace zavra::render
