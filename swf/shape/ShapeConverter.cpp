#include "swf/shape/ShapeConverter.h"

#include "swf/reader/DEFINESHAPE.h"
#include "swf/shape/IShape.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace xvg {

namespace {

using EdgeMap = std::map<int32_t, std::vector<ShapeEdge>>;

struct Group {
    EdgeMap fills;
    EdgeMap lines;
};

// Coordinates wrap like the 32-bit twips of the file instead of overflowing.
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

uint64_t PointKey(int32_t x, int32_t y) {
    return static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y);
}
uint64_t StartKey(const ShapeEdge& e) { return PointKey(e.fromX, e.fromY); }
uint64_t EndKey(const ShapeEdge& e) { return PointKey(e.toX, e.toY); }

ShapeEdge Reversed(ShapeEdge e) {
    std::swap(e.fromX, e.toX);
    std::swap(e.fromY, e.toY);
    return e;
}

// The record walk: edges with their styles, flushed into the style maps,
// and the groups they form.
class RecordReader {
public:
    RecordReader(const std::vector<swf::FILLSTYLE>& fills, const std::vector<swf::LINESTYLE2>& lines)
        : fillTable_(fills), lineTable_(lines) {}

    void Read(swf::SHAPE& shape, Stream& stream) {
        // Data that ends early reads as zero bits, which never reach the end
        // position: the walk stops with the data.
        while (stream.Tell() < shape.end && !stream.HasShortRead()) {
            std::unique_ptr<swf::SHAPE::RECORD> record = swf::ReadShapeRecord(shape, stream);
            if (stream.HasShortRead()) break;
            if (record->kind <= swf::SHAPE::CURVED_EDGE_RECORD::kKind && ++edgeCount_ > kMaxShapeEdges) {
                complete = false;
                break;
            }
            Handle(*record);
        }
        Flush();
        CloseGroup();
    }

    std::vector<Group> groups;
    bool complete = true;
    std::vector<swf::FILLSTYLE> fillTable_;
    std::vector<swf::LINESTYLE2> lineTable_;

private:
    void Handle(const swf::SHAPE::RECORD& record) {
        if (auto* e = dynamic_cast<const swf::SHAPE::STRAIGHT_EDGE_RECORD*>(&record)) {
            const int32_t toX = Add(x_, e->deltaX), toY = Add(y_, e->deltaY);
            current_.push_back({1, line_, fill1_, x_, y_, toX, toY, 0, 0});
            x_ = toX;
            y_ = toY;
        } else if (auto* c = dynamic_cast<const swf::SHAPE::CURVED_EDGE_RECORD*>(&record)) {
            const int32_t cx = Add(x_, c->controlDeltaX), cy = Add(y_, c->controlDeltaY);
            const int32_t ax = Add(cx, c->anchorDeltaX), ay = Add(cy, c->anchorDeltaY);
            current_.push_back({2, line_, fill1_, x_, y_, ax, ay, cx, cy});
            x_ = ax;
            y_ = ay;
        } else if (auto* s = dynamic_cast<const swf::SHAPE::STYLE_RECORD*>(&record)) {
            ChangeStyle(*s);
        }
    }

    void ChangeStyle(const swf::SHAPE::STYLE_RECORD& s) {
        if (s.stateLineStyle || s.stateFillStyle0 || s.stateFillStyle1) Flush();
        if (s.stateMoveTo) {
            x_ = s.moveDeltaX;
            y_ = s.moveDeltaY;
        }
        if (s.stateNewStyles) {
            fillBase_ = static_cast<int32_t>(fillTable_.size());
            lineBase_ = static_cast<int32_t>(lineTable_.size());
            fillTable_.insert(fillTable_.end(), s.fillStyles.begin(), s.fillStyles.end());
            lineTable_.insert(lineTable_.end(), s.lineStyles.begin(), s.lineStyles.end());
        }
        auto rebase = [](uint32_t index, int32_t base) { return index == 0 ? 0 : static_cast<int32_t>(index) + base; };
        if (s.stateFillStyle0) fill0_ = rebase(s.fillStyle0, fillBase_);
        if (s.stateFillStyle1) fill1_ = rebase(s.fillStyle1, fillBase_);
        if (s.stateLineStyle) line_ = rebase(s.lineStyle, lineBase_);
        if (s.stateLineStyle && s.stateFillStyle0 && s.stateFillStyle1 && line_ == 0 && fill0_ == 0 && fill1_ == 0)
            CloseGroup();
    }

