#pragma once
// One drawable item of a render scene: its local-to-world transform, world
// bounds, opacity, visibility, draw-order key and render options. Entities are
// made and destroyed only by their scene (SceneLocal); views keep plain
// pointers to them. Frame thread only.
#include <cstdint>
#include <memory>

#include "foundation/BoundingBox.h"
#include "foundation/ColorTransform.h"
#include "foundation/Vector2.h"
#include "render/scene/Matrix4.h"

namespace zavra {
class Transform2D;
}

namespace zavra::render {

class SceneLocal;
struct ViewDef;
struct Viewport;

// Entity kinds; bit values, but an entity has exactly one.
namespace EntityKind {
inline constexpr int32_t Image = 1;
inline constexpr int32_t Canvas = 2;
inline constexpr int32_t Text = 4;
inline constexpr int32_t XVG = 8;
inline constexpr int32_t SWF = 16;
}  // namespace EntityKind

struct EntityRenderOptions {
    // 0 no stencil test; 1 draw where the stencil equals stencilRef; 2 where
    // it differs. Only image draws honour the stencil fields.
    int32_t stencilTest = 0;
    int32_t stencilRef = 0;
    // Non-zero: a separate mask pass writes this value into the stencil.
    int32_t stencilWrite = 0;
    // The entity stands at its own depth under a perspective view.
    bool projected = false;

    bool operator==(const EntityRenderOptions&) const = default;
};

class Entity {
public:
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Stores the matrix, then recomputes the world bounds and tells the scene.
    virtual void SetTransform(const Matrix4& transform);
    virtual void SetAlpha(float alpha);
    virtual void SetHidden(bool hidden);
    virtual BoundingBox<float> GetLocalBounds() = 0;
    virtual void SetRenderOptions(const EntityRenderOptions& options) { renderOptions_ = options; }
    // Called when the content changes size.
    virtual void Invalidate() = 0;
    // High 32 bits: layer; low 32 bits: order within the layer.
    virtual void SetDepth(uint64_t depth);

    int32_t GetKind() const { return kind_; }
    SceneLocal* GetScene() const { return scene_; }
    int64_t GetSceneIndex() const { return sceneIndex_; }

    // The translation x, y, z of the transform.
    Vector4d GetPosition() const { return {transform_[12], transform_[13], transform_[14], 0.0}; }
    // Asks for the cache line of the world bounds and the culling tree's
    // bookkeeping, which building the tree reads and writes.
    void PrefetchTreeFields() const { __builtin_prefetch(&worldBounds_, 1); }
    const Matrix4& GetTransform() const { return transform_; }
    const ColorTransform* GetColorTransform() const { return colorTransform_.get(); }
    void SetColorTransform(const ColorTransform& transform);
    // Counts the colour transforms set, so that what was built from one
    // can tell it is out of date.
    uint32_t GetColorTransformGeneration() const { return colorTransformGeneration_; }
    // Counts the transforms set, so that what was computed from one (the
    // renderer's matrix and level for a view) can tell it is out of date.
    uint32_t GetTransformGeneration() const { return transformGeneration_; }
    uint64_t GetDepth() const { return depth_; }
    uint32_t GetSubDepth() const { return static_cast<uint32_t>(depth_ & 0xFFFFFFFFu); }
    float GetAlpha() const { return alpha_; }
    bool IsHidden() const { return hidden_; }
    const EntityRenderOptions& GetRenderOptions() const { return renderOptions_; }
    BoundingBox<double> GetWorldBounds() const { return worldBounds_; }
    double GetBoundingRadius() const { return boundingRadius_; }

    void SetLayer(uint32_t layer);
    // Just above another entity: its key plus the offset, carrying into the
    // layer when the low half overflows.
    void SetDepthAbove(const Entity& other, uint32_t offset);
    // Replaces the translation, each coordinate rounded to single precision.
    void SetPosition(double x, double y, double z);
    void SetTransform2D(const Transform2D& transform);
    // translate(x, y, current z) * rotate(angle about z) * scale(sx, sy, 1).
    void SetPositionScaleRotation(const Vector2<double>& position, const Vector2<double>& scale, double angle);
    // Recomputes the world bounds from the local bounds and tells the scene.
    void UpdateBounds();

protected:
    Entity(int32_t kind, SceneLocal* scene);
    // Tells the scene that what a render of it draws may have changed
    // (SceneLocal::GetChangeSerial).
    void NoteChange();

private:
    friend class SceneLocal;
    friend class SceneQuadTree;

    // What every frame reads first, together: the kind, the depth key and
    // the bounding radius (the size test and the depth order read them with
    // the position, the transform's last column), opacity and visibility.
    int32_t kind_;
    float alpha_ = 1.0f;
    // Every creator sets the key before the first draw; 0 until then.
    uint64_t depth_ = 0;
    double boundingRadius_ = 1.0;
    uint32_t colorTransformGeneration_ = 0;
    uint32_t transformGeneration_ = 0;
    bool hidden_ = false;
    Matrix4 transform_;
    SceneLocal* scene_;
    int64_t sceneIndex_ = -1;
    // Where the culling tree keeps the entity (SceneQuadTree): its node, -1
    // for none, and its place in the node's list.
    int32_t treeNode_ = -1;
    uint32_t treePosition_ = 0;
    BoundingBox<double> worldBounds_{{-1.0, -1.0}, {1.0, 1.0}};
    std::unique_ptr<ColorTransform> colorTransform_;
    EntityRenderOptions renderOptions_;
};

// Pixels per local unit of an entity under the view: the square root of the
// on-screen area of a unit square.
float ScreenScaleOf(const Entity& entity, const ViewDef& view);
// The same for an entity drawn with `mvp` (the view-projection times its
// transform, in floats) in the viewport.
float ScreenScaleOf(const Matrix4f& mvp, const Viewport& viewport);

}  // namespace zavra::render
