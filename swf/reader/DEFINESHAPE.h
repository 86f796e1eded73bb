#pragma once

#include "swf/reader/Records.h"
#include "swf/reader/SHAPE.h"
#include "swf/reader/Tag.h"

namespace xvg::swf {

// DefineShape 1 to 4 (codes 2, 22, 32, 83). Parse reads the header and the
// initial styles; the records stay in the body window, which then stands at
// the first record, for the shape converter to read with ReadShapeRecord.
class DEFINESHAPE : public Tag {
public:
    int Parse(Stream* body) override;

    RECT bounds;
    SHAPEWITHSTYLE shape;
    // 1 for code 2, 2 for 22, 3 for 32, 4 for any other code.
    uint8_t version = 0;
    uint16_t shapeId = 0;
    // Version 4 only.
    RECT edgeBounds;
    bool usesFillWindingRule = false;
    bool usesScalingStrokes = false;
    bool usesNonScalingStrokes = false;
};

}  // namespace xvg::swf
