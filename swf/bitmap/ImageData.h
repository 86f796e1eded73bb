#pragma once

// Byte-level preparation of the image data of SWF JPEG bitmap tags for an
// image decoder: what kind of image a tag holds, the removal of the
// end-of-image/start-of-image pairs (FF D9 FF D8) that some SWF writers put
// inside JPEG data, and the join of DefineBits data with the file's shared
// JPEG tables. Pure functions over byte vectors; any thread.

#include <cstdint>
#include <vector>

namespace xvg::swf {

enum ImageDataFormat : uint8_t {
    kImageUnknown = 0,
    kImageJpeg = 1,  // begins FF D8, or FF D9 FF D8
    kImagePng = 2,   // the 8-byte PNG signature
    kImageGif = 3,   // "GIF89a"; the older "GIF87a" is not recognised
};

// The format of data from its first bytes; a prefix shorter than a
// signature does not match it.
uint8_t ClassifyImageData(const std::vector<uint8_t>& head);

// Removes every FF D9 FF D8 sequence, testing the same position again after
// each removal.
void RemoveEoiSoi(std::vector<uint8_t>& data);

// The tables with the image's bytes after its start-of-image marker put
// before the tables' last two bytes (their end-of-image marker). With fewer
// than 3 bytes in either, the result is the tables alone.
std::vector<uint8_t> MergeJpegTables(const std::vector<uint8_t>& tables, const std::vector<uint8_t>& image);

// The picture's size in pixels from its header, without decoding: a JPEG's
// first frame header (start, end-of-image and start-of-image markers
// skipped), a PNG's IHDR, a GIF's logical screen. False when the bytes hold
// none of these.
bool ReadImageSize(const std::vector<uint8_t>& data, int32_t& width, int32_t& height);

// Whether JPEG data carries its own encoding tables: a quantisation table
// segment in its header, before the scan. Data that does not can only be
// decoded joined with a file's JPEG tables.
bool HoldsJpegTables(const std::vector<uint8_t>& data);

}  // namespace xvg::swf
