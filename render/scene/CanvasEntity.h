#pragma once
// A render entity made of vector shapes, drawn in insertion order.
#include <memory>

#include "render/scene/Entity.h"

namespace zavra::render {

class Shape2D;

class CanvasEntity : public Entity {
public:
    // Appends a new empty shape for the caller to draw into; later changes
    // of its content take effect through Invalidate.
    virtual std::shared_ptr<Shape2D> CreateShape() = 0;
    // Appends the shape itself (shared, not copied).
    virtual void AddShape(std::shared_ptr<Shape2D> shape) = 0;
    // Removes the first entry holding this very shape; order is kept.
    virtual void RemoveShape(const std::shared_ptr<Shape2D>& shape) = 0;

protected:
    explicit CanvasEntity(SceneLocal* scene) : Entity(EntityKind::Canvas, scene) {}
};

}  // namespace zavra::render
