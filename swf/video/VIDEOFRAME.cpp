/*
 * Reads both 16-bit fields first, so that Tell gives the packet's start.
 */
#include "swf/video/VIDEOFRAME.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

int VIDEOFRAME::Parse(Stream* body) {
    streamId = body->ReadUI16();
    frameNumber = body->ReadUI16();
    data = ReadTagBytes(*this, *body, body->Tell());
    return 0;
}

}  // namespace xvg::swf
