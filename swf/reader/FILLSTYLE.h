#pragma once

#include "swf/reader/Records.h"

#include <cstdint>
#include <vector>

namespace xvg {
class Stream;
}

namespace xvg::swf {

struct GRADRECORD {
    uint8_t ratio = 0;
    RGBA color;
};

struct GRADIENT {
    // The count field is 4 bits wide.
    static constexpr int kMaxRecords = 15;

    // As many records as were read: `count` of them unless the data ended.
    // Only records that are there take memory, so a style array of empty
    // gradients costs little more than its bytes.
    std::vector<GRADRECORD> records;
    uint8_t spreadMode = 0;
    uint8_t interpolationMode = 0;
    // The count as read.
    uint8_t count = 0;
    // True for fill type 0x13, which carries a focal point.
    bool focal = false;
    float focalPoint = 0.0f;
};

// A fill style; which fields mean something depends on `type`: the colour
// for 0x00, matrix and gradient for 0x10-0x13, bitmap id and matrix for
// 0x40-0x43. Other types are kept as read, with nothing more.
struct FILLSTYLE {
    uint8_t type = 0;
    RGBA color;
    MATRIX matrix;
    GRADIENT gradient;
    uint16_t bitmapId = 0;
};

class LINESTYLE {
public:
    virtual ~LINESTYLE() = default;

    // Twips.
    uint16_t width = 0;
    RGBA color;
};

// Every line style of every shape version; the fields after `color` are
// read for shape version 4 only.
class LINESTYLE2 : public LINESTYLE {
public:
    uint8_t startCapStyle = 0;
    uint8_t endCapStyle = 0;
    // 2 is a miter join.
    uint8_t joinStyle = 0;
    bool hasFill = false;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    // Raw 8.8 value, read for miter joins only.
    uint16_t miterLimitFactor = 0;
    // Read when `hasFill`; `color` then stays 0.
    FILLSTYLE fillStyle;
};

FILLSTYLE ReadFillStyle(Stream& stream, int32_t version);
GRADIENT ReadGradient(Stream& stream, int32_t version, bool focal);
LINESTYLE2 ReadLineStyle(Stream& stream, int32_t version);

// A count and that many styles. The count may promise far more styles than
// the data holds; reading stops where the data ends, so a short record
// cannot make the reader allocate for styles that are not there.
std::vector<FILLSTYLE> ReadFillStyleArray(Stream& stream, int32_t version);
std::vector<LINESTYLE2> ReadLineStyleArray(Stream& stream, int32_t version);

}  // namespace xvg::swf
