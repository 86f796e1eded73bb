#pragma once
// The viewer's model of the open document: one scene object per canvas
// object, the parent, child and cover relations among them, the smart
// structures of containers and of the overview, the overview settings and
// the background layers. It owns the objects in its entity store, finds
// them by document id, answers which entities lie at a point or in a
// rectangle, and tells listeners which objects changed their bounds. The
// viewer owns one scene for its whole life and loads it from each document
// it opens.
//
// Threads: the frame thread only.
// Ownership: the scene owns its objects, its background and its overview
// record, never the document; it is cleared before the document goes (the
// objects hold shares of live document objects). It is destroyed in this
// order: listeners, the spatial index, the ordered list (entities are
// unlinked, not freed), the background (layers, then style names), the
// object list, the store (ids, then the objects from last to first), the
// overview.
// Failures: loading never fails on a broken document. Canvas objects of
// kinds without a scene object, references to absent ids, duplicate ids and
// unknown cover types are logged and skipped; so is an object whose
// document values the model refuses (a missing mandatory field, a value of
// the wrong kind): the log names it, the rest of the scene still builds and
// no exception leaves Load.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Color.h"
#include "foundation/Path.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "foundation/Vector2.h"
#include "viewer/scene/SceneBackground.h"
#include "viewer/scene/SceneEntity.h"
#include "viewer/scene/SceneEntityStore.h"
#include "viewer/scene/SceneIndex.h"
#include "viewer/scene/ZObject.h"

namespace zdom2 {
class IArrayRef;
class IHasChildren;
class ISmartStructure;
}  // namespace zdom2

namespace zavra::viewer {

class AssetManager;
class OpenDocument;
class PresentationPath;

// The document overview's settings as the scene keeps them.
struct SceneOverview {
    double borderThickness = 0.0;
    double borderAlpha = 0.0;
    Color borderColor;
    std::vector<std::string> styleClasses;
    std::optional<Transform2D> minimumScale;
    std::optional<SmartStructureInfo> smartStructure;
};

class Scene {
public:
    using EntitiesChangedListener = std::function<void(const std::vector<SceneEntity*>&)>;

    Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    virtual ~Scene();

    // Clears the scene and builds it from the document's live root, which
    // must outlive the scene's next Clear or Load. `made`, where given, is
    // called with each canvas object once the scene holds it, in the
    // document's order, before the objects are linked to their containers.
    using ObjectMade = std::function<void(const ZObject&)>;
    void Load(OpenDocument& document, const ObjectMade& made = {});

    // The scene object registered under the document id (the first of
    // duplicates), or null.
    virtual ZObject* FindEntity(const std::string& id) const;
    ZObject* FindById(const std::string& id) const { return FindEntity(id); }
    // The indexed entities whose world bounds meet the 1 x 1 rectangle whose
    // smallest corner is the point (edges included), topmost (highest draw
    // order) first. Every candidate is tested, so a click beside every object
    // finds nothing, wherever it lies.
    virtual std::vector<SceneEntity*> GetEntitiesAt(double x, double y) const;
    // GetEntitiesAt without the entities that are not viewer objects (the
    // logo, background layers); hidden and faded objects stay in.
    virtual std::vector<ZObject*> GetZObjectsAt(double x, double y) const;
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
    // index over the grown scene. Nothing while no index exists, nor when
    // the entity's world bounds are those the index holds.
    void UpdateEntityInIndex(SceneEntity& entity);
    const SceneIndex* GetIndex() const { return index_.get(); }
    // Counts the changes of the scene's geometry as the scene knows it: an
    // object added, the scene cleared, the index rebuilt, or an entity
    // updated whose world bounds differ from those the index held for it
    // (or with no index to compare with). What was worked out from the
    // objects' world bounds while no bounds change was pending
    // (HasBoundsChanges) still holds for as long as the count stays.
    uint64_t GetGeometryVersion() const { return geometryVersion_; }

    // The union of the viewer objects' world bounds, {0, 0, 0, 0} for a
    // scene without objects. Objects whose bounds are not finite numbers
    // are left out. Cached until the geometry changes.
    Rectangle GetBounds() const;
    // The union of the viewer objects' world bounds, each first scaled
    // about its centre by the object's padding; cached like GetBounds.
    Rectangle GetPaddedBounds() const;
    // GetBounds grown by the 16 x 9 box that the overview's minimum scale
    // places, when the document sets one.
    Rectangle GetOverviewBounds() const;

    // The entities in the order their views ask for their assets: the
    // background layers, then the objects that the flights between
    // consecutive path steps show (sampled cameras, each object at its first
    // sight), then every other object in document order; each once.
    // `stepTargets` are the targets of the path's steps in path order (null
    // for a step without one); nothing is sampled unless the path has
    // navigable steps. Needs the index for the sampled views.
    std::vector<SceneEntity*> GetAssetLoadOrder(const std::vector<const ZObject*>& stepTargets,
                                                bool hasNavigableSteps);
    // The same for the path's step targets.
    std::vector<SceneEntity*> GetAssetLoadOrder(const PresentationPath& path);
    // Asks every view, in GetAssetLoadOrder of the path, to load its assets
    // (a view without any does nothing); entities without a view are passed
    // over. The viewer calls it once a document has opened and the views
    // exist.
    void LoadAssets(const PresentationPath& path, AssetManager& assets);
    // The same, with `ordering` the batch of world bounds under which the
    // caller has worked since the scene last moved: the order is worked out
    // inside it, and it ends before the first view loads (a loaded asset may
    // move its entity).
    void LoadAssets(const PresentationPath& path, AssetManager& assets, std::optional<WorldBoundsBatch>& ordering);
    // Starts reading the pictures' files for LoadAssets on a thread of its
    // own, once the objects are made and before their views are: the views
    // are made meanwhile, and LoadAssets takes the files read instead of
    // reading them again. Clear and the next call wait for the thread.
    void ReadPicturesEarly(const AssetManager& assets);
    // A read of pictures begun before the scene exists: on a processor
    // that would idle otherwise while the scene is made, every file of
    // the package's pictures folder (the asset folders' GetImageFolder; at
    // most kFolderFilesEarly of them) is read, as a package holds the
    // pictures of its document. Dropping it waits for its thread, which
    // stops at the next file.
    class EarlyPictures;
    static constexpr size_t kFolderFilesEarly = 10000;
    static std::shared_ptr<EarlyPictures> ReadPictureFolderEarly(const Path& imageFolder);
    // As ReadPicturesEarly, with the files `early` has read (begun for the
    // folders the views load from) instead of a read of its own.
    void ReadPicturesEarly(std::shared_ptr<EarlyPictures> early);

