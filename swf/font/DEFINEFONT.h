#pragma once

// DefineFont, DefineFont2 and DefineFont3 (codes 10, 48, 75): an embedded
// font as raw glyph outlines (one SHAPE's bytes per glyph) with, for
// versions 2 and 3, its code table, layout metrics and kerning pairs. The
// font is complete after Parse; the SWF converter copies it into its own
// table by font id and parses a glyph's outline with ReadGlyphShapeRecords
// when it converts that glyph.
//
// Bad data is not reported beyond Parse's result: a glyph that would run
// past the tag's end stops the reader with 1, keeping the glyphs read so
// far and leaving the rest, the code table and the layout empty. Counts
// from the file never reserve more than the tag's bytes can hold: a glyph
// count whose offset table does not fit in the tag is refused the same way.

#include "swf/reader/Records.h"
#include "swf/reader/SHAPE.h"
#include "swf/reader/Tag.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xvg::swf {

struct KERNINGRECORD {
    uint16_t code1 = 0;
    uint16_t code2 = 0;
    int16_t adjustment = 0;
};

class DEFINEFONT : public Tag {
public:
    enum Flag : uint8_t {
        Bold = 0x01,
        Italic = 0x02,
        WideCodes = 0x04,
        WideOffsets = 0x08,
        ANSI = 0x10,
        SmallText = 0x20,
        ShiftJIS = 0x40,
        HasLayout = 0x80,
    };

    // 0, or 1 when a glyph would run past the tag's end.
    int Parse(Stream* body) override;

    std::vector<std::vector<uint8_t>> glyphs;
    // Character code of each glyph (versions 2 and 3).
    std::vector<uint16_t> codeTable;
    // With HasLayout only, like the metrics below.
    std::vector<int16_t> advances;
    std::vector<RECT> glyphBounds;
    std::vector<KERNINGRECORD> kerning;
    // 1 for code 10, 2 for code 48, 3 for code 75.
    int32_t version = 0;
    uint16_t fontId = 0;
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    uint8_t flags = 0;
    uint8_t languageCode = 0;
    std::string name;

private:
    int ParseFont1(Stream& body);
    int ParseFont2(Stream& body);
    // Reads glyph i's bytes at the window's position; false when they would
    // run past the tag's end.
    bool ReadGlyph(Stream& body, size_t index, uint32_t size);
    void ReadLayout(Stream& body, size_t glyphCount);
};

// Glyph `index`'s outline: a SHAPE of version 3 without styles, read up to
// its END record or the end of its bytes. Empty for an index out of range.
std::vector<std::unique_ptr<SHAPE::RECORD>> ReadGlyphShapeRecords(const DEFINEFONT& font, size_t index);

}  // namespace xvg::swf
