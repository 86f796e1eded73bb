/*
 * Encodes 8-bit RGB or RGBA rows as a PNG through libpng's row-by-row write API, into a stream the
 * caller supplies. PNGWriter keeps the libpng structures between calls, counts the accepted rows
 * and remembers a failure, so that Close can tell a complete picture from a broken one. The order
 * is Init, then exactly height rows, then Close, which writes the end of the file. WriteImage runs
 * that sequence over a memory stream and hands the bytes to the file system only once encoding has
 * succeeded.
 */
#include "render/image/PNGWriter.h"

#include <algorithm>
#include <vector>

#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "foundation/Path.h"
#include "render/image/ImageFileIO.h"
#include "render/image/PNGCommon.h"

namespace zavra::render {
namespace {

constexpr int32_t kStreamGrowth = 16384;

// libpng's output callback. A short write becomes a png_error, which jumps back into whichever
// function last set a jump point and makes it return false.
void WriteToStream(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<Stream*>(png_get_io_ptr(png));
    if (length > INT32_MAX || stream->Write(data, static_cast<int32_t>(length)) != static_cast<int32_t>(length)) {
        png_error(png, "cannot write to the output stream");
    }
}

// Empty but needed: given a null flush callback, libpng falls back to its own, which treats the io
// pointer as a FILE*.
void FlushStream(png_structp) {}

// The functions below call into libpng after setting their own jump point and
// hold no C++ object with a destructor, so libpng's error hook can always jump
// back into them.
bool SetUpWrite(png_structp png, png_infop info, Stream* out, int32_t width, int32_t height, int32_t channels,
                bool fastCompression, int32_t flushRows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, out, &WriteToStream, &FlushStream);
    // Any channel count other than 3 is declared as RGBA, so the rows must then hold 4 bytes per
    // pixel.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // Trades file size for speed: no filter is tried on the rows, and zlib searches less. Both
    // must be set before the first row is compressed.
    if (fastCompression) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 3);
    }
    if (flushRows != 0) {
        png_set_flush(png, flushRows);
    }
    png_write_info(png, info);
    return true;
}

// Pushes the rows compressed so far out to the stream; the image stays open for more.
bool FlushWrite(png_structp png) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_write_flush(png);
    return true;
}

bool EndWrite(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

namespace PNG {

// On success the caller owns both structures until WriteImageFinish; on failure both are null and
// nothing is left to free. The incoming pointers are overwritten, not released, so an earlier pair
// must be destroyed first.
bool WriteImageInit(png_structp& png, png_infop& info, Stream* out, int32_t width, int32_t height, int32_t channels,
                    bool fastCompression, int32_t flushRows) {
    png = nullptr;
    info = nullptr;
    if (out == nullptr || width <= 0 || height <= 0) {
        Log(kLogError, kLogTagCore,
            StringFormat("PNG::WriteImageInit: cannot write a %dx%d image", width, height));
        return false;
    }
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_common::OnError, &png_common::OnWarning);
    if (png == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::WriteImageInit: couldn't allocate PNG write struct");
        return false;
    }
    info = png_create_info_struct(png);
    if (info == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::WriteImageInit: couldn't allocate png info struct");
        png_destroy_write_struct(&png, nullptr);
        png = nullptr;
        return false;
    }
    if (!SetUpWrite(png, info, out, width, height, channels, fastCompression, flushRows)) {
        png_destroy_write_struct(&png, &info);
        png = nullptr;
        info = nullptr;
        return false;
    }
    return true;
}

// Sets a fresh jump point because the one from the previous call belongs to a frame that has
// already returned.
bool WriteImageRow(png_structp png, const void* row) {
    if (png == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::WriteImageRow: empty png structure");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_write_row(png, static_cast<png_const_bytep>(row));
    return true;
}

bool WriteImageFinish(png_structp& png, png_infop& info) {
    if (png == nullptr || info == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::WriteImageFinish: empty png structure");
        return false;
    }
    const bool ended = EndWrite(png, info);
    png_destroy_write_struct(&png, &info);
    png = nullptr;
    info = nullptr;
    return ended;
}

// The pixels are 4 bytes each even when channels is 3, hence the stride check against 4 * width,
// done in 64 bits so that a huge width cannot overflow.
bool WriteImage(const Path& path, int32_t width, int32_t height, int32_t stride, const void* pixels,
                int32_t channels, bool fastCompression) {
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < 4 * static_cast<int64_t>(width)) {
        Log(kLogError, kLogTagCore,
            StringFormat("PNG::WriteImage: cannot write a %dx%d image to %s", width, height, path.GetString()));
        return false;
    }
    // Two bytes per pixel to start with; a poorly compressing picture grows the
    // stream in large steps rather than 16 KB at a time.
    const int64_t pixelCount = static_cast<int64_t>(width) * height;
    // For 1000x1000 pixels this gives 2001024 bytes, growing by 1000512; for 100x100 it gives
    // 21024, growing by the 16384 minimum. The cap keeps the capacity within int32_t.
    const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(2 * pixelCount + 1024, INT32_MAX / 2));
    const int32_t growBy = std::max(kStreamGrowth, capacity / 2);
    MemoryStream stream(capacity, growBy);
    PNGWriter writer;
    bool written = writer.Init(&stream, width, height, channels, fastCompression, 0);
    if (written && channels == 3) {
        // The PNG's rows are RGB; the pixels are RGBA.
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        for (int32_t y = 0; y < height && written; ++y) {
            const uint8_t* src = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * stride;
            for (int32_t x = 0; x < width; ++x) {
                // Drops the fourth byte: pixel 2 is copied from source bytes 8 to 10 to row bytes
                // 6 to 8.
                std::copy_n(src + 4 * static_cast<size_t>(x), 3, row.data() + 3 * static_cast<size_t>(x));
            }
            written = writer.WriteRow(row.data());
        }
    } else if (written) {
        written = writer.WriteRows(pixels, stride);
    }
    // Close comes first in the test so that it runs even after a failed row, and before the data
    // is taken, since it appends the final chunk.
    if (!writer.Close() || !written) {
        return false;
    }
    return image::WriteFileReplacing(path, stream.GetData(), stream.Tell());
}

}  // namespace PNG

