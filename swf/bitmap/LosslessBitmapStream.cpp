/*
 * Turns stored bitmap pixels into packed output, one block per Fill call. The constructor takes
 * the colour table off the front of the source, so the first Fill starts at pixel data. Fill then
 * reads one pixel at a time, lets DecodePixel reorder or look it up, and skips row padding between
 * rows. pixelsDone_ carries the place across calls, and state_ ends the decoding for good once it
 * leaves kDecoding.
 */
#include "swf/bitmap/LosslessBitmapStream.h"

#include <cstddef>

namespace xvg::swf {

BitmapStream::BitmapStream(IStreamReader* source, uint16_t width, uint16_t height, uint8_t format, bool hasAlpha)
    : BufferedStreamReader(source), width_(width), height_(height), format_(format), hasAlpha_(hasAlpha) {}

LosslessBitmapStream::LosslessBitmapStream(IStreamReader* source, uint16_t width, uint16_t height, uint8_t format,
                                           bool hasAlpha, int32_t colorCount)
    : BitmapStream(source, width, height, format, hasAlpha) {
    // A colour-mapped bitmap without a count keeps an empty table, so its first pixel ends in
    // kBadColorIndex.
    if (format_ != kColorMapped || colorCount <= 0) return;
    // At most 256 entries of 4 bytes: the table size field is one byte.
    const int32_t tableBytes = colorCount * (hasAlpha_ ? 4 : 3);
    colorTable_.resize(static_cast<size_t>(tableBytes));
    if (!source_ || source_->Read(colorTable_.data(), tableBytes) != tableBytes) {
        colorTable_.clear();
        state_ = kSourceShort;
    }
}

int32_t LosslessBitmapStream::SourceBytesPerPixel() const {
    switch (format_) {
        case kColorMapped: return 1;
        case kRgb15: return hasAlpha_ ? 4 : 2;
        case kRgb24: return 4;
        default: return 0;
    }
}

int32_t LosslessBitmapStream::RowPadding() const {
    const int64_t rowBytes = static_cast<int64_t>(width_) * SourceBytesPerPixel();
    // Rows are padded to a multiple of 4 bytes: 5 one-byte pixels need 3 more, 8 need none, which
    // the outer % 4 turns from 4 into 0.
    return static_cast<int32_t>((4 - rowBytes % 4) % 4);
}

bool LosslessBitmapStream::DecodePixel(const uint8_t* in, uint8_t* out) {
    if (format_ == kColorMapped) {
        const size_t entrySize = hasAlpha_ ? 4 : 3;
        const size_t entry = static_cast<size_t>(in[0]) * entrySize;
        // With 10 entries of 3 bytes, index 9 ends at byte 30 and passes; index 10 would end at 33
        // and is refused.
        if (entry + entrySize > colorTable_.size()) {
            state_ = kBadColorIndex;
            return false;
        }
        for (size_t i = 0; i < entrySize; ++i) out[i] = colorTable_[entry + i];
    } else if (hasAlpha_) {
        // Stored A, R, G, B.
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
        out[3] = in[0];
    } else if (format_ == kRgb24) {
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
    } else {
        const uint32_t v = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8;
        const uint32_t channels[3] = {(v >> 10) & 0x1F, (v >> 5) & 0x1F, v & 0x1F};
        // Repeats the top bits at the bottom so that 5 bits span the full 8-bit range: 31 becomes
        // 255, 16 becomes 132, 0 stays 0.
        for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>((channels[i] << 3) | (channels[i] >> 2));
    }
    return true;
}

int32_t LosslessBitmapStream::Fill() {
    const int32_t inSize = SourceBytesPerPixel();
    if (state_ != kDecoding || inSize == 0 || !source_) return 0;
    const int32_t outSize = OutputBytesPerPixel();
    const int64_t total = static_cast<int64_t>(width_) * height_;
    const int32_t padding = RowPadding();
    int32_t written = 0;
    while (written + outSize <= kBlockSize && pixelsDone_ < total) {
        // Padding is skipped just before the next row's first pixel, so a source that lacks it
        // after the last row still completes. A width of 0 makes total 0, and the modulo is never
        // reached.
        if (pixelsDone_ != 0 && pixelsDone_ % width_ == 0 && padding != 0 &&
            source_->Read(nullptr, padding) != padding) {
            state_ = kSourceShort;
            break;
        }
        uint8_t in[4] = {0, 0, 0, 0};
        if (source_->Read(in, inSize) != inSize) {
            state_ = kSourceShort;
            break;
        }
        if (!DecodePixel(in, buffer_ + written)) break;
        written += outSize;
        ++pixelsDone_;
    }
    // Set in the same call that returns the last pixels; an empty bitmap completes here with 0
    // bytes.
    if (pixelsDone_ == total && state_ == kDecoding) state_ = kComplete;
    return written;
}

}  // namespace xvg::swf
