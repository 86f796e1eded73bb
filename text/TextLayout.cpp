/*
 * Stacks one ParagraphLayout per paragraph and answers from that stack what to draw, where a caret
 * stands and which rectangles cover a range. The constructor does the shaping and line breaking,
 * with a second breaking pass when alignment needs the widest paragraph; the other methods read
 * the result and add up heights from the top as they go. Drawing walks paragraphs, lines, style
 * runs, clusters and glyphs in that order, with the style cache and face list shared over the
 * whole text. Range rectangles take their two ends from the caret code and fill in the lines
 * between.
 */
#include "text/TextLayout.h"

#include <algorithm>
#include <limits>
#include <span>

namespace zavra::text {

namespace {

// Radius and offsets of a list bullet, as fractions of the bullet's size.
constexpr double kBulletLeftOffset = -0.5;
constexpr double kBulletRaiseDivisor = -3.42;
constexpr float kBulletRadiusDivisor = 10.0f;

// Glyph outlines are built at this many units per em.
constexpr double kOutlineUnitsPerEm = 24.0;

// Entries are appended and none is moved or removed, so an index already stored in a glyph stays
// valid. With two faces in the list, finding the second gives 1 and a new one is appended as 2.
int32_t FaceIndex(std::vector<FontFaceId>& faces, const FontFaceId& face) {
    const auto found = std::find(faces.begin(), faces.end(), face);
    if (found != faces.end()) {
        return int32_t(found - faces.begin());
    }
    faces.push_back(face);
    return int32_t(faces.size() - 1);
}

}  // namespace

TextLayout::TextLayout(FontManager& fontManager, const Text& text, const CharacterStyleContainer& defaultStyle)
    : text_(&text), defaultStyle_(defaultStyle) {
    paragraphs_.reserve(text.GetParagraphCount());
    bool allLeft = true;
    double largestWidth = 0.0;
    for (const Paragraph& paragraph : text.GetParagraphs()) {
        paragraphs_.emplace_back(fontManager, paragraph, defaultStyle_, text.GetWidth());
        allLeft = allLeft && paragraph.GetAlign() == ParagraphStyle::kLeft;
        largestWidth = std::max(largestWidth, paragraphs_.back().GetWidth());
    }
    // Without a box width, centred and right-aligned lines are placed against
    // the widest paragraph: every paragraph gets its width (shaping is kept).
    if (!(text.GetWidth() > 0) && !allLeft) {
        // This has to be a second pass, as the widest paragraph is known only once all are laid
        // out. The width is handed over negated, 120 as -120, so it stays on the non-positive side
        // like the text width of this branch.
        for (ParagraphLayout& paragraph : paragraphs_) {
            paragraph.BreakLines(fontManager, -largestWidth);
        }
    }
}

double TextLayout::GetWidth() const {
    if (text_->GetWidth() > 0) {
        return text_->GetWidth();
    }
    // Starting from zero makes a text without paragraphs zero wide.
    double width = 0.0;
    for (const ParagraphLayout& p : paragraphs_) {
        width = std::max(width, p.GetWidth());
    }
    return width;
}

double TextLayout::GetHeight() const {
    double height = 0.0;
    for (const ParagraphLayout& p : paragraphs_) {
        height += p.GetHeight();
    }
    return height;
}

uint64_t TextLayout::GetLineCount() const {
    uint64_t count = 0;
    for (const ParagraphLayout& p : paragraphs_) {
        count += p.GetLineCount();
    }
    return count;
}

uint64_t TextLayout::GetParagraphLineCount(uint64_t i) const {
    // An index past the end is answered here and does not throw, unlike GetParagraphLayout.
    return i < paragraphs_.size() ? paragraphs_[i].GetLineCount() : 0;
}

// Works in two passes: the first counts the glyphs, the second places them. In the second, y is a
// line's top when the line begins, its baseline after the ascent is added, and the next line's top
// after the gap and descent.
GlyphRuns TextLayout::GetGlyphRuns(double originX, double originY) const {
    GlyphRuns runs;
    GlyphRunWriter writer{runs, {}};
    size_t glyphCount = 0;
    for (const ParagraphLayout& p : paragraphs_) {
        for (uint64_t k = 0; k < p.GetLineCount(); ++k) {
            // An empty line is skipped because its last cluster index would be first - 1. For the
            // others, a first glyph of 5 and a last cluster that starts at glyph 9 with 2 glyphs
            // count as 9 + 2 - 5 = 6.
            const ClusterRange range = p.GetLineClusterRange(k);
            if (range.count > 0) {
                // A line's clusters hold one stretch of the glyph list.
                const ShapedCluster& first = p.GetClusters()[range.first];
                const ShapedCluster& last = p.GetClusters()[range.first + range.count - 1];
                glyphCount += last.firstGlyph + last.glyphCount - first.firstGlyph;
            }
        }
    }
    // Room made once; the glyphs are appended, not zero-filled first.
    runs.glyphs.reserve(glyphCount);
    double y = originY;
    for (const ParagraphLayout& p : paragraphs_) {
        // Must come before the line loop, while y is still the paragraph's top; the bullet adds
        // the first line's ascent itself.
        AppendBullet(p, originX, y, runs);
        // Decorations are kept in line order: each line's are the next ones.
        const std::vector<TextDecoration>& decorations = p.GetGlyphs();
        size_t nextDecoration = 0;
        for (uint64_t k = 0; k < p.GetLineCount(); ++k) {
            const TextLayoutLine& line = p.GetLines()[k];
            y += line.ascent;
            const bool decorated = AppendLineGlyphs(p, k, originX, y, writer);
            // The line's entries are stepped over even if none is placed, so the next line starts
            // at its own. An entry's y counts upwards from the baseline: baseline 100 and r.y of
            // -2 give 102.
            while (nextDecoration < decorations.size() && decorations[nextDecoration].line <= k) {
                const TextDecoration& r = decorations[nextDecoration++];
                if (decorated && r.line == k) {
                    TextDecoration placed = r;
                    placed.x = float(r.x + originX);
                    placed.y = float(y - r.y);
                    runs.decorations.push_back(placed);
                }
            }
            // The descent is subtracted, so a negative one adds height: ascent 10, descent -3 and
            // gap 2 move y by 15 over the whole line.
            y += line.lineGap - line.descent;
        }
    }
    return runs;
}

void TextLayout::AppendBullet(const ParagraphLayout& p, double originX, double top, GlyphRuns& runs) const {
    const Paragraph& paragraph = *p.GetParagraph();
    if (paragraph.GetListType() != ParagraphStyle::kBullet) {
        return;
    }
    // The bullet looks like the paragraph's first character. Size and colour fall back to the
    // default style separately, so a character that sets just its colour still gets the default
    // size. An empty paragraph has no character to ask.
    const CharacterStyleContainer& bs = paragraph.GetLength() > 0 ? paragraph.GetStyle(0) : defaultStyle_;
    const double size = bs.Has(kStyleSize) ? bs.size : defaultStyle_.size;
    const uint32_t color = bs.Has(kStyleColor) ? bs.color : defaultStyle_.color;
    const double x0 = p.GetLineXOffset(0);
    const double a0 = p.GetLine(0).ascent;
    // With size 20, x0 + originX = 50 and a0 + top = 100, the bullet is at x 40 and y about 94.15,
    // with radius 2.
    runs.bullets.push_back({float(size * kBulletLeftOffset + (x0 + originX)), float((a0 + top) + size / kBulletRaiseDivisor),
                            float(size) / kBulletRadiusDivisor, color});
}

bool TextLayout::AppendLineGlyphs(const ParagraphLayout& p, uint64_t line, double originX, double baseline,
                                  GlyphRunWriter& writer) const {
    const ClusterRange range = p.GetLineClusterRange(line);
    const ShapedCluster* cluster = p.GetClusters().data() + range.first;
    const ShapedCluster* const end = cluster + range.count;
    const Paragraph& paragraph = *p.GetParagraph();
    std::vector<PlacedGlyph>& out = writer.runs.glyphs;
    bool decorated = false;
    // The clusters are taken a style run at a time: the style, and the
    // outline scale (which follows the size), are resolved once per run.
    // Neighbouring runs may share their stored style.
    const CharacterStyleContainer* stored = nullptr;
    const GlyphRunStyle* style = nullptr;
    const std::span<const uint32_t> changes = p.GetStyleChanges();
    // Finds the first change after the line's first character: with changes 5 and 12, a start of 3
    // gives 5 and a start of 5 gives 12. An empty line has no cluster to read, so 0 stands in for
    // its start.
    const uint32_t* nextChange =
        std::upper_bound(changes.data(), changes.data() + changes.size(), cluster == end ? 0 : cluster->start);
    ParagraphLayout::LinePen pen = p.StartLinePen(line);
    while (cluster != end) {
        const CharacterStyleContainer& own = paragraph.GetStyle(size_t(cluster->start));
        // Compares addresses, not contents. That works because the text must stay unchanged while
        // the layout is used, so a stored style keeps its place.
        if (&own != stored) {
            stored = &own;
            style = &writer.styles.Get(own, [&](const CharacterStyleContainer& s) {
                // What the style merged over the default one holds, read
                // property by property without making the merged style.
                const auto pick = [&](CharacterStyleProperty p) -> const CharacterStyleContainer& {
                    // Asks whether the property is set, not what it holds: a character style that
                    // sets underline to false wins over an underlined default.
                    return s.Has(p) ? s : defaultStyle_;
                };
                return GlyphRunStyle{
                    pick(kStyleColor).color,
                    FaceIndex(writer.runs.faces, CharacterStyleContainer::MergedFontFaceId(s, defaultStyle_)),
                    pick(kStyleUnderline).underline || pick(kStyleLink).link};
            });
        }
        decorated = decorated || style->decorated;
        // There is no end check here: the loop relies on the list closing with the paragraph's
        // length, which lies past the start of any cluster.
        while (*nextChange <= uint64_t(cluster->start)) {
            ++nextChange;  // ends at the paragraph's length at most
        }
        const uint64_t runEnd = *nextChange;
        // One style, so one font and size, for the whole run.
        const float scale = float(cluster->size / kOutlineUnitsPerEm);
        // runEnd is greater than the current cluster's start after the loop above, so at least one
        // cluster is consumed and the outer loop moves on.
        for (; cluster != end && uint64_t(cluster->start) < runEnd; ++cluster) {
            double gx = pen.at.x;
            double gy = pen.at.y;
            // Most clusters have one glyph, at the pen: the pen for the
            // glyphs after it is worked out only when there are any.
            const std::span<const ClusterGlyph> glyphs = p.GetClusterGlyphs(*cluster);
            for (size_t g = 0; g < glyphs.size(); ++g) {
                if (g > 0) {
                    // Adds up the advances of the glyphs before this one: at scale 0.5, a first
                    // advance of 600 puts the second glyph 300 to the right. The pen itself stays
                    // put until the cluster is done.
                    gx += glyphs[g - 1].xAdvance * cluster->scale;
                    gy += glyphs[g - 1].yAdvance * cluster->scale;
                }
                out.push_back(
                    {float(gx + originX), float(baseline + gy), glyphs[g].glyph, style->color, style->face, scale});
            }
            p.Pass(pen, *cluster);
        }
    }
    return decorated;
}

// Adds the heights before the paragraph on each call; an index past the end gives the full height.
double TextLayout::ParagraphTop(uint64_t paragraph) const {
    double top = 0.0;
    for (uint64_t i = 0; i < paragraph && i < paragraphs_.size(); ++i) {
        top += paragraphs_[i].GetHeight();
    }
    return top;
}

CaretPosition TextLayout::GetCaretPosition(const TextLocation& location, bool preferPrevious) const {
    if (paragraphs_.empty()) {
        return {0.0, 0.0};
    }
    const uint64_t index = std::min<uint64_t>(location.paragraph, paragraphs_.size() - 1);
    // The offset becomes relative to its paragraph: 14 in a paragraph that starts at 11 gives 3.
    // The test keeps the unsigned subtraction from wrapping when a location is inconsistent.
    const uint64_t offset = location.offset >= location.paragraphStart ? location.offset - location.paragraphStart : 0;
    return paragraphs_[index].GetCaretPosition(offset, preferPrevious, float(ParagraphTop(index)));
}

CaretPosition TextLayout::GetCaretPosition(uint64_t offset, bool preferPrevious) const {
    // The flag is used twice: to choose the paragraph at a break and then the position within it.
    return GetCaretPosition(text_->Locate(offset, preferPrevious), preferPrevious);
}

std::vector<RangeRect> TextLayout::GetRangeRects(uint64_t offset, uint64_t count) const {
    std::vector<RangeRect> rects;
    const uint64_t total = text_->GetLength();
    if (offset > total || paragraphs_.empty()) {
        return rects;
    }
    // offset is at most total here, so the subtraction cannot wrap, and clamping first keeps
    // offset + count in range: total 10, offset 8 and count 100 leave 2.
    count = std::min(total - offset, count);
    if (count == 0) {
        return rects;
    }
    const TextLocation location1 = text_->Locate(offset, false);
    const CaretPosition caret1 = GetCaretPosition(location1, false);
    const uint64_t paragraph1 = location1.paragraph;
    const uint64_t line1 =
        paragraphs_[paragraph1].GetLineIndexForChar(location1.offset - location1.paragraphStart, false);

    // The end prefers the previous side. For "ab", a break and "cd", the range 0 to 3 ends at the
    // start of "cd" but is located in the first paragraph, so the second gets no rectangle.
    const TextLocation location2 = text_->Locate(offset + count, true);
    const CaretPosition caret2 = GetCaretPosition(location2, true);
    const uint64_t paragraph2 = location2.paragraph;
    const uint64_t line2 =
        paragraphs_[paragraph2].GetLineIndexForChar(location2.offset - location2.paragraphStart, true);

    // A rectangle includes the gap above its line, taken from the line before, across a paragraph
    // boundary if need be. The very first line has none before it and uses its own.
    double gapAbove;
    if (line1 > 0) {
        gapAbove = paragraphs_[paragraph1].GetLine(line1 - 1).lineGap;
    } else if (paragraph1 > 0) {
        const ParagraphLayout& previous = paragraphs_[paragraph1 - 1];
        gapAbove = previous.GetLine(previous.GetLineCount() - 1).lineGap;
    } else {
        gapAbove = paragraphs_[paragraph1].GetLine(line1).lineGap;
    }
    double top = caret1.y - gapAbove;
    double prevGap = gapAbove;

    uint64_t p = paragraph1;
    uint64_t k = line1;
    while (true) {
        const ParagraphLayout& paragraph = paragraphs_[p];
        const TextLayoutLine line = paragraph.GetLine(k);
        const bool first = p == paragraph1 && k == line1;
        const bool last = p == paragraph2 && k == line2;
        // The caret positions bound just the two ends of the range; lines between run from their
        // own offset to their end. A range within one line uses both carets.
        const double xs = first ? caret1.x : paragraph.GetLineXOffset(k);
        const double xe = last ? caret2.x : paragraph.GetLineEndX(k, true, 0.0);
        const double h = prevGap + line.ascent - line.descent;
        rects.push_back({float(xs), float(top), float(xe - xs), float(h)});
        if (last) {
            break;
        }
        // The next rectangle starts exactly where this one ends. prevGap must change after h was
        // computed, as h holds the gap of the line above.
        top += h;
        prevGap = line.lineGap;
        if (k + 1 < paragraph.GetLineCount()) {
            ++k;
        } else if (p + 1 < paragraphs_.size()) {
            ++p;
            k = 0;
        } else {
            // Stops at the text's final line even if the range's last line was not met on the way.
            break;
        }
    }
    return rects;
}

std::vector<RangeRect> TextLayout::GetTextRects() const { return GetRangeRects(0, text_->GetLength()); }

}  // namespace zavra::text
