// The scene's spatial side: its index, the queries by position and the
// cached scene bounds.
#include <algorithm>

#include "viewer/scene/ObjectCamera.h"
#include "viewer/scene/Scene.h"

namespace zavra::viewer {

namespace {

// The smallest part of the canvas the overview shows, in the units of its
// minimum-scale transform: a 16 x 9 box.
constexpr double kOverviewBoxWidth = 16.0;
constexpr double kOverviewBoxHeight = 9.0;

// The union of the finite rectangles, {0, 0, 0, 0} when there is none: an
// object whose bounds are not numbers must not turn the scene's bounds (and
// every camera framing them) into NaN.
Rectangle UnionOfFinite(const std::vector<Rectangle>& rects) {
    Rectangle result;
    bool first = true;
    for (const Rectangle& r : rects) {
        if (!IsFiniteRectangle(r)) continue;
        if (first) {
            result = r;
            first = false;
        }
        result.ExpandToInclude(r);
    }
    return result;
}

// How many objects ahead the walk below asks the memory system for an
// object, and half as far for its view.
constexpr size_t kFetchAhead = 16;

// Last to first: documents mostly list a container before what it holds,
// so each group finds its children's bounds already worked out instead of
// descending through every level below it at once. The objects and their
// views lie all over the heap and a large scene is long out of the caches
// when its bounds are asked for, so those ahead are fetched meanwhile.
std::vector<Rectangle> WorldBoundsOf(const std::vector<ZObject*>& entities) {
    const WorldBoundsBatch batch;
    std::vector<Rectangle> bounds(entities.size());
    for (size_t i = entities.size(); i-- > 0;) {
        if (i >= kFetchAhead) entities[i - kFetchAhead]->Prefetch();
        if (i >= kFetchAhead / 2) {
            if (const EntityView* view = entities[i - kFetchAhead / 2]->view) __builtin_prefetch(view);
        }
        bounds[i] = entities[i]->GetWorldBounds();
    }
    return bounds;
}

// The union of the world bounds, each grown or shrunk about its centre by
// its object's padding.
Rectangle PaddedUnion(std::vector<Rectangle> world, const std::vector<ZObject*>& entities) {
    for (size_t i = 0; i < world.size(); ++i) ScaleAboutCentre(world[i], entities[i]->padding);
    return UnionOfFinite(world);
}

// Exactly equal: a NaN edge never is.
bool SameRectangle(const Rectangle& a, const Rectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void SortTopmostFirst(std::vector<SceneEntity*>& entities) {
    std::stable_sort(entities.begin(), entities.end(),
                     [](const SceneEntity* a, const SceneEntity* b) { return a->drawOrder > b->drawOrder; });
}

}  // namespace

void Scene::MarkBoundsStale() const {
    bounds_ = BoundsCache{bounds_.value, true, false};
    paddedBounds_ = BoundsCache{paddedBounds_.value, true, false};
}

void Scene::RebuildIndex() {
    MarkBoundsStale();
    ++geometryVersion_;
    const std::vector<Rectangle> world = WorldBoundsOf(entities_);
    bounds_.value = UnionOfFinite(world);
    bounds_.stale = false;
    // Both caches come from the one pass over the objects.
    paddedBounds_.value = PaddedUnion(world, entities_);
    paddedBounds_.stale = false;
    index_ = std::make_unique<SceneIndex>(bounds_.value);
    for (size_t i = 0; i < entities_.size(); ++i) {
        if (i + kFetchAhead < entities_.size()) SceneIndex::Prefetch(*entities_[i + kFetchAhead]);
        index_->Insert(*entities_[i], world[i]);
    }
}

void Scene::UpdateEntityInIndex(SceneEntity& entity) {
    if (index_ == nullptr) {
        MarkBoundsStale();
        ++geometryVersion_;
        return;
    }
    const Rectangle bounds = entity.GetWorldBounds();
    // A view that reports a change its bounds do not show (a picture that
    // got its pixels) moves nothing. Bounds that are not numbers count as
    // moved.
    const Rectangle* indexed = index_->GetBoundsOf(entity);
    if (indexed != nullptr && SameRectangle(*indexed, bounds)) {
        // A union worked out before this change was taken in may hold the
        // entity where it stood in between.
        if (bounds_.provisional || paddedBounds_.provisional) MarkBoundsStale();
        return;
    }
    MarkBoundsStale();
    ++geometryVersion_;
    // Bounds that are not numbers cannot grow the area; they stay apart in
    // the index instead of rebuilding it at every change.
    if (index_->Holds(bounds) || !IsFiniteRectangle(bounds)) {
        index_->Insert(entity, bounds);
    } else {
        RebuildIndex();
    }
}

std::vector<SceneEntity*> Scene::QueryIndex(const Rectangle& rect, SceneIndex::RimNodes rim) const {
    std::vector<SceneEntity*> found;
    if (index_ != nullptr) index_->Query(rect, rim, found);
    return found;
}

std::vector<SceneEntity*> Scene::GetEntitiesInRect(const Rectangle& rect) const {
    std::vector<SceneEntity*> found = QueryIndex(rect, SceneIndex::RimNodes::kTakeWhole);
    SortTopmostFirst(found);
    return found;
}

std::vector<SceneEntity*> Scene::GetEntitiesAt(double x, double y) const {
    std::vector<SceneEntity*> found = QueryIndex(Rectangle(x, y, 1.0, 1.0), SceneIndex::RimNodes::kTest);
    SortTopmostFirst(found);
    return found;
}

std::vector<ZObject*> Scene::GetZObjectsAt(double x, double y) const {
    std::vector<ZObject*> found;
    for (SceneEntity* entity : GetEntitiesAt(x, y)) {
        if (entity->GetKind() != SceneEntity::kViewerObject) continue;
        if (auto* object = dynamic_cast<ZObject*>(entity)) found.push_back(object);
    }
    return found;
}

std::vector<SceneEntity*> Scene::GetEntitiesInside(const Rectangle& rect) const {
    std::vector<SceneEntity*> found = QueryIndex(rect, SceneIndex::RimNodes::kTakeWhole);
    std::erase_if(found, [&rect](const SceneEntity* e) { return !LiesInside(e->GetWorldBounds(), rect); });
    return found;
}

Rectangle Scene::GetBounds() const {
    if (bounds_.stale) {
        bounds_.value = UnionOfFinite(WorldBoundsOf(entities_));
        bounds_.stale = false;
        bounds_.provisional = HasBoundsChanges();
    }
    return bounds_.value;
}

// Every object is padded, the first one too: starting from its plain bounds
// would let a padding below 1 count for every object but the first.
Rectangle Scene::GetPaddedBounds() const {
    if (paddedBounds_.stale) {
        paddedBounds_.value = PaddedUnion(WorldBoundsOf(entities_), entities_);
        paddedBounds_.stale = false;
        paddedBounds_.provisional = HasBoundsChanges();
    }
    return paddedBounds_.value;
}

Rectangle Scene::GetOverviewBounds() const {
    Rectangle bounds = GetBounds();
    if (overview_ != nullptr && overview_->minimumScale.has_value()) {
        const Rectangle box(*overview_->minimumScale, kOverviewBoxWidth, kOverviewBoxHeight);
        if (IsFiniteRectangle(box)) bounds.ExpandToInclude(box);
    }
    return bounds;
}

}  // namespace zavra::viewer
