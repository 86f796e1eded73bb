#include "text/ParagraphLayout.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "text/LineBreaker.h"

namespace zavra::text {

namespace {

// Stored values compared, whatever `has` says.
bool SameFont(const CharacterStyleContainer& a, const CharacterStyleContainer& b) {
    return a.family == b.family && a.size == b.size && a.style == b.style && a.weight == b.weight;
}

struct ScaledMetrics {
    double scale = 0.0;
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;
};

ScaledMetrics ScaleMetrics(const FontMetrics& metrics, double size) {
    // A face without units per em cannot be measured; it takes no room
    // rather than dividing by zero.
    const double scale = metrics.unitsPerEm > 0 ? size / double(metrics.unitsPerEm) : 0.0;
    return {scale, metrics.ascender * scale, metrics.descender * scale, metrics.lineGap * scale};
}

float ToFloat(double value) { return static_cast<float>(value); }

// Characters that HarfBuzz puts into the cluster of the character before
// them: combining marks, the halfwidth sound marks and the skin-tone
// modifiers. A colour marker before one would take it into the marker's
// cluster, whose glyphs are dropped, and the mark would not be drawn; with no
// marker it stays with its base and takes the base's colour.
bool JoinsClusterBefore(char32_t c) {
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return (c >= 0xFF9E && c <= 0xFF9F) || (c >= 0x1F3FB && c <= 0x1F3FF);
    }
}

// Paragraph positions of the entries of a shaping buffer of `length`
// entries that holds colour markers at the given (increasing) buffer
// indices, and of its end: positions[b] for entry b, positions[length] for
// the end. A marker stands at the position of the character after it, so an
// entry b is a marker exactly when positions[b] == positions[b + 1]
// (markers are never next to each other, and never last). A table, read by
// index, because glyph clusters may come out of order.
void MapBufferPositions(const std::vector<uint32_t>& markers, size_t runStart, size_t length,
                        std::vector<uint32_t>& positions) {
    positions.resize(length + 1);
    uint32_t* const out = positions.data();
    size_t b = 0;
    uint32_t position = uint32_t(runStart);
    for (const uint32_t marker : markers) {
        for (; b < marker; ++b) {
            out[b] = position++;
        }
        out[b++] = position;
    }
    for (; b <= length; ++b) {
        out[b] = position++;
    }
}

// Working memory of the shaping and line-breaking passes, kept per thread:
// laying out paragraph after paragraph reuses it instead of allocating it
// each time. It keeps the room of the longest paragraph met.
struct LayoutScratch {
    std::u32string buffer;          // a run's text with its colour markers
    std::vector<uint32_t> markers;  // their places in `buffer`
    std::vector<ShapedGlyph> shaped;
    std::vector<uint8_t> breakBefore;  // MarkBreakOpportunities
    std::vector<uint32_t> positions;   // MapBufferPositions
};

LayoutScratch& Scratch() {
    thread_local LayoutScratch scratch;
    return scratch;
}

}  // namespace

ParagraphLayout::ParagraphLayout(FontManager& fontManager, const Paragraph& paragraph,
                                 const CharacterStyleContainer& defaultStyle, double width)
    : paragraph_(&paragraph), defaultStyle_(defaultStyle) {
    mayDecorate_ = paragraph.HasUnderlineOrLink() || defaultStyle_.underline || defaultStyle_.link;
    ShapeParagraph(fontManager);
    BreakLinesWithMemo(fontManager, width);
}

ShapedCluster ParagraphLayout::GetCluster(uint64_t i) const {
    return i < clusters_.size() ? clusters_[i] : ShapedCluster{};
}

TextLayoutLine ParagraphLayout::GetLine(uint64_t i) const {
    return i < lines_.size() ? lines_[i] : TextLayoutLine{};
}

bool ParagraphLayout::IsJustified() const { return paragraph_->GetAlign() == ParagraphStyle::kJustify; }

uint64_t ParagraphLayout::GetLength() const { return paragraph_->GetLength(); }

uint64_t ParagraphLayout::ClusterStartOrEnd(uint64_t i) const {
    return i < clusters_.size() ? uint64_t(clusters_[i].start) : GetLength();
}

