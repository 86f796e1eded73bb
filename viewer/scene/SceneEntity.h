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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"

namespace zavra::viewer {

class EntityView;
class SceneEntity;
class SceneEntityChanges;
class SceneEntityList;

// A flag that reads and writes as a bool; raising it reports its entity as
// changed (once the entity is bound, see SceneEntity::WatchChanges).
class TransformChangedFlag {
public:
    TransformChangedFlag(bool value = false) : value_(value) {}  // NOLINT: reads as the bool it replaces
    TransformChangedFlag(const TransformChangedFlag&) = delete;
    TransformChangedFlag& operator=(const TransformChangedFlag& other) { return *this = other.value_; }
    TransformChangedFlag& operator=(bool value);
    operator bool() const { return value_; }  // NOLINT: reads as the bool it replaces

private:
    friend class SceneEntity;
    bool value_;
    SceneEntity* owner_ = nullptr;
};

// The placement of a transformed entity: its local-to-world transform and
// whether its view has yet to copy a change of it to the render entity.
// Whoever moves an entity raises the flag after writing the transform.
struct Transformed {
    Transform2D localToWorld;
    TransformChangedFlag transformChanged = false;
};

// An entity's opacity: reads and writes as a float; writing a different
// value reports the entity as changed.
class EntityAlpha {
public:
    explicit EntityAlpha(SceneEntity& owner) : owner_(owner) {}
    EntityAlpha(const EntityAlpha&) = delete;
    EntityAlpha& operator=(const EntityAlpha& other) { return *this = other.value_; }
    EntityAlpha& operator=(float value);
    EntityAlpha& operator*=(float factor) { return *this = value_ * factor; }
    operator float() const { return value_; }  // NOLINT: reads as the float it replaces

private:
    SceneEntity& owner_;
    float value_ = 1.0f;
};

// Whether an entity's bounds changed: reads and writes as a bool; raising it
// reports the entity to the list that watches bounds (the scene's).
class BoundsChangedFlag {
public:
    explicit BoundsChangedFlag(SceneEntity& owner) : owner_(owner) {}
    BoundsChangedFlag(const BoundsChangedFlag&) = delete;
    BoundsChangedFlag& operator=(const BoundsChangedFlag& other) { return *this = other.value_; }
    BoundsChangedFlag& operator=(bool value);
    operator bool() const { return value_; }  // NOLINT: reads as the bool it replaces

private:
    SceneEntity& owner_;
    bool value_ = false;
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
    void SetVisible(bool visible) {
        if (visible != visible_) {
            visible_ = visible;
            NoteChanged();
        }
    }
    bool IsVisible() const { return visible_; }

    // The bounds the attached view reports (it knows laid-out text and
    // loaded media), else GetBounds.
    Rectangle GetLocalBounds() const;
    // The axis-aligned rectangle around the local bounds' corners mapped by
    // GetTransform. Inside a WorldBoundsBatch each entity works them out once,
    // and again while its view's report of a change (boundsChanged) stands.
    Rectangle GetWorldBounds() const;
    // Asks the memory system for what GetWorldBounds reads of the entity
    // itself; only a hint.
    void Prefetch() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&batchBounds_);
    }

    // 1000 plus the creation index for viewer objects; -1 until the scene
    // gives one.
    int drawOrder = -1;
    // 0 to 1; animated by fades.
    EntityAlpha alpha{*this};
    // Set by the view when the bounds changed; the scene's Update clears it.
    BoundsChangedFlag boundsChanged{*this};
    // Not owned; the view writes itself here when it is made.
    EntityView* view = nullptr;

    // From now on the entity reports its changes of the list's kind into
    // `changes`, once until the list is drained: for a drawing list a new
    // alpha, a change of visibility or a raised transform flag, so that
    // whoever draws it needs to look only at the entities that changed (the
    // entity goes in at once, for its first look); for a bounds list a
    // raised bounds flag (it goes in at once when its flag is up). The
    // entity holds the list weakly: when the list goes, the reports stop,
    // whichever of the two goes first. The transform flag is bound here: an
    // entity that gains its placement later reports that change itself
    // (NoteChanged).
    void WatchChanges(const std::shared_ptr<SceneEntityChanges>& changes);
    // Reports the entity to its drawing list, if it has one and is not yet
    // in it.
    void NoteChanged();

