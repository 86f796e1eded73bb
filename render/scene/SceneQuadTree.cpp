/*
 * Files entities into the nodes of a fixed quadtree and answers which of them may meet a
 * rectangle. Insert picks a node from the box and writes node and place into the entity; Remove
 * and NoteDepth go straight there once Holds has confirmed it. The three lists of a node change
 * together, since one place indexes them all. Query tests stored boxes along the edge of its range
 * and copies whole lists inside it, without reading the entities.
 */
#include "render/scene/SceneQuadTree.h"

#include <cmath>

#include "render/scene/Entity.h"

namespace zavra::render {
namespace {

// Closed intervals: a box spanning 0 to 10 meets a query starting at 10, and a box of no size can
// still be found.
bool Meets(const Rectangle& e, const Rectangle& q)
{
    return q.x <= e.x + e.width && e.x <= q.x + q.width && q.y <= e.y + e.height && e.y <= q.y + q.height;
}

}  // namespace

SceneQuadTree::SceneQuadTree(const Rectangle& bounds) : addressing_(bounds, kLevels)
{
    nodes_.resize(size_t(addressing_.GetNodeCount()));
    fields_.resize(nodes_.size());
    boxes_.resize(nodes_.size());
}

SceneQuadTree::SizeTestFields SceneQuadTree::SizeTestFields::Of(const Entity& entity)
{
    const Vector4d position = entity.GetPosition();
    return {position.x, position.y, position.z, entity.GetBoundingRadius(), entity.GetDepth()};
}

Rectangle SceneQuadTree::BoxOf(const Entity& entity)
{
    const BoundingBox<double> b = entity.GetWorldBounds();
    return {b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y};
}

bool SceneQuadTree::IsDegenerate() const
{
    return !std::isfinite(addressing_.scaleX) || !std::isfinite(addressing_.scaleY);
}

bool SceneQuadTree::Holds(const Entity* entity) const
{
    const int node = entity->treeNode_;
    if (node < 0 || size_t(node) >= nodes_.size())
        return false;
    const std::vector<Entity*>& list = nodes_[size_t(node)];
    // Remove resets only the node, so the place is checked against the list before it is used.
    return entity->treePosition_ < list.size() && list[entity->treePosition_] == entity;
}

void SceneQuadTree::Insert(Entity* entity)
{
    Insert(entity, BoxOf(*entity));
}

void SceneQuadTree::Insert(Entity* entity, const Rectangle& box)
{
    // Inserting a held entity moves it; left in its old node as well, it could be appended twice
    // by one query.
    if (Holds(entity))
        Remove(entity);
    const int node = addressing_.GetNodeIndex(box);
    std::vector<Entity*>& list = nodes_[size_t(node)];
    entity->treeNode_ = node;
    entity->treePosition_ = uint32_t(list.size());
    list.push_back(entity);
    fields_[size_t(node)].push_back(SizeTestFields::Of(*entity));
    boxes_[size_t(node)].push_back(box);
    ++count_;
}

void SceneQuadTree::Remove(Entity* entity)
{
    if (!Holds(entity))
        return;
    std::vector<Entity*>& list = nodes_[size_t(entity->treeNode_)];
    std::vector<SizeTestFields>& fields = fields_[size_t(entity->treeNode_)];
    std::vector<Rectangle>& boxes = boxes_[size_t(entity->treeNode_)];
    const uint32_t position = entity->treePosition_;
    // The last entry fills the gap, so nothing shifts: removing place 1 of 5 moves the entry at
    // place 4 there. Its entity must learn the new place, or Holds would no longer find it.
    if (position + 1 != list.size()) {
        Entity* last = list.back();
        list[position] = last;
        fields[position] = fields.back();
        boxes[position] = boxes.back();
        last->treePosition_ = position;
    }
    list.pop_back();
    fields.pop_back();
    boxes.pop_back();
    entity->treeNode_ = -1;
    --count_;
}

int SceneQuadTree::GetNodeOf(const Entity* entity) const
{
    return Holds(entity) ? entity->treeNode_ : -1;
}

void SceneQuadTree::NoteDepth(const Entity* entity)
{
    if (Holds(entity))
        fields_[size_t(entity->treeNode_)][entity->treePosition_].depth = entity->GetDepth();
}

void SceneQuadTree::TakeWhole(int node, std::vector<Entity*>& out, std::vector<SizeTestFields>* fields) const
{
    const std::vector<Entity*>& list = nodes_[size_t(node)];
    out.insert(out.end(), list.begin(), list.end());
    if (fields != nullptr)
        fields->insert(fields->end(), fields_[size_t(node)].begin(), fields_[size_t(node)].end());
}

void SceneQuadTree::Scan(int node, const Rectangle& q, std::vector<Entity*>& out,
                         std::vector<SizeTestFields>* fields) const
{
    const std::vector<Entity*>& list = nodes_[size_t(node)];
    const std::vector<Rectangle>& boxes = boxes_[size_t(node)];
    for (size_t i = 0; i < list.size(); ++i) {
        if (!Meets(boxes[i], q))
            continue;
        out.push_back(list[i]);
        if (fields != nullptr)
            fields->push_back(fields_[size_t(node)][i]);
    }
}

void SceneQuadTree::Query(const Rectangle& q, std::vector<Entity*>& out) const
{
    Query(q, out, nullptr);
}

void SceneQuadTree::Query(const Rectangle& q, std::vector<Entity*>& out, std::vector<SizeTestFields>& fields) const
{
    Query(q, out, &fields);
}

void SceneQuadTree::Query(const Rectangle& q, std::vector<Entity*>& out, std::vector<SizeTestFields>* fields) const
{
    const QuadTree::CellRange c = addressing_.GetCellRange(q);
    const int base = addressing_.GetLevel(c.x0, c.y0, c.x1, c.y1);
    const auto scanOrTake = [&](int node, bool whole) {
        if (whole)
            TakeWhole(node, out, fields);
        else
            Scan(node, q, out, fields);
    };
    // Cell numbers are those of the finest level, and each coarser level drops one more bit: at k
    // = 5, cells 13 to 22 become columns 3 to 5, in rows of 16 nodes.
    for (int k = base; k <= kLevels; ++k) {
        const int s = kLevels - k;
        const int x0 = c.x0 >> s, x1 = c.x1 >> s, y0 = c.y0 >> s, y1 = c.y1 >> s;
        const int start = addressing_.levelStart[size_t(k)];
        const auto node = [&](int x, int y) { return start + x + (y << (k - 1)); };
        for (int x = x0; x <= x1; ++x)
            scanOrTake(node(x, y0), c.top);
        for (int y = y0 + 1; y < y1; ++y) {
            scanOrTake(node(x0, y), c.left);
            // Nodes strictly inside the range are covered by q, so their boxes need no test.
            for (int x = x0 + 1; x < x1; ++x)
                TakeWhole(node(x, y), out, fields);
            if (x1 > x0)
                scanOrTake(node(x1, y), c.right);
        }
        // A range of one row was finished above; visiting it again would append its entities
        // twice.
        if (y1 > y0) {
            for (int x = x0; x <= x1; ++x)
                scanOrTake(node(x, y1), c.bottom);
        }
    }
    // On the levels coarser than base the range falls into one node each, which its first cell
    // finds.
    for (int k = base - 1; k >= 1; --k)
        Scan(addressing_.GetNodeIndex(k, c.x0, c.y0), q, out, fields);
}

}  // namespace zavra::render