CharacterStyleContainer ParagraphLayout::MergedStyleAt(uint64_t charIndex) const {
    if (charIndex >= GetLength()) {
        return defaultStyle_;
    }
    return CharacterStyleContainer::Merge(paragraph_->GetStyle(charIndex), defaultStyle_);
}

// ---------------------------------------------------------------------------
// Shaping

void ParagraphLayout::ShapeParagraph(FontManager& fontManager) {
    clusters_.clear();
    glyphs_.clear();
    styleChanges_.clear();
    const std::u32string& text = paragraph_->GetText();
    const size_t n = text.size();
    clusters_.reserve(n);
    glyphs_.reserve(n);
    // A run without colour changes is shaped straight from the paragraph's
    // text; only a run with markers is copied into `buffer`.
    LayoutScratch& scratch = Scratch();
    std::u32string& buffer = scratch.buffer;
    std::vector<uint32_t>& markers = scratch.markers;
    std::vector<ShapedGlyph>& shaped = scratch.shaped;
    buffer.clear();
    markers.clear();
    size_t segmentStart = 0;
    size_t runStart = 0;
    const CharacterStyleContainer* following = n > 0 ? &paragraph_->GetStyle(0) : nullptr;
    for (size_t i = 0; i < n; ++i) {
        const CharacterStyleContainer& style = *following;
        if (i + 1 < n) {
            const CharacterStyleContainer& next = paragraph_->GetStyle(i + 1);
            following = &next;
            if (&next == &style) {
                continue;  // one pooled style: same font, same colour
            }
            styleChanges_.push_back(uint32_t(i + 1));
            if (SameFont(style, next)) {
                if (style.color != next.color && !JoinsClusterBefore(text[i + 1])) {
                    if (buffer.empty()) {
                        // Room for the rest of the paragraph and a marker
                        // every few words, made once.
                        buffer.reserve(n - runStart + (n - runStart) / 16 + 16);
                    }
                    buffer.append(text, segmentStart, i + 1 - segmentStart);
                    markers.push_back(uint32_t(buffer.size()));
                    buffer += kColourMarker;
                    segmentStart = i + 1;
                }
                continue;
            }
        }
        std::u32string_view run(text.data() + runStart, i + 1 - runStart);
        if (!markers.empty()) {
            buffer.append(text, segmentStart, i + 1 - segmentStart);
            run = buffer;
        }
        // The face and size of the style merged over the default one.
        const FontFaceId face = CharacterStyleContainer::MergedFontFaceId(style, defaultStyle_);
        const float size = (style.Has(kStyleSize) ? style : defaultStyle_).size;
        fontManager.Shape(face, run, shaped);
        ShapeRun(fontManager, runStart, run.size(), markers, shaped, face, size);
        buffer.clear();
        markers.clear();
        segmentStart = runStart = i + 1;
    }
    // Past the last change: the paragraph's length ends every style run.
    styleChanges_.push_back(uint32_t(n));
}

