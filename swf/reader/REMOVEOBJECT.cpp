/*
 * Reads which depth to clear, preceded by a character id for code 5.
 */
#include "swf/reader/REMOVEOBJECT.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

int REMOVEOBJECT::Parse(Stream* body) {
    if (code == 5) characterId = body->ReadUI16();
    depth = body->ReadUI16();
    return 0;
}

}  // namespace xvg::swf
