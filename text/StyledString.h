#pragma once

// A UTF-32 text in which every character carries its own pooled character
// style. Positions and counts beyond the end are clamped; nothing throws
// but allocation.

#include "text/CharacterStyleContainer.h"
#include "text/CharacterStylePool.h"

#include <functional>
#include <string>
#include <vector>

namespace zavra {

struct StyleRun {
    size_t length = 0;
    CharacterStyleContainer style;
};

class StyledString {
public:
    StyledString() = default;
    StyledString(const StyledString& other);
    StyledString(StyledString&&) noexcept = default;
    StyledString(std::u32string text, const CharacterStyleContainer& style);
    // One style per character; missing styles are the empty style and extra
    // ones are ignored.
    StyledString(std::u32string text, const std::vector<CharacterStyleContainer>& styles);
    StyledString(std::u32string text, std::vector<CharacterStyleHandle> styles);
    StyledString(const std::string& utf8, const std::vector<CharacterStyleContainer>& styles);
    StyledString(const std::string& utf8, const CharacterStyleContainer& style);
    // Copies and releases the styles a run of equal ones at a time (a
    // text holds a handle per character).
    virtual ~StyledString();

    StyledString& operator=(const StyledString& other);
    StyledString& operator=(StyledString&& other) noexcept;

    size_t GetLength() const { return text_.size(); }
    const std::u32string& GetText() const { return text_; }
    std::string GetUtf8Text() const;
    // The empty style for an index at or beyond the end. Inline: the layout
    // reads a style per character.
    const CharacterStyleContainer& GetStyle(size_t index) const
    {
        return index < styles_.size() ? styles_[index].Get() : CharacterStyleContainer::GetEmpty();
    }
    std::vector<CharacterStyleContainer> GetStyles() const;
    // One run per maximal stretch of equal styles; an empty string gives one
    // run of length 0 with the empty style.
    std::vector<StyleRun> GetStyleRuns() const;
    StyledString Substring(size_t pos, size_t count) const;

    void Insert(size_t pos, const StyledString& other);
    void Erase(size_t pos, size_t count);
    void Replace(size_t pos, size_t count, const StyledString& other);
    // replace: the style replaces each character's style; otherwise the
    // style's set properties are merged over it. True when any character's
    // style changed.
    bool ApplyStyle(size_t pos, size_t count, const CharacterStyleContainer& style, bool replace);

    static StyledString Join(const StyledString& separator, const std::vector<StyledString>& pieces);

    bool operator==(const StyledString& o) const;
    bool operator!=(const StyledString& o) const { return !(*this == o); }

private:
    // Clamped range [start, start + size).
    struct Range {
        size_t start;
        size_t size;
    };
    Range Clamp(size_t pos, size_t count) const;
    bool ModifyStyles(size_t pos, size_t count, const std::function<void(CharacterStyleContainer&)>& modifier);

    std::u32string text_;
    std::vector<CharacterStyleHandle> styles_;
};

} // namespace zavra
