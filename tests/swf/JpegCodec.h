#pragma once

// JPEG encoding and decoding through libjpeg-turbo for the bitmap tests:
// the library is the oracle for what the reader hands to an image decoder.

#include "SwfWriter.h"

#include <optional>

namespace swftest {

struct RgbImage {
    int width = 0;
    int height = 0;
    Bytes pixels;  // R, G, B rows
    bool operator==(const RgbImage&) const = default;
};

// A picture of smooth ramps with a pattern, for codecs to work on.
RgbImage TestPicture(int width, int height);
// A baseline JPEG of `image`.
Bytes EncodeJpeg(const RgbImage& image, int quality = 90);
// The decoded image, or nothing when libjpeg refuses the data.
std::optional<RgbImage> DecodeJpeg(const Bytes& data);

// Splits a JPEG into a tables stream (start marker, the quantisation and
// Huffman tables, end marker) and an image stream (start marker, the other
// segments and the scan, end marker), as SWF files store them apart.
void SplitJpegTables(const Bytes& jpeg, Bytes& tables, Bytes& image);

}  // namespace swftest
