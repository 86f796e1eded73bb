#pragma once
// The canvas entity: a list of shape models (each a shared Shape2D with its
// levels of detail) and the draw list the renderer made for its last draw
// (CanvasDrawList), which the next draw of the same levels reuses; any
// change of the shapes drops it.
#include <memory>
#include <vector>

#include "render/scene/CanvasEntity.h"
#include "render/scene/CanvasDrawList.h"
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

    // Whoever changes a shape in place calls Invalidate.
    ShapeList& GetShapes() { return shapes_; }
    CanvasDrawList& GetDrawList() { return drawList_; }
    // Level 0 for every shape that lacks it: at once, or when the current
    // ShapeModel::BaseLODBatch finishes.
    void RequestBaseLODs();
    // Pixels per local unit on screen, for the choice of level of detail.
    float GetScreenScale(const ViewDef& view) const;
    // Asks for what an Invalidate reads, one pointer deeper at each step:
    // the shape list, the shape models, the shapes. A step's addresses are
    // read from what the step before asked for.
    static constexpr int kShapePrefetchSteps = 3;
    void PrefetchShapes(int step) const;

private:
    ShapeList shapes_;
    CanvasDrawList drawList_;
};

}  // namespace zavra::render
