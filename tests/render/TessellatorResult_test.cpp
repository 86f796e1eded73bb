/*
 * Feeds polygon sets into a TessellatorResult and checks the batches, bounds and buffers it
 * builds. Sets are made by hand, mostly as strips, and handed over through OnPolygons; the outcome
 * is decoded back into triangles and compared with the input as sorted lists, so neither the order
 * of triangles nor the way they were split matters. Further tests send the result through its byte
 * form and connect it to a real Tessellator as its callback. A set's arrays must outlive the view
 * that is passed on.
 */
#include "render/shapes/TessellatorResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "foundation/MemoryStream.h"
#include "render/shapes/Shape2D.h"

namespace zavra::render {
namespace tessellator_result_test {

using Triangle = std::array<float, 6>;

// Owns the arrays behind a TessellatorPolygons. The defaults, triangles in one red fill, give two
// untouched sets the same merge key.
struct Set {
    std::vector<double> vertices;
    std::vector<int32_t> indices;
    int32_t primitive = TessellatorPolygons::kTriangles;
    FillStyle fill{Color(1, 0, 0, 1)};

    // The view borrows raw pointers into this set's vectors, so it is valid until the set dies or
    // its vectors change. Counts follow from the sizes: Strip(4) holds 8 doubles and 6 indices,
    // which gives 4 vertices and 2 triangles.
    TessellatorPolygons View() const
    {
        TessellatorPolygons p;
        p.vertices = vertices.data();
        p.indices = indices.data();
        p.vertexCount = int32_t(vertices.size() / 2);
        p.indexCount = int32_t(indices.size());
        p.elementCount = p.indexCount / (primitive == TessellatorPolygons::kLines ? 2 : 3);
        p.primitive = primitive;
        p.fill = fill;
        return p;
    }
};

// A strip of n vertices on two rows and its n - 2 triangles (i, i+1, i+2).
Set Strip(int32_t n, double y0 = 0)
{
    Set s;
    // The integer division puts two vertices in a column: i = 0, 1, 2, 3 gives (0, y0), (0, y0 +
    // 1), (1, y0), (1, y0 + 1).
    for (int32_t i = 0; i < n; ++i) {
        s.vertices.push_back(i / 2);
        s.vertices.push_back(y0 + i % 2);
    }
    for (int32_t i = 0; i + 2 < n; ++i)
        for (int32_t k = 0; k < 3; ++k)
            s.indices.push_back(i + k);
    return s;
}

// Orders the three corners by x, then y, so that a triangle compares equal whichever corner it
// starts from and whichever way it is wound.
Triangle Sorted(Triangle t)
{
    std::array<std::pair<float, float>, 3> p{{{t[0], t[1]}, {t[2], t[3]}, {t[4], t[5]}}};
    std::sort(p.begin(), p.end());
    return {p[0].first, p[0].second, p[1].first, p[1].second, p[2].first, p[2].second};
}

// Triangles of the input sets and of the result, as sorted float coordinates.
std::vector<Triangle> InputTriangles(const std::vector<Set>& sets)
{
    std::vector<Triangle> out;
    // Indices are read in threes, so callers must pass triangle sets and leave line sets out.
    for (const Set& s : sets)
        for (size_t k = 0; k + 2 < s.indices.size(); k += 3) {
            Triangle t;
            for (int j = 0; j < 3; ++j) {
                // Narrowed to float because the result stores floats; the comparison can then be
                // exact.
                t[2 * j] = float(s.vertices[2 * s.indices[k + j]]);
                t[2 * j + 1] = float(s.vertices[2 * s.indices[k + j] + 1]);
            }
            out.push_back(Sorted(t));
        }
    std::sort(out.begin(), out.end());
    return out;
}

// Decodes the mesh: a vertex is two floats, 8 bytes, and an index is 16 bits. Batches of lines are
// skipped.
std::vector<Triangle> ResultTriangles(const TessellatorResult& r)
{
    const float* v = reinterpret_cast<const float*>(r.mesh.vertexBytes.data());
    const uint16_t* idx = reinterpret_cast<const uint16_t*>(r.mesh.indexBytes.data());
    const uint32_t vertexCount = uint32_t(r.mesh.vertexBytes.size() / 8);
    std::vector<Triangle> out;
    for (const TessellatorBatch& b : r.batches) {
        if (b.primitive != TessellatorBatch::kTriangles)
            continue;
        for (uint32_t k = 0; k + 2 < b.indexCount; k += 3) {
            Triangle t;
            for (int j = 0; j < 3; ++j) {
                // Indices count from the batch's first vertex. The sum is 32 bits wide and so
                // reaches vertices beyond 65535.
                const uint32_t vi = b.firstVertex + idx[b.firstIndex + k + j];
                EXPECT_LT(vi, vertexCount);
                t[2 * j] = v[2 * vi];
                t[2 * j + 1] = v[2 * vi + 1];
            }
            out.push_back(Sorted(t));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every batch fits 16-bit indices relative to its first vertex and spans at
// most 65535 vertices; the batches cover the index buffer without overlap.
void ExpectBatchesValid(const TessellatorResult& r)
{
    const uint16_t* idx = reinterpret_cast<const uint16_t*>(r.mesh.indexBytes.data());
    // Where the next batch has to begin. Comparing it with firstIndex catches gaps and overlaps,
    // and its final value must be the number of indices in the buffer.
    uint32_t nextIndex = 0;
    for (const TessellatorBatch& b : r.batches) {
        EXPECT_EQ(b.firstIndex, nextIndex);
        nextIndex += b.indexCount;
        // The largest index let through is 65534, which is what a batch of 65535 vertices needs.
        for (uint32_t k = 0; k < b.indexCount; ++k)
            EXPECT_LT(idx[b.firstIndex + k], 65535u);
    }
    EXPECT_EQ(nextIndex, r.mesh.indexBytes.size() / 2);
}

TEST(TessellatorResult, EqualKeysMergeDifferentKeysSplit)
{
    TessellatorResult r;
    // The first strip covers x 0 to 1 and y 0 to 1, the second x 0 to 2 and y 10 to 11; together
    // they give the merged bounds (0, 0, 2, 11).
    const Set a = Strip(4), b = Strip(5, 10);
    Set lines = Strip(3);
    lines.primitive = TessellatorPolygons::kLines;
    lines.indices = {0, 1, 1, 2};
    Set otherFill = Strip(3);
    otherFill.fill = FillStyle(Color(0, 1, 0, 1));
    r.OnPolygons(a.View());
    r.OnPolygons(b.View());
    ASSERT_EQ(r.batches.size(), 1u);
    EXPECT_EQ(r.batches[0].firstVertex, 0u);
    EXPECT_EQ(r.batches[0].indexCount, uint32_t(a.indices.size() + b.indices.size()));
    EXPECT_EQ(r.batches[0].bounds, Rectangle(0, 0, 2, 11));
    const uint16_t* idx = reinterpret_cast<const uint16_t*>(r.mesh.indexBytes.data());
    // The second strip's first index is 0 and four vertices precede it, so 4 is stored.
    EXPECT_EQ(idx[a.indices.size()], 4) << "the second set's indices follow the first set's vertices";

    r.OnPolygons(lines.View());
    r.OnPolygons(otherFill.View());
    // The last set has the primitive of the first batch but another fill, so it opens a batch of
    // its own.
    ASSERT_EQ(r.batches.size(), 3u);
    EXPECT_EQ(r.batches[1].primitive, TessellatorBatch::kLines);
    EXPECT_EQ(r.batches[2].primitive, TessellatorBatch::kTriangles);
    EXPECT_EQ(r.batches[2].fill, FillStyle(Color(0, 1, 0, 1)));
    EXPECT_EQ(r.batches[0].primitive, TessellatorBatch::kTriangles);
    ExpectBatchesValid(r);
    // The line set is missing from the input list because ResultTriangles passes over line
    // batches.
    EXPECT_EQ(ResultTriangles(r), InputTriangles({a, b, otherFill}));

    // No vertices and no indices: such a set must not open a batch, not even one of zero length.
    Set empty;
    r.OnPolygons(empty.View());
    EXPECT_EQ(r.batches.size(), 3u);
}

// A set with an index outside its own vertices (below the first, at the
// count, far beyond it), anywhere among its indices, leaves the result as it
// was; the same set with every index inside is taken.
TEST(TessellatorResult, SetsIndexingOutsideTheirVerticesAreDropped)
{
    struct Case {
        const char* name;
        size_t at;
        int32_t index;
    };
    // Strip(8) has vertices 0 to 7 and 18 indices, so place 17 is the last and 8 is the first
    // index out of range. 65536 cut to 16 bits would be 0, a valid index, so the test fails if the
    // range is checked after narrowing.
    const Case cases[] = {
        {"-1 first", 0, -1},
        {"the vertex count last", 17, 8},
        {"the lowest int32 in the middle", 9, INT32_MIN},
        {"the highest int32", 4, INT32_MAX},
        {"65,536", 12, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TessellatorResult r;
        // The good set goes in first and has the same key, so the bad one would be merged into its
        // batch if it were taken.
        const Set good = Strip(8);
        r.OnPolygons(good.View());
        Set bad = Strip(8);
        ASSERT_LT(c.at, bad.indices.size());
        bad.indices[c.at] = c.index;
        r.OnPolygons(bad.View());
        EXPECT_EQ(r.batches.size(), 1u);
        // Eight vertices of 8 bytes: a dropped set must not leave its vertices behind either.
        EXPECT_EQ(r.mesh.vertexBytes.size(), 8u * 8);
        EXPECT_EQ(r.mesh.indexBytes.size(), good.indices.size() * 2);
        EXPECT_EQ(ResultTriangles(r), InputTriangles({good}));
    }
}

TEST(TessellatorResult, LargeSetsSplitIntoBatchesKeepingEveryTriangle)
{
    struct Case {
        const char* name;
        int32_t before; // vertices of an earlier set with the same key; 0 for none
        int32_t vertices;
        size_t batches;
    };
    // For 70000 vertices the triangles starting at 65533 and 65534 straddle the border between the
    // chunks. 200000 vertices make three full chunks of 65535 and a fourth of 3395. 60000 and 6000
    // add up to 66000, too many for one batch.
    const Case cases[] = {
        {"65534 vertices append", 0, 65534, 1},
        {"65535 vertices take the split path, one chunk", 0, 65535, 1},
        // Chunks 0..65534 and 65535..69999, plus the re-submitted straddlers
        // appended to the last chunk's batch.
        {"70000 vertices", 0, 70000, 2},
        {"60000 then 6000 of the same key split", 60000, 6000, 2},
        {"200000 vertices", 0, 200000, 4},
    };
    for (const Case& c : cases) {
        TessellatorResult r;
        std::vector<Set> sets;
        // The earlier strip lies at y -5 and -4, away from the main one, so that triangles of the
        // two cannot be mistaken for each other.
        if (c.before > 0)
            sets.push_back(Strip(c.before, -5));
        sets.push_back(Strip(c.vertices));
        for (const Set& s : sets)
            r.OnPolygons(s.View());
        EXPECT_EQ(r.batches.size(), c.batches) << c.name;
        ExpectBatchesValid(r);
        // Equal sorted lists mean that no triangle was lost at a chunk border and none was stored
        // twice.
        EXPECT_EQ(ResultTriangles(r), InputTriangles(sets)) << c.name;
    }
}

// A batch's bounds are those Rectangle::ExpandToInclude gives, point after
// point from the first, to the bit: for random vertices and for zeros of
// either sign, infinities, NaN and repeated values.
TEST(TessellatorResult, BoundsAreThoseOfExpandingRectangleToEveryVertex)
{
    // A fixed seed repeats the same 300 rounds on every run. The unsigned arithmetic wraps, and
    // the shift drops the low 8 bits, leaving 24.
    uint32_t seed = 17;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // 1e-300 and -1e300 fit a double but lie outside the range of float, so the bounds have to
    // come from the vertices before they are narrowed.
    const double specials[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e300, INFINITY, -INFINITY, NAN, 3.0};
    for (int round = 0; round < 300; ++round) {
        Set set;
        // 3 to 14 vertices, enough for at least one triangle.
        const int32_t n = 3 + int32_t(next() % 12);
        for (int32_t i = 0; i < 2 * n; ++i) {
            const uint32_t kind = next() % 4;
            set.vertices.push_back(kind == 0 ? specials[next() % 10]
                                             : (double(next()) / double(1 << 24) - 0.5) * std::ldexp(1.0, int(next() % 40) - 20));
        }
        // A fan around vertex 0. Its indices stay inside the set, so the set is not dropped.
        for (int32_t i = 0; i + 2 < n; ++i)
            set.indices.insert(set.indices.end(), {0, i + 1, i + 2});
        // Starts as an empty rectangle at the first vertex and grows in vertex order. The order
        // counts, because comparisons with NaN are false and the two zeros compare equal.
        Rectangle expected(set.vertices[0], set.vertices[1], 0.0, 0.0);
        for (int32_t i = 0; i < n; ++i)
            expected.ExpandToInclude(Vector2<double>(set.vertices[2 * size_t(i)], set.vertices[2 * size_t(i) + 1]));
        TessellatorResult r;
        r.OnPolygons(set.View());
        ASSERT_EQ(r.batches.size(), 1u) << round;
        const Rectangle& got = r.batches[0].bounds;
        const double want[4] = {expected.x, expected.y, expected.width, expected.height};
        const double have[4] = {got.x, got.y, got.width, got.height};
        // Bytes are compared because NaN differs from itself under ==, while 0.0 and -0.0 would
        // pass as equal.
        EXPECT_EQ(std::memcmp(want, have, sizeof want), 0)
            << round << ": " << got.x << " " << got.y << " " << got.width << " " << got.height << " instead of "
            << expected.x << " " << expected.y << " " << expected.width << " " << expected.height;
        const float* stored = reinterpret_cast<const float*>(r.mesh.vertexBytes.data());
        for (size_t k = 0; k < set.vertices.size(); ++k) {
            const float narrowed = float(set.vertices[k]);
            EXPECT_EQ(std::memcmp(&stored[k], &narrowed, 4), 0) << round << " " << k;
        }
    }
}

TEST(TessellatorResult, ByteFormRoundTrip)
{
    TessellatorResult r;
    Set a = Strip(10);
    // A gradient with a matrix that scales by 2, to show what the byte form keeps of a fill.
    a.fill = FillStyle({{Color(1, 0, 0, 1), 0}, {Color(0, 0, 1, 1), 1}}, 2, 1,
                       std::array<float, 9>{2, 0, 0, 0, 2, 0, 0, 0, 1}.data(), 0, 0, 5, 5, 0);
    Set lines = Strip(3);
    lines.primitive = TessellatorPolygons::kLines;
    lines.indices = {0, 1, 1, 2};
    r.OnPolygons(a.View());
    r.OnPolygons(lines.View());
    const MemoryStream* bytes = r.Serialize();
    // The second call must return the same stream, not a new one.
    EXPECT_EQ(r.Serialize(), bytes) << "built once";
    const uint32_t size = r.SerializedSize();
    TessellatorResult read(bytes->GetData(), size);
    EXPECT_EQ(read.mesh.vertexBytes, r.mesh.vertexBytes);
    EXPECT_EQ(read.mesh.indexBytes, r.mesh.indexBytes);
    EXPECT_EQ(read.maxVertices, 65535);
    ASSERT_EQ(read.batches.size(), r.batches.size());
    for (size_t i = 0; i < r.batches.size(); ++i) {
        const TessellatorBatch& x = r.batches[i];
        const TessellatorBatch& y = read.batches[i];
        EXPECT_EQ(y.primitive, x.primitive);
        EXPECT_EQ(y.bounds, x.bounds);
        EXPECT_EQ(y.firstVertex, x.firstVertex);
        EXPECT_EQ(y.firstIndex, x.firstIndex);
        EXPECT_EQ(y.indexCount, x.indexCount);
        EXPECT_EQ(y.fill->stops, x.fill->stops);
        // Both batches must come back with the identity, even the one whose gradient was given
        // another matrix; of the fills, the stops are what is compared with the source.
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        EXPECT_EQ(std::memcmp(y.fill->inverseMatrix, identity, sizeof(identity)), 0);
    }

    // Truncations and an index that points past the vertices leave it empty.
    const std::vector<uint8_t> good(bytes->GetData(), bytes->GetData() + size);
    // 0 and 3 end inside the leading four bytes, 50 inside the 104 bytes of the 13 vertices, and
    // the last cut lacks one byte.
    for (uint32_t cut : {0u, 3u, 50u, size - 1}) {
        TessellatorResult bad(good.data(), cut);
        EXPECT_TRUE(bad.batches.empty()) << cut;
        EXPECT_TRUE(bad.mesh.vertexBytes.empty()) << cut;
    }
    std::vector<uint8_t> corrupt = good;
    // Below the 16-bit limit but far beyond the 13 vertices, so a check against 65535 alone would
    // let it through.
    const uint16_t farIndex = 60000;
    // Four bytes, the vertex bytes and four more bytes precede the indices: 4 + 104 + 4 = 112.
    const size_t indexBytesAt = 4 + r.mesh.vertexBytes.size() + 4;
    std::memcpy(corrupt.data() + indexBytesAt, &farIndex, 2);
    TessellatorResult bad(corrupt.data(), uint32_t(corrupt.size()));
    EXPECT_TRUE(bad.batches.empty());
}

TEST(TessellatorResult, ShapeWithSeventyThousandVerticesKeepsItsArea)
{
    // A regular 70000-gon large enough that at scale 64 every vertex bends
    // the outline by more than the simplification tolerance.
    const int n = 70000;
    Shape2D shape;
    shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
    std::vector<Vector2<double>> points;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        const double radius = 3e7;
        points.push_back({radius * std::cos(a), radius * std::sin(a)});
        if (i == 0)
            shape.MoveToPoint(points.back());
        else
            shape.LineToPoint(points.back());
    }
    shape.BeginPath();
    double polygon = 0; // shoelace
    for (int i = 0; i < n; ++i)
        polygon += points[i].x * points[(i + 1) % n].y - points[(i + 1) % n].x * points[i].y;
    polygon = std::fabs(polygon) / 2;
    TessellatorResult r;
    // The result is itself the callback, so the tessellator's sets reach it through OnPolygons as
    // in the tests above.
    Tessellator tess(&r, &Tessellator::SystemAllocate, &Tessellator::SystemRelease, nullptr);
    ASSERT_TRUE(tess.Tessellate(&shape, 64.0));
    // 70000 vertices cannot fit in one batch of at most 65535.
    EXPECT_GE(r.batches.size(), 2u);
    ExpectBatchesValid(r);
    double area = 0;
    // Absolute areas are added, so the winding of the triangles does not matter. A triangle
    // covered twice would raise the sum.
    for (const Triangle& t : ResultTriangles(r))
        area += std::fabs((t[2] - t[0]) * double(t[5] - t[1]) - (t[4] - t[0]) * double(t[3] - t[1])) / 2;
    // The tolerance is relative because the vertices are stored as floats, which at 3e7 lie 2
    // units apart.
    EXPECT_NEAR(area, polygon, polygon * 1e-6);
}

}  // namespace tessellator_result_test
} // namespace zavra::render
