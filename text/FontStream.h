#pragma once
// Font files as FreeType streams read through a text::FileInterface.
//
// A font file may carry a fixed 16-byte marker in front of an ordinary
// TrueType or OpenType file; the stream then starts after it. A file that does
// not begin with the marker is taken whole.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "text/FileInterface.h"

namespace zavra::text {

// EF BB BF F0 9F 8D BA F0 9F 8D BB F0 9F 8D BA 0A: in UTF-8 a byte-order mark,
// U+1F37A, U+1F37B, U+1F37A and a line feed.
inline constexpr std::array<uint8_t, 16> kFontFileMarker = {0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x8D, 0xBA, 0xF0,
                                                           0x9F, 0x8D, 0xBB, 0xF0, 0x9F, 0x8D, 0xBA, 0x0A};

// Reads 16 bytes at the current position: true when all 16 arrived and equal
// the marker.
bool HasFontFileMarker(FileInterface& files, FileInterface::Handle* handle);

// Frees a stream record; closes the file first when FreeType has not done so.
struct FontStreamDeleter {
    void operator()(FT_StreamRec* stream) const;
};
using FontStreamPtr = std::unique_ptr<FT_StreamRec, FontStreamDeleter>;

// Opens `path` through `files` as a stream for FT_Open_Face (FT_OPEN_STREAM).
// Null when the file cannot be opened or its length cannot be read. FreeType
// closes the file through the stream's close function; the record itself
// stays with the caller and must outlive the face.
FontStreamPtr OpenFontStream(FileInterface& files, const std::string& path);

// Every byte a stream of OpenFontStream serves (the font after the marker,
// when the file has one): stream.size of them. Null when the stream is
// empty or cannot be read whole.
std::unique_ptr<unsigned char[]> ReadFontStream(FT_StreamRec& stream);

}  // namespace zavra::text