void ParagraphLayout::ShapeRun(FontManager& fontManager, size_t runStart, size_t length,
                               const std::vector<uint32_t>& markers, const std::vector<ShapedGlyph>& glyphs,
                               const FontFaceId& face, double size) {
    if (glyphs.empty()) {
        return;
    }
    const ScaledMetrics metrics = ScaleMetrics(faceMetrics_.Get(fontManager, face), size);
    // Positions come from the markers' places, not from counting marker
    // glyphs, because the shaper may drop a marker (HarfBuzz deletes default
    // ignorables when the font has no space glyph to show them with).
    std::vector<uint32_t>& positionTable = Scratch().positions;
    MapBufferPositions(markers, runStart, length, positionTable);
    const uint32_t* const positions = positionTable.data();

    const char32_t* const text = paragraph_->GetText().data();
    const ShapedGlyph* const shapedGlyphs = glyphs.data();
    const size_t count = glyphs.size();
    // Every glyph lands in the glyph list (markers' glyphs excepted), which
    // has room for a glyph per character of the paragraph: appended, not
    // written into a zero-filled list.
    size_t g = 0;
    while (g < count) {
        const int32_t c = shapedGlyphs[g].cluster;
        if (c < 0 || size_t(c) >= length || positions[c] == positions[c + 1]) {
            ++g;  // a marker's glyph, or one outside the run
            continue;
        }
        const uint64_t start = positions[c];
        const uint32_t firstGlyph = uint32_t(glyphs_.size());
        double width = 0.0;
        int64_t xAdvance = 0, yAdvance = 0;
        do {
            const ShapedGlyph& shaped = shapedGlyphs[g];
            glyphs_.push_back({shaped.glyph, shaped.xAdvance, shaped.yAdvance});
            width += shaped.xAdvance * metrics.scale;
            xAdvance += shaped.xAdvance;
            yAdvance += shaped.yAdvance;
            ++g;
        } while (g < count && shapedGlyphs[g].cluster == c);
        const uint32_t glyphCount = uint32_t(glyphs_.size() - firstGlyph);
        // Cluster values never decrease for left-to-right shaping; anything
        // else ends the cluster at the next character.
        size_t end = g < count ? size_t(std::max(shapedGlyphs[g].cluster, c + 1)) : length;
        end = std::min(end, length);
        const uint64_t covered = std::max<uint64_t>(positions[end] - start, 1);
        if (!clusters_.empty() && int64_t(start) <= clusters_.back().start) {
            // A glyph out of order joins the cluster before it, so that
            // cluster starts keep increasing. That cluster's glyphs end the
            // glyph list, just before these.
            ShapedCluster& previous = clusters_.back();
            previous.glyphCount += glyphCount;
            SumAdvances(previous);
            continue;
        }
        // Written field by field into the list: a cluster put together on the
        // stack and copied in was read back in wider pieces than it was
        // written, and each such read waited for the writes to land.
        ShapedCluster& cluster = clusters_.emplace_back();
        cluster.start = int64_t(start);
        cluster.length = uint32_t(covered);
        cluster.space = covered == 1 && text[start] == U' ';
        cluster.firstGlyph = firstGlyph;
        cluster.glyphCount = glyphCount;
        cluster.scale = metrics.scale;
        cluster.size = size;
        cluster.ascent = metrics.ascent;
        cluster.descent = metrics.descent;
        cluster.lineGap = metrics.lineGap;
        cluster.width = width;
        cluster.xAdvance = xAdvance;
        cluster.yAdvance = yAdvance;
    }
}

void ParagraphLayout::SumAdvances(ShapedCluster& cluster) const {
    cluster.width = 0.0;
    cluster.xAdvance = cluster.yAdvance = 0;
    for (const ClusterGlyph& g : GetClusterGlyphs(cluster)) {
        cluster.width += g.xAdvance * cluster.scale;
        cluster.xAdvance += g.xAdvance;
        cluster.yAdvance += g.yAdvance;
    }
}

// ---------------------------------------------------------------------------
// Line breaking

namespace {

struct Extent {
    double ascent = 0.0;
    double descent = 0.0;
    double lineGap = 0.0;

    void Include(const Extent& o) {
        ascent = std::max(ascent, o.ascent);
        descent = std::min(descent, o.descent);
        lineGap = std::max(lineGap, o.lineGap);
    }
};

// The clusters since the last break opportunity.
struct Word {
    double width = 0.0;  // without its spaces
    double spaceWidth = 0.0;
    int32_t spaces = 0;
    Extent extent;

