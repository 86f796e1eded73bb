#pragma once

#include "swf/reader/Tag.h"

#include <cstdint>

namespace xvg::swf {

// DefineVideoStream (code 60): a video character, its frames delivered by
// the VideoFrame tags of the timelines that show it. Nothing is reported: a
// truncated tag leaves the fields it did not reach at 0.
class DEFINEVIDEOSTREAM : public Tag {
public:
    // The codec ids of the format.
    enum Codec : uint8_t { SorensonH263 = 2, ScreenVideo = 3, VP6 = 4, VP6Alpha = 5, ScreenVideo2 = 6 };

    int Parse(Stream* body) override;

    uint16_t characterId = 0;
    uint16_t frameCount = 0;
    // Pixels.
    uint16_t width = 0;
    uint16_t height = 0;
    // 0 uses the stream's own setting, 1 off, 2 to 7 stronger.
    uint8_t deblocking = 0;
    bool smoothing = false;
    uint8_t codecId = 0;
};

}  // namespace xvg::swf
