// Shape records to paths, by the calls a recording visitor receives: edges
// chained per style, fill-0 edges turned round, contours joined into loops,
// style tables with their bases, groups, skipped styles, and shapes cut
// short.
#include "SwfContent.h"
#include "SwfFixture.h"

#include "swf/shape/IShape.h"
#include "swf/shape/ShapeConverter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace shape_converter_test {

using swftest::BitWriter;
using swftest::Bytes;
using xvg::swf::FILLSTYLE;
using xvg::swf::LINESTYLE2;

// Styles are told apart by their red channel.
class ShapeRecorder : public xvg::IShape {
public:
    void BeginShape() override { calls.push_back("BeginShape"); }
    void BeginFills() override { calls.push_back("BeginFills"); }
    void BeginFillPath() override { calls.push_back("BeginFillPath"); }
    void SetFillStyle(const FILLSTYLE* s) override { calls.push_back("Fill " + std::to_string(s->color.red)); }
    void SetLineStyle(const LINESTYLE2* s) override { calls.push_back("Line " + std::to_string(s->color.red)); }
    void MoveTo(const int32_t* p) override { calls.push_back("M " + Point(p)); }
    void CurveTo(const int32_t* c, const int32_t* a) override { calls.push_back("Q " + Point(c) + " " + Point(a)); }
    void LineTo(const int32_t* p) override { calls.push_back("L " + Point(p)); }
    void EndFillPath() override { calls.push_back("EndFillPath"); }
    void EndFills() override { calls.push_back("EndFills"); }
    void EndShape() override { calls.push_back("EndShape"); }
    void EndLinePath() override { calls.push_back("EndLinePath"); }

    static std::string Point(const int32_t* p) { return std::to_string(p[0]) + "," + std::to_string(p[1]); }
    std::vector<std::string> calls;
};

constexpr int kFillBits = 3;
constexpr int kLineBits = 2;

// Shape records written bit by bit, with 3 fill and 2 line index bits.
class Records {
public:
    Records& Style(std::optional<std::pair<int, int>> move, std::optional<int> fill0, std::optional<int> fill1,
                   std::optional<int> line) {
        w_.UB(0, 1).UB(0, 1).UB(line ? 1 : 0, 1).UB(fill1 ? 1 : 0, 1).UB(fill0 ? 1 : 0, 1).UB(move ? 1 : 0, 1);
        if (move) w_.UB(20, 5).SB(move->first, 20).SB(move->second, 20);
        if (fill0) w_.UB(static_cast<uint32_t>(*fill0), fillBits_);
        if (fill1) w_.UB(static_cast<uint32_t>(*fill1), fillBits_);
        if (line) w_.UB(static_cast<uint32_t>(*line), lineBits_);
        return *this;
    }
    Records& Move(int x, int y) { return Style(std::make_pair(x, y), std::nullopt, std::nullopt, std::nullopt); }
    // New styles: solid fills and lines named by their red channel.
    Records& NewStyles(const std::vector<int>& fills, const std::vector<int>& lines) {
        w_.UB(0, 1).UB(0x10, 5);
        w_.U8(static_cast<uint32_t>(fills.size()));
        for (int f : fills) w_.U8(0).U8(static_cast<uint32_t>(f)).U8(0).U8(0).U8(255);
        w_.U8(static_cast<uint32_t>(lines.size()));
        for (int l : lines) w_.U16(20).U8(static_cast<uint32_t>(l)).U8(0).U8(0).U8(255);
        w_.UB(static_cast<uint32_t>(fillBits_), 4).UB(static_cast<uint32_t>(lineBits_), 4);
        return *this;
    }
    Records& LineBy(int dx, int dy) {
        w_.UB(1, 1).UB(1, 1).UB(14, 4).UB(1, 1).SB(dx, 16).SB(dy, 16);
        return *this;
    }
    Records& CurveBy(int cx, int cy, int ax, int ay) {
        w_.UB(1, 1).UB(0, 1).UB(14, 4).SB(cx, 16).SB(cy, 16).SB(ax, 16).SB(ay, 16);
        return *this;
    }
    Records& End() {
        w_.UB(0, 6);
        return *this;
    }
    Bytes Take() { return w_.Take(); }

private:
    BitWriter w_;
    int fillBits_ = kFillBits;
    int lineBits_ = kLineBits;
};

