#include "swf/font/DEFINEFONT.h"

#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

namespace xvg::swf {

namespace {

int32_t VersionOf(uint16_t code) {
    switch (code) {
        case 10: return 1;
        case 48: return 2;
        case 75: return 3;
        default: return 0;
    }
}

// Bytes the tag declares after the window's position.
int64_t BytesLeft(const Tag& tag, Stream& body) { return tag.End() - body.Tell(); }

}  // namespace

int DEFINEFONT::Parse(Stream* body) {
    version = VersionOf(code);
    fontId = body->ReadUI16();
    return version == 1 ? ParseFont1(*body) : ParseFont2(*body);
}

bool DEFINEFONT::ReadGlyph(Stream& body, size_t index, uint32_t size) {
    if (static_cast<int64_t>(body.Tell()) + size > End()) return false;
    if (size != 0) glyphs[index] = ReadBytes(body, size);
    return true;
}

int DEFINEFONT::ParseFont1(Stream& body) {
    const int32_t tableStart = body.Tell();
    const uint16_t first = body.ReadUI16();
    const size_t count = first / 2;
    // The offset table is `first` bytes long; one that does not fit in the
    // tag (or in the file) names glyphs that are not there.
    if (static_cast<int64_t>(first) > End() - tableStart) return 1;
    std::vector<uint16_t> offsets(count + 1, 0);
    if (count > 0) offsets[0] = first;
    if (first > 3)
        for (size_t i = 1; i < count; ++i) offsets[i] = body.ReadUI16();
    offsets[count] = static_cast<uint16_t>(End() - tableStart);
    if (body.HasShortRead()) return 1;
    glyphs.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t size = static_cast<uint32_t>(offsets[i + 1]) - offsets[i];
        if (!ReadGlyph(body, i, size)) return 1;
    }
    return 0;
}

int DEFINEFONT::ParseFont2(Stream& body) {
    flags = body.ReadUI8();
    languageCode = body.ReadUI8();
    const uint8_t nameLength = body.ReadUI8();
    name = body.ReadString(nameLength, 0);
    const size_t count = body.ReadUI16();
    if (count == 0) return 0;
    const bool wideOffsets = (flags & WideOffsets) != 0;
    const int64_t tableBytes = static_cast<int64_t>(count + 1) * (wideOffsets ? 4 : 2);
    // An offset table that does not fit in the tag (or in the file) names
    // glyphs that are not there.
    if (tableBytes > BytesLeft(*this, body)) return 1;
    std::vector<uint32_t> offsets(count + 1, 0);
    for (uint32_t& offset : offsets) offset = wideOffsets ? body.ReadUI32() : body.ReadUI16();
    if (body.HasShortRead()) return 1;
    glyphs.resize(count);
    for (size_t i = 0; i < count; ++i)
        if (!ReadGlyph(body, i, offsets[i + 1] - offsets[i])) return 1;
    // The glyph count is bounded by the offset table's bytes, so these
    // arrays stay within a few times the tag's size even when cut short.
    const bool wideCodes = (flags & WideCodes) != 0;
    codeTable.resize(count);
    for (uint16_t& c : codeTable) c = wideCodes ? body.ReadUI16() : body.ReadUI8();
    if (flags & HasLayout) ReadLayout(body, count);
    return 0;
}

void DEFINEFONT::ReadLayout(Stream& body, size_t glyphCount) {
    ascent = body.ReadSI16();
    descent = body.ReadSI16();
    leading = body.ReadSI16();
    advances.resize(glyphCount);
    for (int16_t& a : advances) a = body.ReadSI16();
    glyphBounds.resize(glyphCount);
    for (RECT& r : glyphBounds) r = ReadRect(body);
    const uint16_t kerningCount = body.ReadUI16();
    const bool wideCodes = (flags & WideCodes) != 0;
    // The count stops where the data does: the record that ran short is
    // the last, so the list never outgrows the bytes that are there.
    for (uint16_t i = 0; i < kerningCount; ++i) {
        KERNINGRECORD k;
        k.code1 = wideCodes ? body.ReadUI16() : body.ReadUI8();
        k.code2 = wideCodes ? body.ReadUI16() : body.ReadUI8();
        k.adjustment = body.ReadSI16();
        kerning.push_back(k);
        if (body.HasShortRead()) break;
    }
}

std::vector<std::unique_ptr<SHAPE::RECORD>> ReadGlyphShapeRecords(const DEFINEFONT& font, size_t index) {
    if (index >= font.glyphs.size()) return {};
    const std::vector<uint8_t>& bytes = font.glyphs[index];
    StreamReader memory(bytes.data(), bytes.size());
    Stream stream(&memory, bytes.size());
    SHAPE shape;
    shape.version = 3;
    shape.end = static_cast<int64_t>(bytes.size());
    shape.fillBits = static_cast<uint8_t>(stream.ReadUB(4));
    shape.lineBits = static_cast<uint8_t>(stream.ReadUB(4));
    return ReadShapeRecords(shape, stream);
}

}  // namespace xvg::swf
