#include "render/image/PNGLoader.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/File.h"
#include "foundation/FileStream.h"
#include "foundation/Log.h"
#include "render/image/ImageFileIO.h"
#include "render/image/PNGCommon.h"

namespace zavra::render {
namespace {

constexpr int32_t kSignatureBytes = 8;
constexpr int32_t kHeaderBufferSize = 4096;
// The most a picture's plain header is looked for in.
constexpr int32_t kPlainHeaderBytes = 512;

void ReadFromStream(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<Stream*>(png_get_io_ptr(png));
    if (length > INT32_MAX || stream->Read(data, static_cast<int32_t>(length)) != static_cast<int32_t>(length)) {
        png_error(png, "unexpected end of file");
    }
}

struct HeaderFields {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colorType = 0;
};

// Everything libpng may jump out of lives in this frame, which holds no C++
// object with a destructor.
bool ReadHeader(png_structp png, png_infop info, Stream& stream, HeaderFields& out) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &stream, &ReadFromStream);
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.colorType = png_get_color_type(png, info);
    return true;
}

// A PNG held in memory, read by the classic API.
struct MemorySource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) {
        png_error(png, "unexpected end of file");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// The pixel format a picture decodes as (1 + alpha + 2 * colour), as the
// simplified reader reports it: a tRNS chunk counts as alpha.
int32_t FormatOf(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    return 1 + (alpha ? 1 : 0) + ((colorType & PNG_COLOR_MASK_COLOR) != 0 ? 2 : 0);
}

// Reads the header and sets up the classic reader as the simplified reader
// sets itself up for straight 8-bit RGBA: benign errors as warnings,
// expanded, grey to RGB, the file's gamma (without one, sRGB for 8-bit
// samples, linear for 16-bit ones) corrected to sRGB, 16-bit samples scaled
// to 8 bits, opaque alpha added where the file has none, and de-interlaced.
// Rows then come out byte for byte as the simplified reader gives them.
// `passes` is the count of passes over the rows (7 for interlaced files).
bool ReadHeaderAsSimplifiedReader(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height,
                                  int32_t& format, int& passes) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    format = FormatOf(png, info);
    const bool wide = png_get_bit_depth(png, info) == 16;
    png_set_expand(png);
    if (format < kImageFormatRGB) {
        png_set_gray_to_rgb(png);
    }
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, wide ? PNG_GAMMA_LINEAR : PNG_DEFAULT_sRGB);
    if (!image::HasAlphaFormat(format)) {
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    if (wide) {
        png_set_scale_16(png);
    }
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == static_cast<size_t>(width) * 4;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

// libpng's messages while a picture in memory is decoded, reported as the
// simplified reader's were: the error kept (in the string the structure's
// error pointer names) for one "PNGLoader::LoadImage: %s" line at the end,
// each warning as such a line.
[[noreturn]] void KeepError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void WarnForLoadImage(png_structp, png_const_charp message) {
    Log(kLogWarn, kLogTagCore, StringFormat("PNGLoader::LoadImage: %s", message));
}

// A classic reader with its info structure, bounded; null (logged for
// `who`) when they cannot be allocated. Without `error`, libpng's messages
// go through the shared hooks ("PNG error: %s", "PNG warning: %s").
png_structp NewReader(png_infop& info, const char* who, std::string* error = nullptr) {
    png_structp png = error != nullptr
                          ? png_create_read_struct(PNG_LIBPNG_VER_STRING, error, &KeepError, &WarnForLoadImage)
                          : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_common::OnError,
                                                   &png_common::OnWarning);
    info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png != nullptr) {
        png_common::LimitReader(png);
    }
    if (info == nullptr) {
        Log(kLogError, kLogTagCore, StringFormat("%s: couldn't allocate the PNG reader", who));
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    return png;
}

