#include "render/image/JPEGLoader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/File.h"
#include "foundation/Log.h"
#include "render/image/ImageFileIO.h"
#include "render/image/JPEGCommon.h"
#include "render/image/MipmapHelper.h"

#include <jerror.h>

namespace zavra::render {
namespace {

constexpr int32_t kHeaderBufferSize = 4096;
// Pictures are read from their files this many bytes at a time, straight into
// libjpeg's input: no copy of the whole file is made.
constexpr int32_t kReadBufferSize = 64 * 1024;
// Files from this size on are read ahead by the mipmap helper the decode
// holds (when the chain may have one and the pool has one free), which spares
// the decoder the copying; the first block is read at once, for the header.
constexpr int64_t kReadAheadFrom = 128 * 1024;

// Feeds libjpeg from a first block of bytes and then, when there is one, from a
// file read `capacity` bytes at a time, or from the helper reading the file
// ahead. Input that ends early gets a fake end-of-image marker and a warning,
// so a cut-off file still decodes what it has.
struct SourceManager {
    jpeg_source_mgr manager;
    File* file;  // null when the first block is all there is
    JOCTET* buffer;
    int32_t capacity;
    MipmapHelper* ahead;      // reading the file into `aheadBytes`, or null
    const JOCTET* aheadBytes;
    size_t aheadUsed;         // bytes handed to libjpeg so far, skipped ones too
    bool readAny;
    JOCTET endMarker[2];
};

void InitSource(j_decompress_ptr) {}

// The next bytes of the file, read by the decoder or the helper.
int32_t NextBytes(SourceManager& source) {
    if (source.ahead != nullptr) {
        const size_t from = source.aheadUsed;
        const size_t until = source.ahead->WaitForBytes(from);
        if (until <= from) {
            return 0;
        }
        source.aheadUsed = until;
        source.manager.next_input_byte = source.aheadBytes + from;
        return static_cast<int32_t>(until - from);
    }
    source.manager.next_input_byte = source.buffer;
    return source.file != nullptr ? source.file->Read(source.buffer, source.capacity) : 0;
}

boolean FillInputBuffer(j_decompress_ptr codec) {
    auto* source = reinterpret_cast<SourceManager*>(codec->src);
    const int32_t count = NextBytes(*source);
    if (count > 0) {
        source->readAny = true;
        source->manager.bytes_in_buffer = static_cast<size_t>(count);
        return TRUE;
    }
    if (!source->readAny) {
        ERREXIT(codec, JERR_INPUT_EMPTY);
    }
    WARNMS(codec, JWRN_JPEG_EOF);
    source->endMarker[0] = 0xFF;
    source->endMarker[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endMarker;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr codec, long count) {
    if (count < 1) {
        return;
    }
    auto* source = reinterpret_cast<SourceManager*>(codec->src);
    const size_t skip = static_cast<size_t>(count);
    if (skip <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= skip;
        return;
    }
    const int64_t beyond = static_cast<int64_t>(skip - source->manager.bytes_in_buffer);
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = source->buffer;
    if (source->ahead != nullptr) {
        source->aheadUsed += static_cast<size_t>(beyond);
    } else if (source->file != nullptr) {
        source->file->Seek(beyond, 1);
    }
}

void TermSource(j_decompress_ptr) {}

void InstallSource(j_decompress_ptr codec, SourceManager& source, const JOCTET* first, size_t firstSize) {
    source.manager.init_source = &InitSource;
    source.manager.fill_input_buffer = &FillInputBuffer;
    source.manager.skip_input_data = &SkipInputData;
    source.manager.resync_to_restart = &jpeg_resync_to_restart;
    source.manager.term_source = &TermSource;
    source.manager.next_input_byte = first;
    source.manager.bytes_in_buffer = firstSize;
    source.readAny = firstSize > 0;
    codec->src = &source.manager;
}

// The codec state of one decode. Plain data only: libjpeg's fatal errors
// longjmp out of the functions below, past every frame in between.
struct Decoder {
    jpeg_decompress_struct codec;
    jpeg_common::ErrorManager errors;
    SourceManager source;
};

int32_t FormatOf(const jpeg_decompress_struct& codec) {
    // Four components are CMYK or YCCK, which are colour too.
    return codec.num_components >= 3 ? kImageFormatRGB : kImageFormatGrey;
}

bool ReadHeader(Decoder& d, ImageInfo& info) {
    if (setjmp(d.errors.jump)) {
        jpeg_destroy_decompress(&d.codec);
        return false;
    }
    jpeg_create_decompress(&d.codec);
    d.codec.src = &d.source.manager;
    jpeg_read_header(&d.codec, TRUE);
    info.width = static_cast<int32_t>(d.codec.image_width);
    info.height = static_cast<int32_t>(d.codec.image_height);
    info.format = FormatOf(d.codec);
    info.kind = kImageKindJPEG;
    jpeg_destroy_decompress(&d.codec);
    return true;
}

// Adobe CMYK stores inverted inks: a stored value is how much of the light the
// ink lets through, so each colour is the product with the stored key.
void ConvertInvertedCMYK(uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x, row += 4) {
        const uint32_t k = row[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = row[c] * k + 128;
            row[c] = static_cast<uint8_t>((v + (v >> 8)) >> 8);
        }
        row[3] = 255;
    }
}

enum class PixelResult { kDecoded, kFailed, kTooLarge, kMoreThanItsData };

// Every 8 x 8 block of a scan costs at least one bit, so `dataBytes` can hold
// at most 512 pixels a byte; a header that announces more is not decoded into
// a buffer of that size (a cut-off file still decodes, grey where its data
// ended, as long as its header is plausible for its size).
bool FitsItsData(int32_t width, int32_t height, size_t dataBytes) {
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= static_cast<uint64_t>(dataBytes) * 512;
}

// Scanlines asked of libjpeg at a time: a band of them is halved down the
// chain while it is still in the cache.
constexpr int32_t kBandRows = 16;

// Decodes into level 0 of the chain, a band of rows at a time.
PixelResult ReadPixels(Decoder& d, MipmapChain& chain, size_t dataBytes) {
    if (setjmp(d.errors.jump)) {
        jpeg_destroy_decompress(&d.codec);
        return PixelResult::kFailed;
    }
    jpeg_create_decompress(&d.codec);
    d.codec.src = &d.source.manager;
    jpeg_read_header(&d.codec, TRUE);
    const bool cmyk = d.codec.num_components == 4;
    // libjpeg-turbo's colour converters write RGBA rows themselves (grey and
    // YCbCr alike), so rows land in the picture as they are, with no second
    // pass to widen them.
    d.codec.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // The picture is allocated before the decoder starts, so that the chain's
    // helper prepares its first pages while libjpeg sets up (or, for a
    // progressive file, reads all of its scans).
    jpeg_calc_output_dimensions(&d.codec);
    const int32_t width = static_cast<int32_t>(d.codec.output_width);
    const int32_t height = static_cast<int32_t>(d.codec.output_height);
    if (!image::FitsBuffer(width, height, chain.GetPlan().powerOfTwo)) {
        jpeg_destroy_decompress(&d.codec);
        return PixelResult::kTooLarge;
    }
    if (!FitsItsData(width, height, dataBytes)) {
        jpeg_destroy_decompress(&d.codec);
        return PixelResult::kMoreThanItsData;
    }
    if (!chain.Begin(width, height, FormatOf(d.codec), kImageKindJPEG)) {
        jpeg_destroy_decompress(&d.codec);
        return PixelResult::kFailed;
    }
    jpeg_start_decompress(&d.codec);
    if (static_cast<int32_t>(d.codec.output_width) != width || static_cast<int32_t>(d.codec.output_height) != height) {
        jpeg_destroy_decompress(&d.codec);
        return PixelResult::kFailed;  // settings are not changed in between: never seen
    }
    JSAMPROW rows[kBandRows];
    while (d.codec.output_scanline < d.codec.output_height) {
        const int32_t y = static_cast<int32_t>(d.codec.output_scanline);
        const int32_t count = std::min(kBandRows, height - y);
        for (int32_t i = 0; i < count; ++i) {
            rows[i] = chain.Row(y + i);
        }
        const int32_t read = static_cast<int32_t>(jpeg_read_scanlines(&d.codec, rows, static_cast<JDIMENSION>(count)));
        for (int32_t i = 0; cmyk && i < read; ++i) {
            ConvertInvertedCMYK(rows[i], width);
        }
        chain.RowsDone(y + read);
    }
    jpeg_finish_decompress(&d.codec);
    jpeg_destroy_decompress(&d.codec);
    chain.Finish();
    return PixelResult::kDecoded;
}

// A decoder reading from memory, or from the file's current position through
// the buffer when `file` is given.
std::unique_ptr<Decoder> NewDecoder(File* file, const uint8_t* data, size_t size, std::vector<JOCTET>* buffer) {
    auto decoder = std::make_unique<Decoder>();
    decoder->codec.err = jpeg_common::InstallErrorManager(decoder->errors);
    decoder->source.file = file;
    if (buffer != nullptr) {
        decoder->source.buffer = buffer->data();
        decoder->source.capacity = static_cast<int32_t>(buffer->size());
    }
    InstallSource(&decoder->codec, decoder->source, data, size);
    return decoder;
}

// `dataBytes` is the size of the whole input, for the plausibility check.
bool Decode(Decoder& decoder, size_t dataBytes, MipmapChain& chain) {
    const PixelResult result = ReadPixels(decoder, chain, dataBytes);
    if (result == PixelResult::kTooLarge) {
        Log(kLogError, kLogTagCore,
            StringFormat("JPEGLoader::LoadImage: image of %dx%d pixels is too large", decoder.codec.output_width,
                         decoder.codec.output_height));
    } else if (result == PixelResult::kMoreThanItsData) {
        Log(kLogError, kLogTagCore,
            StringFormat("JPEGLoader::LoadImage: image of %dx%d pixels is larger than its %zu bytes can hold",
                         decoder.codec.output_width, decoder.codec.output_height, dataBytes));
    }
    if (result != PixelResult::kDecoded) {
        chain.TakeLevels();  // partly decoded levels are not handed out
        return false;
    }
    return true;
}

bool DecodeMemory(const uint8_t* data, size_t size, MipmapChain& chain) {
    return Decode(*NewDecoder(nullptr, data, size, nullptr), size, chain);
}

// Gives the file back to the decoder's thread, however the decode ended.
struct ReadAhead {
    std::shared_ptr<MipmapHelper> helper;
    const uint8_t* bytes = nullptr;
    ~ReadAhead() {
        if (bytes != nullptr) {
            helper->StopReading();
        }
    }
};

bool DecodeFile(File& file, MipmapChain& chain) {
    const int64_t size = file.Size();
    if (size < 0) {
        Log(kLogError, kLogTagCore, "JPEGLoader::LoadImage: cannot tell the file's size");
        return false;
    }
    file.Seek(0, 0);
    ReadAhead ahead;
    if (size >= kReadAheadFrom && chain.GetPlan().helperFromPixels >= 0) {
        ahead.helper = MipmapHelper::ForThisThread();
    }
    if (ahead.helper) {
        ahead.bytes = ahead.helper->StartReading(file, static_cast<size_t>(size), kReadBufferSize);
    }
    if (ahead.bytes != nullptr) {
        std::unique_ptr<Decoder> decoder = NewDecoder(nullptr, nullptr, 0, nullptr);
        decoder->source.ahead = ahead.helper.get();
        decoder->source.aheadBytes = ahead.bytes;
        return Decode(*decoder, static_cast<size_t>(size), chain);
    }
    std::vector<JOCTET> buffer(kReadBufferSize);
    return Decode(*NewDecoder(&file, buffer.data(), 0, &buffer), static_cast<size_t>(size), chain);
}

// A chain of level 0 alone is the plain picture.
ImageBufferPtr PlainPicture(MipmapChain& chain, bool decoded) {
    return decoded ? std::move(chain.TakeLevels().front()) : nullptr;
}

}  // namespace

bool JPEGLoader::CanLoadExtension(const std::string& extension) const {
    return extension == "jpg" || extension == "jpeg";
}

bool JPEGLoader::CanLoad(File& file) const {
    uint8_t head[3];
    return image::ReadFileHead(file, head, 3) && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

bool JPEGLoader::GetImageInfo(File& file, ImageInfo& info) const {
    std::vector<JOCTET> buffer(kHeaderBufferSize);
    return ReadHeader(*NewDecoder(&file, buffer.data(), 0, &buffer), info);
}

ImageBufferPtr JPEGLoader::LoadImage(File& file, bool powerOfTwo) const {
    MipmapChain chain({.maxLevels = 1, .powerOfTwo = powerOfTwo});
    return PlainPicture(chain, DecodeFile(file, chain));
}

bool JPEGLoader::LoadMipmapChain(File& file, MipmapChain& chain) const {
    return DecodeFile(file, chain);
}

bool JPEGLoader::LoadMipmapChain(const void* data, int32_t size, MipmapChain& chain) {
    if (data == nullptr || size < 0) {
        return false;
    }
    return DecodeMemory(static_cast<const uint8_t*>(data), static_cast<size_t>(size), chain);
}

ImageBufferPtr JPEGLoader::LoadImage(const void* data, int32_t size, bool powerOfTwo) {
    if (data == nullptr || size < 0) {
        return nullptr;
    }
    MipmapChain chain({.maxLevels = 1, .powerOfTwo = powerOfTwo});
    return PlainPicture(chain, DecodeMemory(static_cast<const uint8_t*>(data), static_cast<size_t>(size), chain));
}

}  // namespace zavra::render
