#include "render/scene/SceneLocal.h"

#include <atomic>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/Path.h"
#include "foundation/StringFormat.h"
#include "render/scene/CanvasEntity.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/SWFEntity.h"
#include "render/scene/TextEntity.h"
#include "render/scene/XVGEntity.h"
#include "render/scene/EntityKinds.h"

namespace zavra::render {
namespace {

// The change serials of every scene.
std::atomic<uint64_t> g_changeSerials{0};

uint64_t NextChangeSerial()
{
    return g_changeSerials.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool IsFinite(const Rectangle& r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

SceneLocal::SceneLocal(const SceneResources& resources) : resources_(resources), changeSerial_(NextChangeSerial()) {}

void SceneLocal::TakeNewSerial()
{
    changeSerial_ = NextChangeSerial();
    serialRead_ = false;
}

SceneLocal::~SceneLocal()
{
    tree_.reset();
    DeleteAllEntities();
}

void SceneLocal::DeleteAllEntities()
{
    while (!entities_.empty())
        entities_.pop_back();
}

void SceneLocal::Clear()
{
    tree_.reset();
    dirty_.clear();
    dirtySlots_.clear();
    DeleteAllEntities();
    NoteChange();
}

Entity* SceneLocal::CreateEntity(int32_t kind)
{
    const EntityKindRow* row = FindEntityKind(kind);
    if (row == nullptr || row->create == nullptr) {
        Log(kLogError, "zavra_log:render",
            StringFormat("SceneLocal::CreateEntity: no entity kind %d is registered", kind));
        return nullptr;
    }
    std::unique_ptr<Entity> entity = row->create(*this);
    if (entity == nullptr)
        return nullptr;
    // The callers cast to the kind's class.
    if (entity->GetKind() != kind) {
        Log(kLogError, "zavra_log:render",
            StringFormat("SceneLocal::CreateEntity: the row of kind %d made an entity of kind %d", kind,
                         entity->GetKind()));
        return nullptr;
    }
    Entity* raw = entity.get();
    AddEntity(std::move(entity));
    return raw;
}

CanvasEntity* SceneLocal::CreateCanvasEntity()
{
    return static_cast<CanvasEntity*>(CreateEntity(EntityKind::Canvas));
}

ImageEntity* SceneLocal::CreateImageEntity(const Path& path)
{
    if (resources_.images == nullptr) {
        Log(kLogError, "zavra_log:render", "SceneLocal::CreateImageEntity: no image manager");
        return nullptr;
    }
    auto* result = static_cast<ImageEntity*>(CreateEntity(EntityKind::Image));
    if (result != nullptr)
        result->SetImage(path);
    return result;
}

TextEntity* SceneLocal::CreateTextEntity()
{
    return static_cast<TextEntity*>(CreateEntity(EntityKind::Text));
}

SWFEntity* SceneLocal::CreateSWFEntity()
{
    return static_cast<SWFEntity*>(CreateEntity(EntityKind::SWF));
}

XVGEntity* SceneLocal::CreateXVGEntity()
{
    return static_cast<XVGEntity*>(CreateEntity(EntityKind::XVG));
}

void SceneLocal::AddEntity(std::unique_ptr<Entity> entity)
{
    if (entity == nullptr)
        return;
    Entity* raw = entity.get();
    raw->sceneIndex_ = int64_t(entities_.size());
    entities_.push_back(std::move(entity));
    NoteChange();
    if (tree_ != nullptr)
        tree_->Insert(raw);
}

bool SceneLocal::IsDirty(const Entity* entity) const
{
    return dirtySlots_.count(entity->sceneIndex_) != 0;
}

void SceneLocal::MarkDirty(Entity* entity)
{
    const int64_t index = entity->sceneIndex_;
    // Bounds set while an entity is being built, before the scene adds it.
    if (index < 0 || index >= int64_t(entities_.size()) || entities_[size_t(index)].get() != entity)
        return;
    // Before the first index update there is no tree to leave: building it
    // takes every entity (a scene being added marks each of them).
    if (tree_ == nullptr)
        return;
    if (dirtySlots_.count(index) != 0)
        return;
    tree_->Remove(entity);
    dirtySlots_[index] = dirty_.size();
    dirty_.push_back(index);
}

void SceneLocal::RemoveDirty(int64_t index)
{
    const auto found = dirtySlots_.find(index);
    if (found == dirtySlots_.end())
        return;
    const size_t slot = found->second;
    dirtySlots_.erase(found);
    if (slot + 1 != dirty_.size()) {
        dirty_[slot] = dirty_.back();
        dirtySlots_[dirty_[slot]] = slot;
    }
    dirty_.pop_back();
}

void SceneLocal::UpdateIndex(const ViewDef& /*view*/)
{
    // A tree built while the scene was empty (or over bounds narrower than a
    // unit) would put every later entity into one node and switch culling
    // off for good; once entities move or arrive it is built again.
    const bool rebuild = tree_ == nullptr || (tree_->IsDegenerate() && !dirty_.empty());
    if (rebuild) {
        BuildTree();
    } else {
        for (int64_t index : dirty_) {
            if (index < int64_t(entities_.size()))
                tree_->Insert(entities_[size_t(index)].get());
        }
    }
    dirty_.clear();
    dirtySlots_.clear();
}

void SceneLocal::BuildTree()
{
    // One read of each entity's bounds, for the tree's bounds and then for
    // its node: the entities lie all over the heap, so the boxes are read
    // into one array, with the entities a few places ahead asked for.
    constexpr size_t kAhead = 16;
    const size_t count = entities_.size();
    std::vector<Rectangle> boxes(count);
    Rectangle bounds;
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            entities_[i + kAhead]->PrefetchTreeFields();
        const Rectangle box = SceneQuadTree::BoxOf(*entities_[i]);
        boxes[i] = box;
        // A box that is not finite would make the whole tree degenerate; such
        // an entity is clamped into a border node instead.
        if (IsFinite(box))
            bounds.ExpandToInclude(box);
    }
    tree_ = std::make_unique<SceneQuadTree>(bounds);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            entities_[i + kAhead]->PrefetchTreeFields();
        tree_->Insert(entities_[i].get(), boxes[i]);
    }
}

void SceneLocal::Query(const BoundingBox<float>& box, std::vector<Entity*>& out) const
{
    if (tree_ == nullptr)
        return;
    const Rectangle q(box.min.x, box.min.y, double(box.max.x) - box.min.x, double(box.max.y) - box.min.y);
    tree_->Query(q, out);
}

void SceneLocal::Query(const BoundingBox<float>& box, std::vector<Entity*>& out,
                       std::vector<SceneQuadTree::SizeTestFields>& fields) const
{
    if (tree_ == nullptr)
        return;
    const Rectangle q(box.min.x, box.min.y, double(box.max.x) - box.min.x, double(box.max.y) - box.min.y);
    tree_->Query(q, out, fields);
}

void SceneLocal::GetAllEntities(std::vector<Entity*>& out) const
{
    for (const auto& entity : entities_)
        out.push_back(entity.get());
}

void SceneLocal::GetAllEntities(std::vector<Entity*>& out, std::vector<SceneQuadTree::SizeTestFields>& fields) const
{
    for (const auto& entity : entities_) {
        out.push_back(entity.get());
        fields.push_back(SceneQuadTree::SizeTestFields::Of(*entity));
    }
}

void SceneLocal::InvalidateEntities()
{
    for (const auto& entity : entities_)
        entity->Invalidate();
    registered_ = false;
}

void SceneLocal::DestroyEntity(Entity* entity)
{
    if (entity == nullptr)
        return;
    const int64_t index = entity->sceneIndex_;
    if (index < 0 || index >= int64_t(entities_.size()) || entities_[size_t(index)].get() != entity)
        return;
    if (dirtySlots_.count(index) != 0)
        RemoveDirty(index);
    else if (tree_ != nullptr)
        tree_->Remove(entity);
    const int64_t last = int64_t(entities_.size()) - 1;
    if (index != last) {
        std::swap(entities_[size_t(index)], entities_[size_t(last)]);
        entities_[size_t(index)]->sceneIndex_ = index;
        const auto moved = dirtySlots_.find(last);
        if (moved != dirtySlots_.end()) {
            const size_t slot = moved->second;
            dirtySlots_.erase(moved);
            dirty_[slot] = index;
            dirtySlots_[index] = slot;
        }
    }
    std::unique_ptr<Entity> doomed = std::move(entities_.back());
    entities_.pop_back();
    doomed.reset();
    NoteChange();
}

}  // namespace zavra::render
