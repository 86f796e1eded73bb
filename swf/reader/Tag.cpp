#include "swf/reader/Tag.h"

#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/PLACEOBJECT.h"
#include "swf/reader/REMOVEOBJECT.h"
#include "swf/reader/SETBACKGROUNDCOLOR.h"
#include "swf/stream/Stream.h"

namespace xvg::swf {

int Tag::Parse(Stream*) { return 0; }

namespace {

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
        case 39:  // DefineSprite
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
    if (length == kLongLength) length = stream->ReadUI32();
    const uint16_t code = static_cast<uint16_t>(header >> 6);

    TagAndBody result;
    result.tag = CreateTag(code, nesting);
    result.tag->code = code;
    result.tag->length = length;
    result.tag->offset = stream->Tell();
    result.body = std::make_unique<Stream>(stream, static_cast<uint64_t>(length));
    result.tag->Parse(result.body.get());
    return result;
}

}  // namespace xvg::swf