// Styles named by their red channel.
template <typename Style>
std::vector<Style> Styles(std::initializer_list<int> reds) {
    std::vector<Style> styles;
    for (int r : reds) {
        Style style;
        style.color.red = static_cast<uint8_t>(r);
        styles.push_back(style);
    }
    return styles;
}
std::vector<FILLSTYLE> Fills(std::initializer_list<int> reds) { return Styles<FILLSTYLE>(reds); }
std::vector<LINESTYLE2> Lines(std::initializer_list<int> reds) { return Styles<LINESTYLE2>(reds); }

// Converts the records of a shape with kFillBits and kLineBits into the
// visitor; false when a limit cut the shape short.
bool ConvertInto(xvg::IShape& visitor, const Bytes& records, const std::vector<FILLSTYLE>& fills,
                 const std::vector<LINESTYLE2>& lines, int64_t end, const xvg::ShapeStylesCallback& callback) {
    xvg::StreamReader source(records.data(), records.size());
    xvg::Stream stream(&source, records.size());
    xvg::swf::SHAPE shape;
    shape.version = 3;
    shape.fillBits = kFillBits;
    shape.lineBits = kLineBits;
    shape.end = end < 0 ? static_cast<int64_t>(records.size()) : end;
    return xvg::ConvertShapeRecords(visitor, shape, stream, fills, lines, callback);
}

// Converts the records; the callback's styles are added as a last call.
std::vector<std::string> Convert(const Bytes& records, const std::vector<FILLSTYLE>& fills = Fills({11, 22, 33}),
                                 const std::vector<LINESTYLE2>& lines = Lines({44, 55}), int64_t end = -1) {
    ShapeRecorder recorder;
    ConvertInto(recorder, records, fills, lines, end,
                [&](const std::vector<const FILLSTYLE*>& f, const std::vector<const LINESTYLE2*>& l) {
                    std::string used = "Used";
                    for (const FILLSTYLE* s : f) used += " f" + std::to_string(s->color.red);
                    for (const LINESTYLE2* s : l) used += " l" + std::to_string(s->color.red);
                    recorder.calls.push_back(used);
                });
    return recorder.calls;
}

using Trace = std::vector<std::string>;

// A 100-twip square from (10, 20): P0 (10,20), P1 (110,20), P2 (110,120), P3 (10,120).
Records& Square(Records& r) { return r.LineBy(100, 0).LineBy(0, 100).LineBy(-100, 0).LineBy(0, -100); }