    // Each fill style's edges describe its area on the same side: the
    // edges that have the style on their left are turned round.
    void Flush() {
        if (fill0_ != 0) {
            std::vector<ShapeEdge>& list = fills_[fill0_];
            for (auto it = current_.rbegin(); it != current_.rend(); ++it) {
                ShapeEdge e = Reversed(*it);
                e.fillStyle = fill0_;
                list.push_back(e);
            }
        }
        if (fill1_ != 0) fills_[fill1_].insert(fills_[fill1_].end(), current_.begin(), current_.end());
        if (line_ != 0) lines_[line_].insert(lines_[line_].end(), current_.begin(), current_.end());
        current_.clear();
    }

    void CloseGroup() {
        for (auto& [style, edges] : fills_) edges = ChainEdges(edges, true, &complete);
        for (auto& [style, edges] : lines_) edges = ChainEdges(edges, false);
        groups.push_back({std::move(fills_), std::move(lines_)});
        fills_.clear();
        lines_.clear();
    }

    std::vector<ShapeEdge> current_;
    EdgeMap fills_;
    EdgeMap lines_;
    int32_t x_ = 0, y_ = 0;
    int32_t line_ = 0, fill0_ = 0, fill1_ = 0;
    int32_t fillBase_ = 0, lineBase_ = 0;
    int64_t edgeCount_ = 0;
};

// Hands the runs of one map to the visitor: a run per style index, opened
// by `open` (false for an index past the style table: its edges are
// skipped) and closed by `close`.
template <typename Open, typename Close>
void EmitRuns(IShape& visitor, const EdgeMap& map, Open open, Close close) {
    for (const auto& [index, edges] : map) {
        if (edges.empty()) continue;
        if (!open(index)) continue;
        int32_t pen[2] = {0, 0};
        for (const ShapeEdge& e : edges) {
            const int32_t from[2] = {e.fromX, e.fromY};
            const int32_t to[2] = {e.toX, e.toY};
            if (pen[0] != from[0] || pen[1] != from[1]) visitor.MoveTo(from);
            if (e.kind == 2) {
                const int32_t control[2] = {e.controlX, e.controlY};
                visitor.CurveTo(control, to);
            } else {
                visitor.LineTo(to);
            }
            pen[0] = to[0];
            pen[1] = to[1];
        }
        close();
    }
}

// The styles one group uses, each once in the order of its first use. A
// style's entry in `group` holds the number of the last group that used it,
// so telling whether it is new takes one look whatever the number of
// styles.
template <typename Style>
class UsedStyles {
public:
    explicit UsedStyles(const std::vector<Style>& table) : table_(table), group_(table.size(), 0) {}

    // The next group starts with no style used.
    void NextGroup() {
        ++current_;
        used.clear();
    }

    // The style of a 1-based index, noted as used; null past the table.
    const Style* Use(int32_t index) {
        if (index < 1 || static_cast<size_t>(index) > table_.size()) return nullptr;
        const size_t position = static_cast<size_t>(index) - 1;
        const Style* style = &table_[position];
        if (group_[position] != current_) {
            group_[position] = current_;
            used.push_back(style);
        }
        return style;
    }

    std::vector<const Style*> used;

private:
    const std::vector<Style>& table_;
    std::vector<uint32_t> group_;
    uint32_t current_ = 0;
};

bool HasEdges(const EdgeMap& map) {
    return std::any_of(map.begin(), map.end(), [](const auto& entry) { return !entry.second.empty(); });
}

void EmitGroup(IShape& visitor, const Group& group, UsedStyles<swf::FILLSTYLE>& usedFills,
               UsedStyles<swf::LINESTYLE2>& usedLines, const ShapeStylesCallback& callback) {
    usedFills.NextGroup();
    usedLines.NextGroup();
    visitor.BeginShape();
    if (HasEdges(group.fills)) {
        visitor.BeginFills();
        EmitRuns(
            visitor, group.fills,
            [&](int32_t index) {
                const swf::FILLSTYLE* style = usedFills.Use(index);
                if (!style) return false;
                visitor.BeginFillPath();
                visitor.SetFillStyle(style);
                return true;
            },
            [&] { visitor.EndFillPath(); });
        visitor.EndFills();
    }
    EmitRuns(
        visitor, group.lines,
        [&](int32_t index) {
            const swf::LINESTYLE2* style = usedLines.Use(index);
            if (!style) return false;
            visitor.SetLineStyle(style);
            return true;
        },
        [&] { visitor.EndLinePath(); });
    visitor.EndShape();
    if (callback) callback(usedFills.used, usedLines.used);
}

