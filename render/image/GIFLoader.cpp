/*
 * Decodes the first picture of a GIF into a four-byte-per-pixel image buffer, or reports its size
 * and format without decoding any pixels. Both ways open a giflib handle over a stream and walk
 * the records up to the first image descriptor, picking up the transparent index on the way.
 * Decoding then checks the size, turns the palette into a table of ready-made pixels and copies
 * the lines through it. The order matters because giflib reads strictly forward: the descriptor
 * has to be read before the palette, the size and the lines are available. Failures come back as
 * null or false, with the handle closed by its owner.
 */
#include "render/image/GIFLoader.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "foundation/File.h"
#include "foundation/FileStream.h"
#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "render/image/ImageFileIO.h"

namespace zavra::render {
namespace {

constexpr int32_t kHeaderBufferSize = 4096;

// giflib's read callback. UserData holds the pointer given to DGifOpen, which Open passes as a
// Stream*, so the cast back from void* names the same type. giflib takes a count shorter than
// requested as a read error.
int ReadFromStream(GifFileType* gif, GifByteType* buffer, int count) {
    return static_cast<Stream*>(gif->UserData)->Read(buffer, count);
}

// GifErrorString returns null for codes it does not know, and a null must not reach a %s in the
// log calls.
const char* ErrorText(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "Unknown ERROR!";
}

// Lets a unique_ptr own the handle, so every early return closes it. The close error is dropped,
// since by then the result is decided. The stream belongs to the caller and is not closed here.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

// DGifOpen already reads the file header and the screen descriptor, so data that is not a GIF
// fails here. The failure is logged under the caller's name and gives an empty pointer. The stream
// must outlive the handle, which keeps its address.
GifPtr Open(Stream& stream, const char* who) {
    int error = 0;
    GifFileType* gif = DGifOpen(&stream, &ReadFromStream, &error);
    if (gif == nullptr) {
        Log(kLogError, kLogTagCore, StringFormat("%s: %s", who, ErrorText(error)));
    }
    return GifPtr(gif);
}

// What precedes the first image: its descriptor (in gif->Image) and the first
// valid graphics control block among the extensions before it.
struct FirstImage {
    bool found = false;
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

// Reads one extension record completely. The transparent index is taken only from the first
// control block that parses; later ones leave it alone. False means that giflib failed and the
// walk cannot go on.
bool ReadExtension(GifFileType* gif, FirstImage& first, bool& haveControlBlock) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
        return false;
    }
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && !haveControlBlock) {
        GraphicsControlBlock control;
        // The first byte of an extension block is its length and the data follows it, hence the
        // split into block[0] and block + 1.
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
            haveControlBlock = true;
            first.transparentIndex = control.TransparentColor;
        }
    }
    // The remaining sub-blocks are read until giflib hands back null. Stopping earlier would leave
    // the stream inside the extension, and the next record type would be read from its data.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
            return false;
        }
    }
    return true;
}

// Stops right after the first image descriptor, so the next DGifGetLine delivers that image's
// first line. On a read error or at the end of the file `found` stays false, though a transparent
// index may already be set.
FirstImage FindFirstImage(GifFileType* gif) {
    FirstImage first;
    bool haveControlBlock = false;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            return first;
        }
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE:
                first.found = DGifGetImageDesc(gif) == GIF_OK;
                return first;
            case EXTENSION_RECORD_TYPE:
                if (!ReadExtension(gif, first, haveControlBlock)) {
                    return first;
                }
                break;
            case TERMINATE_RECORD_TYPE:
                return first;
            default:
                break;
        }
    }
}

// An image's own colour map takes precedence over the one shared by the file. The result is null
// when the file has neither.
const ColorMapObject* PaletteOf(const GifFileType* gif) {
    return gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
}

// Grey means that every palette entry has equal red, green and blue, whether or not a pixel uses
// it. Adding 1 selects the variant with alpha, so each alpha format must directly follow its
// opaque one in value.
int32_t FormatOf(const ColorMapObject& palette, int transparentIndex) {
    bool grey = true;
    for (int i = 0; i < palette.ColorCount; ++i) {
        const GifColorType& c = palette.Colors[i];
        grey = grey && c.Red == c.Green && c.Green == c.Blue;
    }
    return (grey ? kImageFormatGrey : kImageFormatRGB) + (transparentIndex != NO_TRANSPARENT_COLOR ? 1 : 0);
}

// Entries past the palette stay transparent black.
std::array<uint32_t, 256> BuildTable(const ColorMapObject& palette, int transparentIndex) {
    // With 256 entries, no one-byte pixel index can reach outside the table, even when the palette
    // is shorter.
    std::array<uint32_t, 256> table{};
    for (int i = 0; i < palette.ColorCount && i < 256; ++i) {
        const GifColorType& c = palette.Colors[i];
        const uint8_t rgba[4] = {c.Red, c.Green, c.Blue, 255};
        // Copying bytes keeps the memory order red, green, blue, alpha on any processor; shifting
        // them into an integer would not.
        std::memcpy(&table[i], rgba, 4);
    }
    if (transparentIndex >= 0 && transparentIndex < 256) {
        // Clears the colour as well as the alpha. Each entry is thus either opaque or all zero,
        // and reads the same with straight or premultiplied alpha.
        table[transparentIndex] = 0;
    }
    return table;
}

