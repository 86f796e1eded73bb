/*
 * Turns a fill style into the uniform record of the shader program that paints it.
 * CreateBatchMaterial runs the whole path: it copies the batch's fill, recolours the copy, picks a
 * program from stop count, spread and radius, and builds the record with gradient points placed in
 * the batch's bounds. The record sits in a variant inside FillMaterial, whose methods visit
 * whichever alternative it holds. SetMatrix and SetAlpha have to run before a draw, because a new
 * record carries alpha 0.
 */
#include "render/shapes/FillMaterial.h"
#include "render/shapes/TessellatorResult.h"

#include <algorithm>
#include <cstring>

#include "foundation/ColorTransform.h"
#include "render/backend/ShaderProgramDef.h"

namespace zavra::render {
namespace {

constexpr float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void PutColor(float* out, const Color& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Gradient points in the space the gradient vertex programs measure in.
struct GradientPoints {
    float p0[2];
    float p1[2];
};

// Maps a fraction of the box to a mesh position, then through the column-major matrix m, whose
// translation is in m[6] and m[7]. In a box from (10, 20) to (110, 70), the fraction (0.5, 1)
// becomes (60, 70) before the matrix is applied.
Vector2<float> PlaceInMesh(float x, float y, const BoundingBox<float>& box, const float* m)
{
    const Vector2<float> size = box.GetSize();
    const float px = box.min.x + x * size.x;
    const float py = box.min.y + y * size.y;
    return {m[0] * px + m[3] * py + m[6], m[1] * px + m[4] * py + m[7]};
}

GradientPoints GetGradientPoints(const FillStyle& fill, const BoundingBox<float>& meshBounds)
{
    GradientPoints g{{float(fill.x0), float(fill.y0)}, {float(fill.x1), float(fill.y1)}};
    // Points in other units are passed on as stored, without the matrix.
    if (fill.units == 0) {
        const Vector2<float> a = PlaceInMesh(g.p0[0], g.p0[1], meshBounds, fill.inverseMatrix);
        const Vector2<float> b = PlaceInMesh(g.p1[0], g.p1[1], meshBounds, fill.inverseMatrix);
        g = {{a.x, a.y}, {b.x, b.y}};
    }
    return g;
}

template <typename Uniforms>
void FillGradientCommon(Uniforms& u, const FillStyle& fill, const BoundingBox<float>& meshBounds)
{
    // The copy sizes come from the uniform fields, so no field may be larger than its source: 16
    // floats here, 9 for the inverse matrix and 2 for each point.
    std::memcpy(u.mvp, kIdentity4, sizeof(u.mvp));
    std::memcpy(u.gradInvMatrix, fill.inverseMatrix, sizeof(u.gradInvMatrix));
    const GradientPoints g = GetGradientPoints(fill, meshBounds);
    std::memcpy(u.p0, g.p0, sizeof(u.p0));
    std::memcpy(u.p1, g.p1, sizeof(u.p1));
    u.alpha = 0.0f;
}

template <typename Uniforms>
FillMaterialPtr MakeTwoStop(const FillStyle& fill, const BoundingBox<float>& meshBounds)
{
    // The loop below reads stops 0 and 1 unconditionally. Stops after the second are ignored,
    // which is why SelectFillProgram sends longer lists to the complex program.
    if (fill.stops.size() < 2)
        return nullptr;
    Uniforms u;
    FillGradientCommon(u, fill, meshBounds);
    for (size_t i = 0; i < 2; ++i) {
        PutColor(u.colors + 4 * i, fill.stops[i].color);
        u.steps[i] = float(fill.stops[i].offset);
    }
    return std::make_unique<FillMaterial>(u);
}

// Needs at least one stop: with none, count - 1 would wrap around and the table loop would index
// an empty vector. CreateFillMaterial returns before calling this for such a fill.
ComplexGradientUniforms MakeComplex(const FillStyle& fill, const BoundingBox<float>& meshBounds)
{
    ComplexGradientUniforms u;
    FillGradientCommon(u, fill, meshBounds);
    u.radius = float(fill.radius);
    u.linear = (fill.radius == 0.0 && fill.stops.size() > 1) ? 1 : 0;
    // Stops beyond the table's capacity are dropped. With 3 stops, entries 0 to 2 hold them and
    // the remaining entries repeat stop 2.
    const size_t count = std::min(fill.stops.size(), size_t(kMaxGradientStops));
    for (size_t i = 0; i < size_t(kMaxGradientStops); ++i) {
        // Entries past the last stop repeat it, so the shader's search can
        // run over the whole table.
        const ColorStop& stop = fill.stops[std::min(i, count - 1)];
        PutColor(u.colors + 4 * i, stop.color);
        u.steps[i] = float(stop.offset);
    }
    u.count = int32_t(count);
    // Pad, spread 0, is expressed by leaving both flags at 0.
    u.spreadRepeat = fill.spread == 2 ? 1 : 0;
    u.spreadReflect = fill.spread == 1 ? 1 : 0;
    return u;
}

}  // namespace

int32_t FillMaterial::GetLayout() const
{
    return std::visit([](const auto& r) { return r.layout; }, record_);
}

int32_t FillMaterial::GetProgram() const
{
    // The labels read the layout from default-built records, so each layout must stay a
    // compile-time constant and the three must differ, or the switch will not compile.
    switch (GetLayout()) {
    case LinearGradientUniforms().layout:
        return ProgramId::LinearGradient;
    case RadialGradientUniforms().layout:
        return ProgramId::RadialGradient;
    case ComplexGradientUniforms().layout:
        return ProgramId::ComplexGradient;
    default:
        return ProgramId::TextCanvas;
    }
}

const void* FillMaterial::GetUniforms() const
{
    // The pointer leads into record_ itself, so it is valid no longer than this material and its
    // current record.
    return std::visit([](const auto& r) { return static_cast<const void*>(&r); }, record_);
}

void FillMaterial::SetMatrix(const Matrix4f& mvp)
{
    std::visit([&](auto& r) { std::copy(mvp.begin(), mvp.end(), r.mvp); }, record_);
}

void FillMaterial::SetAlpha(float alpha)
{
    std::visit([&](auto& r) { r.alpha = alpha; }, record_);
}

int32_t SelectFillProgram(const FillStyle& fill)
{
    if (fill.stops.size() == 1)
        return ProgramId::TextCanvas;
    // Neither two-stop record is given the spread, so two stops with reflect or repeat go to the
    // complex program. An empty stop list ends up there too, but CreateFillMaterial then returns
    // null.
    if (fill.stops.size() == 2 && fill.spread == 0)
        return fill.radius == 0.0 ? ProgramId::LinearGradient : ProgramId::RadialGradient;
    return ProgramId::ComplexGradient;
}

FillMaterialPtr CreateFillMaterial(int32_t program, const FillStyle& fill, const BoundingBox<float>& meshBounds)
{
    // A fill without stops paints nothing; the gradient programs would read
    // colours that do not exist.
    if (fill.stops.empty())
        return nullptr;
    switch (program) {
    case ProgramId::TextCanvas: {
        TextCanvasUniforms u;
        std::memcpy(u.mvp, kIdentity4, sizeof(u.mvp));
        PutColor(u.color, fill.stops[0].color);
        u.alpha = 0.0f;
        return std::make_unique<FillMaterial>(u);
    }
    case ProgramId::LinearGradient:
        return MakeTwoStop<LinearGradientUniforms>(fill, meshBounds);
    case ProgramId::RadialGradient: {
        // MakeTwoStop is shared with the linear record and does not set a radius, so it is added
        // here. std::get cannot throw, as the record was just built as this alternative.
        FillMaterialPtr material = MakeTwoStop<RadialGradientUniforms>(fill, meshBounds);
        if (material != nullptr)
            std::get<RadialGradientUniforms>(material->GetRecord()).radius = float(fill.radius);
        return material;
    }
    case ProgramId::ComplexGradient:
        return std::make_unique<FillMaterial>(MakeComplex(fill, meshBounds));
    default:
        return nullptr;
    }
}

void ApplyColorTransformToStops(FillStyle& fill, const ColorTransform& transform)
{
    for (ColorStop& stop : fill.stops)
        stop.color.ApplyTransform(transform);
}

}  // namespace zavra::render

namespace zavra::render {

FillMaterialPtr CreateBatchMaterial(const TessellatorBatch& batch, const ColorTransform* colors, int32_t& program)
{
    // A copy, so the transform does not alter the batch's own colours.
    FillStyle fill = batch.fill;
    if (colors != nullptr) ApplyColorTransformToStops(fill, *colors);
    const BoundingBox<float> box({static_cast<float>(batch.bounds.x), static_cast<float>(batch.bounds.y)},
                                 {static_cast<float>(batch.bounds.x + batch.bounds.width),
                                  static_cast<float>(batch.bounds.y + batch.bounds.height)});
    program = SelectFillProgram(fill);
    return CreateFillMaterial(program, fill, box);
}

}  // namespace zavra::render
