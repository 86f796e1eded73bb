#pragma once

#include "swf/reader/Tag.h"

#include <cstdint>
#include <vector>

namespace xvg::swf {

// VideoFrame (code 61): one compressed frame of a video stream, numbered
// from 0 within the stream. The data is the codec's packet as the stream's
// codec reads it; bytes the file does not hold are left out.
class VIDEOFRAME : public Tag {
public:
    int Parse(Stream* body) override;

    uint16_t streamId = 0;
    uint16_t frameNumber = 0;
    std::vector<uint8_t> data;
};

}  // namespace xvg::swf
