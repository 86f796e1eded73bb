#pragma once
// The base of everything the viewer places on the canvas: the viewer objects
// built from the document's canvas objects (kind 0), the logo (kind 1) and
// the background layers (kind 2). It carries what every drawable thing
// shares: kind, opacity, visibility, draw order, the view that draws it, and
// its bounds and transform.
//
// Entities are created by the scene while it is built and destroyed when the
// scene is cleared or destroyed; a view is attached once and never outlives
// its entity. `alpha` and `visible` are independent: a fade to 0 leaves the
// entity visible, a hidden entity keeps its alpha.
//
// Threads: the frame thread only.

#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"

namespace zavra::viewer {

class EntityView;
class SceneEntity;
class SceneEntityList;

// The placement of a transformed entity: its local-to-world transform and
// whether its view has yet to copy a change of it to the render entity.
struct Transformed {
    Transform2D localToWorld;
    bool transformChanged = false;
};

// The links by which one SceneEntityList at a time holds the entity.
struct SceneEntityHook {
    SceneEntity* previous = nullptr;
    SceneEntity* next = nullptr;
    SceneEntityList* list = nullptr;
};

class SceneEntity {
public:
    enum Kind : int {
        kViewerObject = 0,
        kLogo = 1,
        kBackgroundLayer = 2,
    };

    SceneEntity(const SceneEntity&) = delete;
    SceneEntity& operator=(const SceneEntity&) = delete;
    // Leaves the ordered list it is linked into.
    virtual ~SceneEntity();

    // The bounds in the entity's own coordinates.
    virtual Rectangle GetBounds() const = 0;
    virtual bool IsTransformed() const { return false; }
    // Null for kinds without a placement of their own (the logo).
    virtual Transformed* GetTransformed() = 0;
    virtual const Transformed* GetTransformed() const = 0;
    // Drawn mirrored along x (images, SWF graphics and PDF pages may be).
    virtual bool IsFlipped() const { return false; }
    // The local-to-world transform; the identity here.
    virtual const Transform2D& GetTransform() const;
    // Whether a click may hit the entity: alpha is not 0 (a NaN alpha counts
    // as not 0) and the entity is visible.
    virtual bool IsDrawn() const;

    int GetKind() const { return kind_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }

    // The bounds the attached view reports (it knows laid-out text and
    // loaded media), else GetBounds.
    Rectangle GetLocalBounds() const;
    // The axis-aligned rectangle around the local bounds' corners mapped by
    // GetTransform.
    Rectangle GetWorldBounds() const;

    // 1000 plus the creation index for viewer objects; -1 until the scene
    // gives one.
    int drawOrder = -1;
    // 0 to 1; animated by fades.
    float alpha = 1.0f;
    // Set by the view when the bounds changed; the scene's Update clears it.
    bool boundsChanged = false;
    // Not owned; the view writes itself here when it is made.
    EntityView* view = nullptr;

protected:
    explicit SceneEntity(int kind) : kind_(kind) {}

private:
    friend class SceneEntityList;

    SceneEntityHook hook_;
    const int kind_;
    bool visible_ = true;
};

// An ordered list of entities that it does not own (the order in which the
// scene asks for assets). An entity is in at most one list; destroying the
// entity or the list unlinks it.
class SceneEntityList {
public:
    SceneEntityList() = default;
    SceneEntityList(const SceneEntityList&) = delete;
    SceneEntityList& operator=(const SceneEntityList&) = delete;
    ~SceneEntityList();

    // Moves the entity to the end, out of any list it was in.
    void PushBack(SceneEntity& entity);
    void Remove(SceneEntity& entity);
    void Clear();
    bool Contains(const SceneEntity& entity) const { return entity.hook_.list == this; }
    bool IsEmpty() const { return first_ == nullptr; }
    SceneEntity* GetFirst() const { return first_; }
    static SceneEntity* GetNext(const SceneEntity& entity) { return entity.hook_.next; }

private:
    SceneEntity* first_ = nullptr;
    SceneEntity* last_ = nullptr;
};

}  // namespace zavra::viewer
