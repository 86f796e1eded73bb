#pragma once

// DefineBitsJPEG2, 3 and 4 (codes 21, 35, 90): a complete JPEG, PNG or GIF
// image, in versions 3 and 4 followed by the image's alpha channel as one
// zlib-compressed byte per pixel. Parse reads the small header and the
// image's first 8 bytes, which tell its format; the SWF converter reads the
// rest from the tag's body window with ReadImageData and, for a JPEG with
// alpha, ReadAlphaData, in that order, before it asks for the next tag.
// A JPEG whose alpha channel the converter cannot use (ReadAlphaData short)
// must be reported, not shown opaque.

#include "swf/reader/Tag.h"

#include <cstdint>
#include <vector>

namespace xvg::swf {

class DEFINEBITSJPEG : public Tag {
public:
    // 1 for a code that is none of the three.
    int Parse(Stream* body) override;

    uint16_t characterId = 0;
    // Byte count of the image data (versions 3 and 4; 0 otherwise).
    uint32_t alphaDataOffset = 0;
    // Raw 8.8 deblocking strength (version 4; 0 otherwise).
    uint16_t deblockParam = 0;
    // Position of the first byte of the image data (a Tell value).
    int32_t dataOffset = 0;
    // 2 for code 21, 3 for code 35, 4 for code 90.
    int32_t version = 0;
    // ImageDataFormat of the image data's first bytes.
    uint8_t format = 0;
    // The image data's first 8 bytes; those the body lacks are 0.
    std::vector<uint8_t> head;
};

// Reads the 8 head bytes at the window's position and classifies them.
void ReadImageHead(DEFINEBITSJPEG& tag, Stream& window);

// The whole image data: the head and the rest of the image read from the
// window (alphaDataOffset bytes in all when that is set in versions 3 and 4,
// else up to the tag's end), for a JPEG without FF D9 FF D8 pairs. Bytes the
// body lacks are left out.
std::vector<uint8_t> ReadImageData(const DEFINEBITSJPEG& tag, Stream& window);

// True for a version 3 or 4 JPEG that carries an alpha channel.
bool HasAlphaData(const DEFINEBITSJPEG& tag);

// The inflated alpha channel, one byte per pixel in row order, at most
// `pixelCount` bytes (the decoded JPEG's width x height). A result shorter
// than `pixelCount` means the alpha data is missing or damaged.
std::vector<uint8_t> ReadAlphaData(const DEFINEBITSJPEG& tag, Stream& window, int64_t pixelCount);

}  // namespace xvg::swf
