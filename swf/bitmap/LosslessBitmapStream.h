#pragma once

// Decoding of the pixel data of lossless SWF bitmaps (DefineBitsLossless and
// DefineBitsLossless2) into packed rows: R, G, B per pixel without alpha,
// R, G, B, A with alpha, rows one after the other without padding. The bitmap
// exporter reads rows of width x 3 (or 4) bytes with Read and hands them to
// the PNG writer; no whole-image buffer is ever made.
//
// Used by one thread at a time. The stream does not own its source (the
// inflated tag data, usually a ZStreamReader over the tag's body window),
// which must outlive it. Nothing is reported: damaged data ends the output
// early and the state says why. Colours are delivered as stored; the
// 32-bit format with alpha stores them premultiplied, and so they stay.

#include "swf/stream/BufferedStreamReader.h"

#include <cstdint>
#include <vector>

namespace xvg::swf {

// A bitmap's pixels as a buffered stream: the base delivers its source's
// bytes unchanged; subclasses decode into the block buffer.
class BitmapStream : public BufferedStreamReader {
public:
    enum Format : uint8_t {
        kColorMapped = 3,  // 8-bit indexes into a colour table
        kRgb15 = 4,        // 15-bit RGB (with alpha: 32-bit ARGB)
        kRgb24 = 5,        // 24-bit RGB after a reserved byte, or 32-bit ARGB
    };

    enum State : uint8_t {
        kDecoding = 0,
        kSourceShort = 1,    // the source ran out before the last pixel
        kBadColorIndex = 2,  // a colour index outside the colour table
        kComplete = 3,       // every pixel delivered
    };

    BitmapStream(IStreamReader* source, uint16_t width, uint16_t height, uint8_t format, bool hasAlpha);

    uint16_t GetWidth() const { return width_; }
    uint16_t GetHeight() const { return height_; }
    uint8_t GetFormat() const { return format_; }
    bool HasAlpha() const { return hasAlpha_; }
    uint8_t GetState() const { return state_; }

protected:
    uint16_t width_;
    uint16_t height_;
    uint8_t format_;
    bool hasAlpha_;
    uint8_t state_ = kDecoding;
};

class LosslessBitmapStream : public BitmapStream {
public:
    // `colorCount` is the colour table's entry count for the colour-mapped
    // format (the tag's table size plus one) and 0 otherwise; the table is
    // read here, and a short table sets kSourceShort before any pixel.
    LosslessBitmapStream(IStreamReader* source, uint16_t width, uint16_t height, uint8_t format, bool hasAlpha,
                         int32_t colorCount);

    // Decodes as many whole pixels as fit the block; 0 once the state is no
    // longer kDecoding. Formats other than the three above yield nothing.
    int32_t Fill() override;

private:
    int32_t SourceBytesPerPixel() const;
    int32_t OutputBytesPerPixel() const { return hasAlpha_ ? 4 : 3; }
    int32_t RowPadding() const;
    // Writes one decoded pixel at `out`; false (with the state set) when the
    // pixel cannot be decoded.
    bool DecodePixel(const uint8_t* in, uint8_t* out);

    std::vector<uint8_t> colorTable_;
    int64_t pixelsDone_ = 0;
};

}  // namespace xvg::swf
