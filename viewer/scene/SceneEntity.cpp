/*
 * Reports entity changes to the lists that watch them, works out world bounds, and links entities
 * into ordered lists. Writes to alpha, visibility and the two flags end in Note, which queues the
 * entity in the watching SceneEntityChanges; the queued mark keeps it there once until a drain
 * lowers it. World bounds are remembered per entity under the number of the batch open on the
 * thread. Lists hold raw pointers, so an entity has to unlink itself before it dies.
 */
#include "viewer/scene/SceneEntity.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

SceneEntity::~SceneEntity() {
    if (hook_.list != nullptr) {
        hook_.list->Remove(*this);
    }
    Leave(SceneEntityChanges::kDrawing);
    Leave(SceneEntityChanges::kBounds);
}

TransformChangedFlag& TransformChangedFlag::operator=(bool value) {
    value_ = value;
    // Lowering the flag reports nothing, and neither does raising it before WatchChanges has set
    // the owner.
    if (value && owner_ != nullptr) {
        owner_->NoteChanged();
    }
    return *this;
}

EntityAlpha& EntityAlpha::operator=(float value) {
    // Exact, and a NaN on either side counts as a change, as the view's
    // own comparison does.
    if (!(value == value_)) {
        value_ = value;
        owner_.NoteChanged();
    }
    return *this;
}

BoundsChangedFlag& BoundsChangedFlag::operator=(bool value) {
    value_ = value;
    if (value) {
        owner_.Note(SceneEntityChanges::kBounds);
    }
    return *this;
}

void SceneEntity::Leave(int listKind) {
    Watch& watch = watches_[listKind];
    if (watch.queued) {
        // A list that went first took its entries with it.
        if (const std::shared_ptr<SceneEntityChanges> list = watch.list.lock()) {
            list->Remove(*this);
        }
        // Remove has already lowered the mark if the list is alive. This line serves the expired
        // list: a mark left up would make Note ignore the entity on its next list.
        watch.queued = false;
    }
}

void SceneEntity::WatchChanges(const std::shared_ptr<SceneEntityChanges>& changes) {
    if (changes == nullptr) {
        return;
    }
    const int listKind = changes->GetKind();
    // Must come before the weak pointer is replaced, or the old list would keep a raw pointer that
    // the destructor could no longer find and remove.
    Leave(listKind);
    watches_[listKind].list = changes;
    if (listKind == SceneEntityChanges::kBounds) {
        if (boundsChanged) {
            Note(listKind);
        }
        return;
    }
    Transformed* transformed = IsTransformed() ? GetTransformed() : nullptr;
    if (transformed != nullptr) {
        transformed->transformChanged.owner_ = this;
    }
    Note(listKind);
}

void SceneEntity::NoteChanged() { Note(SceneEntityChanges::kDrawing); }

void SceneEntity::Note(int listKind) {
    Watch& watch = watches_[listKind];
    if (!watch.queued) {
        if (const std::shared_ptr<SceneEntityChanges> list = watch.list.lock()) {
            list->Add(*this);
        }
    }
}

void SceneEntityChanges::Add(SceneEntity& entity) {
    entity.watches_[kind_].queued = true;
    entities_.push_back(&entity);
}

// A linear search of entities_ only. Pointers that Drain has swapped into draining_ stay there,
// which is why no entity may be destroyed during a visit.
void SceneEntityChanges::Remove(SceneEntity& entity) {
    entity.watches_[kind_].queued = false;
    std::erase(entities_, &entity);
}

const Transform2D& SceneEntity::GetTransform() const {
    static const Transform2D identity;
    return identity;
}

bool SceneEntity::IsDrawn() const { return alpha != 0.0f && visible_; }

Rectangle SceneEntity::GetLocalBounds() const { return view != nullptr ? view->GetLocalBounds() : GetBounds(); }

namespace {

// Batch numbers are drawn from one counter for every thread, so an entity
// never mistakes a number kept from another thread's batch for its own.
std::atomic<uint64_t> lastBatchNumber{0};
// The number of the batch open on this thread, 0 when there is none.
thread_local uint64_t openBatchNumber = 0;

}  // namespace

WorldBoundsBatch::WorldBoundsBatch() : outermost_(openBatchNumber == 0) {
    // The increment yields the new value, so the first batch is number 1 and 0 stays free to mean
    // that none is open.
    if (outermost_) openBatchNumber = ++lastBatchNumber;
}

WorldBoundsBatch::~WorldBoundsBatch() {
    if (outermost_) openBatchNumber = 0;
}

Rectangle SceneEntity::GetWorldBounds() const {
    const uint64_t batch = openBatchNumber;
    // An entity whose view reported a change inside the batch works its
    // bounds out anew.
    if (batch != 0 && batchNumber_ == batch && !boundsChanged) return batchBounds_;
    Vector2d corners[4];
    GetLocalBounds().GetCorners(corners);
    GetTransform().ApplyToPoints(4, corners, corners);
    // Growing from the first mapped corner keeps the origin out of the result unless the corners
    // enclose it. A box 4 wide and 2 high turned a quarter comes out 2 wide and 4 high.
    Rectangle bounds(corners[0], 0.0, 0.0);
    for (const Vector2d& corner : corners) {
        bounds.ExpandToInclude(corner);
    }
    if (batch != 0) {
        batchBounds_ = bounds;
        batchNumber_ = batch;
    }
    return bounds;
}

SceneEntityList::~SceneEntityList() { Clear(); }

void SceneEntityList::PushBack(SceneEntity& entity) {
    if (entity.hook_.list != nullptr) {
        entity.hook_.list->Remove(entity);
    }
    // Built after the removal above, because that may change last_: pushing A onto A, B, C first
    // leaves B, C with C last, then gives B, C, A.
    entity.hook_ = SceneEntityHook{last_, nullptr, this};
    if (last_ != nullptr) {
        last_->hook_.next = &entity;
    } else {
        first_ = &entity;
    }
    last_ = &entity;
}

void SceneEntityList::Remove(SceneEntity& entity) {
    if (entity.hook_.list != this) {
        return;
    }
    // Each neighbour is joined to the other; where one is missing, the list's own end pointer
    // takes its place. Removing A from A, B makes B the first with no previous.
    SceneEntityHook& hook = entity.hook_;
    (hook.previous != nullptr ? hook.previous->hook_.next : first_) = hook.next;
    (hook.next != nullptr ? hook.next->hook_.previous : last_) = hook.previous;
    hook = SceneEntityHook();
}

void SceneEntityList::Clear() {
    // Remove advances first_ each time, so the loop ends. The entities live on with empty hooks
    // and no pointer to this list.
    while (first_ != nullptr) {
        Remove(*first_);
    }
}

}  // namespace zavra::viewer