    // Takes a scene object: stores it under its id, gives it the draw order
    // 1000 plus its index in the document and appends it to the object
    // list. Load adds every object this way.
    ZObject* AddObject(std::unique_ptr<ZObject> object, int documentIndex);
    void SetBackground(std::unique_ptr<SceneBackground> background);
    // Drops everything that came from the document: the objects, the
    // background, the index and the document. The overview's values stay
    // until the next load; its smart structure, which named the objects,
    // goes.
    void Clear();

    // Clears the bounds-changed flags of the viewer objects and, when any
    // was set, calls every listener once with those objects.
    void Update();
    // Whether a viewer object's view has reported a change of its bounds
    // that Update has not yet taken in.
    bool HasBoundsChanges() const { return !boundsChanges_->IsEmpty(); }
    // Returns the listener's id: 1 for the first, never reused.
    int AddEntitiesChangedListener(EntitiesChangedListener listener);
    // An id that is not registered changes nothing.
    void RemoveEntitiesChangedListener(int id);

    // The scene objects in document order (canvas objects without a scene
    // object left out).
    const std::vector<ZObject*>& GetEntities() const { return entities_; }
    const SceneEntityStore& GetEntityStore() const { return store_; }
    const SceneBackground* GetBackground() const { return background_.get(); }
    // The background's layers in layer order; empty without a background.
    std::vector<BackgroundLayer*> GetBackgroundLayers() const;
    const SceneOverview* GetOverview() const { return overview_.get(); }
    OpenDocument* GetDocument() const { return document_; }
    // A list through the entities' links, unlinked whenever the asset order
    // is worked out and before the entities go.
    SceneEntityList& GetLoadOrder() { return loadOrder_; }

private:
    // A bounds value computed on demand and kept until marked stale.
    // One worked out while a bounds change was pending is kept only until
    // the scene's update takes a change in, moved or not.
    struct BoundsCache {
        Rectangle value;
        bool stale = false;
        bool provisional = false;
    };

    void MarkBoundsStale() const;
    std::vector<SceneEntity*> QueryIndex(const Rectangle& rect, SceneIndex::RimNodes rim) const;

    // What linking a container takes from its document object (Scene.cpp).
    struct ContainerReads;

    void CreateViewModel();
    // Builds the scene objects and, for each container, reads what linking
    // it takes into `reads` while its document object is at hand.
    void CreateZObjects(std::vector<ContainerReads>& reads);
    void LinkZObjects(const std::vector<ContainerReads>& reads);
    // Throws std::runtime_error with the message of the read that failed,
    // after using what was read before it.
    void LinkZObject(const ContainerReads& reads);
    void BreakChildCycles();
    // The objects of the ids in order, repeats kept; an id that names no
    // object is logged and skipped.
    std::vector<ZObject*> ResolveEntities(const std::vector<std::string>& ids) const;
    SmartStructureInfo ResolveSmartStructure(const zdom2::ISmartStructure& structure) const;
    void CreateOverview();
    void CreateBackground();
    class UnlistedEntities;
    // Both mark the entities they add as listed by the ordering numbered
    // `ordering` and append them to `order`.
    void AppendEntitiesInView(const Rectangle& view, UnlistedEntities& unlisted, uint64_t ordering,
                              std::vector<SceneEntity*>& order);
    void CollectPathEntities(const std::vector<const ZObject*>& stepTargets, bool hasNavigableSteps, uint64_t ordering,
                             std::vector<SceneEntity*>& order);

    OpenDocument* document_ = nullptr;
    std::unique_ptr<SceneOverview> overview_;
    SceneEntityStore store_;
    std::vector<ZObject*> entities_;
    mutable BoundsCache paddedBounds_;
    mutable BoundsCache bounds_;
    std::unique_ptr<SceneBackground> background_;
    SceneEntityList loadOrder_;
    std::unique_ptr<SceneIndex> index_;
    // ReadPicturesEarly's read, until LoadAssets takes it (SceneAssetOrder.cpp).
    std::shared_ptr<EarlyPictures> earlyPictures_;
    std::unordered_map<int, EntitiesChangedListener> listeners_;
    int lastListenerId_ = 0;
    uint64_t geometryVersion_ = 1;
    // Told of each object added, while Load runs.
    const ObjectMade* objectMade_ = nullptr;
    // The objects that raised their bounds flag since the last Update.
    std::shared_ptr<SceneEntityChanges> boundsChanges_ =
        std::make_shared<SceneEntityChanges>(SceneEntityChanges::kBounds);
};

}  // namespace zavra::viewer
