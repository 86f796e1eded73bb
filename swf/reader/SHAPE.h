#pragma once

#include "swf/reader/FILLSTYLE.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace xvg {
class Stream;
}

namespace xvg::swf {

// The header of a shape (a DefineShape's or a glyph's): its version and the
// current bit widths of style indexes, which new-styles records change while
// the records are read.
class SHAPE {
public:
    virtual ~SHAPE() = default;

    class RECORD {
    public:
        explicit RECORD(uint8_t recordKind) : kind(recordKind) {}
        virtual ~RECORD() = default;
        uint8_t kind;
    };

    class STRAIGHT_EDGE_RECORD : public RECORD {
    public:
        static constexpr uint8_t kKind = 1;
        STRAIGHT_EDGE_RECORD() : RECORD(kKind) {}
        int32_t deltaX = 0;
        int32_t deltaY = 0;
    };

    class CURVED_EDGE_RECORD : public RECORD {
    public:
        static constexpr uint8_t kKind = 2;
        CURVED_EDGE_RECORD() : RECORD(kKind) {}
        int32_t controlDeltaX = 0;
        int32_t controlDeltaY = 0;
        int32_t anchorDeltaX = 0;
        int32_t anchorDeltaY = 0;
    };

    class STYLE_RECORD : public RECORD {
    public:
        static constexpr uint8_t kKind = 3;
        STYLE_RECORD() : RECORD(kKind) {}
        bool stateNewStyles = false;
        bool stateFillStyle0 = false;
        bool stateFillStyle1 = false;
        bool stateLineStyle = false;
        bool stateMoveTo = false;
        // Style indexes as read (1-based into the current arrays, 0 for none).
        uint32_t fillStyle0 = 0;
        uint32_t fillStyle1 = 0;
        uint32_t lineStyle = 0;
        int32_t moveDeltaX = 0;
        int32_t moveDeltaY = 0;
        std::vector<FILLSTYLE> fillStyles;
        std::vector<LINESTYLE2> lineStyles;
    };

    class END_RECORD : public RECORD {
    public:
        static constexpr uint8_t kKind = 4;
        END_RECORD() : RECORD(kKind) {}
    };

    // The DefineShape version, or 3 for a glyph.
    int32_t version = 0;
    uint8_t fillBits = 0;
    uint8_t lineBits = 0;
    // Position at which the records end (a Tell value).
    int64_t end = 0;
};

// A shape header with its initial style arrays.
class SHAPEWITHSTYLE : public SHAPE {
public:
    std::vector<FILLSTYLE> fillStyles;
    std::vector<LINESTYLE2> lineStyles;
};

// Reads the initial styles and bit widths; the stream then stands at the
// first record.
SHAPEWITHSTYLE ReadShapeWithStyle(Stream& stream, int32_t version, int64_t end);

// Reads one record at the stream's current bit. Records are not aligned;
// only a new-styles block aligns, and it changes the shape's bit widths for
// every later record.
std::unique_ptr<SHAPE::RECORD> ReadShapeRecord(SHAPE& shape, Stream& stream);

// All records up to and including the END record, or up to the shape's end.
std::vector<std::unique_ptr<SHAPE::RECORD>> ReadShapeRecords(SHAPE& shape, Stream& stream);

}  // namespace xvg::swf