// Decodes a PNG held in memory into straight 8-bit RGBA with the classic
// reader, set up as the simplified reader sets itself up (whose own read
// structure cannot be bounded before it reads the chunks ahead of the
// pixels). It also gives interlaced 16-bit pictures right, whose rows the
// simplified reader mixes up (libpng 1.6.39). As the simplified reader, it
// reads no further than the last row.
ImageBufferPtr DecodeFromMemory(const void* data, int32_t size, bool powerOfTwo) {
    png_infop info = nullptr;
    std::string error;
    png_structp png = NewReader(info, "PNGLoader::LoadImage", &error);
    if (png == nullptr) {
        return nullptr;
    }
    MemorySource source{static_cast<const uint8_t*>(data), static_cast<size_t>(size), 0};
    png_set_read_fn(png, &source, &ReadFromMemory);
    png_uint_32 width = 0, height = 0;
    int32_t format = 0;
    int passes = 0;
    ImageBufferPtr result;
    if (!ReadHeaderAsSimplifiedReader(png, info, width, height, format, passes)) {
        Log(kLogError, kLogTagCore,
            StringFormat("PNGLoader::LoadImage: %s", error.empty() ? std::string("cannot read the header") : error));
    } else if (width > INT32_MAX || height > INT32_MAX ||
               !image::FitsBuffer(static_cast<int32_t>(width), static_cast<int32_t>(height), powerOfTwo)) {
        Log(kLogError, kLogTagCore,
            StringFormat("PNGLoader::LoadImage: image of %dx%d pixels is too large", width, height));
    } else {
        result = image::CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), format, kImageKindPNG,
                                    powerOfTwo);
        if (result) {
            std::vector<png_bytep> rows(height);
            for (png_uint_32 y = 0; y < height; ++y) {
                rows[y] = result->Row(static_cast<int32_t>(y));
            }
            if (!ReadRows(png, rows.data())) {
                Log(kLogError, kLogTagCore, StringFormat("PNGLoader::LoadImage: %s", error));
                result = nullptr;
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// Rows handed to a mipmap chain at a time, halved down the chain while they
// are still in the cache.
constexpr int32_t kBandRows = 16;
// A file is read into libpng this many bytes at a time: no copy of the whole
// file is made.
constexpr int32_t kReadBufferSize = 64 * 1024;

// Level 0 of the chain, a band of rows at a time for files not interlaced;
// an interlaced file's rows are final after its last pass only. The same
// calls as the simplified reader makes, so the same pixels.
bool ReadRowsIntoChain(png_structp png, int passes, int32_t height, MipmapChain& chain) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    if (passes == 1) {
        for (int32_t y = 0; y < height; y += kBandRows) {
            const int32_t band = std::min(height, y + kBandRows);
            for (int32_t row = y; row < band; ++row) {
                png_read_row(png, chain.Row(row), nullptr);
            }
            chain.RowsDone(band);
        }
        return true;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t row = 0; row < height; ++row) {
            png_read_row(png, chain.Row(row), nullptr);
        }
    }
    chain.RowsDone(height);
    return true;
}

// Decodes the PNG that `read` delivers into the chain, which is left empty
// when the picture cannot be decoded (logged). As the simplified reader, it
// reads no further than the last row.
bool DecodeIntoChain(png_rw_ptr read, void* source, MipmapChain& chain) {
    png_infop info = nullptr;
    png_structp png = NewReader(info, "PNGLoader::LoadMipmapChain");
    if (png == nullptr) {
        return false;
    }
    png_set_read_fn(png, source, read);
    png_uint_32 width = 0, height = 0;
    int32_t format = 0;
    int passes = 0;
    bool decoded = false;
    if (!ReadHeaderAsSimplifiedReader(png, info, width, height, format, passes)) {
        Log(kLogError, kLogTagCore, "PNGLoader::LoadMipmapChain: cannot read the header");
    } else if (width > INT32_MAX || height > INT32_MAX ||
               !image::FitsBuffer(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                  chain.GetPlan().powerOfTwo)) {
        Log(kLogError, kLogTagCore,
            StringFormat("PNGLoader::LoadMipmapChain: image of %dx%d pixels is too large", width, height));
    } else if (chain.Begin(static_cast<int32_t>(width), static_cast<int32_t>(height), format, kImageKindPNG)) {
        decoded = ReadRowsIntoChain(png, passes, static_cast<int32_t>(height), chain);
        if (!decoded) {
            Log(kLogError, kLogTagCore, "PNGLoader::LoadMipmapChain: cannot read the pixels");
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded) {
        chain.TakeLevels();  // partly decoded levels are not handed out
        return false;
    }
    chain.Finish();
    return true;
}

}  // namespace

bool PNGLoader::CanLoadExtension(const std::string& extension) const {
    return extension == "png";
}

bool PNGLoader::CanLoad(File& file) const {
    png_byte signature[kSignatureBytes];
    return image::ReadFileHead(file, signature, kSignatureBytes) &&
           png_sig_cmp(signature, 0, kSignatureBytes) == 0;
}

bool PNGLoader::GetImageInfo(File& file, ImageInfo& info) const {
    uint8_t head[kPlainHeaderBytes];
    file.Seek(0, 0);
    const int32_t got = file.Read(head, kPlainHeaderBytes);
    file.Seek(0, 0);
    if (got > 0 && PNG::ReadPlainHeader(head, static_cast<size_t>(got), info)) {
        return true;
    }
    FileStream stream(&file, kHeaderBufferSize);
    return PNG::GetImageInfo(stream, info);
}

ImageBufferPtr PNGLoader::LoadImage(File& file, bool powerOfTwo) const {
    std::vector<uint8_t> bytes;
    if (!image::ReadWholeFile(file, bytes, "PNGLoader::LoadImage")) {
        return nullptr;
    }
    return LoadImage(bytes.data(), static_cast<int32_t>(bytes.size()), powerOfTwo);
}

bool PNGLoader::LoadMipmapChain(File& file, MipmapChain& chain) const {
    file.Seek(0, 0);
    FileStream stream(&file, kReadBufferSize);
    return DecodeIntoChain(&ReadFromStream, &stream, chain);
}

