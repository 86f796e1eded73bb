#include "render/scene/Entity.h"

#include <cmath>

#include "foundation/Transform2D.h"
#include "render/scene/Projection.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render {

Entity::Entity(int32_t kind, SceneLocal* scene) : kind_(kind), scene_(scene) {}

Entity::~Entity() = default;

void Entity::NoteChange()
{
    if (scene_ != nullptr)
        scene_->NoteChange();
}

void Entity::SetAlpha(float alpha)
{
    alpha_ = alpha;
    NoteChange();
}

void Entity::SetHidden(bool hidden)
{
    hidden_ = hidden;
    NoteChange();
}

void Entity::SetDepth(uint64_t depth)
{
    depth_ = depth;
    NoteChange();
    if (scene_ != nullptr)
        scene_->NoteDepth(this);
}

void Entity::SetTransform(const Matrix4& transform)
{
    transform_ = transform;
    ++transformGeneration_;
    UpdateBounds();
}

void Entity::UpdateBounds()
{
    const BoundingBox<float> local = GetLocalBounds();
    // An entity without content (an empty box) stands as a point at its
    // position: transforming the empty box's +-FLT_MAX corners would give a
    // box over the whole world, or an infinite one, and spoil the culling
    // tree for every other entity.
    const BoundingBox<float> world = local.IsEmpty()
        ? BoundingBox<float>{{float(transform_[12]), float(transform_[13])}, {float(transform_[12]), float(transform_[13])}}
        : TransformBounds(transform_, local);
    worldBounds_ = {{world.min.x, world.min.y}, {world.max.x, world.max.y}};
    const Vector2<double> c = worldBounds_.GetCenter();
    boundingRadius_ = std::hypot(worldBounds_.max.x - c.x, worldBounds_.max.y - c.y);
    if (scene_ != nullptr) {
        scene_->NoteChange();
        scene_->MarkDirty(this);
    }
}


void Entity::SetColorTransform(const ColorTransform& transform)
{
    colorTransform_ = std::make_unique<ColorTransform>(transform);
    ++colorTransformGeneration_;
    NoteChange();
}

void Entity::SetLayer(uint32_t layer)
{
    SetDepth(static_cast<uint64_t>(layer) << 32);
}

void Entity::SetDepthAbove(const Entity& other, uint32_t offset)
{
    SetDepth(other.depth_ + offset);
}

void Entity::SetPosition(double x, double y, double z)
{
    // GCC 12 at -O2 merges the narrowing of x and y into a vector move and
    // drops it; rounding through float storage keeps it.
    const volatile float rounded[3] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    Matrix4 m = transform_;
    m[12] = rounded[0];
    m[13] = rounded[1];
    m[14] = rounded[2];
    m[15] = 1.0;
    SetTransform(m);
}

void Entity::SetTransform2D(const Transform2D& t)
{
    SetPositionScaleRotation({t.x, t.y}, {t.scale, t.scale}, t.angle);
}

void Entity::SetPositionScaleRotation(const Vector2<double>& position, const Vector2<double>& scale, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Matrix4 m;
    m[0] = scale.x * c;
    m[1] = scale.x * s;
    m[4] = -scale.y * s;
    m[5] = scale.y * c;
    m[12] = position.x;
    m[13] = position.y;
    m[14] = transform_[14];
    SetTransform(m);
}

float ScreenScaleOf(const Entity& entity, const ViewDef& view)
{
    return ScreenScaleOf((view.viewProjection * entity.GetTransform()).ToFloat(), view.viewport);
}

float ScreenScaleOf(const Matrix4f& mvp, const Viewport& viewport)
{
    return std::sqrt(ProjectedAreaToPixels(1.0f, 1.0f, mvp, viewport));
}

}  // namespace zavra::render
