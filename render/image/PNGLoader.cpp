#include "render/image/PNGLoader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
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

// Sets up the classic reader as the simplified reader sets itself up for
// 8-bit RGBA from 16-bit samples: expanded, grey to RGB, the file's gamma
// (16-bit samples without one are linear) corrected to sRGB, scaled to 8 bits,
// opaque alpha added where the file has none, alpha kept straight, and
// de-interlaced.
bool ReadLinearHeader(png_structp png, png_infop info, MemorySource& source, png_uint_32& width,
                      png_uint_32& height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &source, &ReadFromMemory);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_GAMMA_LINEAR);
    png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
    png_set_interlace_handling(png);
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
    png_read_end(png, nullptr);
    return true;
}

// Interlaced PNGs of 16-bit samples, whose rows the simplified reader mixes
// up (libpng 1.6.39); the pixels are those it gives for the same picture not
// interlaced.
ImageBufferPtr LoadInterlacedWideImage(const void* data, int32_t size, int32_t format, bool powerOfTwo) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_common::OnError, &png_common::OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        Log(kLogError, kLogTagCore, "PNGLoader::LoadImage: couldn't allocate the PNG reader");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    MemorySource source{static_cast<const uint8_t*>(data), static_cast<size_t>(size), 0};
    png_uint_32 width = 0, height = 0;
    ImageBufferPtr result;
    if (ReadLinearHeader(png, info, source, width, height) && width <= INT32_MAX && height <= INT32_MAX &&
        image::FitsBuffer(static_cast<int32_t>(width), static_cast<int32_t>(height), powerOfTwo)) {
        result = image::CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), format, kImageKindPNG,
                                    powerOfTwo);
        if (result) {
            std::vector<png_bytep> rows(height);
            for (png_uint_32 y = 0; y < height; ++y) {
                rows[y] = result->Row(static_cast<int32_t>(y));
            }
            if (!ReadRows(png, rows.data())) {
                Log(kLogError, kLogTagCore, "PNGLoader::LoadImage: cannot read the 16-bit image");
                result = nullptr;
            }
        }
    } else {
        Log(kLogError, kLogTagCore, "PNGLoader::LoadImage: cannot read the 16-bit image");
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}

// The interlace method byte of the IHDR chunk, which the simplified reader has
// found in its place.
bool IsInterlaced(const void* data, int32_t size) {
    constexpr int32_t kInterlaceByte = 28;
    return size > kInterlaceByte && static_cast<const uint8_t*>(data)[kInterlaceByte] != 0;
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

ImageBufferPtr PNGLoader::LoadImage(const void* data, int32_t size, bool powerOfTwo) {
    png_image record{};
    record.version = PNG_IMAGE_VERSION;
    ImageBufferPtr result;
    if (data != nullptr && size > 0 && png_image_begin_read_from_memory(&record, data, static_cast<size_t>(size))) {
        const int32_t format = static_cast<int32_t>(record.format & 3) + 1;
        if ((record.format & PNG_FORMAT_FLAG_LINEAR) != 0 && IsInterlaced(data, size)) {
            png_image_free(&record);
            return LoadInterlacedWideImage(data, size, format, powerOfTwo);
        }
        record.format = PNG_FORMAT_RGBA;
        const int64_t width = record.width, height = record.height;
        if (width > INT32_MAX || height > INT32_MAX ||
            !image::FitsBuffer(static_cast<int32_t>(width), static_cast<int32_t>(height), powerOfTwo)) {
            Log(kLogError, kLogTagCore,
                StringFormat("PNGLoader::LoadImage: image of %dx%d pixels is too large", width, height));
            png_image_free(&record);
            return nullptr;
        }
        result = image::CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), format, kImageKindPNG,
                                    powerOfTwo);
        if (!result) {
            png_image_free(&record);
            return nullptr;
        }
        png_image_finish_read(&record, nullptr, result->Pixels(), result->stride, nullptr);
    } else if (data == nullptr || size <= 0) {
        Log(kLogError, kLogTagCore, "PNGLoader::LoadImage: no data");
        return nullptr;
    }
    if (PNG_IMAGE_FAILED(record)) {
        Log(kLogError, kLogTagCore, StringFormat("PNGLoader::LoadImage: %s", record.message));
        png_image_free(&record);
        return nullptr;
    }
    if (record.warning_or_error != 0) {
        Log(kLogWarn, kLogTagCore, StringFormat("PNGLoader::LoadImage: %s", record.message));
    }
    return result;
}

namespace PNG {

bool GetImageInfo(Stream& stream, ImageInfo& info) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_common::OnError,
                                             &png_common::OnWarning);
    if (png == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::GetImageInfo: couldn't allocate PNG read struct");
        return false;
    }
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

}  // namespace PNG
}  // namespace zavra::render
