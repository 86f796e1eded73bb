/*
 * Reads a static text tag into its bounds, matrix and records: Parse calls ReadRecord until a zero
 * flag byte or the tag's end, handing down the two bit widths and one bit allowance that the
 * records share.
 */
#include "swf/font/DEFINETEXT.h"

#include "swf/stream/Stream.h"

#include <algorithm>

namespace xvg::swf {

int DEFINETEXT::Parse(Stream* body) {
    version = code == 11 ? 1 : 2;
    characterId = body->ReadUI16();
    bounds = ReadRect(*body);
    matrix = ReadMatrix(*body);
    const int32_t glyphBits = body->ReadUI8();
    const int32_t advanceBits = body->ReadUI8();
    // Clamped so that a position already past the tag's end gives no allowance instead of a
    // negative one.
    int64_t entryBudget = std::max<int64_t>(0, End() - body->Tell()) * 8;
    while (body->Tell() < End()) {
        if (!ReadRecord(*body, glyphBits, advanceBits, entryBudget)) break;
    }
    return 0;
}

bool DEFINETEXT::ReadRecord(Stream& body, int32_t glyphBits, int32_t advanceBits, int64_t& entryBudget) {
    TEXTRECORD record;
    record.flags = body.ReadUI8();
    if (record.flags == 0) return false;
    if (record.flags & TEXTRECORD::HasFont) record.fontId = body.ReadUI16();
    if (record.flags & TEXTRECORD::HasColor) record.color = version == 1 ? ReadRGB(body) : ReadRGBA(body);
    if (record.flags & TEXTRECORD::HasXOffset) record.xOffset = body.ReadSI16();
    if (record.flags & TEXTRECORD::HasYOffset) record.yOffset = body.ReadSI16();
    // The height depends on the font flag but is stored after the offsets, so it cannot be read
    // together with fontId.
    if (record.flags & TEXTRECORD::HasFont) record.textHeight = body.ReadUI16();
    // Entries of no bits at all would cost nothing to promise: they are
    // charged a byte each.
    const int64_t entryBits = glyphBits + advanceBits > 0 ? glyphBits + advanceBits : 8;
    // With 80 bits left and 5 + 11 bits an entry, a count of 200 is cut to 5.
    const int64_t count = std::min<int64_t>(body.ReadUI8(), entryBudget / entryBits);
    entryBudget -= count * entryBits;
    record.glyphs.resize(static_cast<size_t>(count));
    for (GLYPHENTRY& entry : record.glyphs) {
        entry.glyphIndex = body.ReadUB(glyphBits);
        entry.advance = body.ReadSB(advanceBits);
    }
    records.push_back(std::move(record));
    return true;
}

}  // namespace xvg::swf
