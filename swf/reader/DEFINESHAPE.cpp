#include "swf/reader/DEFINESHAPE.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

namespace {

uint8_t ShapeVersion(uint16_t code) {
    switch (code) {
        case 2: return 1;
        case 22: return 2;
        case 32: return 3;
        default: return 4;
    }
}

}  // namespace

int DEFINESHAPE::Parse(Stream* body) {
    version = ShapeVersion(code);
    shapeId = body->ReadUI16();
    bounds = ReadRect(*body);
    if (version >= 4) {
        edgeBounds = ReadRect(*body);
        // The flags are a byte of their own: the rectangle's last byte is
        // padded, as in every other place a record is followed by fields.
        body->Align();
        body->ReadUB(5);  // reserved
        usesFillWindingRule = body->ReadUB(1) != 0;
        usesNonScalingStrokes = body->ReadUB(1) != 0;
        usesScalingStrokes = body->ReadUB(1) != 0;
    }
    shape = ReadShapeWithStyle(*body, version, End());
    return 0;
}

}  // namespace xvg::swf
