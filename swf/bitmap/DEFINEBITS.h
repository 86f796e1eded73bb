#pragma once

// JPEG bitmaps that share the file's encoding tables: DefineBits (code 6)
// holds the image's own JPEG data, JPEGTables (code 8) the tables every
// DefineBits of the file needs. Parse notes where the data begins; the SWF
// converter then reads it from the tag's body window, once, before it asks
// the reader for the next tag. Whether a JPEGTables tag came first is the
// converter's check.

#include "swf/reader/Tag.h"

#include <cstdint>
#include <vector>

namespace xvg::swf {

class DEFINEBITS : public Tag {
public:
    int Parse(Stream* body) override;

    uint16_t characterId = 0;
    // Position of the first byte of the JPEG data (a Tell value).
    int32_t dataOffset = 0;
};

class JPEGTABLES : public Tag {
public:
    int Parse(Stream* body) override;

    // Position of the first byte of the body, which is all tables.
    int32_t dataOffset = 0;
};

// The image's JPEG data, cleaned of FF D9 FF D8 pairs and joined with the
// tables (the JPEGTABLES body read with ReadTagBytes from its dataOffset):
// a complete JPEG stream when the file is sound. With empty tables (an empty
// JPEGTables tag, or none) the cleaned data alone, which some writers make a
// complete JPEG (HoldsJpegTables tells).
std::vector<uint8_t> ReadJPEGData(const DEFINEBITS& tag, Stream& window, const std::vector<uint8_t>& tables);

}  // namespace xvg::swf
