// Tessellation throughput per level of detail, on glyph outlines of a real
// font and on random self-intersecting polygons, beside a plain one-pass GLU
// triangulation of the same flattened contours (the floor: no boundary pass,
// no batching, no vertex packing).
//
// Run: build/bench/render/render_bench --benchmark_filter=Tessellat

#include <benchmark/benchmark.h>

#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <memory>
#include <vector>

#include "render/shapes/PathFlattener.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"
#include "render/shapes/TessellatorJob.h"

namespace zavra::render {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct OutlineWalk {
    Shape2D* shape;
    double scale;
};

int WalkMove(const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->MoveTo(to->x * w->scale, -to->y * w->scale);
    return 0;
}
int WalkLine(const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->LineTo(to->x * w->scale, -to->y * w->scale);
    return 0;
}
int WalkConic(const FT_Vector* c, const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->QuadTo(c->x * w->scale, -c->y * w->scale, to->x * w->scale, -to->y * w->scale);
    return 0;
}
int WalkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u)
{
    auto* w = static_cast<OutlineWalk*>(u);
    w->shape->CubicTo(c1->x * w->scale, -c1->y * w->scale, c2->x * w->scale, -c2->y * w->scale, to->x * w->scale,
                      -to->y * w->scale);
    return 0;
}

// The printable ASCII glyphs in an em of 24 units, y down, as glyph shapes
// are drawn: one closed non-zero sub-path each.
const std::vector<Shape2D>& GlyphSet()
{
    static const std::vector<Shape2D> glyphs = [] {
        std::vector<Shape2D> out;
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFont, 0, &face) != 0)
            return out;
        for (char ch = '!'; ch <= '~'; ++ch) {
            if (FT_Load_Char(face, FT_ULong(ch), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
                continue;
            Shape2D shape;
            shape.SetSubPathTag(kWindingNonZero);
            shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
            OutlineWalk walk{&shape, 24.0 / face->units_per_EM};
            FT_Outline_Funcs funcs{&WalkMove, &WalkLine, &WalkConic, &WalkCubic, 0, 0};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
            shape.BeginPath();
            out.push_back(std::move(shape));
        }
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return out;
    }();
    return glyphs;
}

// Random 40-point polygons in a 100-unit square, even-odd.
const std::vector<Shape2D>& RandomPolygons()
{
    static const std::vector<Shape2D> polygons = [] {
        std::vector<Shape2D> out;
        uint32_t seed = 7;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1 << 24) * 100;
        };
        for (int p = 0; p < 32; ++p) {
            Shape2D shape;
            shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
            shape.MoveTo(next(), next());
            for (int i = 1; i < 40; ++i)
                shape.LineTo(next(), next());
            shape.BeginPath();
            out.push_back(std::move(shape));
        }
        return out;
    }();
    return polygons;
}

const std::vector<Shape2D>& ShapeSet(int which) { return which == 0 ? GlyphSet() : RandomPolygons(); }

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

void BM_Tessellator(benchmark::State& state)
{
    const std::vector<Shape2D>& set = ShapeSet(int(state.range(0)));
    const double scale = ShapeModel::kLODScales[state.range(1)];
    int64_t outputVertices = 0;
    for (auto _ : state) {
        for (const Shape2D& shape : set) {
            TessellatorResult result = TessellatorJob::Tessellate(shape, scale);
            outputVertices += int64_t(result.mesh.vertexBytes.size() / 8);
            benchmark::DoNotOptimize(result.batches.data());
        }
    }
    const int64_t points = FlattenedPoints(set, scale);
    state.counters["vertices/s"] =
        benchmark::Counter(double(points) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["out/iter"] = double(outputVertices) / double(state.iterations());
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

// Flattening happens outside the timed loop: the floor is GLU alone.
void BM_RawGlu(benchmark::State& state)
{
    const std::vector<Shape2D>& set = ShapeSet(int(state.range(0)));
    const double scale = ShapeModel::kLODScales[state.range(1)];
    struct Polygon {
        std::vector<std::vector<std::array<double, 3>>> contours;
        GLenum rule;
    };
    std::vector<Polygon> polygons;
    int64_t points = 0;
    for (const Shape2D& shape : set)
        for (const SubPath& sub : shape.GetSubPaths()) {
            PathFlattener f(sub);
            if (f.Flatten(scale) == 0)
                continue;
            Polygon p{{}, sub.subPathTag == kWindingNonZero ? GLenum(GLU_TESS_WINDING_NONZERO)
                                                            : GLenum(GLU_TESS_WINDING_ODD)};
            for (const auto& line : f.Polylines()) {
                std::vector<std::array<double, 3>> c;
                for (const auto& pt : *line)
                    c.push_back({pt.x, pt.y, 0});
                points += int64_t(c.size());
                p.contours.push_back(std::move(c));
            }
            polygons.push_back(std::move(p));
        }
    GLUtesselator* tess = gluNewTess();
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&RawVertex));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&RawEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&RawCombine));
    gluTessNormal(tess, 0, 0, 1);
    RawGlu raw;
    for (auto _ : state) {
        for (Polygon& p : polygons) {
            gluTessProperty(tess, GLU_TESS_WINDING_RULE, p.rule);
            gluTessBeginPolygon(tess, &raw);
            for (auto& c : p.contours) {
                gluTessBeginContour(tess);
                for (auto& v : c)
                    gluTessVertex(tess, v.data(), v.data());
                gluTessEndContour(tess);
            }
            gluTessEndPolygon(tess);
        }
        raw.combined.clear();
    }
    gluDeleteTess(tess);
    benchmark::DoNotOptimize(raw.vertices);
    state.counters["vertices/s"] =
        benchmark::Counter(double(points) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Arguments: set (0 glyphs, 1 random polygons), level of detail 0..3.
void Levels(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"set", "lod"});
    for (int set = 0; set < 2; ++set)
        for (int lod = 0; lod < ShapeModel::kLODCount; ++lod)
            b->Args({set, lod});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Tessellator)->Apply(Levels);
BENCHMARK(BM_RawGlu)->Apply(Levels);

} // namespace
} // namespace zavra::render