    void Add(const ShapedCluster& cluster, bool space) {
        if (space) {
            spaceWidth += cluster.GetWidth();
            ++spaces;
        } else {
            width += cluster.GetWidth();
        }
        extent.Include({cluster.ascent, cluster.descent, cluster.lineGap});
    }
};

// Adds clusters from `i` on to the word up to the first one before which the
// line may break (`final` false) or must (a word longer than the line is cut
// there, or the paragraph ends: `final` true), and returns that cluster's
// index. Out of line, so that the word is kept in registers, not in the
// caller's memory across its calls.
[[gnu::noinline]] size_t ScanWord(const ShapedCluster* clusters, size_t i, size_t count, const uint8_t* breakBefore,
                                  double limit, size_t wordStart, Word& word, bool& final) {
    Word w = word;
    final = true;
    for (; i < count; ++i) {
        const ShapedCluster& cluster = clusters[i];
        const bool space = cluster.space;
        if (breakBefore[cluster.start] != 0) {
            final = false;
            break;
        }
        if (wordStart < i && w.width + cluster.GetWidth() > limit && !space) {
            break;
        }
        w.Add(cluster, space);
    }
    word = w;
    return i;
}

}  // namespace

void ParagraphLayout::BreakLines(FontManager& fontManager, double width) {
    faceMetrics_.Clear();
    BreakLinesWithMemo(fontManager, width);
}

void ParagraphLayout::BreakLinesWithMemo(FontManager& fontManager, double width) {
    // The face and size of MergedStyleAt(0).
    const CharacterStyleContainer& own0 = GetLength() > 0 ? paragraph_->GetStyle(0) : defaultStyle_;
    const float size0 = (own0.Has(kStyleSize) ? own0 : defaultStyle_).size;
    const ScaledMetrics m0 =
        ScaleMetrics(faceMetrics_.Get(fontManager, CharacterStyleContainer::MergedFontFaceId(own0, defaultStyle_)), size0);
    const Extent first{m0.ascent, m0.descent, m0.lineGap};
    lines_.clear();
    decorations_.clear();
    lineFirstCluster_.assign(1, 0);
    // Room for lines of 16 clusters or more, made once: a paragraph mostly
    // has fewer, longer lines, and an estimate too low only costs a
    // reallocation.
    lines_.reserve(clusters_.size() / 16 + 1);
    lineFirstCluster_.reserve(clusters_.size() / 16 + 2);
    height_ = 0.0;

    if (clusters_.empty()) {
        lines_.push_back({0, 0.0, 0.0, first.ascent, first.descent, first.lineGap, 0});
        lineFirstCluster_.push_back(0);
        width_ = 0.0;
        height_ = first.ascent - first.descent + first.lineGap;
        return;
    }

    const double indent = paragraph_->GetIndent() * kIndentUnit;
    const double limit = width < 0 ? std::numeric_limits<double>::infinity() : width - indent;
    // One flag per character, read at each cluster's start: a position
    // inside a cluster is never looked at, so the line cannot break there.
    std::vector<uint8_t>& breakBefore = Scratch().breakBefore;
    MarkBreakOpportunities(paragraph_->GetText(), breakBefore);

    size_t lineStart = 0;
    uint64_t lineClusters = 0;
    double lineWidth = 0.0, lineWidthTrailing = 0.0, lineTrail = 0.0;
    int32_t pendingSpaces = 0, lineSpaces = 0;
    Extent lineExtent = first;
    size_t wordStart = 0;
    Word word{0.0, 0.0, 0, first};

    const auto emitLine = [&] {
        lines_.push_back({lineClusters, lineWidth, lineWidthTrailing, lineExtent.ascent, lineExtent.descent,
                          lineExtent.lineGap, lineSpaces});
        lineFirstCluster_.push_back(lineFirstCluster_.back() + lineClusters);
    };
    const auto startEmptyLine = [&](size_t at) {
        lineStart = at;
        lineClusters = 0;
        lineWidth = lineWidthTrailing = lineTrail = 0.0;
        lineSpaces = pendingSpaces = 0;
        lineExtent = Extent{};
    };

    const size_t count = clusters_.size();
    size_t i = 0;
    for (;;) {
        // Every cluster before i is in a line or in the word; i is where
        // the line may or must break.
        bool final = true;
        i = ScanWord(clusters_.data(), i, count, breakBefore.data(), limit, wordStart, word, final);
        const bool endStep = i == count;
        if (lineClusters > 0 && lineTrail + lineWidth + word.width > limit) {
            emitLine();
            lineStart = wordStart;
            lineWidth = lineTrail = 0.0;
            lineSpaces = pendingSpaces = 0;
            lineExtent = Extent{};
        }
        lineWidth = lineWidth + lineTrail + word.width;
        lineWidthTrailing = lineWidth + word.spaceWidth;
        lineSpaces += pendingSpaces;
        lineClusters = i - lineStart;
        lineExtent.Include(word.extent);
        if (final) {
            emitLine();
            startEmptyLine(i);
        } else {
            lineTrail = word.spaceWidth;
            pendingSpaces = word.spaces;
        }
        if (endStep) {
            break;
        }
        wordStart = i;
        word = Word{};
        word.Add(clusters_[i], clusters_[i].space);
        ++i;
    }

    DecorationStyles styles;
    for (size_t j = 0; j < lines_.size(); ++j) {
        if (width > 0) {
            width_ = width;
        } else {
            width_ = std::max(width_, lines_[j].widthWithTrailing + indent);
            width_ = std::max(width_, std::fabs(width));
        }
        height_ += lines_[j].GetHeight();
        BuildDecorations(fontManager, j, styles);
    }
}

