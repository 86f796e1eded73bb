/*
 * Holds the parts of Paragraph that are more than one-line forwards. Text and character styles go
 * to the StyledString base, while the paragraph style is stored beside them and does not affect
 * them.
 */
#include "text/Paragraph.h"

namespace zavra {

Paragraph::Paragraph(const StyledString& text, const ParagraphStyle& style) : StyledString(text), style_(style) {}

Paragraph::Paragraph(StyledString&& text, const ParagraphStyle& style)
    : StyledString(std::move(text)), style_(style)
{
}

Paragraph::Paragraph(const std::string& utf8, const ParagraphStyle& style,
                     const CharacterStyleContainer& characterStyle)
    : StyledString(utf8, characterStyle), style_(style)
{
}

Paragraph::Paragraph(const std::string& utf8, const ParagraphStyle& style,
                     const std::vector<CharacterStyleContainer>& characterStyles)
    : StyledString(utf8, characterStyles), style_(style)
{
}

// Wraps the text in a temporary styled string with one style throughout, then inserts it through
// the base.
void Paragraph::Insert(size_t pos, const std::u32string& text, const CharacterStyleContainer& style)
{
    StyledString::Insert(pos, StyledString(text, style));
}

bool Paragraph::HasUnderlineOrLink() const
{
    // Neighbours mostly share one pooled style: each is read once per run.
    const CharacterStyleContainer* previous = nullptr;
    for (size_t i = 0; i < GetLength(); ++i) {
        const CharacterStyleContainer& s = GetStyle(i);
        // Addresses are compared, not values: an equal style stored elsewhere is just read again,
        // with the same result.
        if (&s == previous)
            continue;
        previous = &s;
        if (s.underline || s.link)
            return true;
    }
    return false;
}

std::string Paragraph::ToString() const
{
    return "Paragraph text: " + GetUtf8Text();
}

} // namespace zavra
