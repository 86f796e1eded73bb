#pragma once
// Materials of filled meshes: which shader program paints a fill style, and
// the uniform record of that program built from the style's stops and
// gradient geometry. The renderer writes the draw's matrix and alpha into a
// material before it issues the mesh with it.
#include <cstdint>
#include <memory>
#include <variant>

#include "foundation/BoundingBox.h"
#include "render/shapes/FillStyle.h"
#include "render/scene/Matrix4.h"
#include "render/backend/UniformLayouts.h"

namespace zavra {
struct ColorTransform;
}

namespace zavra::render {

struct TessellatorBatch;

class FillMaterial {
public:
    using Record = std::variant<LinearGradientUniforms, RadialGradientUniforms, ComplexGradientUniforms,
                                TextCanvasUniforms>;

    explicit FillMaterial(const Record& record) : record_(record) {}

    int32_t GetLayout() const;
    // The program id (ShaderProgramDef.h) the record is for.
    int32_t GetProgram() const;
    // The record as ShaderObject::SetUniforms takes it.
    const void* GetUniforms() const;
    void SetMatrix(const Matrix4f& mvp);
    void SetAlpha(float alpha);

    template <typename T>
    const T* As() const { return std::get_if<T>(&record_); }
    Record& GetRecord() { return record_; }

private:
    Record record_;
};

using FillMaterialPtr = std::unique_ptr<FillMaterial>;

// Program id (ShaderProgramDef.h) that paints the fill.
int32_t SelectFillProgram(const FillStyle& fill);

// The record of the program's layout, its matrix the identity and its alpha 0
// until the draw fills them; null for a program that does not paint fills
// and for a fill without stops. Points of a fill in bounding-box units are
// placed in `meshBounds`.
FillMaterialPtr CreateFillMaterial(int32_t program, const FillStyle& fill, const BoundingBox<float>& meshBounds);

// Every stop colour through the transform, clamped to 0..1.
void ApplyColorTransformToStops(FillStyle& fill, const ColorTransform& transform);

// The material of one tessellated batch, its stops through `colors` when
// given; `program` receives the program that paints it. Null as above.
FillMaterialPtr CreateBatchMaterial(const TessellatorBatch& batch, const ColorTransform* colors, int32_t& program);

}  // namespace zavra::render