// ---------------------------------------------------------------------------
// Placement

double ParagraphLayout::GetLineXOffset(uint64_t line) const {
    if (line >= lines_.size()) {
        return 0.0;
    }
    const double indent = paragraph_->GetIndent() * kIndentUnit;
    switch (paragraph_->GetAlign()) {
    case ParagraphStyle::kLeft:
    case ParagraphStyle::kJustify:
        return indent;
    case ParagraphStyle::kCenter:
        return (indent + width_ - lines_[line].width) / 2;
    case ParagraphStyle::kRight:
        return width_ - lines_[line].width;
    default:
        return 0.0;
    }
}

double ParagraphLayout::GetLineEndX(uint64_t line, bool withTrailing, double fallback) const {
    if (line >= lines_.size()) {
        return 0.0;
    }
    const TextLayoutLine& l = lines_[line];
    const double indent = paragraph_->GetIndent() * kIndentUnit;
    double x = 0.0;
    switch (paragraph_->GetAlign()) {
    case ParagraphStyle::kLeft:
        x = indent + l.width;
        break;
    case ParagraphStyle::kCenter:
        x = (indent + width_ + l.width) / 2;
        if (x == 0.0) {
            x = fallback / 2;
        }
        break;
    case ParagraphStyle::kRight:
    case ParagraphStyle::kJustify:
        x = width_ == 0.0 ? fallback : width_;
        break;
    default:
        x = 0.0;
        break;
    }
    if (withTrailing) {
        x += l.widthWithTrailing - l.width;
    }
    return x;
}

double ParagraphLayout::GetJustifyExtra(uint64_t line) const {
    if (line + 1 >= lines_.size() || lines_[line].spaceCount <= 0) {
        return 0.0;
    }
    const double indent = paragraph_->GetIndent() * kIndentUnit;
    return (width_ - indent - lines_[line].width) / lines_[line].spaceCount;
}

void ParagraphLayout::GetLinePositions(uint64_t line, std::vector<LayoutPoint>& positions) const {
    if (line >= lines_.size() || lines_[line].clusterCount == 0) {
        positions.clear();
        return;
    }
    // A loop of its own, without calls: the running x and y stay in
    // registers.
    positions.resize(lines_[line].clusterCount);
    LinePen pen = StartLinePen(line);
    const ShapedCluster* cluster = clusters_.data() + lineFirstCluster_[line];
    for (LayoutPoint& position : positions) {
        position = pen.at;
        Pass(pen, *cluster++);
    }
}

std::vector<PositionedCluster> ParagraphLayout::GetLineClusters(uint64_t line) const {
    std::vector<LayoutPoint> positions;
    GetLinePositions(line, positions);
    std::vector<PositionedCluster> result;
    result.reserve(positions.size());
    // Stored styles are shared between the characters of a style run; merge
    // each one once.
    const CharacterStyleContainer* stored = nullptr;
    CharacterStyleContainer merged;
    for (size_t i = 0; i < positions.size(); ++i) {
        const uint64_t index = lineFirstCluster_[line] + i;
        const ShapedCluster& cluster = clusters_[index];
        const CharacterStyleContainer& own = paragraph_->GetStyle(size_t(cluster.start));
        if (&own != stored) {
            stored = &own;
            merged = CharacterStyleContainer::Merge(own, defaultStyle_);
        }
        result.push_back({index, &cluster, positions[i].x, positions[i].y, merged});
    }
    return result;
}

