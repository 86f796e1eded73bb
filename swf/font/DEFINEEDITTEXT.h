#pragma once

// DefineEditText (code 37): a text field as its bounds, its flags, the font
// and format of its text and the text it starts with (plain or, with the
// HTML flag, in the player's small HTML subset). Complete after Parse; the
// movie player draws the initial text (a field's later changes come from
// scripts, which the player does not run).
//
// Nothing is reported: a truncated tag leaves the fields it did not reach at
// their defaults, and its strings end at the tag's end.

#include "swf/reader/Records.h"
#include "swf/reader/Tag.h"

#include <cstdint>
#include <string>

namespace xvg::swf {

class DEFINEEDITTEXT : public Tag {
public:
    // The two flag bytes as one number, the first byte high.
    enum Flag : uint16_t {
        HasText = 0x8000,
        WordWrap = 0x4000,
        Multiline = 0x2000,
        Password = 0x1000,
        ReadOnly = 0x0800,
        HasTextColor = 0x0400,
        HasMaxLength = 0x0200,
        HasFont = 0x0100,
        HasFontClass = 0x0080,
        AutoSize = 0x0040,
        HasLayout = 0x0020,
        NoSelect = 0x0010,
        Border = 0x0008,
        WasStatic = 0x0004,
        HTML = 0x0002,
        UseOutlines = 0x0001,
    };
    enum Align : uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };

    int Parse(Stream* body) override;

    bool Has(Flag flag) const { return (flags & flag) != 0; }

    RECT bounds;
    std::string fontClass;
    std::string variableName;
    // Bytes as the file holds them: UTF-8 from file version 6 on, a
    // single-byte code page before.
    std::string initialText;
    // Opaque black unless the tag gives a colour.
    RGBA textColor{0, 0, 0, 255};
    uint16_t characterId = 0;
    uint16_t flags = 0;
    uint16_t fontId = 0;
    // Twips.
    uint16_t fontHeight = 0;
    uint16_t maxLength = 0;
    uint8_t align = Left;
    // Twips.
    uint16_t leftMargin = 0;
    uint16_t rightMargin = 0;
    uint16_t indent = 0;
    int16_t leading = 0;
};

}  // namespace xvg::swf
