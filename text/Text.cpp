/*
 * Holds a text as a list of paragraphs and edits it through global offsets, in which each gap
 * between neighbouring paragraphs counts as one break character. Locate turns an offset into a
 * paragraph and its start, and the edits go on with local positions. An edit that adds or removes
 * a break works on a styled string: Insert splits it into paragraphs, and Erase joins the touched
 * paragraphs and stores the rest as one. Replace and the other Insert overloads lead to these two.
 * The paragraph setters take a clamped range of paragraph indexes instead of offsets.
 */
#include "text/Text.h"

#include "text/UtfConversion.h"

#include <algorithm>
#include <stdexcept>

namespace zavra {

namespace {

constexpr char32_t kBreak = U'\n';

// Built once, on first use. Joined text has the empty style on its breaks, whatever the styles
// around them.
const StyledString& Separator()
{
    static const StyledString separator(std::u32string(1, kBreak), CharacterStyleContainer::GetEmpty());
    return separator;
}

// Cuts at every break, dropping the breaks; a trailing break gives an empty
// last piece and an empty string one empty piece.
std::vector<StyledString> Split(const StyledString& s)
{
    std::vector<StyledString> pieces;
    const std::u32string& text = s.GetText();
    size_t start = 0;
    for (;;) {
        // After a trailing break start equals the length, where find reports nothing and Substring
        // yields the empty last piece.
        const size_t end = text.find(kBreak, start);
        if (end == std::u32string::npos) {
            pieces.push_back(s.Substring(start, text.size() - start));
            return pieces;
        }
        pieces.push_back(s.Substring(start, end - start));
        start = end + 1;
    }
}

std::ptrdiff_t Index(size_t i)
{
    return static_cast<std::ptrdiff_t>(i);
}

} // namespace

// The paragraph list is still empty here, so Insert creates the first paragraph and splits at
// breaks; an empty string creates none.
Text::Text(const std::string& utf8, const CharacterStyleContainer& style, double width) : width_(width)
{
    Insert(0, StyledString(Utf8ToUtf32(utf8), style));
}

Text::Text(std::vector<Paragraph> paragraphs, double width) : width_(width), paragraphs_(std::move(paragraphs)) {}

const Paragraph& Text::GetParagraph(size_t index) const
{
    if (index >= paragraphs_.size())
        throw std::out_of_range("Text::GetParagraph: index out of range");
    return paragraphs_[index];
}

size_t Text::GetLength() const
{
    if (paragraphs_.empty())
        return 0;
    // Paragraphs of 2 and 3 characters give 1 + 2 + 3 = 6. The return above keeps the subtraction
    // from wrapping when there are no paragraphs.
    size_t length = paragraphs_.size() - 1;
    for (const Paragraph& p : paragraphs_)
        length += p.GetLength();
    return length;
}

std::u32string Text::GetPlainText() const
{
    std::u32string out;
    for (size_t i = 0; i < paragraphs_.size(); ++i) {
        if (i != 0)
            out.push_back(kBreak);
        out += paragraphs_[i].GetText();
    }
    return out;
}

std::string Text::GetUtf8PlainText() const
{
    return Utf32ToUtf8(GetPlainText());
}

// With paragraphs "ab" and "cd", the second starts at 3. Offset 2, just before the break, belongs
// to the first; offset 3 belongs to the second, or to the first when preferPrevious is set. The
// returned offset is clamped to the length.
TextLocation Text::Locate(size_t offset, bool preferPrevious) const
{
    if (paragraphs_.empty())
        return {};
    const size_t o = std::min(offset, GetLength());
    size_t start = 0;
    for (size_t k = 0; k < paragraphs_.size(); ++k) {
        const size_t next = start + paragraphs_[k].GetLength() + 1;
        // The last paragraph takes whatever offset is left, so with at least one paragraph the
        // loop returns.
        if (k + 1 == paragraphs_.size() || o < next || (o == next && preferPrevious))
            return {o, k, start};
        start = next;
    }
    return {o, paragraphs_.size() - 1, start}; // not reached
}

const CharacterStyleContainer& Text::GetStyle(size_t offset) const
{
    if (paragraphs_.empty())
        return CharacterStyleContainer::GetEmpty();
    const TextLocation l = Locate(offset, false);
    return paragraphs_[l.paragraph].GetStyle(offset - l.paragraphStart);
}

Text::ParagraphRange Text::ClampParagraphs(size_t first, size_t count) const
{
    const size_t start = std::min(first, paragraphs_.size());
    return {start, std::min(paragraphs_.size() - start, count)};
}

StyledString Text::GetStyledText(size_t firstParagraph, size_t count) const
{
    const ParagraphRange r = ClampParagraphs(firstParagraph, count);
    std::vector<StyledString> pieces;
    pieces.reserve(r.size);
    for (size_t i = r.start; i < r.start + r.size; ++i)
        pieces.push_back(paragraphs_[i].GetStyledString());
    return StyledString::Join(Separator(), pieces);
}

void Text::Insert(size_t offset, const StyledString& s)
{
    if (s.GetLength() == 0)
        return;
    if (paragraphs_.empty())
        paragraphs_.emplace_back(StyledString(), ParagraphStyle(0, 0, 0));
    const TextLocation l = Locate(offset, false);
    // `offset` may lie beyond the end; the paragraph clamps the local position.
    const size_t local = offset - l.paragraphStart;
    const size_t k = l.paragraph;
    // Without a break the number of paragraphs stays the same, so the string can go straight into
    // this one.
    if (s.GetText().find(kBreak) == std::u32string::npos) {
        paragraphs_[k].Insert(local, s);
        return;
    }
    // Inserting "X\nY" at 2 into "abcd" gives "abX\nYcd", which splits into "abX" and "Ycd". The
    // text after the insertion point thus ends up in the last piece.
    StyledString t = paragraphs_[k].GetStyledString();
    t.Insert(local, s);
    // Taken by value, because the paragraph it comes from is erased before the pieces, which all
    // receive this style, are built.
    const ParagraphStyle style = paragraphs_[k].GetParagraphStyle();
    std::vector<StyledString> pieces = Split(t);
    paragraphs_.erase(paragraphs_.begin() + Index(k));
    std::vector<Paragraph> inserted;
    inserted.reserve(pieces.size());
    for (StyledString& piece : pieces)
        inserted.emplace_back(std::move(piece), style);
    paragraphs_.insert(paragraphs_.begin() + Index(k), std::make_move_iterator(inserted.begin()),
                       std::make_move_iterator(inserted.end()));
}

void Text::Insert(size_t offset, const std::u32string& text)
{
    Insert(offset, StyledString(text, CharacterStyleContainer::GetEmpty()));
}

void Text::Insert(size_t offset, const std::string& utf8)
{
    Insert(offset, Utf8ToUtf32(utf8));
}

void Text::Insert(size_t offset, const std::string& utf8, const CharacterStyleContainer& style)
{
    Insert(offset, StyledString(Utf8ToUtf32(utf8), style));
}

// GetStyledText builds a separate string first, so other may be this text. Only characters, breaks
// and character styles come across; the paragraph styles of other do not.
void Text::Insert(size_t offset, const Text& other)
{
    Insert(offset, other.GetStyledText(0, other.GetParagraphCount()));
}

void Text::Erase(size_t offset, size_t count)
{
    // Nothing lies at or beyond the length; bounding offset and count there
    // also keeps offset + count from wrapping.
    const size_t length = GetLength();
    if (paragraphs_.empty() || count == 0 || offset >= length)
        return;
    count = std::min(count, length - offset);
    const TextLocation l = Locate(offset, false);
    const size_t k = l.paragraph;
    // A range that ends within the paragraph removes no break. Erasing 1 at offset 2 of "ab", "cd"
    // fails this test, as 3 - 0 > 2, and joins the two paragraphs below.
    if (offset + count - l.paragraphStart <= paragraphs_[k].GetLength()) {
        paragraphs_[k].Erase(offset - l.paragraphStart, count);
        return;
    }
    // Erasing 3 at offset 1 of "ab", "cd" ends at 4, in the second paragraph; the joined "ab\ncd"
    // loses "b\nc" and becomes "ad". The breaks between k and k2 all lie in the erased range, so
    // the rest fits one paragraph, which keeps the style of the first.
    const size_t k2 = Locate(offset + count, false).paragraph;
    const ParagraphStyle style = paragraphs_[k].GetParagraphStyle();
    StyledString t = GetStyledText(k, k2 - k + 1);
    t.Erase(offset - l.paragraphStart, count);
    paragraphs_.erase(paragraphs_.begin() + Index(k), paragraphs_.begin() + Index(k2) + 1);
    paragraphs_.insert(paragraphs_.begin() + Index(k), Paragraph(std::move(t), style));
}

// Erasing first leaves offset where the removed range began. At or beyond the end nothing is
// erased and the text is appended.
void Text::Replace(size_t offset, size_t count, const StyledString& text)
{
    Erase(offset, count);
    Insert(offset, text);
}

void Text::Replace(size_t offset, size_t count, const std::u32string& text)
{
    Erase(offset, count);
    Insert(offset, text);
}

void Text::Replace(size_t offset, size_t count, const std::string& utf8)
{
    Erase(offset, count);
    Insert(offset, utf8);
}

void Text::Replace(size_t offset, size_t count, const std::string& utf8, const CharacterStyleContainer& style)
{
    Erase(offset, count);
    Insert(offset, utf8, style);
}

bool Text::ApplyStyle(size_t offset, size_t count, const CharacterStyleContainer& style, bool replace)
{
    // Nothing to style at or beyond the length; bounding offset and count
    // there also keeps offset + count from wrapping.
    const size_t length = GetLength();
    if (paragraphs_.empty() || offset >= length)
        return false;
    const TextLocation l = Locate(offset, false);
    const size_t end = offset + std::min(count, length - offset);
    size_t start = l.paragraphStart;
    bool changed = false;
    // For "ab", "cd" with offset 1 and count 3, end is 4: the first paragraph is styled from 1 to
    // 2, the second from 0 to 1. The break uses up one count but has no style to change.
    for (size_t k = l.paragraph; k < paragraphs_.size(); ++k) {
        Paragraph& p = paragraphs_[k];
        const size_t localStart = k == l.paragraph ? offset - start : 0;
        const size_t localEnd = std::min(end - start, p.GetLength());
        if (localEnd > localStart)
            changed |= p.ApplyStyle(localStart, localEnd - localStart, style, replace);
        if (start + p.GetLength() >= end)
            break;
        // This is reached only while the paragraph ends before end, so the new start is at most
        // end and end - start cannot wrap in the next round.
        start += p.GetLength() + 1;
    }
    return changed;
}

// An index past the last paragraph gives an empty range, so the setters below then do nothing.
template <typename F>
void Text::ForEachParagraph(size_t first, size_t count, F f)
{
    const ParagraphRange r = ClampParagraphs(first, count);
    for (size_t i = r.start; i < r.start + r.size; ++i)
        f(paragraphs_[i]);
}

void Text::SetAlign(size_t first, size_t count, int32_t align)
{
    ForEachParagraph(first, count, [align](Paragraph& p) { p.SetAlign(align); });
}

void Text::SetIndent(size_t first, size_t count, int32_t indent)
{
    ForEachParagraph(first, count, [indent](Paragraph& p) { p.SetIndent(indent); });
}

void Text::SetListType(size_t first, size_t count, int32_t listType)
{
    ForEachParagraph(first, count, [listType](Paragraph& p) { p.SetListType(listType); });
}

// Each paragraph starts from its own indent, so a range with mixed indents is not set to one
// common value.
void Text::ChangeIndent(size_t first, size_t count, int32_t delta)
{
    ForEachParagraph(first, count, [delta](Paragraph& p) { p.SetIndent(p.GetIndent() + delta); });
}

// Decided per paragraph: in a mixed range bullets are removed where present and set everywhere
// else, including on paragraphs with another list type.
void Text::ToggleListType(size_t first, size_t count)
{
    ForEachParagraph(first, count, [](Paragraph& p) {
        p.SetListType(p.GetListType() == ParagraphStyle::kBullet ? ParagraphStyle::kNone : ParagraphStyle::kBullet);
    });
}

// An index past the end reads the last paragraph. With no paragraphs the result refers to a static
// default style, so the reference stays valid after the return.
const ParagraphStyle& Text::StyleOf(size_t paragraph) const
{
    static const ParagraphStyle none;
    if (paragraphs_.empty())
        return none;
    return paragraphs_[std::min(paragraph, paragraphs_.size() - 1)].GetParagraphStyle();
}

int32_t Text::GetAlign(size_t paragraph) const
{
    return StyleOf(paragraph).align;
}

int32_t Text::GetIndent(size_t paragraph) const
{
    return StyleOf(paragraph).indent;
}

int32_t Text::GetListType(size_t paragraph) const
{
    return StyleOf(paragraph).listType;
}

} // namespace zavra