// ---------------------------------------------------------------------------
// Decorations

namespace {

struct UnderlineSegment {
    uint32_t color = 0;
    float visibleWidth = 0.0f;  // up to the last non-space cluster
    float width = 0.0f;
};

// An underlined stretch of one line: it starts at a non-space cluster and
// keeps the lowest underline position of its clusters. Its segments are
// [firstSegment, endSegment) of the builder's one list.
struct UnderlineGroup {
    float x = 0.0f;
    float position = 0.0f;
    float thickness = 0.0f;
    uint32_t firstSegment = 0;
    uint32_t endSegment = 0;
    int64_t start = 0;
    bool link = false;
};

// Collects the underline groups of one line, cluster by cluster. The groups
// and segments of all of them go into two lists that keep their room from
// one line (and paragraph) to the next.
class UnderlineBuilder {
public:
    void Clear() {
        groups_.clear();
        segments_.clear();
        inGroup_ = inSegment_ = false;
    }

    void EndSegment() {
        if (inSegment_) {
            segments_.push_back(segment_);
        }
        inSegment_ = false;
    }

    void EndGroup() {
        EndSegment();
        if (inGroup_) {
            group_.endSegment = uint32_t(segments_.size());
            groups_.push_back(group_);
        }
        inGroup_ = false;
    }

    // A cluster at x whose merged style has this link value.
    void Add(const ShapedCluster& c, double x, bool link, bool space, bool justified, float extra, uint32_t color,
             const FontMetrics& metrics) {
        if (space && !inGroup_) {
            return;  // an underline never starts with a space
        }
        if (inGroup_) {
            const float p = float(metrics.underlinePosition * c.scale);
            if (group_.position > p) {
                group_.position = p;
                group_.thickness = float(c.scale * metrics.underlineThickness);
            }
        } else {
            group_ = UnderlineGroup{float(x), float(metrics.underlinePosition * c.scale),
                                    float(metrics.underlineThickness * c.scale), uint32_t(segments_.size()), 0,
                                    c.start, link};
            inGroup_ = true;
        }
        if (!inSegment_) {
            segment_ = UnderlineSegment{color, 0.0f, 0.0f};
            inSegment_ = true;
        }
        segment_.width += float(c.GetWidth());
        if (space && justified) {
            segment_.width += extra;
        }
        if (!space) {
            segment_.visibleWidth = segment_.width;
        }
    }

    void AppendTo(std::vector<TextDecoration>& decorations, uint64_t line) const {
        for (const UnderlineGroup& group : groups_) {
            float x = group.x;
            for (uint32_t s = group.firstSegment; s < group.endSegment; ++s) {
                const UnderlineSegment& segment = segments_[s];
                const float w = s + 1 == group.endSegment ? segment.visibleWidth : segment.width;
                decorations.push_back(
                    {x, group.position, w, group.thickness, segment.color, line, group.start, group.link});
                x += w;
            }
        }
    }

private:
    UnderlineGroup group_;
    UnderlineSegment segment_;
    bool inGroup_ = false;
    bool inSegment_ = false;
    std::vector<UnderlineGroup> groups_;
    std::vector<UnderlineSegment> segments_;
};

}  // namespace

// Out of line, so that the pen is a local of its own in registers: inlined
// into a caller that makes calls around it, the pen stays in memory and each
// step waits for the one before it to be stored and loaded again.
[[gnu::noinline]] const ShapedCluster* ParagraphLayout::PassRun(LinePen& pen, const ShapedCluster* from,
                                                                const ShapedCluster* to, uint64_t runEnd) const {
    LinePen moved = pen;
    for (; from != to && uint64_t(from->start) < runEnd; ++from) {
        Pass(moved, *from);
    }
    pen = moved;
    return from;
}

