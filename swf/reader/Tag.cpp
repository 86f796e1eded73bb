/*
 * Turns the tag stream into typed objects. ReadTag decodes a record header, CreateTag chooses the
 * class for its code, and the object then parses its body through a window limited to the body's
 * length. The tag's header fields are filled in before parsing, because subclasses choose their
 * layout by `code` and find their end through End(). ReadTagBytes serves bodies that hold bulk
 * data.
 */
#include "swf/reader/Tag.h"

#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/font/DEFINEEDITTEXT.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"
#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/PLACEOBJECT.h"
#include "swf/reader/REMOVEOBJECT.h"
#include "swf/reader/SETBACKGROUNDCOLOR.h"
#include "swf/stream/Stream.h"
#include "swf/video/DEFINEVIDEOSTREAM.h"
#include "swf/video/VIDEOFRAME.h"

#include <algorithm>

namespace xvg::swf {

// Reads nothing, so for a code without a class of its own the window still stands at the start of
// the body.
int Tag::Parse(Stream*) { return 0; }

namespace {

// Both the mask for the header's low six bits and the value that announces a separate 32-bit
// length.
constexpr uint16_t kLongLength = 0x3F;

std::unique_ptr<Tag> CreateTag(uint16_t code, int32_t nesting) {
    switch (code) {
        case 2:   // DefineShape
        case 22:  // DefineShape2
        case 32:  // DefineShape3
        case 83:  // DefineShape4
            return std::make_unique<DEFINESHAPE>();
        case 4:   // PlaceObject
        case 26:  // PlaceObject2
        case 70:  // PlaceObject3
            return std::make_unique<PLACEOBJECT>();
        case 5:   // RemoveObject
        case 28:  // RemoveObject2
            return std::make_unique<REMOVEOBJECT>();
        case 9:   // SetBackgroundColor
            return std::make_unique<SETBACKGROUNDCOLOR>();
        case 6:   // DefineBits
            return std::make_unique<DEFINEBITS>();
        case 8:   // JPEGTables
            return std::make_unique<JPEGTABLES>();
        case 21:  // DefineBitsJPEG2
        case 35:  // DefineBitsJPEG3
        case 90:  // DefineBitsJPEG4
            return std::make_unique<DEFINEBITSJPEG>();
        case 20:  // DefineBitsLossless
        case 36:  // DefineBitsLossless2
            return std::make_unique<DEFINEBITSLOSSLESS>();
        case 10:  // DefineFont
        case 48:  // DefineFont2
        case 75:  // DefineFont3
            return std::make_unique<DEFINEFONT>();
        case 11:  // DefineText
        case 33:  // DefineText2
            return std::make_unique<DEFINETEXT>();
        case 37:  // DefineEditText
            return std::make_unique<DEFINEEDITTEXT>();
        case 60:  // DefineVideoStream
            return std::make_unique<DEFINEVIDEOSTREAM>();
        case 61:  // VideoFrame
            return std::make_unique<VIDEOFRAME>();
        case 39:  // DefineSprite
            // Only sprites need the depth, since their bodies hold further tags.
            return std::make_unique<DEFINESPRITE>(nesting);
        default:
            return std::make_unique<Tag>();
    }
}

}  // namespace

TagAndBody ReadTag(Stream* stream, int32_t nesting) {
    stream->Align();
    const uint16_t header = stream->ReadUI16();
    uint32_t length = header & kLongLength;
    // A body of 63 bytes or more needs this long form, as 63 itself is the marker.
    if (length == kLongLength) length = stream->ReadUI32();
    // A header of 0x0243 gives code 9 and length 3.
    const uint16_t code = static_cast<uint16_t>(header >> 6);

    TagAndBody result;
    result.tag = CreateTag(code, nesting);
    result.tag->code = code;
    result.tag->length = length;
    // Taken after the optional long length, so that End() is right for both header forms.
    result.tag->offset = stream->Tell();
    result.body = std::make_unique<Stream>(stream, static_cast<uint64_t>(length));
    // The result is not passed on: FileReader::NextTag continues from End(), so a body read only
    // in part does not displace the next tag.
    result.tag->Parse(result.body.get());
    return result;
}

std::vector<uint8_t> ReadTagBytes(const Tag& tag, Stream& window, int64_t from, int64_t count) {
    // With offset 100 and length 20, a `from` of 108 gives 12 bytes and one of 130 gives none.
    // `from` only sets the count; it does not move the window.
    if (count == 0) count = std::max<int64_t>(0, tag.End() - from);
    window.Align();
    return ReadBytes(window, count);
}

}  // namespace xvg::swf
