#include "viewer/navigation/ContainmentMap.h"

#include <array>
#include <vector>

#include "foundation/Rectangle.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer {

namespace {

// Share of an object's size that must lie inside a container: its box
// shrunk about its centre to this factor must fit...
constexpr double kWholeShrink = 0.75;
// ...or one whole side must lie inside and, on the opposite side, its box
// shrunk to this factor (so the object sticks out by less than a quarter of
// its size).
constexpr double kSideShrink = 0.5;

bool Inside(const Rectangle& frame, const Vector2d& p) {
    return frame.x <= p.x && p.x <= frame.x + frame.width && frame.y <= p.y && p.y <= frame.y + frame.height;
}

Vector2d CenterOf(const Rectangle& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

Rectangle Shrink(const Rectangle& r, double factor) {
    const Vector2d c = CenterOf(r);
    return {(r.x - c.x) * factor + c.x, (r.y - c.y) * factor + c.y, r.width * factor, r.height * factor};
}

// Top-left, top-right, bottom-right, bottom-left.
std::array<Vector2d, 4> Corners(const Rectangle& r) {
    return {Vector2d{r.x, r.y}, Vector2d{r.x + r.width, r.y}, Vector2d{r.x + r.width, r.y + r.height},
            Vector2d{r.x, r.y + r.height}};
}

bool IsContained(const Rectangle& frame, const Rectangle& object) {
    if (!Inside(frame, CenterOf(object))) {
        return false;
    }
    const std::array<Vector2d, 4> whole = Corners(Shrink(object, kWholeShrink));
    if (Inside(frame, whole[0]) && Inside(frame, whole[2])) {
        return true;
    }
    const std::array<Vector2d, 4> outer = Corners(object);
    const std::array<Vector2d, 4> half = Corners(Shrink(object, kSideShrink));
    for (size_t k = 0; k < 4; ++k) {
        if (Inside(frame, outer[k]) && Inside(frame, outer[(k + 1) % 4]) && Inside(frame, half[(k + 2) % 4]) &&
            Inside(frame, half[(k + 3) % 4])) {
            return true;
        }
    }
    return false;
}

double AreaOf(const Rectangle& r) { return r.width * r.height; }

// The viewer objects without a parent that `container` holds, in the order
// the scene's index gives them (topmost first).
std::vector<ZObject*> ContentCandidates(const Scene& scene, const ZObject& container) {
    const Rectangle frame = container.GetWorldBounds();
    std::vector<ZObject*> found;
    for (SceneEntity* entity : scene.GetEntitiesInRect(frame)) {
        if (entity->GetKind() != SceneEntity::kViewerObject) {
            continue;
        }
        auto* object = static_cast<ZObject*>(entity);
        if (object->HasParent()) {
            continue;
        }
        const Rectangle bounds = object->GetWorldBounds();
        if (IsContained(frame, bounds) && AreaOf(frame) >= AreaOf(bounds)) {
            found.push_back(object);
        }
    }
    return found;
}

const std::unordered_set<ZObject*>& EmptySet() {
    static const std::unordered_set<ZObject*> empty;
    return empty;
}

}  // namespace

ContainmentMap::ContainmentMap() { entries_.max_load_factor(1.0f); }

bool ContainmentMap::Contains(const ZObject* container, const ZObject* content) const {
    const ContainmentEntry* entry = Find(container);
    return entry != nullptr && entry->contents.count(const_cast<ZObject*>(content)) != 0;
}

void ContainmentMap::Add(ZObject* container, ZObject* content) {
    entries_[container].contents.insert(content);
    entries_[content].containers.insert(container);
}

const ContainmentEntry* ContainmentMap::Find(const ZObject* object) const {
    auto it = entries_.find(object);
    return it != entries_.end() ? &it->second : nullptr;
}

const std::unordered_set<ZObject*>& ContainmentMap::GetContainers(const ZObject* object) const {
    const ContainmentEntry* entry = Find(object);
    return entry != nullptr ? entry->containers : EmptySet();
}

const std::unordered_set<ZObject*>& ContainmentMap::GetContents(const ZObject* object) const {
    const ContainmentEntry* entry = Find(object);
    return entry != nullptr ? entry->contents : EmptySet();
}

// The frames and closed shapes are the kinds that hold children, groups
// aside: a group's children are its own, not what lies inside it.
bool IsContainerType(const ZObject& object) {
    return object.CanHaveChildren() && object.GetType() != ZObjectType::Group;
}

ContainmentMap BuildContainmentMap(const Scene& scene) {
    ContainmentMap map;
    for (ZObject* container : scene.GetEntities()) {
        if (!IsContainerType(*container)) {
            continue;
        }
        for (ZObject* content : ContentCandidates(scene, *container)) {
            if (content != container && !map.Contains(content, container)) {
                map.Add(container, content);
            }
        }
    }
    return map;
}

}  // namespace zavra::viewer
