/*
 * Reads a morph's paired start and end styles and edge lists, then builds the shape at a given
 * ratio by blending the pairs. At blends fills and lines itself, while Interpolate walks both edge
 * lists and writes the blended edges through RecordWriter into a fresh bit stream. That stream
 * goes through ConvertShapeRecords, and the result is kept in recordings_. Read has to finish
 * before the first call to At, because Read takes no lock.
 */
#include "swf/player/MorphShape.h"

#include "swf/shape/ShapeConverter.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

#include <algorithm>
#include <cmath>

namespace xvg::player {

namespace {

using swf::SHAPE;

// Shape records written bit by bit, most significant bit first.
class RecordWriter {
public:
    // A byte is added only when its first bit arrives, so a partly filled last byte is padded with
    // zeros on the right. UB(5, 3) on an empty writer leaves 0xA0 and used_ at 3.
    void UB(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= static_cast<uint8_t>(0x80u >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void SB(int32_t value, int bits) { UB(static_cast<uint32_t>(value) & ((bits >= 32) ? ~0u : ((1u << bits) - 1)), bits); }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// Smallest two's complement width that holds the value, capped at 32: 0 and -1 need 1 bit, 5 needs
// 4. The 64-bit type keeps the shifts and the negation from overflowing.
int SignedBits(int64_t value) {
    int bits = 1;
    while (bits < 32 && (value < -(int64_t{1} << (bits - 1)) || value >= (int64_t{1} << (bits - 1)))) ++bits;
    return bits;
}

// Style indices start at 1 and 0 means no style, so the width must hold the count itself: 3 styles
// need 2 bits, 4 need 3, and none need 0.
int UnsignedBits(size_t count) {
    int bits = 0;
    while (bits < 16 && (size_t{1} << bits) <= count) ++bits;
    return bits;
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

int32_t LerpInt(int32_t a, int32_t b, double t) { return static_cast<int32_t>(std::lround(Lerp(a, b, t))); }

uint8_t LerpByte(uint8_t a, uint8_t b, double t) {
    return static_cast<uint8_t>(std::clamp<long>(std::lround(Lerp(a, b, t)), 0, 255));
}

swf::RGBA LerpColor(const swf::RGBA& a, const swf::RGBA& b, double t) {
    return {LerpByte(a.red, b.red, t), LerpByte(a.green, b.green, t), LerpByte(a.blue, b.blue, t),
            LerpByte(a.alpha, b.alpha, t)};
}

// Blends each component on its own without splitting off a rotation, so scales of 1 and -1 meet at
// 0 halfway. The braces fill MATRIX by position.
swf::MATRIX LerpMatrix(const swf::MATRIX& a, const swf::MATRIX& b, double t) {
    const auto f = [t](float x, float y) { return static_cast<float>(Lerp(x, y, t)); };
    return {f(a.scaleX, b.scaleX),         f(a.scaleY, b.scaleY),         f(a.rotateSkew0, b.rotateSkew0),
            f(a.rotateSkew1, b.rotateSkew1), f(a.translateX, b.translateX), f(a.translateY, b.translateY)};
}

swf::FILLSTYLE LerpFill(const swf::FILLSTYLE& a, const swf::FILLSTYLE& b, double t) {
    // Starting from a copy keeps the type, bitmap id and gradient modes, which ReadMorphFill sets
    // alike in both styles.
    swf::FILLSTYLE out = a;
    out.color = LerpColor(a.color, b.color, t);
    out.matrix = LerpMatrix(a.matrix, b.matrix, t);
    out.gradient.focalPoint = static_cast<float>(Lerp(a.gradient.focalPoint, b.gradient.focalPoint, t));
    const size_t stops = std::min(a.gradient.records.size(), b.gradient.records.size());
    out.gradient.records.resize(stops);
    for (size_t i = 0; i < stops; ++i) {
        out.gradient.records[i].ratio = LerpByte(a.gradient.records[i].ratio, b.gradient.records[i].ratio, t);
        out.gradient.records[i].color = LerpColor(a.gradient.records[i].color, b.gradient.records[i].color, t);
    }
    return out;
}

bool IsGradient(uint8_t type) { return type == 0x10 || type == 0x12 || type == 0x13; }
bool IsBitmap(uint8_t type) { return type >= 0x40 && type <= 0x43; }

// One MORPHFILLSTYLE into its start and end styles; false for a type the
// format does not have (the rest of the array cannot be found then).
bool ReadMorphFill(Stream& s, swf::FILLSTYLE& start, swf::FILLSTYLE& end) {
    start.type = end.type = s.ReadUI8();
    if (start.type == 0x00) {
        start.color = swf::ReadRGBA(s);
        end.color = swf::ReadRGBA(s);
        return true;
    }
    if (IsGradient(start.type)) {
        start.matrix = swf::ReadMatrix(s);
        end.matrix = swf::ReadMatrix(s);
        // The flags byte packs the spread mode in the top two bits, the interpolation mode in the
        // next two and the stop count in the low four: 0x52 gives spread 1, interpolation 1 and 2
        // stops.
        const uint8_t flags = s.ReadUI8();
        start.gradient.spreadMode = end.gradient.spreadMode = static_cast<uint8_t>(flags >> 6);
        start.gradient.interpolationMode = end.gradient.interpolationMode = static_cast<uint8_t>((flags >> 4) & 3);
        const int count = flags & 0x0F;
        for (int i = 0; i < count && !s.IsExhausted(); ++i) {
            swf::GRADRECORD a, b;
            a.ratio = s.ReadUI8();
            a.color = swf::ReadRGBA(s);
            b.ratio = s.ReadUI8();
            b.color = swf::ReadRGBA(s);
            start.gradient.records.push_back(a);
            end.gradient.records.push_back(b);
        }
        start.gradient.count = end.gradient.count = static_cast<uint8_t>(start.gradient.records.size());
        if (start.type == 0x13) {
            start.gradient.focal = end.gradient.focal = true;
            start.gradient.focalPoint = s.ReadFixed8();
            end.gradient.focalPoint = s.ReadFixed8();
        }
        return true;
    }
    if (IsBitmap(start.type)) {
        start.bitmapId = end.bitmapId = s.ReadUI16();
        start.matrix = swf::ReadMatrix(s);
        end.matrix = swf::ReadMatrix(s);
        return true;
    }
    return false;
}

// A first byte of 0xFF means the real count follows in 16 bits, so the bytes FF 2C 01 give 300.
uint32_t ReadCount(Stream& s) {
    const uint32_t count = s.ReadUI8();
    return count == 0xFF ? s.ReadUI16() : count;
}

// The flags go out as line, fill 1, fill 0, move, but the values follow in the reverse order:
// move, fill 0, fill 1, line. The record format wants both orders, so neither can be rearranged to
// match the other.
void WriteStyle(RecordWriter& w, const SHAPE::STYLE_RECORD& r, int32_t x, int32_t y, int fillBits, int lineBits) {
    w.UB(0, 1);
    w.UB(0, 1);  // no new styles
    w.UB(r.stateLineStyle, 1);
    w.UB(r.stateFillStyle1, 1);
    w.UB(r.stateFillStyle0, 1);
    w.UB(r.stateMoveTo, 1);
    if (r.stateMoveTo) {
        const int bits = std::max(SignedBits(x), SignedBits(y));
        w.UB(static_cast<uint32_t>(bits), 5);
        w.SB(x, bits);
        w.SB(y, bits);
    }
    if (r.stateFillStyle0) w.UB(r.fillStyle0, fillBits);
    if (r.stateFillStyle1) w.UB(r.fillStyle1, fillBits);
    if (r.stateLineStyle) w.UB(r.lineStyle, lineBits);
}

// An edge as a curve: control and anchor deltas; a straight edge's control
// point lies halfway.
struct Curve {
    // The control delta runs from the current point and the anchor delta from the control point,
    // so cx + ax is the whole horizontal step.
    int32_t cx, cy, ax, ay;
    bool straight;
};

Curve AsCurve(const SHAPE::RECORD& record) {
    if (record.kind == SHAPE::STRAIGHT_EDGE_RECORD::kKind) {
        const auto& e = static_cast<const SHAPE::STRAIGHT_EDGE_RECORD&>(record);
        // Halving drops the remainder, so the anchor takes the rest and the sum stays exact: a
        // delta of 5 splits into 2 and 3.
        const int32_t half = e.deltaX / 2, halfY = e.deltaY / 2;
        return {half, halfY, e.deltaX - half, e.deltaY - halfY, true};
    }
    const auto& c = static_cast<const SHAPE::CURVED_EDGE_RECORD&>(record);
    return {c.controlDeltaX, c.controlDeltaY, c.anchorDeltaX, c.anchorDeltaY, false};
}

void WriteEdge(RecordWriter& w, const SHAPE::RECORD& start, const SHAPE::RECORD& end, double t) {
    const Curve a = AsCurve(start), b = AsCurve(end);
    if (a.straight && b.straight) {
        const int32_t dx = LerpInt(a.cx + a.ax, b.cx + b.ax, t), dy = LerpInt(a.cy + a.ay, b.cy + b.ay, t);
        // The record stores the width minus 2 in four bits, which limits it to 2 through 17.
        const int bits = std::clamp(std::max(SignedBits(dx), SignedBits(dy)), 2, 17);
        w.UB(1, 1);
        w.UB(1, 1);
        w.UB(static_cast<uint32_t>(bits - 2), 4);
        w.UB(1, 1);  // a general line
        w.SB(dx, bits);
        w.SB(dy, bits);
        return;
    }
    // Reached when either edge is curved. A line of (10, 0) facing a curve with control (4, 6) and
    // anchor (4, -6) gives 5, 3, 5, -3 at 0.5.
    const int32_t v[4] = {LerpInt(a.cx, b.cx, t), LerpInt(a.cy, b.cy, t), LerpInt(a.ax, b.ax, t), LerpInt(a.ay, b.ay, t)};
    int bits = 2;
    for (int32_t value : v) bits = std::max(bits, SignedBits(value));
    bits = std::min(bits, 17);
    w.UB(1, 1);
    w.UB(0, 1);
    w.UB(static_cast<uint32_t>(bits - 2), 4);
    for (int32_t value : v) w.SB(value, bits);
}

bool IsEdge(const SHAPE::RECORD* r) {
    return r != nullptr && (r->kind == SHAPE::STRAIGHT_EDGE_RECORD::kKind || r->kind == SHAPE::CURVED_EDGE_RECORD::kKind);
}

}  // namespace

void MorphShape::Read(uint16_t code, Stream& s, int64_t end) {
    startBounds_ = swf::ReadRect(s);
    endBounds_ = swf::ReadRect(s);
    if (code == 84) {
        swf::ReadRect(s);
        swf::ReadRect(s);
        s.ReadUI8();  // reserved bits and the stroke-scaling flags
    }
    // The offset counts from the byte after itself, so Tell is taken once it has been read: a
    // field ending at 40 with an offset of 100 puts the end edges at 140.
    const uint32_t offset = s.ReadUI32();
    const int64_t endEdges = s.Tell() + static_cast<int64_t>(offset);
    const uint32_t fillCount = ReadCount(s);
    for (uint32_t i = 0; i < fillCount && !s.IsExhausted(); ++i) {
        Fill fill;
        // The size of an unknown fill is unknown too, so reading stops here with earlier fills
        // kept and both edge lists empty.
        if (!ReadMorphFill(s, fill.start, fill.end)) return;
        fills_.push_back(fill);
    }
    const uint32_t lineCount = ReadCount(s);
    for (uint32_t i = 0; i < lineCount && !s.IsExhausted(); ++i) {
        Line line;
        line.start.width = s.ReadUI16();
        line.end.width = s.ReadUI16();
        if (code == 84) {
            line.start.startCapStyle = static_cast<uint8_t>(s.ReadUB(2));
            line.start.joinStyle = static_cast<uint8_t>(s.ReadUB(2));
            line.start.hasFill = s.ReadUB(1) != 0;
            line.start.noHScale = s.ReadUB(1) != 0;
            line.start.noVScale = s.ReadUB(1) != 0;
            line.start.pixelHinting = s.ReadUB(1) != 0;
            s.ReadUB(5);
            line.start.noClose = s.ReadUB(1) != 0;
            line.start.endCapStyle = static_cast<uint8_t>(s.ReadUB(2));
            if (line.start.joinStyle == 2) line.start.miterLimitFactor = s.ReadUI16();
        }
        if (line.start.hasFill) {
            if (!ReadMorphFill(s, line.start.fillStyle, line.end.fillStyle)) return;
        } else {
            line.start.color = swf::ReadRGBA(s);
            line.end.color = swf::ReadRGBA(s);
        }
        // Caps, joins and flags were read into the start style only. The whole style is copied
        // across, and the three values that belong to the end are saved first and put back.
        const uint16_t endWidth = line.end.width;
        const swf::RGBA endColor = line.end.color;
        const swf::FILLSTYLE endFill = line.end.fillStyle;
        line.end = line.start;
        line.end.width = endWidth;
        line.end.color = endColor;
        line.end.fillStyle = endFill;
        lines_.push_back(line);
    }
    // The order matters, since the start edges come first in the tag and the skip is forward only.
    for (Records* records : {&start_, &end_}) {
        s.Align();
        // The end edges start where the offset says, whatever the start
        // edges took.
        if (records == &end_ && s.Tell() < endEdges) Skip(s, endEdges - s.Tell());
        SHAPE header;
        header.version = 3;
        header.end = end;
        header.fillBits = static_cast<uint8_t>(s.ReadUB(4));
        header.lineBits = static_cast<uint8_t>(s.ReadUB(4));
        *records = swf::ReadShapeRecords(header, s);
    }
}

swf::RECT MorphShape::BoundsAt(uint16_t ratio) const {
    const double t = ratio / 65535.0;
    return {LerpInt(startBounds_.xMin, endBounds_.xMin, t), LerpInt(startBounds_.xMax, endBounds_.xMax, t),
            LerpInt(startBounds_.yMin, endBounds_.yMin, t), LerpInt(startBounds_.yMax, endBounds_.yMax, t)};
}

std::vector<uint8_t> MorphShape::Interpolate(double t, uint8_t& fillBits, uint8_t& lineBits) const {
    fillBits = static_cast<uint8_t>(UnsignedBits(fills_.size()));
    lineBits = static_cast<uint8_t>(UnsignedBits(lines_.size()));
    RecordWriter w;
    // Cursor into the end list, which moves apart from the start list. With start records move,
    // edge, fill change, edge and end records move, edge, edge it goes 1, 2, 2, 3.
    size_t e = 0;
    const auto endAt = [&]() -> const SHAPE::RECORD* { return e < end_.size() ? end_[e].get() : nullptr; };
    for (const std::unique_ptr<SHAPE::RECORD>& record : start_) {
        if (record->kind == SHAPE::END_RECORD::kKind) break;
        if (record->kind == SHAPE::STYLE_RECORD::kKind) {
            const auto& style = static_cast<const SHAPE::STYLE_RECORD&>(*record);
            int32_t x = style.moveDeltaX, y = style.moveDeltaY;
            // The end edges repeat only the start's moves.
            const SHAPE::RECORD* other = endAt();
            if (style.stateMoveTo && other != nullptr && other->kind == SHAPE::STYLE_RECORD::kKind) {
                const auto& move = static_cast<const SHAPE::STYLE_RECORD&>(*other);
                if (move.stateMoveTo) {
                    x = LerpInt(x, move.moveDeltaX, t);
                    y = LerpInt(y, move.moveDeltaY, t);
                }
                ++e;
            }
            WriteStyle(w, style, x, y, fillBits, lineBits);
            continue;
        }
        // End style records the start has no move for are passed over.
        while (endAt() != nullptr && endAt()->kind == SHAPE::STYLE_RECORD::kKind) ++e;
        const SHAPE::RECORD* other = endAt();
        // With no end edge left, the start edge is paired with itself and so keeps its shape at
        // every ratio.
        WriteEdge(w, *record, IsEdge(other) ? *other : *record, t);
        if (IsEdge(other)) ++e;
    }
    // Six zero bits form the end record, a non-edge record with no flag set.
    w.UB(0, 6);
    return w.Take();
}

const ShapeRecording& MorphShape::At(uint16_t ratio) const {
    // Held through the conversion, so a second thread asking for the same ratio waits and then
    // finds the finished recording.
    std::lock_guard<std::mutex> lock(mutex_);
    std::unique_ptr<ShapeRecording>& slot = recordings_[ratio];
    if (slot) return *slot;
    const double t = ratio / 65535.0;
    std::vector<swf::FILLSTYLE> fills;
    for (const Fill& fill : fills_) fills.push_back(LerpFill(fill.start, fill.end, t));
    std::vector<swf::LINESTYLE2> lines;
    for (const Line& line : lines_) {
        swf::LINESTYLE2 style = line.start;
        style.width = static_cast<uint16_t>(std::clamp<int32_t>(LerpInt(line.start.width, line.end.width, t), 0, 65535));
        style.color = LerpColor(line.start.color, line.end.color, t);
        style.fillStyle = LerpFill(line.start.fillStyle, line.end.fillStyle, t);
        lines.push_back(style);
    }
    SHAPE header;
    header.version = 3;
    // Interpolate also sets the header's two index widths, which the converter needs to read these
    // bytes, so it runs before the conversion.
    std::vector<uint8_t> bytes = Interpolate(t, header.fillBits, header.lineBits);
    header.end = static_cast<int64_t>(bytes.size());
    StreamReader memory(bytes.data(), bytes.size());
    Stream stream(&memory, bytes.size());
    slot = std::make_unique<ShapeRecording>();
    ConvertShapeRecords(*slot, header, stream, fills, lines, nullptr);
    return *slot;
}

}  // namespace xvg::player
