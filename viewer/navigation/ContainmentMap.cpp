#include "viewer/navigation/ContainmentMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/Rectangle.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/SceneIndex.h"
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

// The objects that can be contents (viewer objects without a parent whose
// world bounds are finite numbers: the scene's index keeps the others apart
// and no query finds them), each with its world bounds computed once, in
// buckets of a uniform grid by the centre of its bounds. A candidate must
// have its centre inside the container, so a container looks only at the
// buckets its bounds span instead of querying the index, whose tests
// compute every visited entity's world bounds anew.
class ContentGrid {
public:
    explicit ContentGrid(const Scene& scene) {
        for (ZObject* object : scene.GetEntities()) {
            if (object->GetKind() != SceneEntity::kViewerObject || object->HasParent()) continue;
            const Rectangle bounds = object->GetWorldBounds();
            if (!IsFiniteRectangle(bounds)) continue;
            items_.push_back(Item{object, bounds, CenterOf(bounds)});
        }
        if (items_.empty()) return;
        double x0 = items_[0].center.x, y0 = items_[0].center.y, x1 = x0, y1 = y0;
        for (const Item& item : items_) {
            x0 = std::min(x0, item.center.x);
            x1 = std::max(x1, item.center.x);
            y0 = std::min(y0, item.center.y);
            y1 = std::max(y1, item.center.y);
        }
        side_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(items_.size()))), 1, 1024);
        originX_ = x0;
        originY_ = y0;
        // A centre sum of two finite numbers may overflow to infinity only
        // for absurd documents; a zero or non-finite scale puts everything
        // in the first column or row, which stays correct, just slower.
        scaleX_ = x1 > x0 ? side_ / (x1 - x0) : 0.0;
        scaleY_ = y1 > y0 ? side_ / (y1 - y0) : 0.0;
        if (!std::isfinite(scaleX_)) scaleX_ = 0.0;
        if (!std::isfinite(scaleY_)) scaleY_ = 0.0;
        // Counting sort into one array: no allocation per bucket.
        start_.assign(static_cast<size_t>(side_) * side_ + 1, 0);
        std::vector<size_t> bucketOf(items_.size());
        for (size_t i = 0; i < items_.size(); ++i) {
            bucketOf[i] = Bucket(Cell(items_[i].center.x, originX_, scaleX_), Cell(items_[i].center.y, originY_, scaleY_));
            ++start_[bucketOf[i] + 1];
        }
        for (size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
        std::vector<size_t> next(start_.begin(), start_.end() - 1);
        sorted_.resize(items_.size());
        for (size_t i = 0; i < items_.size(); ++i) sorted_[next[bucketOf[i]]++] = static_cast<uint32_t>(i);
    }

    // Calls `visit(object)` for every candidate `container` holds, each once.
    template <typename Visit>
    void ForEachContent(const ZObject& container, Visit&& visit) const {
        if (items_.empty()) return;
        const Rectangle frame = container.GetWorldBounds();
        // No centre lies inside a frame with a NaN edge.
        if (std::isnan(frame.x + frame.width) || std::isnan(frame.y + frame.height)) return;
        const double frameArea = AreaOf(frame);
        // The cell of a coordinate never decreases as it grows, so every
        // centre inside the frame lies in the cells of the frame's edges or
        // between them.
        const int cx0 = Cell(frame.x, originX_, scaleX_), cx1 = Cell(frame.x + frame.width, originX_, scaleX_);
        const int cy0 = Cell(frame.y, originY_, scaleY_), cy1 = Cell(frame.y + frame.height, originY_, scaleY_);
        for (int cy = cy0; cy <= cy1; ++cy) {
            for (int cx = cx0; cx <= cx1; ++cx) {
                const size_t b = Bucket(cx, cy);
                for (size_t k = start_[b]; k < start_[b + 1]; ++k) {
                    const Item& item = items_[sorted_[k]];
                    if (!Inside(frame, item.center)) continue;
                    if (IsContained(frame, item.bounds) && frameArea >= AreaOf(item.bounds)) visit(item.object);
                }
            }
        }
    }

private:
    struct Item {
        ZObject* object;
        Rectangle bounds;
        Vector2d center;
    };

    // Saturating: huge, infinite and NaN products land in the outer cells.
    int Cell(double coordinate, double origin, double scale) const {
        const double product = (coordinate - origin) * scale;
        if (!(product > 0.0)) return 0;
        if (product >= side_ - 1) return side_ - 1;
        return static_cast<int>(product);
    }
    size_t Bucket(int cx, int cy) const { return static_cast<size_t>(cy) * static_cast<size_t>(side_) + static_cast<size_t>(cx); }

    std::vector<Item> items_;
    std::vector<size_t> start_;
    std::vector<uint32_t> sorted_;
    int side_ = 1;
    double originX_ = 0.0, originY_ = 0.0, scaleX_ = 0.0, scaleY_ = 0.0;
};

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
    // Nothing moves while the map is built: each object's world bounds are
    // worked out once, for the grid and again as a container.
    const WorldBoundsBatch batch;
    ContainmentMap map;
    const ContentGrid grid(scene);
    for (ZObject* container : scene.GetEntities()) {
        if (!IsContainerType(*container)) {
            continue;
        }
        grid.ForEachContent(*container, [&](ZObject* content) {
            if (content != container && !map.Contains(content, container)) {
                map.Add(container, content);
            }
        });
    }
    return map;
}

}  // namespace zavra::viewer