void ParagraphLayout::BuildDecorations(FontManager& fontManager, uint64_t line) {
    faceMetrics_.Clear();
    DecorationStyles styles;
    BuildDecorations(fontManager, line, styles);
}

const ParagraphLayout::DecorationStyle& ParagraphLayout::DecorationStyles::Get(FontManager& fontManager,
                                                                              FaceMetricsMemo& metrics,
                                                                              const CharacterStyleContainer& stored,
                                                                              const CharacterStyleContainer& base) {
    return byStored_.Get(stored, [&](const CharacterStyleContainer& s) {
        // What CharacterStyleContainer::Merge(s, base) would hold, read
        // property by property without building the merged style.
        const auto pick = [&](CharacterStyleProperty p) -> const CharacterStyleContainer& {
            return s.Has(p) ? s : base;
        };
        const bool link = pick(kStyleLink).link;
        const FontFaceId face(pick(kStyleFamily).family, pick(kStyleWeight).weight, pick(kStyleStyle).style);
        // Styles that differ only in colour, underline or link share a face:
        // its metrics are asked for once.
        return DecorationStyle{pick(kStyleUnderline).underline || link, link, pick(kStyleColor).color,
                               metrics.Get(fontManager, face)};
    });
}

void ParagraphLayout::BuildDecorations(FontManager& fontManager, uint64_t line, DecorationStyles& styles) {
    if (!mayDecorate_ || line >= lines_.size()) {
        return;
    }
    const float extra = ToFloat(GetJustifyExtra(line));
    const bool justified = IsJustified();
    LinePen pen = StartLinePen(line);
    bool decorating = false;
    std::optional<uint32_t> color;
    thread_local UnderlineBuilder builder;  // keeps its room between lines
    builder.Clear();
    // Within a style run the merged style cannot change: it is looked at
    // when the stored style does. Looking again at an equal style changes
    // nothing, so no merged style is kept to compare with.
    const CharacterStyleContainer* stored = nullptr;
    const DecorationStyle* style = nullptr;
    const ShapedCluster* cluster = clusters_.data() + lineFirstCluster_[line];
    const ShapedCluster* const end = cluster + lines_[line].clusterCount;
    // The next character whose stored style differs from the one before it.
    const uint32_t* nextChange = std::upper_bound(styleChanges_.data(), styleChanges_.data() + styleChanges_.size(),
                                                  cluster == end ? 0 : uint64_t(cluster->start));
    while (cluster != end) {
        const CharacterStyleContainer& own = paragraph_->GetStyle(size_t(cluster->start));
        if (&own != stored) {
            stored = &own;
            style = &styles.Get(fontManager, faceMetrics_, own, defaultStyle_);
            if (style->decorated && !decorating) {
                decorating = true;
            } else if (!style->decorated && decorating) {
                builder.EndGroup();
                decorating = false;
            }
            if (!color || *color != style->color) {
                builder.EndSegment();
                color = style->color;
            }
        }
        // The clusters up to the next change of stored style are passed in
        // loops without calls, so that the pen stays in registers: most of
        // a line is not underlined and only moves the pen.
        while (*nextChange <= uint64_t(cluster->start)) {
            ++nextChange;  // ends at the paragraph's length at most
        }
        const uint64_t runEnd = *nextChange;
        if (decorating) {
            for (; cluster != end && uint64_t(cluster->start) < runEnd; ++cluster) {
                builder.Add(*cluster, pen.at.x, style->link, cluster->space, justified, extra, *color,
                            style->metrics);
                Pass(pen, *cluster);
            }
        } else {
            cluster = PassRun(pen, cluster, end, runEnd);
        }
    }
    if (decorating) {
        builder.EndGroup();
    }
    builder.AppendTo(decorations_, line);
}

// ---------------------------------------------------------------------------
// Queries

ClusterRange ParagraphLayout::GetLineClusterRange(uint64_t line) const {
    if (lines_.empty()) {
        return {0, 0};
    }
    line = std::min<uint64_t>(line, lines_.size() - 1);
    return {lineFirstCluster_[line], lines_[line].clusterCount};
}

