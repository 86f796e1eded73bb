#pragma once

// DefineText and DefineText2 (codes 11, 33): a static text as its bounds,
// its matrix and its text records, each a run of glyph entries in one font,
// height and colour. Complete after Parse; the SWF converter turns the
// records into positioned glyphs of the fonts they name.
//
// Nothing is reported: a truncated text ends at the tag's end or at a zero
// record byte. The glyph entries of all records together never take more
// bits than the body has (an entry of zero bits counts as a byte), so a
// count from the file cannot reserve memory the data does not back.

#include "swf/reader/Records.h"
#include "swf/reader/Tag.h"

#include <cstdint>
#include <vector>

namespace xvg::swf {

struct GLYPHENTRY {
    uint32_t glyphIndex = 0;
    // Twips.
    int32_t advance = 0;
};

struct TEXTRECORD {
    enum Flag : uint8_t {
        HasXOffset = 0x01,
        HasYOffset = 0x02,
        HasColor = 0x04,
        HasFont = 0x08,
    };

    std::vector<GLYPHENTRY> glyphs;
    // Alpha 255 in DefineText.
    RGBA color;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    uint16_t fontId = 0;
    // Twips.
    uint16_t textHeight = 0;
    // The record's first byte; the type bit 0x80 stays in it.
    uint8_t flags = 0;
};

class DEFINETEXT : public Tag {
public:
    int Parse(Stream* body) override;

    MATRIX matrix;
    RECT bounds;
    // In file order, without the end record.
    std::vector<TEXTRECORD> records;
    // 1 for code 11, 2 for code 33.
    int32_t version = 0;
    uint16_t characterId = 0;

private:
    // Reads one record; false at the end record. `entryBudget` is what is
    // left of the body's entry allowance.
    bool ReadRecord(Stream& body, int32_t glyphBits, int32_t advanceBits, int64_t& entryBudget);
};

}  // namespace xvg::swf
