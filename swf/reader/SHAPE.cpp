/*
 * Decodes a shape's bit-packed outline into a sequence of edge, style and end records.
 * ReadShapeWithStyle reads the first style arrays and index widths, after which ReadShapeRecord is
 * called repeatedly on the same stream. The SHAPE passed along is working state: a record with new
 * styles changes its widths, so records cannot be skipped or read out of order.
 */
#include "swf/reader/SHAPE.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

namespace {

// The five state bits say which fields follow: 0x15, for example, means new styles, a right-hand
// fill index (fillStyle1) and a move.
std::unique_ptr<SHAPE::RECORD> ReadStyleRecord(SHAPE& shape, Stream& stream, uint32_t state) {
    auto record = std::make_unique<SHAPE::STYLE_RECORD>();
    record->stateNewStyles = (state & 0x10) != 0;
    record->stateLineStyle = (state & 0x08) != 0;
    record->stateFillStyle1 = (state & 0x04) != 0;
    record->stateFillStyle0 = (state & 0x02) != 0;
    record->stateMoveTo = (state & 0x01) != 0;
    if (record->stateMoveTo) {
        const int32_t bits = static_cast<int32_t>(stream.ReadUB(5));
        record->moveDeltaX = stream.ReadSB(bits);
        record->moveDeltaY = stream.ReadSB(bits);
    }
    // These indexes use the widths in force before this record; the new widths are stored only at
    // the end, for the records after it.
    if (record->stateFillStyle0) record->fillStyle0 = stream.ReadUB(shape.fillBits);
    if (record->stateFillStyle1) record->fillStyle1 = stream.ReadUB(shape.fillBits);
    if (record->stateLineStyle) record->lineStyle = stream.ReadUB(shape.lineBits);
    if (record->stateNewStyles) {
        record->fillStyles = ReadFillStyleArray(stream, shape.version);
        record->lineStyles = ReadLineStyleArray(stream, shape.version);
        // The styles are byte-aligned records; the last one may end in a
        // matrix (a bitmap-filled line style) that leaves bits unused.
        stream.Align();
        shape.fillBits = static_cast<uint8_t>(stream.ReadUB(4));
        shape.lineBits = static_cast<uint8_t>(stream.ReadUB(4));
    }
    return record;
}

std::unique_ptr<SHAPE::RECORD> ReadEdgeRecord(Stream& stream) {
    const bool straight = stream.ReadUB(1) != 0;
    // The stored width is two less than the real one, so 0 means 2 bits and 15 means 17.
    const int32_t bits = static_cast<int32_t>(stream.ReadUB(4)) + 2;
    if (straight) {
        auto record = std::make_unique<SHAPE::STRAIGHT_EDGE_RECORD>();
        // A set bit means both deltas follow. Otherwise a second bit chooses a vertical line (1)
        // or a horizontal one (0), and the other delta stays 0.
        if (stream.ReadUB(1)) {
            record->deltaX = stream.ReadSB(bits);
            record->deltaY = stream.ReadSB(bits);
        } else if (stream.ReadUB(1)) {
            record->deltaY = stream.ReadSB(bits);
        } else {
            record->deltaX = stream.ReadSB(bits);
        }
        return record;
    }
    auto record = std::make_unique<SHAPE::CURVED_EDGE_RECORD>();
    record->controlDeltaX = stream.ReadSB(bits);
    record->controlDeltaY = stream.ReadSB(bits);
    // The anchor is relative to the control point, not to the start: from (0, 0), control (10, 0)
    // and anchor (0, 10) end at (10, 10).
    record->anchorDeltaX = stream.ReadSB(bits);
    record->anchorDeltaY = stream.ReadSB(bits);
    return record;
}

}  // namespace

SHAPEWITHSTYLE ReadShapeWithStyle(Stream& stream, int32_t version, int64_t end) {
    SHAPEWITHSTYLE shape;
    shape.version = version;
    shape.end = end;
    shape.fillStyles = ReadFillStyleArray(stream, version);
    shape.lineStyles = ReadLineStyleArray(stream, version);
    stream.Align();
    shape.fillBits = static_cast<uint8_t>(stream.ReadUB(4));
    shape.lineBits = static_cast<uint8_t>(stream.ReadUB(4));
    return shape;
}

std::unique_ptr<SHAPE::RECORD> ReadShapeRecord(SHAPE& shape, Stream& stream) {
    if (stream.ReadUB(1)) return ReadEdgeRecord(stream);
    // The same five bits serve as state flags and as the end mark, which is all zeros.
    const uint32_t state = stream.ReadUB(5);
    if (state == 0) return std::make_unique<SHAPE::END_RECORD>();
    return ReadStyleRecord(shape, stream, state);
}

std::vector<std::unique_ptr<SHAPE::RECORD>> ReadShapeRecords(SHAPE& shape, Stream& stream) {
    std::vector<std::unique_ptr<SHAPE::RECORD>> records;
    // Every record takes at least six bits, and data that has run out reads
    // as an END record, so the loop ends with the bytes.
    while (stream.Tell() < shape.end) {
        records.push_back(ReadShapeRecord(shape, stream));
        // The END record is already stored here; a list cut off by `shape.end` has none.
        if (records.back()->kind == SHAPE::END_RECORD::kKind) break;
    }
    return records;
}

}  // namespace xvg::swf
