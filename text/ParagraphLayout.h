#pragma once
// One paragraph of a text layout: its text shaped into clusters, broken into
// lines within a width, and placed (indent, alignment, justification), with
// the underline segments of its lines and the position queries over them.
//
// Lengths are in text units (the unit of the character style's size), y
// pointing down, from the paragraph's top-left corner. Character and line
// indices past the end are clamped.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "text/CharacterStyleContainer.h"
#include "text/FontManager.h"
#include "text/GlyphRuns.h"
#include "text/Paragraph.h"
#include "text/StoredStyleCache.h"

namespace zavra::text {

struct ClusterGlyph {
    int32_t glyph = 0;
    int32_t xAdvance = 0;  // design units
    int32_t yAdvance = 0;  // design units
    bool operator==(const ClusterGlyph&) const = default;
};

// Characters drawn by glyphs that a line break never splits. The glyphs
// themselves live in the paragraph layout's one glyph list
// (ParagraphLayout::GetClusterGlyphs), so that shaping a paragraph does not
// allocate per cluster.
struct ShapedCluster {
    int64_t start = 0;    // index of the first character in the paragraph
    uint32_t length = 0;  // characters covered
    // Exactly one character, U+0020: noted when the cluster is made, so that
    // the passes over clusters need not read the text.
    bool space = false;
    uint32_t firstGlyph = 0;  // in the paragraph layout's glyph list
    uint32_t glyphCount = 0;
    double scale = 0.0;    // size / units per em of the run's font
    double size = 0.0;     // font size of the run
    double ascent = 0.0;   // above the baseline, positive
    double descent = 0.0;  // below the baseline, negative
    double lineGap = 0.0;
    // Summed once when the cluster is made: the width glyph by glyph
    // (xAdvance × scale each), and the advances in design units.
    double width = 0.0;
    int64_t xAdvance = 0;
    int64_t yAdvance = 0;

    // Sum of the advances, in text units.
    double GetWidth() const { return width; }
};

struct TextLayoutLine {
    uint64_t clusterCount = 0;
    double width = 0.0;              // without the trailing spaces
    double widthWithTrailing = 0.0;  // with them
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;
    // Spaces followed by more content on the line: where justification puts
    // the free width.
    int32_t spaceCount = 0;

    double GetHeight() const { return ascent - descent + lineGap; }
};

struct PositionedCluster {
    uint64_t index = 0;  // in the paragraph's clusters
    const ShapedCluster* cluster = nullptr;
    double x = 0.0;  // left edge from the paragraph's left edge
    double y = 0.0;  // offset from the baseline (0 for horizontal text)
    CharacterStyleContainer style;  // of the first character, over the default style
};

struct LineInfo {
    uint64_t charCount = 0;
    double width = 0.0;
    double widthWithTrailing = 0.0;
    double xStart = 0.0;  // rounded to float precision
    double xEnd = 0.0;    // without trailing spaces, rounded to float precision
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;
    double height = 0.0;
};

struct ClusterRange {
    uint64_t first = 0;
    uint64_t count = 0;
    bool operator==(const ClusterRange&) const = default;
};

struct CharRange {
    uint64_t start = 0;
    uint64_t length = 0;
    bool operator==(const CharRange&) const = default;
};

// y is the top of the caret's line.
struct CaretPosition {
    double x = 0.0;
    double y = 0.0;
};

struct LayoutPoint {
    double x = 0.0;
    double y = 0.0;
};

struct CharAtPoint {
    uint64_t index = 0;
    bool atLineEnd = false;
    bool operator==(const CharAtPoint&) const = default;
};

class ParagraphLayout {
public:
    // Each indent level shifts a paragraph's lines by this many text units.
    static constexpr double kIndentUnit = 36.0;

    // Shapes and breaks the paragraph, which must outlive the layout. A
    // negative width means: no wrapping, and at least that wide.
    ParagraphLayout(FontManager& fontManager, const Paragraph& paragraph, const CharacterStyleContainer& defaultStyle,
                    double width);

    const Paragraph* GetParagraph() const { return paragraph_; }
    double GetWidth() const { return width_; }
    double GetHeight() const { return height_; }

    const std::vector<ShapedCluster>& GetClusters() const { return clusters_; }
    ShapedCluster GetCluster(uint64_t i) const;
    uint64_t GetClusterCount() const { return clusters_.size(); }
    // The cluster's glyphs in shaper order; the cluster must be one of this
    // layout's.
    std::span<const ClusterGlyph> GetClusterGlyphs(const ShapedCluster& cluster) const {
        return {glyphs_.data() + cluster.firstGlyph, cluster.glyphCount};
    }
    // The characters whose stored style is another than that of the
    // character before them, in order, and the paragraph's length last: a
    // caller walking clusters by style run finds each run's end here.
    std::span<const uint32_t> GetStyleChanges() const { return styleChanges_; }
    const std::vector<TextLayoutLine>& GetLines() const { return lines_; }
    TextLayoutLine GetLine(uint64_t i) const;
    uint64_t GetLineCount() const { return lines_.size(); }
    // The underline segments of all lines, in line order; the text view uses
    // those with `link` set as hit areas.
    const std::vector<TextDecoration>& GetGlyphs() const { return decorations_; }

    // Exactly one character, U+0020. Nothing else counts as a space here.
    static bool IsSpaceCluster(const ShapedCluster& cluster) { return cluster.space; }

    // Recomputes the lines, the width, the height and the decorations. The
    // width is never reset, so a second pass with a negative width can only
    // widen the paragraph.
    void BreakLines(FontManager& fontManager, double width);

