#pragma once
// The scene's spatial index: a five-level quadtree over a fixed area (the
// scene's bounds when it was built) with one entity list per node. Each
// entity sits in the deepest node whose cell holds both corners of its world
// bounds, so a query visits the nodes its rectangle spans and their
// ancestors, and moving an entity costs one swap-removal and one insertion.
//
// The index does not own its entities; the scene removes or rebuilds it
// before they die. Entities whose world bounds are not finite numbers are
// kept apart: no finite rectangle can meet them, so no query returns them.
// Each entity carries its own place in the index (SceneEntity), marked with
// the index's serial number, so finding an entity's place takes no lookup.
// An entity belongs to one index at a time (the scene keeps one): inserted
// into a second, it counts as absent from the first, which can then
// neither move nor remove it.
//
// Threads: the frame thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/QuadTree.h"
#include "foundation/Rectangle.h"

namespace zavra::viewer {

class SceneEntity;

// Rectangle tests shared by the index and the scene's queries. Rectangles
// are closed: touching edges meet, and edges may coincide for LiesInside.
bool BoundsMeet(const Rectangle& b, const Rectangle& r);
bool LiesInside(const Rectangle& inner, const Rectangle& outer);
// All four edges are finite numbers.
bool IsFiniteRectangle(const Rectangle& r);

class SceneIndex {
public:
    static constexpr int kLevels = 5;
    // (4^5 - 1) / 3 lists, level 1 first, each level row by row.
    static constexpr int kNodeCount = 341;
    // GetNodeOf for an entity with non-finite world bounds.
    static constexpr int kUnplaced = kNodeCount;

    // How a query treats the nodes at the rim of its rectangle when the
    // rectangle reaches past the index area on that side.
    enum class RimNodes {
        // Take every entity of such nodes without a test: cheap for large
        // rectangles, but it may return entities that do not meet the
        // rectangle.
        kTakeWhole,
        // Test every entity of every partly covered node: exact.
        kTest,
    };

    explicit SceneIndex(const Rectangle& area);
    SceneIndex(const SceneIndex&) = delete;
    SceneIndex& operator=(const SceneIndex&) = delete;

    const Rectangle& GetArea() const { return tree_.bounds; }
    // Whether the bounds lie inside the area, edges included.
    bool Holds(const Rectangle& bounds) const;

    // Adds the entity with its current world bounds; an entity already in
    // the index moves.
    void Insert(SceneEntity& entity, const Rectangle& worldBounds);
    // Nothing for an entity that is not in the index.
    void Remove(SceneEntity& entity);
    // Asks the memory system for the entity's place, for an Insert a little
    // later; only a hint.
    static void Prefetch(const SceneEntity& entity);
    bool Contains(const SceneEntity& entity) const;
    // The world bounds the entity was last inserted with, null when it is
    // not in the index.
    const Rectangle* GetBoundsOf(const SceneEntity& entity) const;
    size_t GetCount() const { return count_; }
    // The node list holding the entity (0 to 340, or kUnplaced), -1 when the
    // entity is not in the index.
    int GetNodeOf(const SceneEntity& entity) const;
    // The entities of node list `node` (0 to kNodeCount - 1) in list order,
    // the order in which a query that visits the node meets them.
    const std::vector<SceneEntity*>& GetNodeList(int node) const { return nodes_[static_cast<size_t>(node)]; }
    const QuadTree& GetTree() const { return tree_; }

    // Appends the indexed entities whose world bounds meet the rectangle
    // (touching edges meet), each once, in node-visiting order; with
    // kTakeWhole also the whole content of the rim nodes on the sides where
    // the rectangle reaches past the area. A rectangle with a NaN edge
    // finds nothing.
    void Query(const Rectangle& rect, RimNodes rim, std::vector<SceneEntity*>& out) const;

private:
    int NodeAt(int level, int cx, int cy) const;
    // Takes the entity out of the node list it is in.
    void Unlink(const SceneEntity& entity);
    void TakeWhole(int node, std::vector<SceneEntity*>& out) const;
    void Test(int node, const Rectangle& rect, std::vector<SceneEntity*>& out) const;

    QuadTree tree_;
    // kNodeCount node lists, then the list of unplaced entities.
    std::vector<std::vector<SceneEntity*>> nodes_;
    // Never 0, never used by another index.
    const uint64_t serial_;
    size_t count_ = 0;
};

}  // namespace zavra::viewer
