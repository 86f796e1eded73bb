#pragma once

#include "swf/reader/Tag.h"

namespace xvg::swf {

// RemoveObject (code 5: character id and depth) and RemoveObject2 (code 28:
// depth only).
class REMOVEOBJECT : public Tag {
public:
    int Parse(Stream* body) override;

    // Read for code 5 only.
    uint16_t characterId = 0;
    uint16_t depth = 0;
};

}  // namespace xvg::swf
