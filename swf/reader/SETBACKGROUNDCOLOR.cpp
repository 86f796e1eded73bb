/*
 * Reads the three colour bytes in file order; there is no alpha.
 */
#include "swf/reader/SETBACKGROUNDCOLOR.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

int SETBACKGROUNDCOLOR::Parse(Stream* body) {
    red = body->ReadUI8();
    green = body->ReadUI8();
    blue = body->ReadUI8();
    return 0;
}

}  // namespace xvg::swf