// The linked list of the edges still to chain, in their order, with an
// index from a start point to the edges not yet chained that start there.
// Taking an edge drops it and every identical edge from the index; entries
// are not erased but skipped, and each group of identical edges is dropped
// once, so chaining stays linear in the number of edges however many of
// them share a point.
class EdgeChain {
public:
    explicit EdgeChain(const std::vector<ShapeEdge>& edges) : edges_(edges) {
        const int32_t n = static_cast<int32_t>(edges.size());
        next_.resize(edges.size());
        previous_.resize(edges.size());
        indexed_.assign(edges.size(), true);
        firstIdentical_.resize(edges.size());
        nextIdentical_.assign(edges.size(), -1);
        std::unordered_map<ShapeEdge, int32_t, EdgeHash> lastOf;
        lastOf.reserve(edges.size());
        for (int32_t i = 0; i < n; ++i) {
            const ShapeEdge& e = edges[static_cast<size_t>(i)];
            next_[static_cast<size_t>(i)] = i + 1 < n ? i + 1 : -1;
            previous_[static_cast<size_t>(i)] = i - 1;
            starts_[StartKey(e)].nodes.push_back(i);
            auto [last, added] = lastOf.emplace(e, i);
            if (added) {
                firstIdentical_[static_cast<size_t>(i)] = i;
            } else {
                firstIdentical_[static_cast<size_t>(i)] = firstIdentical_[static_cast<size_t>(last->second)];
                nextIdentical_[static_cast<size_t>(last->second)] = i;
                last->second = i;
            }
        }
        head_ = n > 0 ? 0 : -1;
        left_ = n;
    }

    bool Empty() const { return left_ == 0; }
    int32_t Head() const { return head_; }
    int32_t Next(int32_t node) const { return next_[static_cast<size_t>(node)]; }
    const ShapeEdge& Edge(int32_t node) const { return edges_[static_cast<size_t>(node)]; }

    // Takes the edge out of the list and every identical edge out of the
    // index.
    void Take(int32_t node) {
        // A group of identical edges leaves the index whole, the first time one
        // of them is taken; its first edge tells whether that has happened.
        const int32_t first = firstIdentical_[static_cast<size_t>(node)];
        if (indexed_[static_cast<size_t>(first)]) {
            for (int32_t j = first; j >= 0; j = nextIdentical_[static_cast<size_t>(j)]) indexed_[static_cast<size_t>(j)] = false;
        }
        const int32_t before = previous_[static_cast<size_t>(node)], after = next_[static_cast<size_t>(node)];
        if (before >= 0) next_[static_cast<size_t>(before)] = after;
        else head_ = after;
        if (after >= 0) previous_[static_cast<size_t>(after)] = before;
        --left_;
    }

