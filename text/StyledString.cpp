/*
 * Keeps a text and its styles as two parallel arrays with one pooled handle per character.
 * Constructors bring the styles to the text's length, and Insert and Erase change both arrays at
 * the same positions, because lookups and runs rely on equal lengths. Ranges pass through Clamp
 * before they become iterators. Style changes edit a copy of the pooled style and store a new
 * handle for the result.
 */
#include "text/StyledString.h"

#include "text/UtfConversion.h"

#include <algorithm>

namespace zavra {

namespace {

// Gives exactly count handles: 3 characters with 2 styles get the empty style for the third, and
// with 5 styles the last two are not read.
std::vector<CharacterStyleHandle> Intern(const std::vector<CharacterStyleContainer>& styles, size_t count)
{
    std::vector<CharacterStyleHandle> handles;
    handles.reserve(count);
    for (size_t i = 0; i < count; ++i)
        handles.emplace_back(i < styles.size() ? styles[i] : CharacterStyleContainer::GetEmpty());
    return handles;
}

} // namespace

StyledString::StyledString(const StyledString& other)
    : text_(other.text_), styles_(CharacterStyleHandle::CopyAll(other.styles_))
{
}

StyledString::~StyledString()
{
    CharacterStyleHandle::ReleaseAll(styles_);
}

StyledString& StyledString::operator=(const StyledString& other)
{
    // The copy is complete before this string gives up anything, so a failed allocation leaves it
    // unchanged.
    if (this != &other)
        *this = StyledString(other);
    return *this;
}

StyledString& StyledString::operator=(StyledString&& other) noexcept
{
    // Without this check a self-move would release the very styles it is about to keep.
    if (this != &other) {
        CharacterStyleHandle::ReleaseAll(styles_);
        text_ = std::move(other.text_);
        styles_ = std::move(other.styles_);
    }
    return *this;
}

// text_ is declared before styles_ and so is initialized first; its size is that of the moved-in
// text, which the parameter no longer has to hold.
StyledString::StyledString(std::u32string text, const CharacterStyleContainer& style)
    : text_(std::move(text)), styles_(CharacterStyleHandle::Repeat(style, text_.size()))
{
}

StyledString::StyledString(std::u32string text, const std::vector<CharacterStyleContainer>& styles)
    : text_(std::move(text)), styles_(Intern(styles, text_.size()))
{
}

StyledString::StyledString(std::u32string text, std::vector<CharacterStyleHandle> styles)
    : text_(std::move(text)), styles_(std::move(styles))
{
    // Keep one handle per character even when the caller miscounted.
    if (styles_.size() > text_.size())
        styles_.erase(styles_.begin() + static_cast<std::ptrdiff_t>(text_.size()), styles_.end());
    while (styles_.size() < text_.size())
        styles_.emplace_back(CharacterStyleContainer::GetEmpty());
}

StyledString::StyledString(const std::string& utf8, const std::vector<CharacterStyleContainer>& styles)
    : StyledString(Utf8ToUtf32(utf8), styles)
{
}

StyledString::StyledString(const std::string& utf8, const CharacterStyleContainer& style)
    : StyledString(Utf8ToUtf32(utf8), style)
{
}

std::string StyledString::GetUtf8Text() const
{
    return Utf32ToUtf8(text_);
}

std::vector<CharacterStyleContainer> StyledString::GetStyles() const
{
    std::vector<CharacterStyleContainer> out;
    out.reserve(styles_.size());
    for (const CharacterStyleHandle& h : styles_)
        out.push_back(h.Get());
    return out;
}

std::vector<StyleRun> StyledString::GetStyleRuns() const
{
    std::vector<StyleRun> runs;
    size_t runStart = 0;
    CharacterStyleContainer current = CharacterStyleContainer::GetEmpty();
    for (size_t i = 0; i < styles_.size(); ++i) {
        const CharacterStyleContainer& s = styles_[i].Get();
        // For styles A, A, B the change at i = 2 closes the run {2, A}, and the push after the
        // loop adds {1, B}.
        if (i == 0 || s != current) {
            if (i != 0)
                runs.push_back({i - runStart, current});
            runStart = i;
            current = s;
        }
    }
    // The last run is still open when the loop ends; for an empty string this is the run of length
    // 0.
    runs.push_back({text_.size() - runStart, current});
    return runs;
}

StyledString::Range StyledString::Clamp(size_t pos, size_t count) const
{
    // With length 5, (3, 10) gives {3, 2} and (9, 1) gives {5, 0}. Comparing count with what is
    // left, instead of adding it to pos, cannot overflow.
    const size_t start = std::min(pos, text_.size());
    return {start, std::min(text_.size() - start, count)};
}

StyledString StyledString::Substring(size_t pos, size_t count) const
{
    const Range r = Clamp(pos, count);
    const auto first = styles_.begin() + static_cast<std::ptrdiff_t>(r.start);
    return StyledString(text_.substr(r.start, r.size),
                        std::vector<CharacterStyleHandle>(first, first + static_cast<std::ptrdiff_t>(r.size)));
}

void StyledString::Insert(size_t pos, const StyledString& other)
{
    // A vector must not insert a range of its own elements, so inserting a string into itself goes
    // through a copy; the second call sees another object and recurses no further.
    if (&other == this) {
        const StyledString copy = other;
        Insert(pos, copy);
        return;
    }
    const size_t p = std::min(pos, text_.size());
    text_.insert(p, other.text_);
    styles_.insert(styles_.begin() + static_cast<std::ptrdiff_t>(p), other.styles_.begin(), other.styles_.end());
}

void StyledString::Erase(size_t pos, size_t count)
{
    const Range r = Clamp(pos, count);
    if (r.size == 0)
        return;
    text_.erase(r.start, r.size);
    const auto first = styles_.begin() + static_cast<std::ptrdiff_t>(r.start);
    styles_.erase(first, first + static_cast<std::ptrdiff_t>(r.size));
}

void StyledString::Replace(size_t pos, size_t count, const StyledString& other)
{
    const StyledString copy = other; // other may be this string
    // r.start is at most the length left after the erase, so the insertion lands where the removed
    // text began.
    const Range r = Clamp(pos, count);
    Erase(r.start, r.size);
    if (copy.GetLength() != 0)
        Insert(r.start, copy);
}

bool StyledString::ApplyStyle(size_t pos, size_t count, const CharacterStyleContainer& style, bool replace)
{
    if (replace)
        return ModifyStyles(pos, count, [&style](CharacterStyleContainer& s) { s = style; });
    return ModifyStyles(pos, count,
                        [&style](CharacterStyleContainer& s) { s = CharacterStyleContainer::Merge(style, s); });
}

bool StyledString::ModifyStyles(size_t pos, size_t count,
                                const std::function<void(CharacterStyleContainer&)>& modifier)
{
    const Range r = Clamp(pos, count);
    bool changed = false;
    for (size_t i = r.start; i < r.start + r.size; ++i) {
        // The modifier works on a copy because other characters may share the pooled style. An
        // equal result keeps the old handle and does not count as a change.
        CharacterStyleContainer s = styles_[i].Get();
        modifier(s);
        if (s == styles_[i].Get())
            continue;
        styles_[i] = CharacterStyleHandle(s);
        changed = true;
    }
    return changed;
}

StyledString StyledString::Join(const StyledString& separator, const std::vector<StyledString>& pieces)
{
    StyledString out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Separators go by position, so empty pieces keep theirs: "a", "" and "b" joined by "-"
        // give "a--b".
        if (i != 0)
            out.Insert(out.GetLength(), separator);
        out.Insert(out.GetLength(), pieces[i]);
    }
    return out;
}

bool StyledString::operator==(const StyledString& o) const
{
    return text_ == o.text_ && styles_ == o.styles_;
}

} // namespace zavra
