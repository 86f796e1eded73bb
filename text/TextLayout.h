#pragma once
// A Text laid out once: one ParagraphLayout per paragraph, stacked without
// space between them. Built completely by the constructor and never changed;
// a changed text gets a new layout. The text must outlive the layout and
// stay unchanged while it is used.
//
// Built on the thread that owns the font manager; a finished layout is
// read-only.

#include <cstdint>
#include <vector>

#include "text/CharacterStyleContainer.h"
#include "text/FontManager.h"
#include "text/GlyphRuns.h"
#include "text/ParagraphLayout.h"
#include "text/StoredStyleCache.h"
#include "text/Text.h"

namespace zavra::text {

struct RangeRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const RangeRect&) const = default;
};

class TextLayout {
public:
    TextLayout(FontManager& fontManager, const Text& text, const CharacterStyleContainer& defaultStyle);

    const Text* GetText() const { return text_; }
    // The text's width when it is positive, else the widest paragraph.
    double GetWidth() const;
    double GetHeight() const;
    uint64_t GetParagraphCount() const { return paragraphs_.size(); }
    // Throws std::out_of_range past the last paragraph.
    const ParagraphLayout& GetParagraphLayout(uint64_t i) const { return paragraphs_.at(i); }
    const CharacterStyleContainer& GetDefaultStyle() const { return defaultStyle_; }
    uint64_t GetLineCount() const;
    // 0 past the last paragraph.
    uint64_t GetParagraphLineCount(uint64_t i) const;

    // Everything to draw, with the layout's top-left corner at the origin.
    GlyphRuns GetGlyphRuns(double originX, double originY) const;

    // Positions over the whole text (paragraph breaks count one character).
    CaretPosition GetCaretPosition(const TextLocation& location, bool preferPrevious) const;
    CaretPosition GetCaretPosition(uint64_t offset, bool preferPrevious) const;
    // Rectangles that cover a range, one per line, touching without overlap.
    std::vector<RangeRect> GetRangeRects(uint64_t offset, uint64_t count) const;
    std::vector<RangeRect> GetTextRects() const;

private:
    double ParagraphTop(uint64_t paragraph) const;
    // The bullet of a bullet-list paragraph whose top is at `top`.
    void AppendBullet(const ParagraphLayout& p, double originX, double top, GlyphRuns& runs) const;
    // What a glyph takes from its character's style, resolved over the
    // default style; the face is an index into GlyphRuns::faces.
    struct GlyphRunStyle {
        uint32_t color = 0;
        int32_t face = 0;
        bool decorated = false;  // underlined or a link
    };
    // Where GetGlyphRuns is: the runs, with room made for every glyph, and
    // the styles met so far.
    struct GlyphRunWriter {
        GlyphRuns& runs;
        StoredStyleCache<GlyphRunStyle> styles;
    };

    // The glyphs of one line on its baseline; true when any of them is
    // underlined or a link.
    bool AppendLineGlyphs(const ParagraphLayout& p, uint64_t line, double originX, double baseline,
                          GlyphRunWriter& writer) const;

    const Text* text_;
    CharacterStyleContainer defaultStyle_;
    std::vector<ParagraphLayout> paragraphs_;
};

}  // namespace zavra::text
