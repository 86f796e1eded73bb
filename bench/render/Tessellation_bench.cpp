// Tessellation throughput per level of detail beside its floor, a plain
// one-pass GLU triangulation of the same contours (no boundary pass, no
// batching, no vertex packing, one GLU tessellator for everything), run in
// turn with ours in every iteration ("x_floor" is ours / floor). Both sides
// flatten the curves inside the timing. Inputs: the glyph outlines of a
// paragraph of a real font (one shape per glyph, and all of them as one
// path), 500-point polygons, 2,000 small shapes, and random self-intersecting
// 40-point polygons. A last set of shapes past the tessellation budget (star
// polygons and a random polygon crossing themselves tens of thousands of
// times), at one level since their edges are straight, shows the budget's
// bound: GLU's pass over the whole shape is the floor there, and ours
// resamples the shape instead.
//
// Run: build/bench/render/render_bench --benchmark_filter=Tessellation

#include <benchmark/benchmark.h>

#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "render/shapes/PathFlattener.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"
#include "render/shapes/TessellatorJob.h"

namespace zavra::render {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Outline points in font units to the shape's: scaled, y down, moved by the
// pen position.
struct OutlineWalk {
    Shape2D* shape;
    double scale;
    double penX = 0, penY = 0;
    double X(const FT_Vector* v) const { return penX + v->x * scale; }
    double Y(const FT_Vector* v) const { return penY - v->y * scale; }
};

int WalkMove(const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->MoveTo(w->X(to), w->Y(to));
    return 0;
}
int WalkLine(const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->LineTo(w->X(to), w->Y(to));
    return 0;
}
int WalkConic(const FT_Vector* c, const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->QuadTo(w->X(c), w->Y(c), w->X(to), w->Y(to));
    return 0;
}
int WalkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->CubicTo(w->X(c1), w->Y(c1), w->X(c2), w->Y(c2), w->X(to), w->Y(to));
    return 0;
}

constexpr const char* kParagraph =
    "Zooming presentations place their words on one large canvas: the viewer moves a camera across it, "
    "from a title to a detail and back, and every frame draws what the camera sees. Text stays sharp at "
    "any size because each glyph is an outline, flattened to the screen's resolution and cut into "
    "triangles once per level of detail, while small text is drawn from an atlas of glyph pictures.";