CharRange ParagraphLayout::GetCharRange(ClusterRange range) const {
    const uint64_t start = ClusterStartOrEnd(range.first);
    const uint64_t end = std::max(start, ClusterStartOrEnd(range.first + std::min(range.count, clusters_.size())));
    return {start, end - start};
}

LineInfo ParagraphLayout::GetLineInfo(uint64_t line) const {
    if (lines_.empty()) {
        return {};
    }
    line = std::min<uint64_t>(line, lines_.size() - 1);
    const TextLayoutLine& l = lines_[line];
    const CharRange chars = GetCharRange(GetLineClusterRange(line));
    LineInfo info;
    info.charCount = chars.length;
    info.width = l.width;
    info.widthWithTrailing = l.widthWithTrailing;
    info.xStart = ToFloat(GetLineXOffset(line));
    info.xEnd = ToFloat(GetLineEndX(line, false, 0.0));
    info.ascent = l.ascent;
    info.descent = l.descent;
    info.lineGap = l.lineGap;
    info.height = l.GetHeight();
    return info;
}

uint64_t ParagraphLayout::GetLineIndexForChar(uint64_t charIndex, bool preferPrevious) const {
    for (uint64_t k = 0; k < lines_.size(); ++k) {
        if (k + 1 >= lines_.size()) {
            return k;
        }
        const uint64_t next = ClusterStartOrEnd(lineFirstCluster_[k + 1]);
        if (next > charIndex || (next == charIndex && preferPrevious)) {
            return k;
        }
    }
    return 0;
}

TextLayoutLine ParagraphLayout::GetLineForChar(uint64_t charIndex, bool preferPrevious) const {
    return GetLine(GetLineIndexForChar(charIndex, preferPrevious));
}

CaretPosition ParagraphLayout::GetCaretPosition(uint64_t charIndex, bool preferPrevious, float y0) const {
    const uint64_t line = GetLineIndexForChar(charIndex, preferPrevious);
    double y = y0;
    for (uint64_t k = 0; k < line && k < lines_.size(); ++k) {
        y += lines_[k].GetHeight();
    }
    const std::vector<PositionedCluster> pcs = GetLineClusters(line);
    if (pcs.empty()) {
        return {ToFloat(GetLineXOffset(line)), y};
    }
    for (const PositionedCluster& pc : pcs) {
        const ShapedCluster& c = *pc.cluster;
        if (uint64_t(c.start) + c.length > charIndex) {
            double x = pc.x;
            if (c.length >= 2 && charIndex > uint64_t(c.start)) {
                x += double(charIndex - uint64_t(c.start)) * c.GetWidth() / double(c.length);
            }
            return {x, y};
        }
    }
    return {pcs.back().x + pcs.back().cluster->GetWidth(), y};
}

CharAtPoint ParagraphLayout::GetCharAtPoint(uint64_t base, LayoutPoint point) const {
    double remaining = point.y;
    uint64_t line = lines_.size();
    for (uint64_t k = 0; k < lines_.size(); ++k) {
        remaining -= lines_[k].GetHeight();
        if (remaining <= 0) {
            line = k;
            break;
        }
    }
    if (line == lines_.size()) {
        return {base + GetLength(), false};
    }
    const double extra = IsJustified() ? GetJustifyExtra(line) : 0.0;
    for (const PositionedCluster& pc : GetLineClusters(line)) {
        const ShapedCluster& c = *pc.cluster;
        double w = c.GetWidth();
        if (extra != 0.0 && IsSpaceCluster(c)) {
            w += extra;
        }
        const uint64_t n = c.length;
        for (uint64_t j = 0; j < n; ++j) {
            if (point.x - pc.x < double(2 * j + 1) * w / double(2 * n)) {
                return {base + uint64_t(c.start) + j, false};
            }
        }
    }
    const uint64_t following = lineFirstCluster_[line + 1];
    if (following < clusters_.size()) {
        return {base + uint64_t(clusters_[following].start), true};
    }
    return {base + GetLength(), false};
}

}  // namespace zavra::text
