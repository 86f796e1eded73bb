#pragma once
// PNG output through libpng: 8-bit RGB or RGBA, not interlaced, with an sRGB
// chunk. Three layers: the PNG::WriteImage* functions over a libpng write
// structure and any output stream, the PNGWriter object that writes a PNG row
// by row, and PNG::WriteImage that encodes a whole picture and writes a file.

#include <png.h>

#include <cstdint>

namespace zavra {
class Path;
class Stream;
}  // namespace zavra

namespace zavra::render {

namespace PNG {
// Creates both structures, binds them to the stream and writes the header
// chunks. 3 channels give an RGB PNG, any other count RGBA. flushRows, when not
// 0, flushes the output every that many rows. On failure both handles are null.
bool WriteImageInit(png_structp& png, png_infop& info, Stream* out, int32_t width, int32_t height, int32_t channels,
                    bool fastCompression, int32_t flushRows);
// One row: width * 3 bytes for RGB, width * 4 for RGBA.
bool WriteImageRow(png_structp png, const void* row);
// Writes the end of the PNG and destroys both structures (also after a failure).
bool WriteImageFinish(png_structp& png, png_infop& info);
// Writes one PNG file of 4-byte RGBA pixels whose rows lie stride bytes apart;
// true only when the whole file was written.
bool WriteImage(const Path& path, int32_t width, int32_t height, int32_t stride, const void* pixels,
                int32_t channels, bool fastCompression);
}  // namespace PNG

// Writes a PNG into a stream row by row; rows are in the PNG's own layout.
class PNGWriter {
public:
    PNGWriter() = default;
    ~PNGWriter();
    PNGWriter(const PNGWriter&) = delete;
    PNGWriter& operator=(const PNGWriter&) = delete;

    bool Init(Stream* stream, int32_t width, int32_t height, int32_t channels, bool fastCompression,
              int32_t flushRows);
    bool WriteRow(const void* row);
    // Writes height rows starting at pixels, stride bytes apart.
    bool WriteRows(const void* pixels, int32_t stride);
    // Flushes the compressed data produced so far; the PNG stays open.
    bool Finish();
    // Flushes, ends the PNG and destroys the structures; false (silently) when
    // the writer is not initialised, or when libpng failed on the way.
    bool Close();

    bool IsInitialized() const { return png_ != nullptr && info_ != nullptr; }

private:
    Stream* stream_ = nullptr;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t rowsWritten_ = 0;
    bool failed_ = false;  // a libpng error was reported; the PNG is not valid
};

}  // namespace zavra::render
