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

// Sets up the classic reader to hand out 16-bit RGBA rows, whatever the file's
// colour type, and de-interlaced; width and height come back.
bool ReadWideHeader(png_structp png, png_infop info, MemorySource& source, png_uint_32& width,
                    png_uint_32& height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &source, &ReadFromMemory);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if ((png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == static_cast<size_t>(width) * 8;
}

bool ReadWideRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    return true;
}

// 16 bits to 8 with rounding, as libpng's own scaling does.
uint8_t Narrow(const png_byte* sample) {
    const uint32_t wide = (uint32_t{sample[0]} << 8) | sample[1];
    return static_cast<uint8_t>((wide * 255 + 32767) / 65535);
}

// 16-bit PNGs: libpng's simplified reader mixes up the rows of interlaced
// ones when it narrows the samples while de-interlacing, so these are read as
// 16-bit rows and narrowed here. Alpha stays straight, as for 8-bit files.
ImageBufferPtr LoadWideImage(const void* data, int32_t size, int32_t format, bool powerOfTwo) {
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
    if (ReadWideHeader(png, info, source, width, height) && width <= INT32_MAX && height <= INT32_MAX &&
        image::FitsBuffer(static_cast<int32_t>(width), static_cast<int32_t>(height), powerOfTwo)) {
        std::vector<png_byte> wide(static_cast<size_t>(width) * 8 * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            rows[y] = wide.data() + static_cast<size_t>(y) * width * 8;
        }
        result = image::CreateImage(static_cast<int32_t>(width), static_cast<int32_t>(height), format, kImageKindPNG,
                                    powerOfTwo);
        if (result && !ReadWideRows(png, rows.data())) {
            result = nullptr;
        }
        for (png_uint_32 y = 0; result && y < height; ++y) {
            uint8_t* out = result->Row(static_cast<int32_t>(y));
            for (size_t i = 0; i < static_cast<size_t>(width) * 4; ++i) {
                out[i] = Narrow(rows[y] + 2 * i);
            }
        }
    } else {
        Log(kLogError, kLogTagCore, "PNGLoader::LoadImage: cannot read the 16-bit image");
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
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
        if ((record.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
            png_image_free(&record);
            return LoadWideImage(data, size, format, powerOfTwo);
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
