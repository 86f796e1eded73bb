#pragma once
// The base of every view: one view draws one scene entity (a viewer object,
// a background layer or the logo) through one render entity in a render
// scene, and keeps that render entity's transform, draw layer, alpha and
// visibility in step with the scene entity.
//
// Construction writes the view into the scene entity's `view` member, so the
// scene entity always knows its view. Views are owned by the view set (the
// logo view by the presentation context); the render entity belongs to its
// render scene and goes away when that scene is cleared, so a view neither
// destroys it nor clears the back-pointer when it dies.
//
// Threads: the frame thread only. Every operation that needs the render
// entity does nothing while none is attached.

#include <memory>
#include <vector>

#include "foundation/Path.h"
#include "foundation/Rectangle.h"
#include "foundation/Vector2.h"
#include "render/shapes/FillStyle.h"
#include "render/shapes/StrokeStyle.h"

namespace zavra::render {
class Entity;
class Scene;
class Shape2D;
}  // namespace zavra::render

namespace zavra::viewer {

class AssetManager;
class SceneEntity;
class ZObject;
struct HasBorder;
struct HasFill;

// The renderer's paint for a scene object's fill: a vertical two-stop
// gradient over the shape's bounds for a linear fill, one colour for a solid
// fill (each colour with its own alpha). Radial and unknown fill kinds are
// not drawn as such: they log a warning and paint opaque black.
render::FillStyle CreateFillStyle(const HasFill& fill);
// The renderer's stroke for a scene object's border: its colour at its
// alpha, round caps and joins, miter limit 3, and the border thickness as
// width; a negative thickness gives width -1 (no stroke).
render::StrokeStyle CreateStrokeStyle(const HasBorder& border);

class EntityView {
public:
    explicit EntityView(SceneEntity& entity);
    EntityView(const EntityView&) = delete;
    EntityView& operator=(const EntityView&) = delete;
    virtual ~EntityView() = default;

    // Copies a changed transform and a changed alpha. The view set calls it
    // on the frames after its entity reported a change, or on every frame
    // for the views that answer UpdatesEveryFrame.
    virtual void Update();
    // Whether Update has work on frames when the entity did not change (a
    // video's play icon follows its thumbnail).
    virtual bool UpdatesEveryFrame() const { return false; }
    // The render entity's local bounds when one is attached and has
    // content, else the scene entity's own bounds.
    virtual Rectangle GetLocalBounds() const;
    virtual Rectangle GetWorldBounds() const;
    virtual render::Entity* GetRenderEntity() const { return renderEntity_; }
    // Asks for the view's assets once the document has loaded; nothing here.
    virtual void Load(AssetManager& assets);
    // Whether Load asks for anything: every view that overrides Load says
    // so, and the scene asks only those (see Scene::LoadAssets).
    virtual bool HasAssets() const { return false; }
    // Adds the files that Load will read at once, where the view knows them
    // beforehand (a picture's file), so that the scene can have them read
    // together; nothing here.
    virtual void ListFilesToLoad(const AssetManager& assets, std::vector<Path>& files) const;
    // Whether the point, in the entity's local coordinates, lies inside
    // GetLocalBounds, edges included.
    virtual bool HitTest(const Vector2d& point) const;

    SceneEntity& GetSceneEntity() const { return entity_; }
    // The scene entity as the scene object kind T, or null when it is not
    // one (background layers and the logo are not scene objects).
    template <class T = ZObject>
    T* GetSceneObject() const {
        return dynamic_cast<T*>(&entity_);
    }

    // Puts the complete shape into a new canvas entity of the render scene
    // and attaches that entity.
    void AttachShape(std::shared_ptr<render::Shape2D> shape, render::Scene& scene);
    // Attaches the render entity and copies placement, layer, alpha and
    // visibility to it.
    void SetRenderEntity(render::Entity* entity);
    // Copies the scene entity's transform, mirrored along x when it is
    // flipped.
    void SyncTransform();

private:
    SceneEntity& entity_;
    render::Entity* renderEntity_ = nullptr;
};

// A view whose render entity is always of one kind TEntity (set only
// through SetRenderEntity with such an entity), offered typed.
template <class TEntity>
class TypedEntityView : public EntityView {
public:
    using EntityView::EntityView;

    TEntity* GetTypedRenderEntity() const { return static_cast<TEntity*>(GetRenderEntity()); }
};

}  // namespace zavra::viewer
