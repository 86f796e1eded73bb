/*
 * Fills the fields in the order the tag stores them.
 */
#include "swf/video/DEFINEVIDEOSTREAM.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

int DEFINEVIDEOSTREAM::Parse(Stream* body) {
    characterId = body->ReadUI16();
    frameCount = body->ReadUI16();
    width = body->ReadUI16();
    height = body->ReadUI16();
    // The 4, 3 and 1 bits make up one byte, so the codec id follows directly.
    body->ReadUB(4);  // reserved
    deblocking = static_cast<uint8_t>(body->ReadUB(3));
    smoothing = body->ReadUB(1) != 0;
    codecId = body->ReadUI8();
    return 0;
}

}  // namespace xvg::swf
