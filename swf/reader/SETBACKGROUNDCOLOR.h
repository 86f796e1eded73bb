#pragma once

#include "swf/reader/Tag.h"

namespace xvg::swf {

// SetBackgroundColor (code 9): the movie's background as RGB.
class SETBACKGROUNDCOLOR : public Tag {
public:
    int Parse(Stream* body) override;

    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

}  // namespace xvg::swf
