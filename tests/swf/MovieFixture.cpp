/*
 * Writes the basic tags of a test movie and wraps them into a file. The tag builders return bytes
 * that callers join in playing order, with placements and removals taking effect at the next
 * ShowFrame. Sprite and MovieFile append the End tag themselves, so the tags passed to them should
 * not carry one.
 */
#include "MovieFixture.h"

#include <algorithm>
#include <cmath>

namespace swftest {

namespace {

// The minimum is 2 because Edge stores the width less 2 in an unsigned field.
int BitsFor(std::initializer_list<int32_t> values) {
    int bits = 2;
    for (int32_t v : values) bits = std::max(bits, SignedBits(v));
    return bits;
}

// A straight edge with both deltas: 200 needs 9 signed bits, stored as 7. The 4-bit field allows
// up to 17 bits, so deltas must stay within -65536 to 65535.
void Edge(BitWriter& w, int32_t dx, int32_t dy) {
    const int bits = BitsFor({dx, dy});
    w.UB(1, 1).UB(1, 1).UB(static_cast<uint32_t>(bits - 2), 4).UB(1, 1).SB(dx, bits).SB(dy, bits);
}

}  // namespace

Bytes RectangleShape(uint16_t id, const Rect& rect, const Color& color) {
    BitWriter w;
    w.U16(id);
    WriteRect(w, rect);
    w.U8(1).U8(0x00);  // one solid fill
    WriteRGBA(w, color);
    w.U8(0);                   // no line style
    w.UB(1, 4).UB(0, 4);       // 1 fill bit, 0 line bits
    const int moveBits = BitsFor({rect.xMin, rect.yMin});
    // Style change: move to the top-left corner, fill style 1 on the right.
    w.UB(0, 1).UB(0, 1).UB(0, 1).UB(1, 1).UB(0, 1).UB(1, 1);
    w.UB(static_cast<uint32_t>(moveBits), 5).SB(rect.xMin, moveBits).SB(rect.yMin, moveBits);
    w.UB(1, 1);
    const int32_t width = rect.xMax - rect.xMin, height = rect.yMax - rect.yMin;
    // Clockwise from the top left and back to it, which keeps the inside on the right, where the
    // fill is.
    Edge(w, width, 0);
    Edge(w, 0, height);
    Edge(w, -width, 0);
    Edge(w, 0, -height);
    w.UB(0, 6);
    return Tag(32, w.Take(), true);
}

Bytes Place(const Placement& p) {
    BitWriter w;
    // Each flag announces an optional field, and the fields must follow in the order below. A
    // character with only a matrix gives 0x06.
    const uint32_t flags = (p.clipDepth ? 0x40 : 0) | (p.ratio ? 0x10 : 0) | (p.colors ? 0x08 : 0) |
                           (p.matrix ? 0x04 : 0) | (p.character ? 0x02 : 0) | (p.move ? 0x01 : 0);
    w.U8(flags).U16(p.depth);
    if (p.character) w.U16(*p.character);
    if (p.matrix) WriteMatrix(w, *p.matrix);
    if (p.colors) {
        int bits = 2;
        for (int v : *p.colors) bits = std::max(bits, SignedBits(v));
        w.Align();
        w.UB(1, 1).UB(1, 1).UB(static_cast<uint32_t>(bits), 4);
        for (int v : *p.colors) w.SB(v, bits);
        w.Align();
    }
    if (p.ratio) w.U16(*p.ratio);
    if (p.clipDepth) w.U16(*p.clipDepth);
    return Tag(26, w.Take());
}

Bytes Remove(uint16_t depth) {
    BitWriter w;
    w.U16(depth);
    return Tag(28, w.Take());
}

Bytes ShowFrame() { return Tag(1, {}); }
Bytes End() { return Tag(0, {}); }

Bytes Sprite(uint16_t id, uint16_t frameCount, const Bytes& tags) {
    BitWriter w;
    w.U16(id).U16(frameCount).Raw(tags).Raw(End());
    return Tag(39, w.Take(), true);
}

Bytes MovieFile(const Bytes& tags, uint16_t frameCount, double frameRate, bool compressed) {
    Movie movie;
    movie.version = 8;
    movie.frame = {0, 4000, 0, 2000, std::nullopt};
    // The rate is 8.8 fixed point: 12.5 becomes 3200.
    movie.frameRate = static_cast<uint16_t>(std::lround(frameRate * 256.0));
    movie.frameCount = frameCount;
    movie.tags = Concat({tags, End()});
    movie.compressed = compressed;
    return File(movie);
}

}  // namespace swftest