// Rows of an interlaced image arrive in four passes.
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int32_t y = 0; y < height; ++y) {
            order.push_back(y);
        }
        return order;
    }
    // Ten interlaced rows arrive as 0 8, then 4, then 2 6, then 1 3 5 7 9. Each row appears
    // exactly once, and passes that start beyond a small height add nothing.
    constexpr int32_t kStart[4] = {0, 4, 2, 1};
    constexpr int32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int32_t y = kStart[pass]; y < height; y += kStep[pass]) {
            order.push_back(y);
        }
    }
    return order;
}

ImageBufferPtr DecodeFirstImage(Stream& stream, bool powerOfTwo) {
    static const char* const kWho = "GIFLoader::LoadImage";
    GifPtr gif = Open(stream, kWho);
    if (!gif) {
        return nullptr;
    }
    const FirstImage first = FindFirstImage(gif.get());
    if (!first.found) {
        // An error code means that giflib failed on the way; without one the file simply ended
        // before any image.
        if (gif->Error != 0) {
            Log(kLogError, kLogTagCore, StringFormat("%s: %s", kWho, ErrorText(gif->Error)));
        } else {
            Log(kLogError, kLogTagCore, StringFormat("%s: the file holds no image", kWho));
        }
        return nullptr;
    }
    const ColorMapObject* palette = PaletteOf(gif.get());
    if (palette == nullptr) {
        Log(kLogError, kLogTagCore, "GIF::LoadImage: no colormaps");
        return nullptr;
    }
    const int32_t width = gif->Image.Width, height = gif->Image.Height;
    if (width <= 0 || height <= 0) {
        Log(kLogError, kLogTagCore, StringFormat("GIF::LoadImage: image has no pixels (%dx%d)", width, height));
        return nullptr;
    }
    // Checks the rounded sides, not just the picture's own: with powerOfTwo a width of 1025 needs
    // 2048 columns.
    if (!image::FitsBuffer(width, height, powerOfTwo)) {
        Log(kLogError, kLogTagCore,
            StringFormat("GIF::LoadImage: image of %dx%d pixels is too large", width, height));
        return nullptr;
    }
    // Every LZW code takes at least 3 bits and stands for at most 4096
    // pixels: a picture larger than the bytes left can encode is refused
    // before its buffer is made (a kilobyte must not cost a gigabyte).
    const int64_t left = std::max<int64_t>(0, stream.Size() - stream.Tell());
    // For example, 1000 bytes left hold at most 8000 / 3 = 2666 codes, or 2666 * 4096 = 10,919,936
    // pixels. The product is taken in 64 bits because two GIF sides can exceed 32 bits together.
    if (int64_t{width} * height > left * 8 / 3 * 4096) {
        Log(kLogError, kLogTagCore,
            StringFormat("GIF::LoadImage: image of %dx%d pixels is larger than its %lld bytes of data can hold", width,
                         height, static_cast<long long>(left)));
        return nullptr;
    }
    ImageBufferPtr result =
        image::CreateImage(width, height, FormatOf(*palette, first.transparentIndex), kImageKindGIF, powerOfTwo);
    if (!result) {
        return nullptr;
    }
    const std::array<uint32_t, 256> table = BuildTable(*palette, first.transparentIndex);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // Lines are read in file order, while y names the row each one belongs to.
    for (int32_t y : RowOrder(height, gif->Image.Interlace)) {
        if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR) {
            Log(kLogError, kLogTagCore, StringFormat("%s: %s", kWho, ErrorText(gif->Error)));
            // A picture that breaks off midway is dropped whole; the rows decoded so far are freed
            // with the buffer.
            return nullptr;
        }
        uint8_t* row = result->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            std::memcpy(row + 4 * static_cast<size_t>(x), &table[line[static_cast<size_t>(x)]], 4);
        }
    }
    return result;
}

}  // namespace

bool GIFLoader::CanLoadExtension(const std::string& extension) const {
    return extension == "gif";
}

// Only the three signature bytes are compared; the version after them does not matter here.
bool GIFLoader::CanLoad(File& file) const {
    uint8_t head[6];
    return image::ReadFileHead(file, head, 6) && std::memcmp(head, "GIF", 3) == 0;
}

// Reads no further than the first image descriptor. `info` is written only on success, and success
// does not promise that the pixel data can be decoded.
bool GIFLoader::GetImageInfo(File& file, ImageInfo& info) const {
    FileStream stream(&file, kHeaderBufferSize);
    GifPtr gif = Open(stream, "GIFLoader::GetImageInfo");
    if (!gif) {
        return false;
    }
    const FirstImage first = FindFirstImage(gif.get());
    const ColorMapObject* palette = first.found ? PaletteOf(gif.get()) : nullptr;
    if (palette == nullptr || gif->Image.Width <= 0 || gif->Image.Height <= 0) {
        return false;
    }
    info.width = gif->Image.Width;
    info.height = gif->Image.Height;
    info.format = FormatOf(*palette, first.transparentIndex);
    info.kind = kImageKindGIF;
    return true;
}

// Reads the whole file into memory first, so both overloads decode through the same path. The
// bytes are needed only during the call.
ImageBufferPtr GIFLoader::LoadImage(File& file, bool powerOfTwo) const {
    std::vector<uint8_t> bytes;
    if (!image::ReadWholeFile(file, bytes, "GIFLoader::LoadImage")) {
        return nullptr;
    }
    return LoadImage(bytes.data(), static_cast<int32_t>(bytes.size()), powerOfTwo);
}

ImageBufferPtr GIFLoader::LoadImage(const void* data, int32_t size, bool powerOfTwo) {
    if (data == nullptr || size < 0) {
        return nullptr;
    }
    MemoryStream stream(data, size);
    return DecodeFirstImage(stream, powerOfTwo);
}

}  // namespace zavra::render