TEST(ShapeConverter, FillSidesOfEdges) {
    struct Case {
        const char* name;
        Bytes records;
        Trace expected;
    };
    Records fill1, fill0, both;
    Square(fill1.Style(std::make_pair(10, 20), std::nullopt, 1, std::nullopt)).End();
    Square(fill0.Style(std::make_pair(10, 20), 1, std::nullopt, std::nullopt)).End();
    both.Style(std::nullopt, 1, 2, std::nullopt).LineBy(100, 0).End();
    const Case cases[] = {
        {"fill1", fill1.Take(),
         {"BeginShape", "BeginFills", "BeginFillPath", "Fill 11", "M 10,20", "L 110,20", "L 110,120", "L 10,120",
          "L 10,20", "EndFillPath", "EndFills", "EndShape", "Used f11"}},
        // The same outline, turned round.
        {"fill0", fill0.Take(),
         {"BeginShape", "BeginFills", "BeginFillPath", "Fill 11", "M 10,20", "L 10,120", "L 110,120", "L 110,20",
          "L 10,20", "EndFillPath", "EndFills", "EndShape", "Used f11"}},
        // Part of both outlines, once in each direction; the move to the
        // origin at the start of a run is left out.
        {"bothSides", both.Take(),
         {"BeginShape", "BeginFills", "BeginFillPath", "Fill 11", "M 100,0", "L 0,0", "EndFillPath", "BeginFillPath",
          "Fill 22", "L 100,0", "EndFillPath", "EndFills", "EndShape", "Used f11 f22"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.records), c.expected) << c.name;
}

TEST(ShapeConverter, StyleTablesGroupsAndSkippedStyles) {
    struct Case {
        const char* name;
        Bytes records;
        Trace expected;
    };
    Records beyond, groups, groupsLast, bases, curve, afterEnd;
    beyond.Style(std::nullopt, std::nullopt, 7, 3).LineBy(10, 0).End();
    groups.Style(std::nullopt, std::nullopt, 1, std::nullopt).LineBy(5, 0).Style(std::nullopt, 0, 0, 0)
        .Style(std::nullopt, std::nullopt, std::nullopt, 1).LineBy(0, 5).End();
    groupsLast.Style(std::nullopt, std::nullopt, std::nullopt, 2).LineBy(5, 5).Style(std::nullopt, 0, 0, 0).End();
    // Three fills and two lines at first; new styles bring two more fills:
    // index 1 is then the fourth fill, and line index 1 the third line.
    bases.NewStyles({66, 77}, {88}).Style(std::nullopt, std::nullopt, 1, 1).LineBy(7, 0).End();
    curve.Style(std::make_pair(4, 4), std::nullopt, std::nullopt, 1).CurveBy(10, 0, 0, 10).End();
    afterEnd.End().Style(std::nullopt, std::nullopt, std::nullopt, 1).LineBy(3, 0).End();
    Records reused;
    reused.Style(std::nullopt, std::nullopt, 2, std::nullopt).LineBy(5, 0).Style(std::nullopt, 0, 0, 0)
        .Style(std::nullopt, std::nullopt, 2, 1).LineBy(0, 5).End();
    const Case cases[] = {
        {"indexesPastTheTables", beyond.Take(), {"BeginShape", "BeginFills", "EndFills", "EndShape", "Used"}},
        {"twoGroups", groups.Take(),
         {"BeginShape", "BeginFills", "BeginFillPath", "Fill 11", "L 5,0", "EndFillPath", "EndFills", "EndShape",
          "Used f11", "BeginShape", "Line 44", "M 5,0", "L 5,5", "EndLinePath", "EndShape", "Used l44"}},
        {"emptyLastGroup", groupsLast.Take(),
         {"BeginShape", "Line 55", "L 5,5", "EndLinePath", "EndShape", "Used l55", "BeginShape", "EndShape", "Used"}},
        {"newStyleBases", bases.Take(),
         {"BeginShape", "BeginFills", "BeginFillPath", "Fill 66", "L 7,0", "EndFillPath", "EndFills", "Line 88",
          "L 7,0", "EndLinePath", "EndShape", "Used f66 l88"}},
        {"curve", curve.Take(), {"BeginShape", "Line 44", "M 4,4", "Q 14,4 14,14", "EndLinePath", "EndShape", "Used l44"}},
        {"recordsAfterTheEndRecord", afterEnd.Take(),
         {"BeginShape", "Line 44", "L 3,0", "EndLinePath", "EndShape", "Used l44"}},
        // A style that an earlier group used is used afresh by the next.
        {"styleUsedByTwoGroups", reused.Take(),
         {"BeginShape", "BeginFills", "BeginFillPath", "Fill 22", "L 5,0", "EndFillPath", "EndFills", "EndShape",
          "Used f22", "BeginShape", "BeginFills", "BeginFillPath", "Fill 22", "M 5,0", "L 5,5", "EndFillPath",
          "EndFills", "Line 44", "M 5,0", "L 5,5", "EndLinePath", "EndShape", "Used f22 l44"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.records), c.expected) << c.name;
}

TEST(ShapeConverter, ChainingAndJoining) {
    struct Case {
        const char* name;
        Bytes records;
        Trace expected;
    };
    Records pairs, lines, join;
    // Each edge drawn twice in a row: two identical pairs, no fill at all.
    pairs.Style(std::nullopt, std::nullopt, 1, std::nullopt).LineBy(10, 0).Move(0, 0).LineBy(10, 0)
        .Move(10, 0).LineBy(0, 10).Move(10, 0).LineBy(0, 10).End();
    // Line edges C, A, B where A ends at B's start and B ends at C's start.
    lines.Style(std::make_pair(50, 0), std::nullopt, std::nullopt, 1).LineBy(10, 0)  // C: 50,0 -> 60,0
        .Move(0, 0).LineBy(20, 0)                                                     // A: 0,0 -> 20,0
        .LineBy(30, 0)                                                                // B: 20,0 -> 50,0
        .End();
    // Two open contours from P (0,0) to Q (100,0), over M (50,50) and L (50,-50).
    join.Style(std::nullopt, std::nullopt, 1, std::nullopt).LineBy(50, 50).LineBy(50, -50)
        .Move(0, 0).LineBy(50, -50).LineBy(50, 50).End();
    const Case cases[] = {
        {"identicalPairsDropped", pairs.Take(), {"BeginShape", "EndShape", "Used"}},
        {"linesNotMerged", lines.Take(),
         {"BeginShape", "Line 44", "M 50,0", "L 60,0", "M 0,0", "L 20,0", "L 50,0", "EndLinePath", "EndShape", "Used l44"}},
        // Joined into one loop: P L Q, then back over M.
        {"openContoursJoined", join.Take(),
         {"BeginShape", "BeginFills", "BeginFillPath", "Fill 11", "L 50,-50", "L 100,0", "L 50,50", "L 0,0",
          "EndFillPath", "EndFills", "EndShape", "Used f11"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.records), c.expected) << c.name;
}

TEST(ShapeConverter, ShapesCutShortEndWithTheirData) {
    Records r;
    r.Style(std::nullopt, std::nullopt, 1, std::nullopt).LineBy(10, 0).LineBy(0, 10);
    const Bytes bytes = r.Take();
    // An end position far past the data: the walk ends where the data does.
    const Trace trace = Convert(bytes, Fills({11}), {}, int64_t{1} << 40);
    EXPECT_EQ(trace.front(), "BeginShape");
    EXPECT_EQ(trace.back(), "Used f11");
}

TEST(ShapeConverter, ParallelContoursAllEndUpInLoops) {
    // Curves that all run from P to Q: each joining pass pairs two of them
    // into a loop (one turned round) and leaves the rest for the next.
    std::vector<xvg::ShapeEdge> edges;
    std::vector<xvg::ContourRange> ranges;
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        edges.push_back({2, 0, 1, 0, 0, 1000, 0, 500, i - count / 2});
        ranges.push_back({i, i});
    }
    const auto joined = xvg::JoinContours(edges, ranges);
    ASSERT_EQ(joined.size(), edges.size());
    // Forward and turned-round curves alternate: every loop closes at P.
    for (size_t i = 0; i < joined.size(); ++i) {
        EXPECT_EQ(joined[i].fromX, i % 2 == 0 ? 0 : 1000) << i;
        EXPECT_EQ(joined[i].toX, i % 2 == 0 ? 1000 : 0) << i;
    }
}

TEST(ShapeConverter, GlyphsHaveOneSolidFill) {
    BitWriter w;
    w.UB(1, 4).UB(0, 4);
    w.UB(0, 1).UB(0x03, 5).UB(4, 5).SB(2, 4).SB(3, 4).UB(1, 1);
    w.UB(1, 1).UB(1, 1).UB(6, 4).UB(1, 1).SB(40, 8).SB(0, 8);
    w.UB(1, 1).UB(1, 1).UB(6, 4).UB(1, 1).SB(-40, 8).SB(20, 8);
    w.UB(0, 6);
    struct GlyphRecorder : ShapeRecorder {
        void SetFillStyle(const FILLSTYLE* s) override {
            calls.push_back(s->type == 0 && s->color == xvg::swf::RGBA{} && s->matrix == xvg::swf::MATRIX{} ? "Fill solid 0"
                                                                                                          : "Fill other");
        }
    } recorder;
    xvg::ConvertGlyph(recorder, w.Take());
    // Fill style 0 = 1: the outline turned round.
    EXPECT_EQ(recorder.calls, (Trace{"BeginShape", "BeginFills", "BeginFillPath", "Fill solid 0", "M 2,23", "L 42,3",
                                     "L 2,3", "EndFillPath", "EndFills", "EndShape"}));
}

// The most styles a shape's 15-bit index names, each the fill of its own
// triangle: every run gets its own style, and the group's callback names
// each style once, in the order of the table.
TEST(ShapeConverter, EveryStyleOfTheLargestTableIsUsedOnce) {
    constexpr int kStyles = 32767, kFillBits = 15;
    std::vector<FILLSTYLE> fills(kStyles);
    for (int i = 0; i < kStyles; ++i) {
        fills[static_cast<size_t>(i)].color.red = static_cast<uint8_t>(i);
        fills[static_cast<size_t>(i)].color.green = static_cast<uint8_t>(i >> 8);
    }
    BitWriter w;
    swftest::ShapeRecords r(w, kFillBits, 0);
    for (int i = 0; i < kStyles; ++i)
        r.Style(std::make_pair((i % 256) * 40, (i / 256) * 40), std::nullopt, i + 1, std::nullopt)
            .Line(20, 30).Line(20, -30).Line(-40, 0);
    r.End();
    const Bytes records = w.Take();
    xvg::StreamReader source(records.data(), records.size());
    xvg::Stream stream(&source, records.size());
    xvg::swf::SHAPE shape;
    shape.version = 3;
    shape.fillBits = kFillBits;
    shape.end = static_cast<int64_t>(records.size());
    // Styles are told apart by their red and green channels; the pointers
    // hold only during the conversion.
    auto number = [](const FILLSTYLE* s) { return s->color.red | s->color.green << 8; };
    struct StyleRecorder : ShapeRecorder {
        void SetFillStyle(const FILLSTYLE* s) override { styles.push_back(s->color.red | s->color.green << 8); }
        void MoveTo(const int32_t*) override {}
        void LineTo(const int32_t*) override {}
        std::vector<int> styles;
    } recorder;
    std::vector<std::vector<int>> used;
    ASSERT_TRUE(xvg::ConvertShapeRecords(recorder, shape, stream, fills, {},
                                         [&](const std::vector<const FILLSTYLE*>& f, const std::vector<const LINESTYLE2*>& l) {
                                             used.emplace_back();
                                             for (const FILLSTYLE* s : f) used.back().push_back(number(s));
                                             EXPECT_TRUE(l.empty());
                                         }));
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], recorder.styles);
    ASSERT_EQ(recorder.styles.size(), static_cast<size_t>(kStyles));
    for (int i = 0; i < kStyles; ++i) ASSERT_EQ(recorder.styles[static_cast<size_t>(i)], i) << i;
}

