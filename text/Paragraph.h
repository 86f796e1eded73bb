/*
 * Pairs styled text with settings that hold for the paragraph as a whole. Editing calls pass to
 * the StyledString base, and the setters change only the ParagraphStyle member, so neither side
 * touches the other. ParagraphLayout keeps a pointer to the paragraph and shapes its text on
 * construction, so a paragraph must outlive its layout, and a text edit calls for a new one.
 */
#pragma once

// A styled string with a paragraph style: alignment, indent level and list
// type.

#include "text/StyledString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zavra {

// Fields are plain integers, not the enums, so a value outside the enums can be stored;
// ParagraphLayout gives a line of unknown alignment an offset of 0.
struct ParagraphStyle {
    enum Align : int32_t { kLeft = 0, kCenter = 1, kRight = 2, kJustify = 3 };
    enum ListType : int32_t { kNone = 0, kBullet = 1 };

    int32_t align = kLeft;
    // Each level indents by 36 text units.
    int32_t indent = 0;
    int32_t listType = kNone;

    ParagraphStyle() = default;
    ParagraphStyle(int32_t align_, int32_t indent_, int32_t listType_)
        : align(align_), indent(indent_), listType(listType_) {}

    // The sum is not clamped: a delta of -2 on indent 1 leaves -1.
    void AddIndent(int32_t delta) { indent += delta; }

    bool operator==(const ParagraphStyle& o) const
    {
        return align == o.align && indent == o.indent && listType == o.listType;
    }
    bool operator!=(const ParagraphStyle& o) const { return !(*this == o); }
};

// Inheritance is private so that outside code cannot treat a paragraph as a modifiable
// StyledString; what it may use is forwarded or re-exported below.
class Paragraph : private StyledString {
public:
    Paragraph(const StyledString& text, const ParagraphStyle& style);
    Paragraph(StyledString&& text, const ParagraphStyle& style);
    Paragraph(const std::string& utf8, const ParagraphStyle& style, const CharacterStyleContainer& characterStyle);
    Paragraph(const std::string& utf8, const ParagraphStyle& style,
              const std::vector<CharacterStyleContainer>& characterStyles);
    Paragraph(const Paragraph&) = default;
    // noexcept lets a std::vector move paragraphs instead of copying them when it grows.
    Paragraph(Paragraph&&) noexcept = default;
    Paragraph& operator=(const Paragraph&) = default;
    Paragraph& operator=(Paragraph&&) noexcept = default;
    ~Paragraph() override = default;

    // Refers to this same object, so it shows later edits and lasts only as long as the paragraph.
    const StyledString& GetStyledString() const { return *this; }

    void Insert(size_t pos, const StyledString& text) { StyledString::Insert(pos, text); }
    void Insert(size_t pos, const std::u32string& text, const CharacterStyleContainer& style);
    void Erase(size_t pos, size_t count) { StyledString::Erase(pos, count); }
    bool ApplyStyle(size_t pos, size_t count, const CharacterStyleContainer& style, bool replace)
    {
        return StyledString::ApplyStyle(pos, count, style, replace);
    }

    using StyledString::GetLength;
    using StyledString::GetStyle;
    using StyledString::GetStyleRuns;
    using StyledString::GetText;
    using StyledString::GetUtf8Text;

    // Reads the stored underline and link values whatever `has` says.
    bool HasUnderlineOrLink() const;

    const ParagraphStyle& GetParagraphStyle() const { return style_; }
    void SetParagraphStyle(const ParagraphStyle& style) { style_ = style; }
    int32_t GetAlign() const { return style_.align; }
    void SetAlign(int32_t align) { style_.align = align; }
    int32_t GetIndent() const { return style_.indent; }
    // ParagraphLayout reads the indent both when it breaks lines and when it places them, so lines
    // must be broken again after a change.
    void SetIndent(int32_t indent) { style_.indent = indent; }
    int32_t GetListType() const { return style_.listType; }
    void SetListType(int32_t listType) { style_.listType = listType; }

    // "Paragraph text: " and the text, for diagnostics.
    std::string ToString() const;

    // The paragraph style is compared first, so a difference there spares comparing the text.
    bool operator==(const Paragraph& o) const { return style_ == o.style_ && GetStyledString() == o.GetStyledString(); }
    bool operator!=(const Paragraph& o) const { return !(*this == o); }

private:
    ParagraphStyle style_;
};

} // namespace zavra