// Calls each(face) with every character of the paragraph whose outline
// loads, in font units, in the face's glyph slot.
template <typename Each>
void ForEachParagraphGlyph(Each each)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0)
        return;
    for (const char* c = kParagraph; *c; ++c)
        if (FT_Load_Char(face, FT_ULong(*c), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
            each(face);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void AddOutline(FT_Face face, OutlineWalk& walk)
{
    FT_Outline_Funcs funcs{&WalkMove, &WalkLine, &WalkConic, &WalkCubic, 0, 0};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
}

// The glyphs of a paragraph in an em of 24 units, y down, as glyph shapes
// are drawn: one closed non-zero sub-path each, one shape per character.
std::vector<Shape2D> ParagraphGlyphs()
{
    std::vector<Shape2D> out;
    ForEachParagraphGlyph([&](FT_Face face) {
        if (face->glyph->outline.n_points == 0)
            return; // a space
        Shape2D shape;
        shape.SetSubPathTag(kWindingNonZero);
        shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
        OutlineWalk walk{&shape, 24.0 / face->units_per_EM};
        AddOutline(face, walk);
        shape.BeginPath();
        out.push_back(std::move(shape));
    });
    return out;
}

// The same paragraph set in lines of 480 units, every glyph's contours in
// one path: a text block converted to a single outline, as drawing programs
// export it (12,000 to 22,000 points at the finer levels).
std::vector<Shape2D> ParagraphPath()
{
    Shape2D shape;
    shape.SetSubPathTag(kWindingNonZero);
    shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
    OutlineWalk walk{&shape, 0};
    constexpr double kLineWidth = 480, kLineHeight = 30;
    ForEachParagraphGlyph([&](FT_Face face) {
        walk.scale = 24.0 / face->units_per_EM;
        const double advance = face->glyph->advance.x * walk.scale;
        if (walk.penX + advance > kLineWidth) {
            walk.penX = 0;
            walk.penY += kLineHeight;
        }
        AddOutline(face, walk);
        walk.penX += advance;
    });
    shape.BeginPath();
    std::vector<Shape2D> out;
    out.push_back(std::move(shape));
    return out;
}

struct Lcg {
    uint32_t seed;
    double Next(double range)
    {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1 << 24) * range;
    }
};

// `count` filled shapes under `tag`, each drawn by draw(shape, rng, index).
template <typename Draw>
std::vector<Shape2D> MakeShapes(int count, uint32_t seed, int32_t tag, Draw draw)
{
    std::vector<Shape2D> out;
    Lcg rng{seed};
    for (int i = 0; i < count; ++i) {
        Shape2D shape;
        shape.SetSubPathTag(tag);
        shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
        draw(shape, rng, i);
        shape.BeginPath();
        out.push_back(std::move(shape));
    }
    return out;
}

// 500-point outlines around a centre with a jagged radius (coastlines,
// traced scans), non-zero; every fourth winds twice round with a smaller
// inner loop, so the rule matters.
std::vector<Shape2D> JaggedPolygons()
{
    return MakeShapes(16, 11, kWindingNonZero, [](Shape2D& shape, Lcg& rng, int p) {
        const int loops = p % 4 == 0 ? 2 : 1;
        const int points = 500 / loops;
        for (int loop = 0; loop < loops; ++loop) {
            for (int i = 0; i < points; ++i) {
                const double angle = 2 * M_PI * i / points;
                const double r = (loop == 0 ? 100 : 60) + rng.Next(30);
                const double x = 200 + r * std::cos(angle), y = 200 + r * std::sin(angle);
                if (i == 0)
                    shape.MoveTo(x, y);
                else
                    shape.LineTo(x, y);
            }
            shape.ClosePath();
        }
    });
}

// 2,000 small shapes as a diagram has them: rectangles, rounded boxes,
// circles and triangles of a few units, even-odd.
std::vector<Shape2D> SmallShapes()
{
    return MakeShapes(2000, 5, 0, [](Shape2D& shape, Lcg& rng, int i) {
        const double x = rng.Next(1000), y = rng.Next(1000), w = 2 + rng.Next(10), h = 2 + rng.Next(10);
        switch (i % 4) {
        case 0:
            shape.AddRectangle(x, y, x + w, y + h);
            break;
        case 1: {
            const double r = std::min(w, h) / 4;
            shape.MoveTo(x + r, y);
            shape.LineTo(x + w - r, y);
            shape.QuadTo(x + w, y, x + w, y + r);
            shape.LineTo(x + w, y + h - r);
            shape.QuadTo(x + w, y + h, x + w - r, y + h);
            shape.LineTo(x + r, y + h);
            shape.QuadTo(x, y + h, x, y + h - r);
            shape.LineTo(x, y + r);
            shape.QuadTo(x, y, x + r, y);
            shape.ClosePath();
            break;
        }
        case 2: {
            const double k = 0.5523 * w / 2, cx = x + w / 2, cy = y + w / 2, r = w / 2;
            shape.MoveTo(cx + r, cy);
            shape.CubicTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
            shape.CubicTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
            shape.CubicTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
            shape.CubicTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
            shape.ClosePath();
            break;
        }
        default:
            shape.MoveTo(x, y + h);
            shape.LineTo(x + w / 2, y);
            shape.LineTo(x + w, y + h);
            shape.ClosePath();
            break;
        }
    });
}

// Random 40-point polygons in a 100-unit square, even-odd: every edge
// crosses many others.
std::vector<Shape2D> RandomPolygons()
{
    return MakeShapes(32, 7, 0, [](Shape2D& shape, Lcg& rng, int) {
        shape.MoveTo(rng.Next(100), rng.Next(100));
        for (int i = 1; i < 40; ++i)
            shape.LineTo(rng.Next(100), rng.Next(100));
    });
}

// Shapes past the budget: the star polygons {500/151} even-odd and
// {501/250} non-zero of radius 100, and a random 700-point polygon in a
// 200-unit square, even-odd.
std::vector<Shape2D> HostileShapes()
{
    std::vector<Shape2D> out;
    auto star = [&](int n, int k, int32_t tag) {
        Shape2D shape;
        shape.SetSubPathTag(tag);
        shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
        for (int i = 0; i < n; ++i) {
            const double t = 2 * M_PI * double((int64_t(i) * k) % n) / n;
            if (i == 0)
                shape.MoveTo(100 * std::cos(t), 100 * std::sin(t));
            else
                shape.LineTo(100 * std::cos(t), 100 * std::sin(t));
        }
        shape.ClosePath();
        shape.BeginPath();
        out.push_back(std::move(shape));
    };
    star(500, 151, 0);
    star(501, 250, kWindingNonZero);
    std::vector<Shape2D> random = MakeShapes(1, 13, 0, [](Shape2D& shape, Lcg& rng, int) {
        shape.MoveTo(rng.Next(200), rng.Next(200));
        for (int i = 1; i < 700; ++i)
            shape.LineTo(rng.Next(200), rng.Next(200));
    });
    out.push_back(std::move(random[0]));
    return out;
}

constexpr int kSetCount = 5;
constexpr int kHostileSet = kSetCount;

const std::vector<Shape2D>& ShapeSet(int which)
{
    static const std::vector<Shape2D> sets[kSetCount + 1] = {ParagraphGlyphs(), JaggedPolygons(), SmallShapes(),
                                                             RandomPolygons(),  ParagraphPath(),  HostileShapes()};
    return sets[which];
}

// Flattened contour points of a set at a level: the input both sides see.
int64_t FlattenedPoints(const std::vector<Shape2D>& set, double scale)
{
    int64_t n = 0;
    for (const Shape2D& shape : set)
        for (const SubPath& sub : shape.GetSubPaths()) {
            PathFlattener f(sub);
            f.Flatten(scale);
            for (const auto& line : f.Polylines())
                n += int64_t(line->size());
        }
    return n;
}

// Ours: every shape of the set through the tessellator job's work.
int64_t RunTessellator(const std::vector<Shape2D>& set, double scale)
{
    int64_t outputVertices = 0;
    for (const Shape2D& shape : set) {
        TessellatorResult result = TessellatorJob::Tessellate(shape, scale);
        outputVertices += int64_t(result.mesh.vertexBytes.size() / 8);
        benchmark::DoNotOptimize(result.batches.data());
    }
    return outputVertices;
}

struct RawGlu {
    std::vector<std::unique_ptr<double[]>> combined;
    int64_t vertices = 0;
};

void GLAPIENTRY RawVertex(void*, void* data) { ++static_cast<RawGlu*>(data)->vertices; }
void GLAPIENTRY RawEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY RawCombine(GLdouble c[3], void*[4], GLfloat[4], void** out, void* data)
{
    auto& raw = *static_cast<RawGlu*>(data);
    raw.combined.emplace_back(new double[3]{c[0], c[1], c[2]});
    *out = raw.combined.back().get();
}

GLenum RawRule(const SubPath& sub)
{
    return sub.subPathTag == kWindingNonZero ? GLenum(GLU_TESS_WINDING_NONZERO) : GLenum(GLU_TESS_WINDING_ODD);
}

// The floor: the same flattening, then one GLU pass per sub-path straight
// from the polylines; the triangles' vertices are only counted.
class RawGluFloor {
public:
    RawGluFloor()
    {
        tess = gluNewTess();
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&RawVertex));
        gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&RawEdgeFlag));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&RawCombine));
        gluTessNormal(tess, 0, 0, 1);
    }
    ~RawGluFloor() { gluDeleteTess(tess); }
    RawGluFloor(const RawGluFloor&) = delete;
    RawGluFloor& operator=(const RawGluFloor&) = delete;

    void Run(const std::vector<Shape2D>& set, double scale)
    {
        for (const Shape2D& shape : set)
            for (const SubPath& sub : shape.GetSubPaths()) {
                PathFlattener f(sub);
                if (f.Flatten(scale) == 0)
                    continue;
                // GLU keeps the vertex pointers until the polygon ends.
                points.clear();
                for (const auto& line : f.Polylines())
                    for (const auto& pt : *line)
                        points.push_back({pt.x, pt.y, 0});
                gluTessProperty(tess, GLU_TESS_WINDING_RULE, RawRule(sub));
                gluTessBeginPolygon(tess, &raw);
                size_t next = 0;
                for (const auto& line : f.Polylines()) {
                    gluTessBeginContour(tess);
                    for (size_t k = 0; k < line->size(); ++k, ++next)
                        gluTessVertex(tess, points[next].data(), points[next].data());
                    gluTessEndContour(tess);
                }
                gluTessEndPolygon(tess);
            }
        raw.combined.clear();
        benchmark::DoNotOptimize(raw.vertices);
    }

