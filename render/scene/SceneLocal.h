#pragma once
// The render scene: owns its entities in a list (an entity's sceneIndex is its
// position there) and indexes them in a quadtree for culling. Entities whose
// bounds change leave the tree at once and go back in a batch at the next
// index update, just before a render.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/BoundingBox.h"
#include "render/scene/Scene.h"
#include "render/scene/SceneQuadTree.h"

namespace zavra::render {

class ImageManager;
class RendererFontManager;
struct ViewDef;

// What the entities of a scene draw with; not owned. Image entities need the
// image manager (its placeholder model), text entities the font services.
struct SceneResources {
    ImageManager* images = nullptr;
    RendererFontManager* fonts = nullptr;
};

class SceneLocal final : public Scene {
public:
    explicit SceneLocal(const SceneResources& resources = {});
    ~SceneLocal() override;
    SceneLocal(const SceneLocal&) = delete;
    SceneLocal& operator=(const SceneLocal&) = delete;

    void Clear() override;
    CanvasEntity* CreateCanvasEntity() override;
    ImageEntity* CreateImageEntity(const Path& path) override;
    TextEntity* CreateTextEntity() override;
    SWFEntity* CreateSWFEntity() override;
    XVGEntity* CreateXVGEntity() override;
    void DestroyEntity(Entity* entity) override;
    // Makes an entity of the kind through its row of the entity-kind table
    // (render/scene/EntityKinds.h) and adds it; null, logged, for a kind
    // without a row.
    Entity* CreateEntity(int32_t kind);

    // Takes ownership and appends the entity.
    void AddEntity(std::unique_ptr<Entity> entity);
    // The entity's bounds changed: out of the tree until the next update
    // (nothing to do before the tree is first built).
    void MarkDirty(Entity* entity);
    // Puts dirty entities back into the tree, building it on first use.
    void UpdateIndex(const ViewDef& view);
    // Appends the entities whose boxes may meet the box; nothing before the
    // first index update.
    void Query(const BoundingBox<float>& box, std::vector<Entity*>& out) const;
    // The same, with the fields the size test and the depth order read, in
    // step with `out`.
    void Query(const BoundingBox<float>& box, std::vector<Entity*>& out,
               std::vector<SceneQuadTree::SizeTestFields>& fields) const;
    void GetAllEntities(std::vector<Entity*>& out) const;
    void GetAllEntities(std::vector<Entity*>& out, std::vector<SceneQuadTree::SizeTestFields>& fields) const;
    // The entity's depth key changed (the tree keeps a copy).
    void NoteDepth(const Entity* entity) {
        if (tree_ != nullptr) tree_->NoteDepth(entity);
    }
    const std::vector<std::unique_ptr<Entity>>& GetEntities() const { return entities_; }
    size_t GetEntityCount() const { return entities_.size(); }
    const SceneQuadTree* GetTree() const { return tree_.get(); }
    size_t GetDirtyCount() const { return dirty_.size(); }
    bool IsDirty(const Entity* entity) const;

    // Changes whenever something a render of the scene reads may have
    // changed: an entity added, destroyed or cleared away, or one of the
    // entity setters that alter what an entity draws or where (transform,
    // bounds, opacity, visibility, depth key, colour transform, shapes).
    // Values are never repeated, across scenes either, so an equal value is
    // the same scene with nothing changed since.
    uint64_t GetChangeSerial() const {
        serialRead_ = true;
        return changeSerial_;
    }
    // A value nobody has read yet still stands for the scene as it is after
    // the change: a new one is taken only once the current one was read
    // (building a scene notes many changes, which then cost nothing).
    void NoteChange() {
        if (serialRead_) {
            TakeNewSerial();
        }
    }

    bool IsRegistered() const { return registered_; }
    void SetRegistered(bool registered) { registered_ = registered; }
    // Invalidates every entity and marks the scene unregistered.
    void InvalidateEntities();

    const SceneResources& GetResources() const { return resources_; }

    // Counts the draws of the scene's entities of other kinds than canvas
    // (texts, pictures, movies): while it stays, each is as the last render
    // that drew it left it.
    void NoteOtherDraw() { ++otherDraws_; }
    uint64_t GetOtherDraws() const { return otherDraws_; }

    // The renderer draws every entity in list order instead of querying.
    bool cullingDisabled = false;

private:
    void BuildTree();
    void RemoveDirty(int64_t index);
    void DeleteAllEntities();
    void TakeNewSerial();

    SceneResources resources_;
    std::vector<std::unique_ptr<Entity>> entities_;
    std::vector<int64_t> dirty_;
    // Position of each dirty index in dirty_, so that marking stays constant time.
    std::unordered_map<int64_t, size_t> dirtySlots_;
    std::unique_ptr<SceneQuadTree> tree_;
    bool registered_ = false;
    uint64_t changeSerial_;
    mutable bool serialRead_ = false;
    uint64_t otherDraws_ = 0;
};

}  // namespace zavra::render