// Close may still write, so the stream must outlive the writer; WriteImage declares its stream
// first for that order.
PNGWriter::~PNGWriter() {
    if (IsInitialized()) {
        Close();
    }
}

bool PNGWriter::Init(Stream* stream, int32_t width, int32_t height, int32_t channels, bool fastCompression,
                     int32_t flushRows) {
    // An earlier picture is closed before the fields are reset, because Close compares its row
    // count with its height.
    if (IsInitialized()) {
        Close();
    }
    stream_ = stream;
    width_ = width;
    height_ = height;
    rowsWritten_ = 0;
    failed_ = false;
    return PNG::WriteImageInit(png_, info_, stream, width, height, channels, fastCompression, flushRows);
}

bool PNGWriter::WriteRow(const void* row) {
    if (png_ == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::WriteImageRow: empty png structure");
        return false;
    }
    // A surplus row is refused before libpng sees it and does not set failed_, so a complete
    // picture can still be closed successfully.
    if (rowsWritten_ >= height_) {
        Log(kLogError, kLogTagCore, StringFormat("PNGWriter::WriteRow: the image has only %d rows", height_));
        return false;
    }
    if (!PNG::WriteImageRow(png_, row)) {
        failed_ = true;
        return false;
    }
    ++rowsWritten_;
    return true;
}

// Writes height_ rows counted from the start of pixels, so it expects that no row was written
// before: with height 4 and one row already in, its fourth row is refused and it returns false.
bool PNGWriter::WriteRows(const void* pixels, int32_t stride) {
    if (!IsInitialized()) {
        Log(kLogError, kLogTagCore, "The writer is not initialized");
        return false;
    }
    for (int32_t y = 0; y < height_; ++y) {
        if (!WriteRow(static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(stride))) {
            return false;
        }
    }
    return true;
}

// Only flushes; the writer stays open, and Close is still needed to end the PNG.
bool PNGWriter::Finish() {
    if (png_ == nullptr) {
        Log(kLogError, kLogTagCore, "PNG::WriteImageFinish: empty png structure");
        return false;
    }
    if (!FlushWrite(png_)) {
        failed_ = true;
        return false;
    }
    return true;
}

bool PNGWriter::Close() {
    if (!IsInitialized()) {
        return false;
    }
    bool ok = !failed_ && FlushWrite(png_);
    // With 7 of 10 rows written, the picture is reported as incomplete and destroyed without an
    // end chunk.
    if (ok && rowsWritten_ != height_) {
        Log(kLogError, kLogTagCore,
            StringFormat("PNGWriter::Close: %d of %d rows written", rowsWritten_, height_));
        ok = false;
    }
    // After a failure the structures are only destroyed: ending the stream
    // could raise the same error again.
    if (ok) {
        ok = PNG::WriteImageFinish(png_, info_);
    } else {
        png_destroy_write_struct(&png_, &info_);
        png_ = nullptr;
        info_ = nullptr;
    }
    return ok;
}

}  // namespace zavra::render
