#pragma once

// The rich-text value: an optional layout width and a list of paragraphs.
// Offsets over a whole text count every character plus one position per
// paragraph break (U+000A): paragraph k starts at the sum of (length + 1)
// of the paragraphs before it. Offsets and counts are clamped; nothing
// throws but allocation and an index past the paragraphs.

#include "text/Paragraph.h"
#include "text/StyledString.h"

#include <string>
#include <vector>

namespace zavra {

struct TextLocation {
    // Clamped to the text's length.
    size_t offset = 0;
    size_t paragraph = 0;
    size_t paragraphStart = 0;

    bool operator==(const TextLocation& o) const
    {
        return offset == o.offset && paragraph == o.paragraph && paragraphStart == o.paragraphStart;
    }
};

class Text {
public:
    // The width of a text without a fixed box width.
    static constexpr double kNoWidth = -1.0;

    Text() = default;
    // Split into paragraphs at each U+000A; "" gives no paragraphs.
    Text(const std::string& utf8, const CharacterStyleContainer& style, double width);
    Text(std::vector<Paragraph> paragraphs, double width);

    double GetWidth() const { return width_; }
    void SetWidth(double width) { width_ = width; }
    const std::vector<Paragraph>& GetParagraphs() const { return paragraphs_; }
    size_t GetParagraphCount() const { return paragraphs_.size(); }
    // Throws std::out_of_range for an index past the paragraphs.
    const Paragraph& GetParagraph(size_t index) const;

    size_t GetLength() const;
    std::u32string GetPlainText() const;
    std::string GetUtf8PlainText() const;

    // preferPrevious: an offset at the start of paragraph k + 1 is reported
    // in paragraph k (at its length + 1), as the end of a range.
    TextLocation Locate(size_t offset, bool preferPrevious) const;
    size_t GetParagraphIndex(size_t offset) const { return Locate(offset, false).paragraph; }
    size_t GetParagraphStart(size_t offset) const { return Locate(offset, false).paragraphStart; }
    // The empty style at a break, beyond the end and in an empty text.
    const CharacterStyleContainer& GetStyle(size_t offset) const;
    // The paragraphs of the range joined with U+000A.
    StyledString GetStyledText(size_t firstParagraph, size_t count) const;

    void Insert(size_t offset, const StyledString& text);
    void Insert(size_t offset, const std::u32string& text);
    void Insert(size_t offset, const std::string& utf8);
    void Insert(size_t offset, const std::string& utf8, const CharacterStyleContainer& style);
    // The other text's paragraph styles are not kept.
    void Insert(size_t offset, const Text& other);
    // A range across breaks merges its paragraphs into the first one.
    void Erase(size_t offset, size_t count);
    void Replace(size_t offset, size_t count, const StyledString& text);
    void Replace(size_t offset, size_t count, const std::u32string& text);
    void Replace(size_t offset, size_t count, const std::string& utf8);
    void Replace(size_t offset, size_t count, const std::string& utf8, const CharacterStyleContainer& style);
    bool ApplyStyle(size_t offset, size_t count, const CharacterStyleContainer& style, bool replace);
    bool ApplyStyle(size_t offset, size_t count, const CharacterStyleContainer& style)
    {
        return ApplyStyle(offset, count, style, true);
    }

    // Over the paragraph range [first, first + count), clamped.
    void SetAlign(size_t firstParagraph, size_t count, int32_t align);
    void SetIndent(size_t firstParagraph, size_t count, int32_t indent);
    void SetListType(size_t firstParagraph, size_t count, int32_t listType);
    void ChangeIndent(size_t firstParagraph, size_t count, int32_t delta);
    void ToggleListType(size_t firstParagraph, size_t count);

    // Of paragraph min(index, count - 1); a text without paragraphs gives
    // the default paragraph style's values.
    int32_t GetAlign(size_t paragraph) const;
    int32_t GetIndent(size_t paragraph) const;
    int32_t GetListType(size_t paragraph) const;

    bool operator==(const Text& o) const { return width_ == o.width_ && paragraphs_ == o.paragraphs_; }
    bool operator!=(const Text& o) const { return !(*this == o); }

private:
    struct ParagraphRange {
        size_t start;
        size_t size;
    };
    ParagraphRange ClampParagraphs(size_t first, size_t count) const;
    template <typename F>
    void ForEachParagraph(size_t first, size_t count, F f);
    const ParagraphStyle& StyleOf(size_t paragraph) const;

    double width_ = kNoWidth;
    std::vector<Paragraph> paragraphs_;
};

} // namespace zavra
