/*
 * Keeps a scene's entities in the node lists of a quadtree and finds those near a rectangle
 * through the nodes it touches. Insert picks the node from the bounds it is given and writes that
 * place into the entity; Remove and the lookups work from this record, which counts only while its
 * serial matches the index. Query chooses lists by the inserted bounds but tests current world
 * bounds, so a moved entity has to be inserted again.
 */
#include "viewer/scene/SceneIndex.h"

#include <atomic>
#include <cmath>

#include "viewer/scene/SceneEntity.h"

namespace zavra::viewer {

namespace {

// Relative slack of Holds: a few units in the last place of a double.
constexpr double kEdgeSlack = 1e-14;

// Raised before use, so the first index gets 1. A rebuilt index has a new serial, which makes the
// places that entities still carry from the old one count as absent.
std::atomic<uint64_t> lastIndexSerial{0};

}  // namespace

bool BoundsMeet(const Rectangle& b, const Rectangle& r) {
    return b.x + b.width >= r.x && r.x + r.width >= b.x && b.y + b.height >= r.y && r.y + r.height >= b.y;
}

bool LiesInside(const Rectangle& b, const Rectangle& r) {
    return b.y >= r.y && r.y + r.height >= b.y + b.height && b.x >= r.x && r.x + r.width >= b.x + b.width;
}

// The far edges are tested as sums because finite parts can overflow: an x and a width of 1e308
// each add up to infinity.
bool IsFiniteRectangle(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.x + r.width) &&
           std::isfinite(r.y + r.height);
}

SceneIndex::SceneIndex(const Rectangle& area)
    : tree_(area, kLevels), nodes_(kNodeCount + 1), serial_(++lastIndexSerial) {}

// The area's far edges are x + width of a union whose width was taken as
// edge - x, which can round below the farthest object's own edge; without a
// little slack that object would count as outside, and every change of it
// would rebuild the index over the same area.
bool SceneIndex::Holds(const Rectangle& bounds) const {
    const Rectangle& a = GetArea();
    const double slackX = kEdgeSlack * (std::fabs(a.x) + std::fabs(a.width));
    const double slackY = kEdgeSlack * (std::fabs(a.y) + std::fabs(a.height));
    return LiesInside(bounds, Rectangle(a.x - slackX, a.y - slackY, a.width + 2 * slackX, a.height + 2 * slackY));
}

// Level n has 2^(n-1) cells a side, so the shift multiplies the row by the row length: cell (2, 1)
// of level 3 is list 5 + 2 + 4 = 11.
int SceneIndex::NodeAt(int level, int cx, int cy) const {
    return tree_.levelStart[static_cast<size_t>(level)] + cx + (cy << (level - 1));
}

bool SceneIndex::Contains(const SceneEntity& entity) const { return entity.indexPlace_.index == serial_; }

void SceneIndex::Insert(SceneEntity& entity, const Rectangle& bounds) {
    int node = kUnplaced;
    if (IsFiniteRectangle(bounds)) {
        const QuadTree::CellRange c = tree_.GetCellRange(bounds);
        node = tree_.GetNodeIndex(tree_.GetLevel(c.x0, c.y0, c.x1, c.y1), c.x0, c.y0);
    }
    // Unlink reads the old place, so it must run before the new one is written below.
    if (Contains(entity)) {
        Unlink(entity);
    } else {
        ++count_;
    }
    std::vector<SceneEntity*>& list = nodes_[static_cast<size_t>(node)];
    list.push_back(&entity);
    entity.indexPlace_ = SceneEntity::IndexPlace{serial_, node, list.size() - 1, bounds};
}

void SceneIndex::Unlink(const SceneEntity& entity) {
    const SceneEntity::IndexPlace& place = entity.indexPlace_;
    std::vector<SceneEntity*>& list = nodes_[static_cast<size_t>(place.node)];
    // The last entity fills the gap: taking B out of [A, B, C, D] leaves [A, D, C], with D now at
    // position 1.
    if (place.position + 1 != list.size()) {
        SceneEntity* last = list.back();
        list[place.position] = last;
        // The last entity may since have gone into another index; its place then describes a list
        // there and must stay as it is.
        if (Contains(*last)) last->indexPlace_.position = place.position;
    }
    list.pop_back();
}

void SceneIndex::Prefetch(const SceneEntity& entity) { __builtin_prefetch(&entity.indexPlace_, 1); }

void SceneIndex::Remove(SceneEntity& entity) {
    if (!Contains(entity)) return;
    Unlink(entity);
    entity.indexPlace_ = SceneEntity::IndexPlace{};
    --count_;
}

const Rectangle* SceneIndex::GetBoundsOf(const SceneEntity& entity) const {
    return Contains(entity) ? &entity.indexPlace_.bounds : nullptr;
}

int SceneIndex::GetNodeOf(const SceneEntity& entity) const { return Contains(entity) ? entity.indexPlace_.node : -1; }

void SceneIndex::TakeWhole(int node, std::vector<SceneEntity*>& out) const {
    const std::vector<SceneEntity*>& list = nodes_[static_cast<size_t>(node)];
    out.insert(out.end(), list.begin(), list.end());
}

void SceneIndex::Test(int node, const Rectangle& rect, std::vector<SceneEntity*>& out) const {
    for (SceneEntity* entity : nodes_[static_cast<size_t>(node)]) {
        if (BoundsMeet(entity->GetWorldBounds(), rect)) out.push_back(entity);
    }
}

void SceneIndex::Query(const Rectangle& rect, RimNodes rim, std::vector<SceneEntity*>& out) const {
    if (std::isnan(rect.x + rect.width) || std::isnan(rect.y + rect.height)) return;
    const QuadTree::CellRange c = tree_.GetCellRange(rect);
    const bool whole = rim == RimNodes::kTakeWhole;
    const auto visitRim = [&](int node, bool pastArea) {
        if (whole && pastArea) {
            TakeWhole(node, out);
        } else {
            Test(node, rect, out);
        }
    };
    // The deepest level at which one cell covers the whole range. Cells x 5 to 6 in row 3 give
    // level 3, since 5 >> 2 and 6 >> 2 are both 1; levels 3 to 5 are walked first, then the
    // ancestors on 2 and 1.
    const int first = tree_.GetLevel(c.x0, c.y0, c.x1, c.y1);
    for (int level = first; level <= kLevels; ++level) {
        const int s = kLevels - level;
        const int x0 = c.x0 >> s, y0 = c.y0 >> s, x1 = c.x1 >> s, y1 = c.y1 >> s;
        for (int x = x0; x <= x1; ++x) visitRim(NodeAt(level, x, y0), c.top);
        for (int y = y0 + 1; y < y1; ++y) {
            visitRim(NodeAt(level, x0, y), c.left);
            // Inner nodes lie wholly inside the rectangle.
            for (int x = x0 + 1; x < x1; ++x) TakeWhole(NodeAt(level, x, y), out);
            // Skipped for a single column: the left rim has visited it already, and a second visit
            // would return its entities twice.
            if (x1 > x0) visitRim(NodeAt(level, x1, y), c.right);
        }
        if (y1 > y0) {
            for (int x = x0; x <= x1; ++x) visitRim(NodeAt(level, x, y1), c.bottom);
        }
    }
    for (int level = first - 1; level >= 1; --level) {
        Test(tree_.GetNodeIndex(level, c.x0, c.y0), rect, out);
    }
}

}  // namespace zavra::viewer
