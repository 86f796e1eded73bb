#pragma once

// DefineBitsLossless and DefineBitsLossless2 (codes 20, 36): zlib-compressed
// pixels of a colour-mapped, 15-bit or 24/32-bit bitmap. Parse reads the
// header; the SWF converter decodes the pixels with a LosslessBitmapStream
// over the inflated body, or takes the compressed bytes with
// ReadLosslessData, once, before it asks for the next tag.

#include "swf/reader/Tag.h"

#include <cstdint>
#include <vector>

namespace xvg::swf {

class DEFINEBITSLOSSLESS : public Tag {
public:
    int Parse(Stream* body) override;

    // The entry count a LosslessBitmapStream needs: the table size plus one
    // for the colour-mapped format, 0 otherwise.
    int32_t ColorCount() const;

    // 1 for code 20, 2 for code 36.
    int32_t version = 0;
    uint16_t characterId = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    // BitmapStream::Format as read.
    uint8_t format = 0;
    // Read only for the colour-mapped format.
    uint8_t colorTableSize = 0;
    // Position of the first byte of the zlib data (a Tell value).
    int32_t dataOffset = 0;
    bool hasAlpha = false;
};

// The compressed bytes from dataOffset to the tag's end.
std::vector<uint8_t> ReadLosslessData(const DEFINEBITSLOSSLESS& tag, Stream& window);

}  // namespace xvg::swf
