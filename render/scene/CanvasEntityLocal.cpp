/*
 * Holds a canvas entity's shape models in draw order and keeps the cached draw list in step with
 * them. Adding or removing a shape drops the list and tells the scene, but leaves the world bounds
 * as they were. Of the methods here only Invalidate recomputes the bounds, after releasing the
 * levels of detail, so it has to be called once a shape's content is drawn.
 */
#include "render/scene/CanvasEntityLocal.h"

#include <algorithm>

#include "render/shapes/Shape2D.h"

namespace zavra::render {

CanvasEntityLocal::CanvasEntityLocal(SceneLocal* scene) : CanvasEntity(scene) {}

CanvasEntityLocal::~CanvasEntityLocal()
{
    // Destroys the models from last to first; a vector's own destructor promises no order.
    while (!shapes_.empty())
        shapes_.pop_back();
}

std::shared_ptr<Shape2D> CanvasEntityLocal::CreateShape()
{
    shapes_.push_back(std::make_unique<ShapeModel>());
    drawList_.Clear();
    NoteChange();
    return shapes_.back()->GetShape();
}

void CanvasEntityLocal::AddShape(std::shared_ptr<Shape2D> shape)
{
    if (shape == nullptr)
        return;
    shapes_.push_back(std::make_unique<ShapeModel>(shape));
    drawList_.Clear();
    NoteChange();
}

void CanvasEntityLocal::RemoveShape(const std::shared_ptr<Shape2D>& shape)
{
    const auto found = std::find_if(shapes_.begin(), shapes_.end(),
                                    [&](const auto& model) { return model->GetShape() == shape; });
    if (found != shapes_.end())
        shapes_.erase(found);
    drawList_.Clear();
    NoteChange();
}

void CanvasEntityLocal::Invalidate()
{
    for (auto& model : shapes_)
        model->ReleaseLODs();
    drawList_.Clear();
    // UpdateBounds also tells the scene of the change, so NoteChange is not called here.
    UpdateBounds();
}

BoundingBox<float> CanvasEntityLocal::GetLocalBounds()
{
    BoundingBox<float> box;
    box.Invalidate();
    bool first = true;
    for (auto& model : shapes_) {
        const Rectangle& r = model->GetShape()->GetBounds();
        const Vector2<float> a{float(r.x), float(r.y)};
        const Vector2<float> b{float(r.x + r.width), float(r.y + r.height)};
        // The first shape replaces the empty box and later ones widen it: x spans 0 to 10 and 5 to
        // 25 give 0 to 25.
        if (first) {
            box = {a, b};
            first = false;
        } else {
            box.ExpandToInclude(a);
            box.ExpandToInclude(b);
        }
    }
    return box;
}

void CanvasEntityLocal::RequestBaseLODs()
{
    for (auto& model : shapes_)
        model->RequestBaseLOD();
}

void CanvasEntityLocal::PrefetchShapes(int step) const
{
    if (step == 0) {
        __builtin_prefetch(shapes_.data());
        return;
    }
    // Step 1 asks for every 64-byte line of each model, with write intent; step 2 must read the
    // model itself to learn its shape's address.
    for (const auto& model : shapes_) {
        if (step == 1) {
            const char* bytes = reinterpret_cast<const char*>(model.get());
            for (size_t offset = 0; offset < sizeof(ShapeModel); offset += 64)
                __builtin_prefetch(bytes + offset, 1);
        } else {
            __builtin_prefetch(model->GetShape().get());
        }
    }
}

float CanvasEntityLocal::GetScreenScale(const ViewDef& view) const
{
    return ScreenScaleOf(*this, view);
}

}  // namespace zavra::render
