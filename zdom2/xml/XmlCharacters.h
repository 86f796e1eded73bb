#pragma once

// The characters an XML document may hold (XML 1.0: tab, line feed,
// carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to
// U+10FFFF, as well-formed UTF-8), for the document reader and writer.
//
// tinyxml2 passes other bytes through: a malformed UTF-8 sequence or a
// control character is read into a value as it stands, and a character
// reference to one ("&#0;", "&#xD800;") is decoded into the value (the
// reference to NUL ends the string there). The reader repairs the text
// before it is parsed, so that nothing of the kind reaches a value, and
// the writer refuses a value that holds one, so that what it writes is
// always well-formed.
//
// tinyxml2 keeps an '&' that starts no reference it knows as it stands,
// but writes a byte of the text before it in its place once an earlier
// reference in the same value was decoded; the repair writes such an '&'
// as "&amp;", so that it reads as itself.
//
// tinyxml2 also refuses a processing instruction anywhere but before
// everything else in the document, while XML allows one wherever a comment
// may stand; the reader's repair drops them, as it passes over comments.
//
// Stateless; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace zdom2 {

class XmlCharacters {
public:
    // What Repair did.
    struct Repair {
        // The text to parse.
        std::string text;
        // How many characters were replaced, and the line (from 1) of the
        // first one; 0 and 0 when the text was already sound.
        size_t replaced = 0;
        size_t firstLine = 0;
        // How many processing instructions were dropped.
        size_t instructions = 0;
    };

    // The text with each malformed UTF-8 sequence (each maximal
    // subpart, as Unicode recommends) and each character XML does not allow
    // replaced by U+FFFD, and each character reference to one (decimal or
    // hexadecimal, also beyond U+10FFFF) by "&#xFFFD;". References inside
    // comments, CDATA sections, processing instructions and declarations
    // are left alone: they are not references there. Processing
    // instructions other than the XML declaration are dropped (their line
    // breaks kept). An '&' in character data or an attribute value that
    // starts no reference the parser decodes is written "&amp;" (and not
    // counted as replaced: it reads as itself). Bytes from the first NUL on
    // are dropped, as the parser reads a zero-terminated text.
    static Repair RepairText(std::string_view text);

    // Whether RepairText could change the text: false means it gives the
    // text back as it stands (up to its first NUL), with nothing replaced
    // or dropped, so the reader may parse the text itself. Reads sixteen
    // bytes at a time where there is nothing to look at; a character
    // reference or processing instruction that would be repaired in some
    // context counts wherever it stands (the repair then decides).
    static bool NeedsRepair(std::string_view text);

    // The offset of the first byte of text that is not part of an allowed
    // character in well-formed UTF-8 (a NUL included), or npos when there
    // is none.
    static size_t FirstForbidden(std::string_view text);

    // Whether the code point is one XML allows in a document.
    static bool IsAllowed(char32_t c);
};

} // namespace zdom2
