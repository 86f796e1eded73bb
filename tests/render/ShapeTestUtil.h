#pragma once

// Helpers shared by the vector-shape tests: a callback that keeps every set
// the tessellator emits, areas of triangle sets, and a brute-force winding
// number oracle.

#include <cmath>
#include <vector>

#include "foundation/Vector2.h"
#include "render/shapes/Tessellator.h"

namespace zavra::render::testing {

struct CollectedSet {
    std::vector<double> vertices;
    std::vector<int32_t> indices;
    int32_t elementCount = 0;
    int32_t primitive = 0;
    FillStyle fill;
};

class CollectingCallback : public Tessellator::Callback {
public:
    void OnPolygons(const TessellatorPolygons& p) override
    {
        CollectedSet set;
        set.vertices.assign(p.vertices, p.vertices + 2 * p.vertexCount);
        set.indices.assign(p.indices, p.indices + p.indexCount);
        set.elementCount = p.elementCount;
        set.primitive = p.primitive;
        set.fill = p.fill;
        sets.push_back(std::move(set));
    }
    std::vector<CollectedSet> sets;
};

// Sum of the absolute areas of the triangles of a set.
inline double TriangleArea(const CollectedSet& set)
{
    double area = 0.0;
    for (size_t k = 0; k + 2 < set.indices.size(); k += 3) {
        const double* a = &set.vertices[2 * size_t(set.indices[k])];
        const double* b = &set.vertices[2 * size_t(set.indices[k + 1])];
        const double* c = &set.vertices[2 * size_t(set.indices[k + 2])];
        area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) * 0.5;
    }
    return area;
}

using Contour = std::vector<Vector2<double>>;

// Winding number of p about closed polygons: counter-clockwise (positive
// area, y up) counts +1.
inline int WindingNumber(const std::vector<Contour>& contours, double px, double py)
{
    int w = 0;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            const Vector2<double>& a = c[i];
            const Vector2<double>& b = c[(i + 1) % c.size()];
            const double side = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
            if (a.y <= py && b.y > py && side > 0)
                ++w;
            else if (a.y > py && b.y <= py && side < 0)
                --w;
        }
    }
    return w;
}

// Area where `fills(winding)` holds, by sampling cell centres of an n x n grid
// over [x0, x1] x [y0, y1].
template <typename Rule>
double SampledArea(const std::vector<Contour>& contours, Rule fills, double x0, double y0, double x1, double y1,
                   int n)
{
    const double dx = (x1 - x0) / n, dy = (y1 - y0) / n;
    long inside = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (fills(WindingNumber(contours, x0 + (i + 0.5) * dx, y0 + (j + 0.5) * dy)))
                ++inside;
    return double(inside) * dx * dy;
}

} // namespace zavra::render::testing