    double GetLineXOffset(uint64_t line) const;
    double GetLineEndX(uint64_t line, bool withTrailing, double fallback) const;
    // Extra width after each interior space of a justified line.
    double GetJustifyExtra(uint64_t line) const;
    std::vector<PositionedCluster> GetLineClusters(uint64_t line) const;
    // The x and y of each cluster of a line as GetLineClusters gives them,
    // without the styles: positions[i] for the line's i-th cluster (from
    // GetLineClusterRange). `positions` is resized to the line's cluster
    // count (0 past the last line); a caller walking many lines hands the
    // same vector each time, so nothing is allocated per line.
    void GetLinePositions(uint64_t line, std::vector<LayoutPoint>& positions) const;

    // The pen of GetLinePositions for callers that walk a line's clusters
    // themselves: `at` is the position of the cluster about to be passed
    // (the first one after StartLinePen), Pass moves it over that cluster.
    struct LinePen {
        LayoutPoint at;
        double extra = 0.0;  // after each space of a justified line
    };
    LinePen StartLinePen(uint64_t line) const {
        return {{GetLineXOffset(line), 0.0}, IsJustified() ? GetJustifyExtra(line) : 0.0};
    }
    void Pass(LinePen& pen, const ShapedCluster& cluster) const {
        pen.at.x += double(cluster.xAdvance) * cluster.scale;
        if (pen.extra != 0.0 && IsSpaceCluster(cluster)) {
            pen.at.x += pen.extra;
        }
        pen.at.y += double(cluster.yAdvance) * cluster.scale;
    }

    // Appends the underline segments of one line.
    void BuildDecorations(FontManager& fontManager, uint64_t line);

    LineInfo GetLineInfo(uint64_t line) const;
    // preferPrevious: a character that ends one line and starts the next
    // belongs to the earlier line.
    uint64_t GetLineIndexForChar(uint64_t charIndex, bool preferPrevious) const;
    TextLayoutLine GetLineForChar(uint64_t charIndex, bool preferPrevious) const;
    ClusterRange GetLineClusterRange(uint64_t line) const;
    CharRange GetCharRange(ClusterRange clusters) const;
    CaretPosition GetCaretPosition(uint64_t charIndex, bool preferPrevious, float y0) const;
    // The character under a point (paragraph coordinates), offset by `base`.
    CharAtPoint GetCharAtPoint(uint64_t base, LayoutPoint point) const;

private:
    // The metrics of the face asked for last. The passes of one call
    // (shaping, line breaking, underlines) mostly ask for one face: the font
    // manager is asked once. Emptied when a call starts, since the fonts may
    // change between calls.
    class FaceMetricsMemo {
    public:
        const FontMetrics& Get(FontManager& fontManager, const FontFaceId& face) {
            if (!held_ || face != face_) {
                metrics_ = fontManager.GetMetrics(face);
                face_ = face;
                held_ = true;
            }
            return metrics_;
        }
        void Clear() { held_ = false; }

    private:
        FontFaceId face_;
        FontMetrics metrics_;
        bool held_ = false;
    };

    // What the underlines take from a character's style merged over the
    // default one: whether it underlines, its link flag and colour, and its
    // face's metrics.
    struct DecorationStyle {
        bool decorated = false;  // underlined or a link
        bool link = false;
        uint32_t color = 0;
        FontMetrics metrics;
    };
    // The decoration styles of the stored styles met so far in one pass
    // over the lines.
    class DecorationStyles {
    public:
        const DecorationStyle& Get(FontManager& fontManager, FaceMetricsMemo& metrics,
                                   const CharacterStyleContainer& stored, const CharacterStyleContainer& base);

    private:
        StoredStyleCache<DecorationStyle> byStored_;
    };

    void BuildDecorations(FontManager& fontManager, uint64_t line, DecorationStyles& styles);
    // Passes the pen over the clusters of [from, to) that start before
    // runEnd, and returns the first one it did not pass.
    const ShapedCluster* PassRun(LinePen& pen, const ShapedCluster* from, const ShapedCluster* to,
                                 uint64_t runEnd) const;
    void ShapeParagraph(FontManager& fontManager);
    // BreakLines without emptying the metrics memo.
    void BreakLinesWithMemo(FontManager& fontManager, double width);
    // Turns the shaper's glyphs for one run (`length` buffer entries from
    // paragraph position `runStart`) into clusters. `markers` are the buffer
    // indices of the colour markers, in order.
    void ShapeRun(FontManager& fontManager, size_t runStart, size_t length, const std::vector<uint32_t>& markers,
                  const std::vector<ShapedGlyph>& glyphs, const FontFaceId& face, double size);
    // Sums the width and advances of a cluster from its glyphs.
    void SumAdvances(ShapedCluster& cluster) const;
    bool IsJustified() const;
    uint64_t GetLength() const;
    // The start of cluster i, or the paragraph's length past the last one.
    uint64_t ClusterStartOrEnd(uint64_t i) const;
    CharacterStyleContainer MergedStyleAt(uint64_t charIndex) const;

    const Paragraph* paragraph_;
    CharacterStyleContainer defaultStyle_;
    double width_ = 0.0;
    double height_ = 0.0;
    std::vector<ShapedCluster> clusters_;
    std::vector<ClusterGlyph> glyphs_;  // of all clusters, in cluster order
    std::vector<TextLayoutLine> lines_;
    std::vector<TextDecoration> decorations_;
    std::vector<uint32_t> styleChanges_;  // GetStyleChanges
    // Index of each line's first cluster, and one past the last line.
    std::vector<uint64_t> lineFirstCluster_;
    FaceMetricsMemo faceMetrics_;
    // Whether the paragraph or the default style underlines anything: read
    // once, not once per line.
    bool mayDecorate_ = false;
};

}  // namespace zavra::text