private:
    GLUtesselator* tess = nullptr;
    RawGlu raw;
    std::vector<std::array<double, 3>> points;
};

template <typename Work>
double SecondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours and the floor in turn within every iteration, so that a loaded
// machine slows both alike: the reported time is ours, "floor_ms" the
// floor's and "x_floor" their ratio.
void BM_Tessellation(benchmark::State& state)
{
    const std::vector<Shape2D>& set = ShapeSet(int(state.range(0)));
    const double scale = ShapeModel::kLODScales[state.range(1)];
    RawGluFloor floor;
    int64_t outputVertices = 0;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        theirs += SecondsOf([&] { floor.Run(set, scale); });
        const double seconds = SecondsOf([&] { outputVertices += RunTessellator(set, scale); });
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    const double iterations = double(state.iterations());
    const int64_t points = FlattenedPoints(set, scale);
    state.counters["vertices/s"] =
        benchmark::Counter(double(points) * iterations / ours);
    state.counters["out/iter"] = double(outputVertices) / iterations;
    state.counters["floor_ms"] = theirs / iterations * 1e3;
    state.counters["x_floor"] = ours / theirs;
}

// Arguments: set (0 paragraph glyphs, 1 500-point polygons, 2 small shapes,
// 3 random polygons, 4 the paragraph as one path, 5 shapes past the budget),
// level of detail 0..3 (only 0 for the last set).
void Levels(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"set", "lod"});
    for (int set = 0; set < kSetCount; ++set)
        for (int lod = 0; lod < ShapeModel::kLODCount; ++lod)
            b->Args({set, lod});
    b->Args({kHostileSet, 0});
    b->Unit(benchmark::kMillisecond);
    b->UseManualTime();
}

BENCHMARK(BM_Tessellation)->Apply(Levels);

} // namespace
} // namespace zavra::render