protected:
    explicit SceneEntity(int kind) : kind_(kind) {}

private:
    friend class SceneEntityList;
    friend class SceneEntityChanges;
    friend class Scene;

    SceneEntityHook hook_;
    const int kind_;
    bool visible_ = true;
    friend class BoundsChangedFlag;

    // One list per kind of change.
    struct Watch {
        std::weak_ptr<SceneEntityChanges> list;
        bool queued = false;
    };
    void Note(int listKind);
    void Leave(int listKind);

    Watch watches_[2];

    // The world bounds worked out in the batch numbered batchNumber_.
    mutable Rectangle batchBounds_;
    mutable uint64_t batchNumber_ = 0;
    // The asset ordering (Scene::GetAssetLoadOrder) that listed the entity
    // last; beside the batch's bounds, which the ordering reads first.
    uint64_t listedBy_ = 0;

    friend class SceneIndex;
    // Where a scene index holds the entity: the index's serial number (0 or
    // that of an index gone: in none), the node list and the place in it,
    // and the world bounds it was inserted with.
    struct IndexPlace {
        uint64_t index = 0;
        int node = 0;
        size_t position = 0;
        Rectangle bounds;
    };
    IndexPlace indexPlace_;
};

// While one lives on a thread, each entity asked there for its world bounds
// works them out once and then answers from memory. A group's bounds are
// built from its children's, so asking every entity of a scene in turn
// would otherwise redo each nested child once per container above it, and a
// chain of nested groups would cost the square of its length. Only for work
// that moves nothing while it runs (the scene's index and bounds); a batch
// made inside another is part of it.
class WorldBoundsBatch {
public:
    WorldBoundsBatch();
    ~WorldBoundsBatch();
    WorldBoundsBatch(const WorldBoundsBatch&) = delete;
    WorldBoundsBatch& operator=(const WorldBoundsBatch&) = delete;

private:
    bool outermost_;
};

// The entities that reported a change since the list was last drained, each
// once, in the order of their first report. Entities report into it while
// they watch it (SceneEntity::WatchChanges); an entity that is destroyed
// leaves it. No entity may be destroyed while a drain visits.
class SceneEntityChanges {
public:
    enum Kind : int {
        // Alpha, visibility and transform: what the entity's view copies.
        kDrawing = 0,
        // The bounds flag: what the scene's spatial index follows.
        kBounds = 1,
    };

    explicit SceneEntityChanges(Kind kind = kDrawing) : kind_(kind) {}
    SceneEntityChanges(const SceneEntityChanges&) = delete;
    SceneEntityChanges& operator=(const SceneEntityChanges&) = delete;

    // Empties the list and calls `visit` with each entity that was in it.
    // An entity that changes again during the visit is in the next drain.
    template <class Visit>
    void Drain(Visit&& visit) {
        draining_.clear();
        draining_.swap(entities_);
        for (SceneEntity* entity : draining_) {
            entity->watches_[kind_].queued = false;
        }
        for (SceneEntity* entity : draining_) {
            visit(*entity);
        }
        draining_.clear();
    }
    Kind GetKind() const { return kind_; }
    bool IsEmpty() const { return entities_.empty(); }
    std::size_t GetCount() const { return entities_.size(); }

private:
    friend class SceneEntity;
    void Add(SceneEntity& entity);
    void Remove(SceneEntity& entity);

    const Kind kind_;
    std::vector<SceneEntity*> entities_;
    std::vector<SceneEntity*> draining_;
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