// Crafted shapes stay cheap: edges that share one start point chain in
// linear time, contours that share their end points stop joining after the
// work budget (every edge still delivered), and the records of a shape past
// the edge limit are dropped with the conversion reported incomplete.
TEST(ShapeConverter, LimitsKeepCraftedShapesCheap) {
    {
        // A star: every line edge starts at the origin; each one a contour.
        const int count = 200000;
        std::vector<xvg::ShapeEdge> edges;
        for (int i = 0; i < count; ++i) edges.push_back({1, 1, 0, 0, 0, i + 1, 7, 0, 0});
        const auto chained = xvg::ChainEdges(edges, false);
        EXPECT_EQ(chained, edges);
    }
    {
        // Parallel contours from P to Q, far more than the budget lets join.
        const int count = 40000;
        std::vector<xvg::ShapeEdge> edges;
        std::vector<xvg::ContourRange> ranges;
        for (int i = 0; i < count; ++i) {
            edges.push_back({2, 0, 1, 0, 0, 1000, 0, 500, i - count / 2});
            ranges.push_back({i, i});
        }
        bool complete = true;
        const auto joined = xvg::JoinContours(edges, ranges, &complete);
        EXPECT_FALSE(complete);
        ASSERT_EQ(joined.size(), edges.size());
        std::set<int32_t> controls;
        for (const auto& e : joined) controls.insert(e.controlY);
        EXPECT_EQ(controls.size(), edges.size()) << "every contour is delivered once";
        bool small = true;
        xvg::JoinContours(std::vector<xvg::ShapeEdge>(edges.begin(), edges.begin() + 100),
                          std::vector<xvg::ContourRange>(ranges.begin(), ranges.begin() + 100), &small);
        EXPECT_TRUE(small);
    }
    {
        Records r;
        r.Style(std::nullopt, std::nullopt, std::nullopt, 1);
        for (int64_t i = 0; i <= xvg::kMaxShapeEdges; ++i) r.LineBy(i % 2 == 0 ? 3 : -3, 1);
        struct Counter : ShapeRecorder {
            void LineTo(const int32_t*) override { ++lines; }
            int64_t lines = 0;
        } counter;
        EXPECT_FALSE(ConvertInto(counter, r.End().Take(), Fills({11}), Lines({44}), -1, nullptr));
        EXPECT_EQ(counter.lines, xvg::kMaxShapeEdges);
    }
}

}  // namespace shape_converter_test
