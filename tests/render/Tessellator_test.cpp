/*
 * Runs shapes through Tessellator and its GLU layer and judges the output mostly by area, since
 * the exact triangles are free to vary. Expected areas come from hand-worked figures, from
 * sampling winding numbers, from the shoelace formula, or from a second GLU route over the same
 * polylines. A typical test builds a Shape2D, tessellates it into a CollectingCallback that keeps
 * the sets, and then sums their triangles. Other tests look at the order of fill and stroke,
 * nested use on one thread, degenerate input, and the time and log output for very heavy shapes.
 */
#include "render/shapes/Tessellator.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <ctime>
#include <numbers>
#include <optional>
#include <set>
#include <string>

#include "tests/foundation/MessageCapture.h"
#include "tests/foundation/Sanitized.h"
#include "ShapeTestUtil.h"
#include "render/shapes/GluTessellator.h"
#include "render/shapes/PathFlattener.h"
#include "render/shapes/Shape2D.h"

namespace zavra::render {
namespace tessellator_test {

using testing::CollectedSet;
using testing::CollectingCallback;
using testing::Contour;
using testing::SampledArea;
using testing::TriangleArea;

// Corners run in the direction of positive winding when x1 > x0 and y1 > y0; Reversed turns that
// into negative winding.
Contour Square(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

Contour Reversed(Contour c)
{
    std::reverse(c.begin(), c.end());
    return c;
}

// Each step turns by 144 degrees, so five points go round twice. The middle has winding 2 and the
// tips have winding 1, which makes even-odd and non-zero differ.
Contour Pentagram(double r)
{
    Contour c;
    for (int i = 0; i < 5; ++i) {
        const double a = std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        c.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return c;
}

// One set of contours with its area under five rules. The column number is the rule number that
// RuleFills takes.
struct WindingCase {
    const char* name;
    std::vector<Contour> contours;
    // Expected areas for odd, non-zero, positive, negative, abs >= 2; a
    // negative value means "use the sampled oracle only".
    double expected[5];
};

std::vector<WindingCase> WindingCases()
{
    const Contour a = Square(0, 0, 10, 10);
    const Contour b = Square(5, 5, 15, 15);
    const Contour hole = Square(3, 3, 7, 7);
    const Contour bowtie = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // The squares share 25 of their 100 units. Wound alike, the shared part has winding 2:
    // even-odd gives 200 - 50 = 150, non-zero 200 - 25 = 175, and the last rule 25. Wound against
    // each other it has winding 0 and drops out, leaving 75 of each sign. The hole measures 16,
    // hence 84. The bowtie is two triangles of 25 with opposite winding.
    return {
        {"overlap same direction", {a, b}, {150, 175, 175, 0, 25}},
        {"overlap opposite direction", {a, Reversed(b)}, {150, 150, 75, 75, 0}},
        {"all clockwise overlap", {Reversed(a), Reversed(b)}, {150, 175, 0, 175, 25}},
        {"hole wound against", {a, Reversed(hole)}, {84, 84, 84, 0, 0}},
        {"hole wound along", {a, hole}, {84, 100, 100, 0, 16}},
        {"clockwise square", {Reversed(a)}, {100, 100, 0, 100, 0}},
        {"bowtie", {bowtie}, {50, 50, 25, 25, 0}},
        {"pentagram", {Pentagram(10)}, {-1, -1, -1, -1, -1}},
        {"reversed pentagram", {Reversed(Pentagram(10))}, {-1, -1, -1, -1, -1}},
    };
}

// Whether a region of winding w is filled. Rules 0 to 3 agree with sub-path tags 0 to 3, so a tag
// in that range can be passed directly; 4 asks for a magnitude of at least 2.
bool RuleFills(int rule, int w)
{
    switch (rule) {
    case 0:
        // Compared with zero rather than one because -1 % 2 is -1 in C++.
        return w % 2 != 0;
    case 1:
        return w != 0;
    case 2:
        return w > 0;
    case 3:
        return w < 0;
    default:
        return std::abs(w) >= 2;
    }
}

// The window from -16 to 16 has room for the listed cases: the squares reach 15 and the pentagram
// 10.
double Oracle(const WindingCase& c, int rule)
{
    return SampledArea(c.contours, [rule](int w) { return RuleFills(rule, w); }, -16, -16, 16, 16, 640);
}

// Also the key by which FillArea tells fill triangles from the triangles of a stroke.
const FillStyle kFill(Color(0.2f, 0.4f, 0.6f, 1.0f));

// Stroked too when a stroke is given.
std::shared_ptr<Shape2D> FilledShape(const std::vector<Contour>& contours, int32_t tag,
                                     const std::optional<StrokeStyle>& stroke = std::nullopt)
{
    // The contours go into one sub-path, so their windings add up and one can cut a hole in
    // another. Contours must not be empty, since the first point is read unconditionally.
    auto shape = std::make_shared<Shape2D>();
    shape->BeginFill(kFill);
    if (stroke)
        shape->SetStrokeStyle(*stroke);
    shape->SetSubPathTag(tag);
    for (const Contour& c : contours) {
        shape->MoveToPoint(c[0]);
        for (size_t i = 1; i < c.size(); ++i)
            shape->LineToPoint(c[i]);
    }
    shape->BeginPath();
    return shape;
}

// The area of the triangles, of those of one fill when it is given.
double FillArea(const std::vector<CollectedSet>& sets, const FillStyle* only = nullptr)
{
    double area = 0;
    // Wide strokes arrive as triangles too, so a shape that is both filled and stroked needs the
    // fill given to keep the two apart.
    for (const CollectedSet& s : sets)
        if (s.primitive == TessellatorPolygons::kTriangles && (only == nullptr || s.fill == *only))
            area += TriangleArea(s);
    return area;
}

TEST(GluTessellator, TwoPassFillMatchesAreaOfEveryWindingRule)
{
    // In the order of the columns of WindingCase::expected; rule indexes both.
    const TessWinding rules[5] = {TessWinding::Odd, TessWinding::NonZero, TessWinding::Positive,
                                  TessWinding::Negative, TessWinding::AbsGeqTwo};
    for (const WindingCase& c : WindingCases()) {
        for (int rule = 0; rule < 5; ++rule) {
            GluTessellator tess(&Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            ASSERT_TRUE(tess.IsValid());
            std::vector<GluTessellator::Contour> input;
            for (const Contour& contour : c.contours)
                input.push_back({&contour[0].x, int32_t(contour.size())});
            std::vector<double> boundary;
            std::vector<int32_t> elements;
            // First pass: turns the input into the outline of the region the rule fills. Elements
            // come in pairs, a first vertex and a vertex count.
            ASSERT_TRUE(tess.BoundaryContours(input, rules[rule], boundary, elements));
            std::vector<GluTessellator::Contour> second;
            // The first vertex is doubled because a vertex takes two doubles: an element of 3 and
            // 4 starts at double 6 and covers 4 points.
            for (size_t k = 0; k < elements.size(); k += 2)
                second.push_back({boundary.data() + 2 * elements[k], elements[k + 1]});
            CollectedSet set;
            // The rule was already applied in the first pass, so the second fills the outlines by
            // non-zero whatever the rule was.
            ASSERT_TRUE(tess.Triangles(second, TessWinding::NonZero, set.vertices, set.indices));
            const double area = TriangleArea(set);
            const double oracle = Oracle(c, rule);
            // One percent allows for sampling error, and the fixed 0.5 keeps the check usable
            // where the expected area is 0. Cases with a known area are then held to 1e-6.
            EXPECT_NEAR(area, oracle, 0.01 * oracle + 0.5) << c.name << " rule " << rule;
            if (c.expected[rule] >= 0) {
                EXPECT_NEAR(area, c.expected[rule], 1e-6) << c.name << " rule " << rule;
            }
        }
    }
}

TEST(Tessellator, FillAreaFollowsSubPathTag)
{
    struct Tag {
        int32_t tag;
        int rule; // column of the expectations
    };
    // Tags beyond 0..3, negative ones included, fill by even-odd.
    const Tag tags[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {-1, 0}};
    for (const WindingCase& c : WindingCases()) {
        for (const Tag& t : tags) {
            CollectingCallback sink;
            Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            auto shape = FilledShape(c.contours, t.tag);
            ASSERT_TRUE(tess.Tessellate(shape.get(), 1.0));
            // A rule that fills nothing may yield no set at all, such as tag 2 on the clockwise
            // square. The area is then 0, as its column says.
            ASSERT_LE(sink.sets.size(), 1u) << c.name;
            const double area = FillArea(sink.sets);
            const double oracle = Oracle(c, t.rule);
            EXPECT_NEAR(area, oracle, 0.01 * oracle + 0.5) << c.name << " tag " << t.tag;
            if (c.expected[t.rule] >= 0) {
                EXPECT_NEAR(area, c.expected[t.rule], 1e-6) << c.name << " tag " << t.tag;
            }
            if (!sink.sets.empty()) {
                EXPECT_EQ(sink.sets[0].fill, FillStyle(Color(0.2f, 0.4f, 0.6f, 1.0f)));
                EXPECT_EQ(sink.sets[0].primitive, TessellatorPolygons::kTriangles);
                EXPECT_EQ(sink.sets[0].indices.size(), size_t(3 * sink.sets[0].elementCount));
            }
        }
    }
}

// Glyph outlines of real fonts, in an em of 200 units, y down, one non-zero
// sub-path per glyph as glyph shapes are drawn.
struct OutlineWalk {
    // Borrowed; FontGlyphs keeps the shape alive while FreeType walks the outline.
    Shape2D* shape;
    // Em units per font unit: a face of 2048 units per em gives 200 / 2048, about 0.098.
    double scale;
};

// Returns one shape per character that loads. A FreeType failure or an unreadable font gives an
// empty list instead of an error, so the caller has to check the count.
std::vector<std::shared_ptr<Shape2D>> FontGlyphs(const char* font, const char* text)
{
    std::vector<std::shared_ptr<Shape2D>> out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return out;
    if (FT_New_Face(library, font, 0, &face) == 0) {
        FT_Outline_Funcs funcs{};
        // FreeType takes plain function pointers, so the lambdas capture nothing and get their
        // state through u. Its outlines have y pointing up, hence the minus sign. Returning 0 lets
        // the walk go on; another value would stop it.
        funcs.move_to = [](const FT_Vector* to, void* u) {
            auto* w = static_cast<OutlineWalk*>(u);
            w->shape->MoveTo(to->x * w->scale, -to->y * w->scale);
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* u) {
            auto* w = static_cast<OutlineWalk*>(u);
            w->shape->LineTo(to->x * w->scale, -to->y * w->scale);
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
            auto* w = static_cast<OutlineWalk*>(u);
            w->shape->QuadTo(c->x * w->scale, -c->y * w->scale, to->x * w->scale, -to->y * w->scale);
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
            auto* w = static_cast<OutlineWalk*>(u);
            w->shape->CubicTo(c1->x * w->scale, -c1->y * w->scale, c2->x * w->scale, -c2->y * w->scale,
                              to->x * w->scale, -to->y * w->scale);
            return 0;
        };
        for (const char* c = text; *c; ++c) {
            // Unscaled loading gives coordinates in font units and works without a size being set
            // on the face.
            if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
                continue;
            auto shape = std::make_shared<Shape2D>();
            shape->SetSubPathTag(kWindingNonZero);
            shape->BeginFill(FillStyle(Color(0, 0, 0, 1)));
            OutlineWalk walk{shape.get(), 200.0 / face->units_per_EM};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
            shape->BeginPath();
            out.push_back(shape);
        }
        // The face belongs to the library and is released before it.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

// The area a shape's flattened contours enclose, by the shoelace formula:
// for outlines whose contours do not cross (glyphs, with holes wound against
// their outer contour; simple polygons) the sum of the signed areas.
double EnclosedArea(const Shape2D& shape, double scale)
{
    // Twice the signed area, as the shoelace sum yields it. It runs on over the contours, so a
    // hole wound against its outer contour subtracts itself; the sign is dropped at the end.
    double twice = 0;
    for (const SubPath& sub : shape.GetSubPaths()) {
        PathFlattener flattener(sub);
        flattener.Flatten(scale);
        for (const auto& line : flattener.Polylines())
            for (size_t i = 0; i < line->size(); ++i) {
                const auto& a = (*line)[i];
                // The modulo joins the last point to the first, since the polylines are taken as
                // closed.
                const auto& b = (*line)[(i + 1) % line->size()];
                twice += a.x * b.y - b.x * a.y;
            }
    }
    return std::fabs(twice) / 2;
}

// A fill without a stroke is triangulated in one GLU pass from its polylines.
// Its triangles cover what the outline encloses, computed apart from GLU, and
// what the boundary-then-triangles route (still taken for stroked sub-paths)
// covers: glyphs of a TrueType and a CFF font at every level's scale, and a
// 500-point jagged polygon.
TEST(Tessellator, OnePassFillCoversTheEnclosedArea)
{
    const char* text = "Rag&@%8BQgjw";
    std::vector<std::shared_ptr<Shape2D>> shapes = FontGlyphs("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", text);
    for (auto& glyph : FontGlyphs("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", text))
        shapes.push_back(glyph);
    // The text has 12 characters, so at least 22 of 24 glyphs are required. If one of the two
    // fonts were missing, at most 12 would be there and the test would stop here.
    ASSERT_GE(shapes.size(), 2 * std::strlen(text) - 2) << "fonts-dejavu-core and fonts-urw-base35 are needed";
    auto jagged = std::make_shared<Shape2D>();
    jagged->BeginFill(FillStyle(Color(0, 0, 0, 1)));
    uint32_t seed = 3;
    for (int i = 0; i < 500; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The angle grows steadily and the radius stays between 100 and 130, so the outline is
        // jagged but does not cross itself, as the shoelace formula requires.
        const double angle = 2 * std::numbers::pi * i / 500, r = 100 + double(seed >> 8) / double(1 << 24) * 30;
        if (i == 0)
            jagged->MoveTo(r * std::cos(angle), r * std::sin(angle));
        else
            jagged->LineTo(r * std::cos(angle), r * std::sin(angle));
    }
    jagged->ClosePath();
    jagged->BeginPath();
    shapes.push_back(jagged);

    for (double scale : {0.1, 1.0, 16.0, 64.0}) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "shape " << i << " scale " << scale);
            CollectingCallback sink;
            Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            ASSERT_TRUE(tess.Tessellate(shapes[i].get(), scale));
            const double area = FillArea(sink.sets);
            const double enclosed = EnclosedArea(*shapes[i], scale);
            // A tenth of the scale flattens curves so coarsely that contours
            // of some glyphs cross; the shoelace sum no longer is the region.
            if (scale >= 1.0) {
                // Nearly exact, because both figures come from flattening the same curves at the
                // same scale.
                EXPECT_NEAR(area, enclosed, 1e-9 * enclosed + 1e-9);
            }

            // The two-pass route over the same polylines.
            const SubPath& sub = shapes[i]->GetSubPaths().front();
            // Flattened again with the same scale, so that both routes start from the same points.
            PathFlattener flattener(sub);
            flattener.Flatten(scale);
            std::vector<GluTessellator::Contour> input;
            for (const auto& line : flattener.Polylines())
                input.push_back({&line->front().x, int32_t(line->size())});
            GluTessellator glu(&Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            std::vector<double> boundary;
            std::vector<int32_t> elements;
            // Glyphs carry the non-zero tag. The jagged polygon has no tag set and goes by
            // even-odd, as the tessellator does for it.
            ASSERT_TRUE(glu.BoundaryContours(input, sub.subPathTag == kWindingNonZero ? TessWinding::NonZero
                                                                                      : TessWinding::Odd,
                                             boundary, elements));
            std::vector<GluTessellator::Contour> second;
            for (size_t k = 0; k < elements.size(); k += 2)
                second.push_back({boundary.data() + 2 * elements[k], elements[k + 1]});
            CollectedSet twoPass;
            ASSERT_TRUE(glu.Triangles(second, TessWinding::NonZero, twoPass.vertices, twoPass.indices));
            // Holds at scale 0.1 as well: where contours cross, the shoelace sum is no longer a
            // reference, but the two GLU routes must still agree.
            EXPECT_NEAR(area, TriangleArea(twoPass), 1e-9 * enclosed + 1e-9);
        }
    }
}

TEST(Tessellator, CurvedFillAreaApproachesCircleAsScaleGrows)
{
    // A circle of radius 10 from four cubic quarter arcs (kappa 0.5523), and
    // from one 360-degree arc.
    const double k = 10 * 0.5522847498;
    auto cubic = std::make_shared<Shape2D>();
    cubic->BeginFill(FillStyle(Color(0, 0, 0, 1)));
    cubic->MoveTo(10, 0);
    cubic->CubicTo(10, k, k, 10, 0, 10);
    cubic->CubicTo(-k, 10, -10, k, -10, 0);
    cubic->CubicTo(-10, -k, -k, -10, 0, -10);
    cubic->CubicTo(k, -10, 10, -k, 10, 0);
    auto arc = std::make_shared<Shape2D>();
    arc->BeginFill(FillStyle(Color(0, 0, 0, 1)));
    arc->MoveTo(10, 0);
    arc->ArcTo(0, 0, 360);
    for (const auto& shape : {cubic, arc}) {
        // Large enough that the first scale passes; it starts afresh for each shape.
        double previousError = 1e9;
        for (double scale : {0.1, 1.0, 16.0, 64.0}) {
            CollectingCallback sink;
            Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            ASSERT_TRUE(tess.Tessellate(shape.get(), scale));
            // The radius is 10, so the true area is 100 pi.
            const double error = std::fabs(FillArea(sink.sets) - std::numbers::pi * 100);
            // Flattening stays within half an output unit and simplification
            // within one more.
            EXPECT_LE(error, 2 * std::numbers::pi * 10 * 1.5 / scale + 0.01) << scale;
            // A finer scale must not give a worse circle; the small margin allows for rounding.
            EXPECT_LE(error, previousError + 1e-9);
            previousError = error;
        }
    }
}

TEST(Tessellator, EmitsFillThenStrokePerSubPath)
{
    struct Case {
        const char* name;
        bool closed;
        bool fillPaint;
        double strokeWidth; // -1: none
        // Expected primitives in order: 4 triangles, 3 lines.
        std::vector<int32_t> primitives;
    };
    // An open sub-path gets no fill even when it has paint. Width 0 gives lines, and a positive
    // width gives triangles.
    const Case cases[] = {
        {"closed fill only", true, true, -1, {4}},
        {"closed fill and hairline", true, true, 0, {4, 3}},
        {"closed fill and stroke", true, true, 2, {4, 4}},
        {"closed stroke without fill paint", true, false, 2, {4}},
        {"open without stroke", false, true, -1, {}},
        {"open hairline", false, true, 0, {3}},
        {"open stroke", false, true, 2, {4}},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        if (c.closed)
            shape.BeginClosedPath();
        // A closed path is filled here without a fill being set, so the case without paint has to
        // clear it explicitly.
        if (!c.fillPaint)
            shape.SetFillStyle(FillStyle());
        if (c.strokeWidth != -1)
            shape.SetStrokeColor(Color(1, 0, 0, 1), c.strokeWidth);
        shape.AddRectangle(0, 0, 10, 10);
        shape.BeginPath();
        CollectingCallback sink;
        Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
        ASSERT_TRUE(tess.Tessellate(&shape, 1.0));
        std::vector<int32_t> primitives;
        for (const CollectedSet& s : sink.sets)
            primitives.push_back(s.primitive);
        EXPECT_EQ(primitives, c.primitives) << c.name;
        for (const CollectedSet& s : sink.sets) {
            if (s.primitive == TessellatorPolygons::kLines) {
                EXPECT_EQ(s.fill, FillStyle(Color(1, 0, 0, 1))) << c.name;
                // A closed hairline returns to its start; an open one does not.
                const size_t pairs = s.indices.size() / 2;
                // Line indices come in pairs, so a last index of 0 means that the final segment
                // ends at the starting vertex.
                EXPECT_EQ(s.indices.back() == 0, c.closed) << c.name << " " << pairs;
            }
        }
    }
}

// A tessellator borrows its thread's working arrays; one made inside
// another's callback must not write into the arrays the outer one is still
// handing over. Each outer set, collected while a second shape is
// tessellated in its callback, equals the set of a tessellation on its own.
TEST(Tessellator, TessellatingInsideACallbackLeavesTheOuterSetsIntact)
{
    Shape2D outer;
    outer.BeginClosedPath();
    outer.SetStrokeColor(Color(1, 0, 0, 1), 2);
    outer.AddRectangle(0, 0, 10, 10);
    outer.BeginPath();
    Shape2D inner;
    inner.BeginClosedPath();
    inner.MoveTo(0, 0);
    inner.CubicTo(40, 0, 40, 40, 0, 40);
    inner.ClosePath();
    inner.BeginPath();

    // A sink that tessellates another shape before it records the set it was handed. If the nested
    // run wrote into the arrays behind p, the record would show it.
    struct Nesting : CollectingCallback {
        const Shape2D* inner = nullptr;
        CollectingCallback innerSink;
        void OnPolygons(const TessellatorPolygons& p) override
        {
            // Made anew in each call, on the thread whose outer tessellator is still waiting for
            // the callback to return.
            Tessellator nested(&innerSink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            EXPECT_TRUE(nested.Tessellate(inner, 2.0));
            CollectingCallback::OnPolygons(p); // read only after the nested one has run
        }
    };
    Nesting nesting;
    nesting.inner = &inner;
    CollectingCallback alone;
    {
        Tessellator tess(&nesting, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
        ASSERT_TRUE(tess.Tessellate(&outer, 1.0));
        Tessellator plain(&alone, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
        ASSERT_TRUE(plain.Tessellate(&outer, 1.0));
    }
    // Checked before the loop, which indexes both lists.
    ASSERT_EQ(nesting.sets.size(), alone.sets.size());
    ASSERT_EQ(alone.sets.size(), 2u) << "the fill, then the stroke outline";
    for (size_t i = 0; i < alone.sets.size(); ++i) {
        EXPECT_EQ(nesting.sets[i].vertices, alone.sets[i].vertices) << i;
        EXPECT_EQ(nesting.sets[i].indices, alone.sets[i].indices) << i;
        EXPECT_EQ(nesting.sets[i].fill, alone.sets[i].fill) << i;
    }
    CollectingCallback innerAlone;
    Tessellator innerPlain(&innerAlone, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
    ASSERT_TRUE(innerPlain.Tessellate(&inner, 2.0));
    ASSERT_EQ(innerAlone.sets.size(), 1u);
    // The inner shape runs once for each outer set: 2 outer sets times 1 inner set gives 2.
    ASSERT_EQ(nesting.innerSink.sets.size(), alone.sets.size() * innerAlone.sets.size());
    // The modulo compares each repetition with the same separate run.
    for (size_t i = 0; i < nesting.innerSink.sets.size(); ++i)
        EXPECT_EQ(nesting.innerSink.sets[i].vertices, innerAlone.sets[i % innerAlone.sets.size()].vertices) << i;
}

TEST(Tessellator, StrokeOutlineAreasMatchGeometry)
{
    // The case names show the numbering: join 0 is round, 1 miter and 2 square; cap 0 is round, 1
    // butt and 2 square.
    struct Case {
        const char* name;
        bool closed;
        int32_t join;
        int32_t cap;
        double expectedArea;
        double tolerance;
    };
    const double pi = std::numbers::pi;
    // Width 2 reaches 1 to either side of the line. A mitered ring is 12 * 12 - 8 * 8 = 80. Round
    // corners replace four unit squares by four quarter circles: 100 + 40 + pi - 64, about 79.14.
    // Square joins cut a small triangle off each corner, about 79.31. The open line is 10 * 2 =
    // 20; round caps add two half circles, pi, and square caps two pieces of 1 * 2.
    const Case cases[] = {
        // Ring between squares of 12 and 8.
        {"closed miter", true, 1, 0, 144 - 64, 0.05},
        {"closed round", true, 0, 0, 100 + 40 + pi - 64, 0.05},
        // Each outer corner is cut square at distance 1 from the vertex.
        {"closed square join", true, 2, 0, 140 + 4 * (1 - (std::sqrt(2.0) - 1) * (std::sqrt(2.0) - 1)) - 64, 0.05},
        {"open butt", false, 0, 1, 20, 0.05},
        {"open round", false, 0, 0, 20 + pi, 0.05},
        {"open square", false, 0, 2, 24, 0.05},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        if (c.closed) {
            shape.BeginClosedPath();
            // Clearing the fill leaves the stroke as the sole set, which the size check below
            // relies on.
            shape.SetFillStyle(FillStyle());
        }
        StrokeStyle stroke(Color(0, 0, 1, 1), 2.0);
        stroke.join = c.join;
        stroke.cap = c.cap;
        shape.SetStrokeStyle(stroke);
        if (c.closed)
            shape.AddRectangle(0, 0, 10, 10);
        else
            shape.AddLine(0, 0, 10, 0);
        shape.BeginPath();
        CollectingCallback sink;
        Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
        ASSERT_TRUE(tess.Tessellate(&shape, 4.0));
        ASSERT_EQ(sink.sets.size(), 1u) << c.name;
        EXPECT_EQ(sink.sets[0].fill, FillStyle(Color(0, 0, 1, 1)));
        EXPECT_NEAR(TriangleArea(sink.sets[0]), c.expectedArea, c.tolerance) << c.name;
    }
}

TEST(Tessellator, StrokeScaleFactor)
{
    struct Case {
        double width;
        double w, h; // bounds of the geometry
        double expected;
    };
    // Width 50 gives 2 on a 100 by 20 rectangle but 1 on one of height 0, so a flat extent must
    // not lead to a division by zero or a huge factor.
    const Case cases[] = {
        {1, 100, 20, 1}, {0.5, 100, 20, 1}, {50, 100, 20, 2}, {50, 100, 0, 1}, {1000, 10, 10, 10}, {3, 6, 4, 2},
    };
    for (const Case& c : cases) {
        Shape2D shape;
        shape.SetStrokeColor(Color(0, 0, 0, 1), c.width);
        shape.AddRectangle(0, 0, c.w, c.h);
        // The factor is taken directly from the sub-path just drawn, without tessellating.
        EXPECT_DOUBLE_EQ(Tessellator::StrokeScaleFactor(shape.GetSubPaths().back()), c.expected) << c.width;
    }
}

TEST(Tessellator, DegenerateInputProducesNothing)
{
    // One sink and one tessellator serve the whole test, so the final check covers every call, and
    // a refused shape must not spoil the next.
    CollectingCallback sink;
    Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
    // A null shape is the one input here that reports failure; shapes with nothing to draw succeed
    // without output.
    EXPECT_FALSE(tess.Tessellate(nullptr, 1.0));

    Shape2D empty;
    EXPECT_TRUE(tess.Tessellate(&empty, 1.0));

    Shape2D collinear; // a triangle whose points lie on one line
    collinear.BeginFill(FillStyle(Color(0, 0, 0, 1)));
    collinear.MoveTo(0, 0);
    collinear.LineTo(5, 5);
    collinear.LineTo(10, 10);
    collinear.BeginPath();
    EXPECT_TRUE(tess.Tessellate(&collinear, 1.0));

    // Two points enclose no area. The sub-path is also left without a closing BeginPath.
    Shape2D twoPoints;
    twoPoints.BeginFill(FillStyle(Color(0, 0, 0, 1)));
    twoPoints.MoveTo(0, 0);
    twoPoints.LineTo(5, 0);
    EXPECT_TRUE(tess.Tessellate(&twoPoints, 1.0));
    EXPECT_TRUE(sink.sets.empty());
}

TEST(Tessellator, RandomSelfIntersectingPolygonsMatchWindingOracle)
{
    uint32_t seed = 12345;
    // Yields values from 0 up to but not including 1 in steps of 1 / 2^24. The state is captured
    // by reference, so successive calls continue one fixed sequence.
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1 << 24);
    };
    // Small polygons, then two with so many crossings that the vertices GLU
    // makes at them fill its first blocks (16, then 256 more).
    std::vector<int> sizes;
    for (int n = 5; n < 17; ++n)
        sizes.push_back(n);
    sizes.push_back(40);
    sizes.push_back(70);
    for (size_t trial = 0; trial < sizes.size(); ++trial) {
        Contour c;
        const int n = sizes[trial];
        // Braces evaluate from left to right, so x is drawn before y and the polygons repeat from
        // run to run. Coordinates lie from -10 to 10, the window that is sampled below.
        for (int i = 0; i < n; ++i)
            c.push_back({next() * 20 - 10, next() * 20 - 10});
        // Tags 0 to 3 have the numbers of the rules in RuleFills, so the tag also selects the
        // oracle's rule.
        for (int32_t tag = 0; tag < 4; ++tag) {
            CollectingCallback sink;
            Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            auto shape = FilledShape({c}, tag);
            // Fine enough that simplification keeps every random vertex.
            ASSERT_TRUE(tess.Tessellate(shape.get(), 64.0));
            const double oracle =
                SampledArea({c}, [tag](int w) { return RuleFills(tag, w); }, -10, -10, 10, 10, 500);
            EXPECT_NEAR(FillArea(sink.sets), oracle, 0.01 * oracle + 0.5) << "trial " << trial << " tag " << tag;
            // Guards the input rather than the result: the 70 points need more than 70 + 16 + 256
            // = 342 output vertices, or this polygon no longer exercises the third block.
            if (n == 70 && tag == 0) {
                size_t vertices = 0;
                for (const auto& set : sink.sets)
                    vertices += set.vertices.size() / 2;
                EXPECT_GT(vertices, size_t(n + 16 + 256)) << "the crossings no longer reach a third block";
            }
        }
    }
}

// Counts processor time spent by the calling thread. The value has meaning only as a difference,
// and work done on another thread would not show in it.
double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Shapes that would stall GLU for many seconds (a 70,000-point star with
// alternating radii: about 39 s; a scribble of 3,000 random points: hundreds
// of thousands of crossings) arrive within a bounded time, with one WARN line
// that says detail was reduced, filled alone or stroked too (the stroke
// following the shape's outline with fewer points). What is filled stays
// within what the shape could cover; a shape within the budget is left
// exactly as it was.
TEST(Tessellator, HostileShapesArriveInBoundedTimeWithReducedDetail)
{
    Contour star;
    const int points = 70000;
    for (int i = 0; i < points; ++i) {
        // Odd points lie at radius 50 and even ones at 100, so neighbouring spikes are extremely
        // thin.
        const double angle = 2 * std::numbers::pi * i / points, r = i % 2 ? 50 : 100;
        star.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    Contour scribble;
    uint32_t seed = 99;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // x and y come from separate draws, and both lie from -100 to 100.
        const double x = double(seed >> 8) / double(1 << 24) * 200 - 100;
        seed = seed * 1664525u + 1013904223u;
        scribble.push_back({x, double(seed >> 8) / double(1 << 24) * 200 - 100});
    }
    const StrokeStyle stroke(Color(1.0f, 0.0f, 0.0f, 1.0f), 2.0);
    struct Case {
        const char* name;
        Contour contour;
        double minArea, maxArea;  // what the reduced shape may cover
        std::optional<StrokeStyle> stroke;
    };
    // A reduced star may lose its spikes but should cover at least the inner disc, about 7854, and
    // at most the outer one, about 31416. The scribble cannot exceed its square of 200 by 200.
    const Case cases[] = {
        {"star", star, std::numbers::pi * 50 * 50, std::numbers::pi * 100 * 100, std::nullopt},
        {"scribble", scribble, 1.0, 200.0 * 200.0, std::nullopt},
        {"stroked star", star, std::numbers::pi * 50 * 50, std::numbers::pi * 100 * 100, stroke},
        {"stroked scribble", scribble, 1.0, 200.0 * 200.0, stroke},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured anew for each case, so that the line logged for one shape cannot satisfy the
        // check for the next.
        zavra::test::MessageCapture log;
        CollectingCallback sink;
        Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
        // The bound is on the work done, so it is measured in this thread's
        // CPU time: a machine busy with other processes must not fail it.
        const double start = ThreadCpuSeconds();
        // The temporary shape lives until the full expression ends, so the raw pointer is good for
        // the whole call.
        ASSERT_TRUE(tess.Tessellate(FilledShape({c.contour}, 0, c.stroke).get(), 1.0));
        EXPECT_LT(ThreadCpuSeconds() - start, 5.0 * zavra::test::kSanitizerSlowdown);
        // Restricted to the fill colour, because the stroke's triangles would otherwise add to the
        // area.
        const double area = FillArea(sink.sets, &kFill);
        EXPECT_GE(area, c.minArea);
        EXPECT_LE(area, c.maxArea);
        if (c.stroke) {
            // Reducing detail must not drop the stroke altogether.
            EXPECT_GT(FillArea(sink.sets, &c.stroke->fill), 0.0) << "no stroke";
        }
        EXPECT_TRUE(log.ContainsText("Tessellator: detail reduced from ")) << "no line says detail was reduced";
    }

    // A 4,000-point star fits: no line, and its exact area (shoelace formula).
    Contour fitting;
    for (int i = 0; i < 4000; ++i) {
        const double angle = 2 * std::numbers::pi * i / 4000, r = i % 2 ? 50 : 100;
        fitting.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    // Twice the signed area, hence the halving in the comparison.
    double shoelace = 0;
    for (size_t i = 0; i < fitting.size(); ++i) {
        const auto& a = fitting[i];
        const auto& b = fitting[(i + 1) % fitting.size()];
        shoelace += a.x * b.y - b.x * a.y;
    }
    zavra::test::MessageCapture log;
    CollectingCallback sink;
    Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
    ASSERT_TRUE(tess.Tessellate(FilledShape({fitting}, 0).get(), 1.0));
    EXPECT_NEAR(FillArea(sink.sets), std::fabs(shoelace) / 2, 1e-6 * std::fabs(shoelace));
    // The counterpart of the check in the loop: a shape left at full detail must not announce a
    // reduction.
    EXPECT_FALSE(log.ContainsText("detail reduced"));
}

// Outlines of 2,000 points that cross themselves 21,000 times, but which GLU
// tessellates in well under a second, are drawn at full detail
// under either rule: the triangles cover exactly what GLU's own triangulation
// of the whole outline covers, every point of the outline is a vertex, and
// nothing is logged.
TEST(Tessellator, SelfCrossingOutlinesWithinReachKeepEveryPoint)
{
    // The minus sign makes the small circle turn against the large one; the epitrochoid below adds
    // it and turns with it. 300 loops over 2000 points leave fewer than 7 points per loop, so the
    // outline is made of long chords that cross many times.
    auto hypotrochoid = [](int loops) {
        Contour c;
        for (int i = 0; i < 2000; ++i) {
            const double t = 2 * std::numbers::pi * i / 2000;
            c.push_back({100 * std::cos(t) + 30 * std::cos(loops * t), 100 * std::sin(t) - 30 * std::sin(loops * t)});
        }
        return c;
    };
    auto epitrochoid = [](int loops) {
        Contour c;
        for (int i = 0; i < 2000; ++i) {
            const double t = 2 * std::numbers::pi * i / 2000;
            c.push_back({100 * std::cos(t) + 30 * std::cos(loops * t), 100 * std::sin(t) + 30 * std::sin(loops * t)});
        }
        return c;
    };
    struct Case {
        const char* name;
        Contour contour;
    };
    const Case cases[] = {{"hypotrochoid of 300 loops", hypotrochoid(300)}, {"epitrochoid of 330 loops", epitrochoid(330)}};
    for (const Case& c : cases) {
        // Crossings create regions of differing winding, so the two rules can fill different areas
        // of the same outline.
        for (const int32_t tag : {0, int32_t(kWindingNonZero)}) {
            SCOPED_TRACE(std::string(c.name) + (tag == 0 ? ", even-odd" : ", non-zero"));
            zavra::test::MessageCapture log;
            CollectingCallback sink;
            Tessellator tess(&sink, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            // Fine enough that simplification keeps every vertex.
            ASSERT_TRUE(tess.Tessellate(FilledShape({c.contour}, tag).get(), 64.0));
            EXPECT_FALSE(log.ContainsText("detail reduced"));

            // The reference is a single GLU pass over the untouched contour, without flattening or
            // simplification.
            GluTessellator glu(&Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
            CollectedSet whole;
            ASSERT_TRUE(glu.Triangles({{&c.contour[0].x, int32_t(c.contour.size())}},
                                      tag == 0 ? TessWinding::Odd : TessWinding::NonZero, whole.vertices,
                                      whole.indices));
            const double area = TriangleArea(whole);
            EXPECT_NEAR(FillArea(sink.sets), area, 1e-9 * area);

            // Coordinates are matched exactly, as doubles. An outline point that was dropped, or
            // moved even by rounding, counts as missing.
            std::set<std::pair<double, double>> drawn;
            for (const CollectedSet& set : sink.sets)
                for (size_t k = 0; k + 1 < set.vertices.size(); k += 2)
                    drawn.insert({set.vertices[k], set.vertices[k + 1]});
            size_t missing = 0;
            for (const Vector2<double>& point : c.contour)
                missing += drawn.count({point.x, point.y}) == 0;
            EXPECT_EQ(missing, 0u) << "of " << c.contour.size() << " points";
        }
    }
}

}  // namespace tessellator_test
} // namespace zavra::render