bool PNGLoader::LoadMipmapChain(const void* data, int32_t size, MipmapChain& chain) {
    if (data == nullptr || size < 0) {
        Log(kLogError, kLogTagCore, "PNGLoader::LoadMipmapChain: no data");
        return false;
    }
    MemorySource source{static_cast<const uint8_t*>(data), static_cast<size_t>(size), 0};
    return DecodeIntoChain(&ReadFromMemory, &source, chain);
}

ImageBufferPtr PNGLoader::LoadImage(const void* data, int32_t size, bool powerOfTwo) {
    if (data == nullptr || size <= 0) {
        Log(kLogError, kLogTagCore, "PNGLoader::LoadImage: no data");
        return nullptr;
    }
    return DecodeFromMemory(data, size, powerOfTwo);
}

namespace PNG {

bool GetImageInfo(Stream& stream, ImageInfo& info) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_common::OnError,
                                             &png_common::OnWarning);
    if (png == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::GetImageInfo: couldn't allocate PNG read struct");
        return false;
    }
    png_common::LimitReader(png);
    png_infop pngInfo = png_create_info_struct(png);
    if (pngInfo == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::GetImageInfo: couldn't allocate PNG info struct");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    HeaderFields header;
    const bool read = ReadHeader(png, pngInfo, stream, header);
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    if (!read || header.width > INT32_MAX || header.height > INT32_MAX) {
        return false;
    }
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.format = ((header.colorType & PNG_COLOR_MASK_ALPHA) ? 2 : 1) +
                  ((header.colorType & PNG_COLOR_MASK_COLOR) ? 2 : 0);
    info.kind = kImageKindPNG;
    return true;
}

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool IsChunk(const uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// The header's fields as libpng's own check accepts them (libpng refuses
// every other combination); palette pictures are left to libpng, which wants
// their palette before the pixels.
bool PlainHeaderFields(uint32_t width, uint32_t height, int bitDepth, int colorType, int compression, int filter,
                       int interlace) {
    const bool depthFits = colorType == PNG_COLOR_TYPE_GRAY
                               ? (bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16)
                               : (bitDepth == 8 || bitDepth == 16);
    const bool colourKnown = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB ||
                             colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA;
    return width >= 1 && width <= png_common::kMaxSide && height >= 1 && height <= png_common::kMaxSide && colourKnown && depthFits &&
           compression == 0 && filter == 0 && (interlace == 0 || interlace == 1);
}

// Chunks libpng skips without a word when their checksum is right: none of
// them is among the chunks LimitReader has libpng read.
bool IsQuietlySkipped(const uint8_t* type) {
    return IsChunk(type, "pHYs") || IsChunk(type, "tEXt") || IsChunk(type, "zTXt") || IsChunk(type, "iTXt") ||
           IsChunk(type, "tIME");
}

bool ChecksumHolds(const uint8_t* chunk, uint32_t length) {
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk + 4, static_cast<uInt>(length + 4));
    return crc == BigEndian32(chunk + 8 + length);
}

}  // namespace

bool ReadPlainHeader(const uint8_t* bytes, size_t size, ImageInfo& info) {
    constexpr size_t kHeaderEnd = kSignatureBytes + 8 + 13 + 4;
    if (bytes == nullptr || size < kHeaderEnd + 8 || png_sig_cmp(bytes, 0, kSignatureBytes) != 0) {
        return false;
    }
    const uint8_t* header = bytes + kSignatureBytes;
    if (BigEndian32(header) != 13 || !IsChunk(header + 4, "IHDR") || !ChecksumHolds(header, 13)) {
        return false;
    }
    const uint8_t* fields = header + 8;
    const uint32_t width = BigEndian32(fields);
    const uint32_t height = BigEndian32(fields + 4);
    const int colorType = fields[9];
    if (!PlainHeaderFields(width, height, fields[8], colorType, fields[10], fields[11], fields[12])) {
        return false;
    }
    // Every chunk libpng reads before it stops at the first pixel chunk.
    size_t at = kHeaderEnd;
    for (;;) {
        if (size - at < 8) {
            return false;
        }
        const uint8_t* chunk = bytes + at;
        const uint32_t length = BigEndian32(chunk);
        if (length > png_common::kChunkMallocMax || length > PNG_UINT_31_MAX) {
            return false;
        }
        if (IsChunk(chunk + 4, "IDAT")) {
            break;
        }
        if (!IsQuietlySkipped(chunk + 4) || size - at - 8 < size_t{length} + 4 || !ChecksumHolds(chunk, length)) {
            return false;
        }
        at += 8 + size_t{length} + 4;
    }
    info.width = static_cast<int32_t>(width);
    info.height = static_cast<int32_t>(height);
    info.format = ((colorType & PNG_COLOR_MASK_ALPHA) ? 2 : 1) + ((colorType & PNG_COLOR_MASK_COLOR) ? 2 : 0);
    info.kind = kImageKindPNG;
    return true;
}

}  // namespace PNG
}  // namespace zavra::render
