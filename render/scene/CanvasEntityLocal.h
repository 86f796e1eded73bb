#pragma once
// The canvas entity: a list of shape models (each a shared Shape2D with its
// levels of detail) and the fill materials of its last draw, kept with the
// key they were made for so that the next draw of the same levels reuses
// them.
#include <memory>
#include <vector>

#include "render/scene/CanvasEntity.h"
#include "render/shapes/FillMaterial.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::render {

struct ViewDef;

class CanvasEntityLocal final : public CanvasEntity {
public:
    // Shape models stay at one address for their whole life, so that adding
    // or removing a shape never moves a model whose level is being built in
    // the background.
    using ShapeList = std::vector<std::unique_ptr<ShapeModel>>;

    explicit CanvasEntityLocal(SceneLocal* scene);
    ~CanvasEntityLocal() override;

    std::shared_ptr<Shape2D> CreateShape() override;
    void AddShape(std::shared_ptr<Shape2D> shape) override;
    void RemoveShape(const std::shared_ptr<Shape2D>& shape) override;
    // Releases every level of detail (cancelling pending jobs), then the
    // bounds update.
    void Invalidate() override;
    // The union of the shapes' bounds; the empty box without shapes.
    BoundingBox<float> GetLocalBounds() override;

    ShapeList& GetShapes() { return shapes_; }
    std::vector<FillMaterialPtr>& GetMaterials() { return materials_; }
    // What the materials were made for: the renderer's choice of levels and
    // the colour transform.
    std::vector<uint64_t>& GetMaterialKey() { return materialKey_; }
    // Level 0 for every shape that lacks it: at once, or when the current
    // ShapeModel::BaseLODBatch finishes.
    void RequestBaseLODs();
    // Pixels per local unit on screen, for the choice of level of detail.
    float GetScreenScale(const ViewDef& view) const;

private:
    ShapeList shapes_;
    std::vector<FillMaterialPtr> materials_;
    std::vector<uint64_t> materialKey_;
};

}  // namespace zavra::render