    // The first edge not yet chained that starts at the point, or -1.
    int32_t StartingAt(uint64_t point) {
        auto it = starts_.find(point);
        if (it == starts_.end()) return -1;
        Entry& entry = it->second;
        while (entry.first < entry.nodes.size() && !indexed_[static_cast<size_t>(entry.nodes[entry.first])])
            ++entry.first;
        return entry.first < entry.nodes.size() ? entry.nodes[entry.first] : -1;
    }

private:
    struct EdgeHash {
        size_t operator()(const ShapeEdge& e) const {
            uint64_t h = 1469598103934665603ull;
            for (int32_t v : {e.kind, e.lineStyle, e.fillStyle, e.fromX, e.fromY, e.toX, e.toY, e.controlX, e.controlY})
                h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    // The edges starting at one point in list order; those before `first`
    // have all left the index.
    struct Entry {
        std::vector<int32_t> nodes;
        size_t first = 0;
    };

    const std::vector<ShapeEdge>& edges_;
    std::vector<int32_t> next_;
    std::vector<int32_t> previous_;
    std::vector<bool> indexed_;
    // Identical edges form a list in list order, from its first edge.
    std::vector<int32_t> firstIdentical_;
    std::vector<int32_t> nextIdentical_;
    std::unordered_map<uint64_t, Entry> starts_;
    int32_t head_ = -1;
    int32_t left_ = 0;
};

bool AllIdenticalPairs(const std::vector<ShapeEdge>& edges) {
    for (size_t i = 0; i + 1 < edges.size(); i += 2)
        if (!(edges[i] == edges[i + 1])) return false;
    return true;
}

// One pass of the joining: pairs the open contours between the same end
// points into loops; returns the ranges it did not use.
std::vector<ContourRange> JoinOnce(const std::vector<ShapeEdge>& edges, const std::vector<ContourRange>& ranges,
                                   std::vector<ShapeEdge>& output) {
    std::unordered_map<uint64_t, int32_t> vertexOf;
    std::vector<std::pair<int32_t, int32_t>> ends;  // per range: start and end vertex
    auto vertex = [&](uint64_t point) {
        auto [it, added] = vertexOf.emplace(point, static_cast<int32_t>(vertexOf.size()));
        return it->second;
    };
    std::unordered_map<uint64_t, std::vector<size_t>> byEnds;
    for (size_t r = 0; r < ranges.size(); ++r) {
        const int32_t a = vertex(StartKey(edges[static_cast<size_t>(ranges[r].first)]));
        const int32_t b = vertex(EndKey(edges[static_cast<size_t>(ranges[r].last)]));
        ends.emplace_back(a, b);
        byEnds[PointKey(a, b)].push_back(r);
    }
    std::vector<std::vector<int32_t>> neighbours(vertexOf.size());
    for (const auto& [a, b] : ends) {
        neighbours[static_cast<size_t>(a)].push_back(b);
        neighbours[static_cast<size_t>(b)].push_back(a);
    }
    std::vector<bool> visited(vertexOf.size(), false);
    std::vector<bool> used(ranges.size(), false);
    for (size_t start = 0; start < visited.size(); ++start) {
        if (visited[start]) continue;
        // A walk without backtracking: on to the first neighbour not visited.
        std::vector<int32_t> walk = {static_cast<int32_t>(start)};
        visited[start] = true;
        for (;;) {
            const auto& around = neighbours[static_cast<size_t>(walk.back())];
            auto it = std::find_if(around.begin(), around.end(), [&](int32_t v) { return !visited[static_cast<size_t>(v)]; });
            if (it == around.end()) break;
            visited[static_cast<size_t>(*it)] = true;
            walk.push_back(*it);
        }
        for (size_t k = 0; k < walk.size(); ++k) {
            const int32_t a = walk[k], b = walk[(k + 1) % walk.size()];
            if (auto it = byEnds.find(PointKey(a, b)); it != byEnds.end() && !it->second.empty()) {
                const ContourRange& r = ranges[it->second.back()];
                used[it->second.back()] = true;
                it->second.pop_back();
                for (int32_t i = r.first; i <= r.last; ++i) output.push_back(edges[static_cast<size_t>(i)]);
            } else if (auto back = byEnds.find(PointKey(b, a)); back != byEnds.end() && !back->second.empty()) {
                const ContourRange& r = ranges[back->second.back()];
                used[back->second.back()] = true;
                back->second.pop_back();
                for (int32_t i = r.last; i >= r.first; --i) output.push_back(Reversed(edges[static_cast<size_t>(i)]));
            }
        }
    }
    std::vector<ContourRange> rest;
    for (size_t r = 0; r < ranges.size(); ++r)
        if (!used[r]) rest.push_back(ranges[r]);
    return rest;
}

}  // namespace

std::vector<ShapeEdge> ChainEdges(const std::vector<ShapeEdge>& edges, bool isFill, bool* complete) {
    if (isFill && edges.size() >= 2 && AllIdenticalPairs(edges)) return {};
    EdgeChain chain(edges);
    std::vector<ShapeEdge> result;
    result.reserve(edges.size());
    std::vector<ContourRange> ranges = {{0, 0}};
    int32_t current = -1;  // the last edge chained, while a contour is open
    int32_t x = chain.Head();
    while (!chain.Empty()) {
        if (current < 0 || EndKey(chain.Edge(current)) == StartKey(chain.Edge(x))) {
            // The run from x on, as long as each edge starts where the last ended.
            int32_t node = x;
            for (;;) {
                result.push_back(chain.Edge(node));
                const int32_t following = chain.Next(node);
                chain.Take(node);
                current = node;
                if (following < 0 || EndKey(chain.Edge(node)) != StartKey(chain.Edge(following))) {
                    node = following;
                    break;
                }
                node = following;
            }
            x = node >= 0 ? node : chain.Head();
            continue;
        }
        const int32_t continuation = chain.StartingAt(EndKey(chain.Edge(current)));
        if (continuation >= 0) {
            x = continuation;
        } else {
            ranges.back().last = static_cast<int32_t>(result.size()) - 1;
            ranges.push_back({static_cast<int32_t>(result.size()), 0});
            current = -1;
            x = chain.Head();
        }
    }
    ranges.back().last = static_cast<int32_t>(result.size()) - 1;
    if (isFill && ranges.size() >= 2) return JoinContours(result, ranges, complete);
    return result;
}

std::vector<ShapeEdge> JoinContours(const std::vector<ShapeEdge>& edges, const std::vector<ContourRange>& ranges,
                                    bool* complete) {
    // Each pass uses at least one range; the leftovers go round again in a
    // loop rather than by recursion, so that many contours cannot exhaust
    // the stack. A pass costs the ranges it looks at, and contours that
    // share their end points can leave all but two for the next pass: the
    // passes together may look at kJoinWorkPerRange ranges per range, then
    // the rest stay as they are.
    std::vector<ShapeEdge> output;
    std::vector<ContourRange> pending = ranges;
    int64_t budget = kJoinWorkPerRange * static_cast<int64_t>(ranges.size()) + kJoinWorkBase;
    while (!pending.empty()) {
        budget -= static_cast<int64_t>(pending.size());
        if (budget < 0) {
            if (complete) *complete = false;
            for (const ContourRange& r : pending)
                for (int32_t i = r.first; i <= r.last; ++i) output.push_back(edges[static_cast<size_t>(i)]);
            break;
        }
        std::vector<ContourRange> rest = JoinOnce(edges, pending, output);
        if (rest.size() == pending.size()) {
            // Cannot happen for well-formed ranges; never loop on bad ones.
            for (const ContourRange& r : rest)
                for (int32_t i = r.first; i <= r.last; ++i) output.push_back(edges[static_cast<size_t>(i)]);
            break;
        }
        pending = std::move(rest);
    }
    return output;
}

bool ConvertShapeRecords(IShape& visitor, swf::SHAPE shape, Stream& stream,
                         const std::vector<swf::FILLSTYLE>& fillStyles,
                         const std::vector<swf::LINESTYLE2>& lineStyles, const ShapeStylesCallback& callback) {
    RecordReader reader(fillStyles, lineStyles);
    reader.Read(shape, stream);
    UsedStyles<swf::FILLSTYLE> usedFills(reader.fillTable_);
    UsedStyles<swf::LINESTYLE2> usedLines(reader.lineTable_);
    for (const Group& group : reader.groups) EmitGroup(visitor, group, usedFills, usedLines, callback);
    return reader.complete;
}

bool ConvertShape(IShape& visitor, const swf::DEFINESHAPE& tag, Stream& stream, const ShapeStylesCallback& callback) {
    const swf::SHAPE& header = tag.shape;
    return ConvertShapeRecords(visitor, header, stream, tag.shape.fillStyles, tag.shape.lineStyles, callback);
}

bool ConvertGlyph(IShape& visitor, const std::vector<uint8_t>& glyph) {
    StreamReader memory(glyph.data(), glyph.size());
    Stream stream(&memory, glyph.size());
    swf::SHAPE shape;
    shape.version = 3;
    shape.end = static_cast<int64_t>(glyph.size());
    shape.fillBits = static_cast<uint8_t>(stream.ReadUB(4));
    shape.lineBits = static_cast<uint8_t>(stream.ReadUB(4));
    // One solid fill of colour 0 with the identity matrix; no line style.
    static const std::vector<swf::FILLSTYLE> kGlyphFill(1);
    return ConvertShapeRecords(visitor, shape, stream, kGlyphFill, {}, nullptr);
}

}  // namespace xvg
