/*
 * Builds the keys that name font faces and converts them to and from text. The setters each
 * replace one flag bit and leave the rest alone. Writing and parsing use the same word constants,
 * so the spellings agree in both directions.
 */
#include "text/FontFaceId.h"

#include <vector>

namespace zavra {

namespace {

const char kDefaultFamily[] = "default";
const char kBold[] = "bold";
const char kItalic[] = "italic";
const char kNormal[] = "normal";

// Empty fields vanish: "a::b:" gives "a" and "b". So ":bold:italic" has only two fields, and
// FromString answers it with the default face.
std::vector<std::string> SplitAtColons(const std::string& text)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ':') {
            ++i;
            continue;
        }
        const size_t end = text.find(':', i);
        const size_t stop = end == std::string::npos ? text.size() : end;
        fields.push_back(text.substr(i, stop - i));
        i = stop;
    }
    return fields;
}

} // namespace

FontFaceId::FontFaceId() : family_(kDefaultFamily), flags_(0) {}

FontFaceId::FontFaceId(std::string family, int flags)
    : family_(std::move(family)), flags_(static_cast<uint8_t>(flags & 0xFF))
{
}

// flags_ starts at 0 through its member initializer, which the two setters rely on as they keep
// the other bits.
FontFaceId::FontFaceId(std::string family, Weight weight, Style style) : family_(std::move(family))
{
    SetWeight(weight);
    SetStyle(style);
}

void FontFaceId::SetWeight(Weight weight)
{
    // With flags 5, Bold gives (5 & ~2) | 2 = 7, and Normal on 7 gives 5 again.
    flags_ = static_cast<uint8_t>((flags_ & ~kBoldFlag) | (weight == Weight::Bold ? kBoldFlag : 0));
}

void FontFaceId::SetStyle(Style style)
{
    flags_ = static_cast<uint8_t>((flags_ & ~kItalicFlag) | (style == Style::Italic ? kItalicFlag : 0));
}

std::string FontFaceId::ToString() const
{
    // Only the bold and italic bits are written: flags 7 and 3 give the same text.
    return family_ + ":" + ((flags_ & kBoldFlag) ? kBold : kNormal) + ":" +
           ((flags_ & kItalicFlag) ? kItalic : kNormal);
}

FontFaceId FontFaceId::FromString(const std::string& text)
{
    const std::vector<std::string> fields = SplitAtColons(text);
    if (fields.size() < 3)
        return FontFaceId();
    // Matching is exact and case-sensitive, and other words mean normal: "Arimo:Bold:italic" gives
    // flags 1. Fields after the third are ignored.
    return FontFaceId(fields[0], fields[1] == kBold ? Weight::Bold : Weight::Normal,
                      fields[2] == kItalic ? Style::Italic : Style::Normal);
}

std::string FontWeightToString(FontFaceId::Weight weight)
{
    return weight == FontFaceId::Weight::Bold ? kBold : kNormal;
}

std::string FontStyleToString(FontFaceId::Style style)
{
    return style == FontFaceId::Style::Italic ? kItalic : kNormal;
}

FontFaceId::Weight FontWeightFromString(const std::string& text)
{
    return text == kBold ? FontFaceId::Weight::Bold : FontFaceId::Weight::Normal;
}

FontFaceId::Style FontStyleFromString(const std::string& text)
{
    return text == kItalic ? FontFaceId::Style::Italic : FontFaceId::Style::Normal;
}

} // namespace zavra
