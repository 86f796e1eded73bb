#pragma once
// The container of the open document's viewer objects. It owns them in its
// entity store, finds them by document id, answers which entities lie at a
// point or in a rectangle, and tells listeners which entities changed their
// bounds. The viewer owns one scene for its whole life; building it from a
// document, the overview record and the background layers arrive with scene
// building, until then they stay empty.
//
// Threads: the frame thread only.
// Ownership: the scene owns its objects, its background and its overview
// record, never the document. It is destroyed in this order: listeners, the
// spatial index, the ordered list (entities are unlinked, not freed), the background (layers,
// then style names), the object list, the store (ids, then the objects from
// last to first), the overview.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "foundation/Vector2.h"
#include "viewer/scene/SceneEntity.h"
#include "viewer/scene/SceneEntityStore.h"
#include "viewer/scene/SceneIndex.h"

namespace zavra::viewer {

class OpenDocument;

// The member objects of a smart structure and, for a linear one, its
// baseline object (null when it has none or the id names no object).
struct SmartStructureInfo {
    std::vector<SceneEntity*> children;
    SceneEntity* baseline = nullptr;
};

// The document overview's settings as the scene keeps them.
struct SceneOverview {
    double borderThickness = 0.0;
    double borderAlpha = 0.0;
    Color borderColor;
    std::vector<std::string> styleClasses;
    std::optional<Transform2D> minimumScale;
    std::optional<SmartStructureInfo> smartStructure;
};

// The document background: its style class names and its layers (scene
// entities of kind 2), owned. Layers die before the names.
struct SceneBackground {
    std::vector<std::string> styleClasses;
    std::vector<std::unique_ptr<SceneEntity>> layers;
};

class Scene {
public:
    using EntitiesChangedListener = std::function<void(const std::vector<SceneEntity*>&)>;

    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    virtual ~Scene();

    // The viewer object with the document id, or null.
    virtual SceneEntity* FindById(const std::string& id) const;
    // The indexed entities whose world bounds meet the 1 x 1 rectangle whose
    // smallest corner is the point (edges included), topmost (highest draw
    // order) first. Every candidate is tested, so a click beside every object
    // finds nothing, wherever it lies.
    virtual std::vector<SceneEntity*> GetEntitiesAt(double x, double y) const;
    // GetEntitiesAt without the entities that are not viewer objects (the
    // logo, background layers); hidden and faded objects stay in.
    virtual std::vector<SceneEntity*> GetZObjectsAt(double x, double y) const;
    // The indexed entities whose world bounds meet the rectangle (edges
    // included), topmost first. Where the rectangle reaches past the index
    // area, the index nodes along that side are taken whole, so entities near
    // that side may come back without meeting the rectangle.
    virtual std::vector<SceneEntity*> GetEntitiesInRect(const Rectangle& rect) const;
    // The indexed entities whose world bounds lie inside the rectangle,
    // edges included, in index order.
    std::vector<SceneEntity*> GetEntitiesInside(const Rectangle& rect) const;

    // Builds a new index over the scene's bounds holding every viewer object
    // (background layers and the logo are never indexed). Queries find
    // nothing until the first rebuild after a load.
    void RebuildIndex();
    // Moves an entity whose bounds may have changed: within the index when
    // its new bounds stay inside the index area, else by rebuilding the
    // index over the grown scene. Nothing while no index exists.
    void UpdateEntityInIndex(SceneEntity& entity);
    const SceneIndex* GetIndex() const { return index_.get(); }

    // The union of the viewer objects' world bounds, {0, 0, 0, 0} for a
    // scene without objects. Objects whose bounds are not finite numbers
    // are left out. Cached until the scene changes.
    Rectangle GetBounds() const;

    // Takes a viewer object built from the document: stores it under its
    // id, gives it the draw order 1000 plus its index and appends it to the
    // object list.
    SceneEntity* AddObject(std::unique_ptr<SceneEntity> object, const std::string& id);
    void SetBackground(std::unique_ptr<SceneBackground> background);
    // Drops all viewer objects, the background, the overview and the
    // document.
    void Clear();

    // Clears the bounds-changed flags of the viewer objects and, when any
    // was set, calls every listener once with those objects.
    void Update();
    // Returns the listener's id: 1 for the first, never reused.
    int AddEntitiesChangedListener(EntitiesChangedListener listener);
    // An id that is not registered changes nothing.
    void RemoveEntitiesChangedListener(int id);

    // The viewer objects in creation order.
    const std::vector<SceneEntity*>& GetEntities() const { return entities_; }
    const SceneBackground* GetBackground() const { return background_.get(); }
    const SceneOverview* GetOverview() const { return overview_.get(); }
    OpenDocument* GetDocument() const { return document_; }
    // The order in which the objects ask for their assets.
    SceneEntityList& GetLoadOrder() { return loadOrder_; }

private:
    // A bounds value computed on demand and kept until marked stale.
    struct BoundsCache {
        Rectangle value;
        bool stale = false;
    };

    void MarkBoundsStale() const;
    std::vector<SceneEntity*> QueryIndex(const Rectangle& rect, SceneIndex::RimNodes rim) const;

    OpenDocument* document_ = nullptr;
    std::unique_ptr<SceneOverview> overview_;
    SceneEntityStore store_;
    std::vector<SceneEntity*> entities_;
    mutable BoundsCache paddedBounds_;
    mutable BoundsCache bounds_;
    std::unique_ptr<SceneBackground> background_;
    SceneEntityList loadOrder_;
    std::unique_ptr<SceneIndex> index_;
    std::unordered_map<int, EntitiesChangedListener> listeners_;
    int lastListenerId_ = 0;
};

}  // namespace zavra::viewer
