#pragma once
// The culling index of a render scene: a linear quadtree of 7 levels over the
// world bounds the scene had when the tree was built. Every entity sits in the
// one node that holds its whole box (clamped into border nodes when it lies
// outside the tree's bounds); the entity keeps its node and its place in the
// node's list, for constant-time removal. An entity sits in one tree at a
// time (its scene's).
#include <cstddef>
#include <vector>

#include "foundation/QuadTree.h"
#include "foundation/Rectangle.h"

namespace zavra::render {

class Entity;

class SceneQuadTree {
public:
    static constexpr int kLevels = 7;

    explicit SceneQuadTree(const Rectangle& bounds);

    void Insert(Entity* entity);
    // Insert, with the entity's box (BoxOf) already at hand.
    void Insert(Entity* entity, const Rectangle& box);
    // An entity the tree does not hold is ignored.
    void Remove(Entity* entity);
    // Appends the entities whose boxes may meet q: every entity that meets it
    // on closed intervals, plus possibly entities of border nodes when q
    // reaches past the tree's bounds. No entity is appended twice.
    void Query(const Rectangle& q, std::vector<Entity*>& out) const;

    const QuadTree& GetAddressing() const { return addressing_; }
    // Narrower than one unit on an axis: every entity lands in one node.
    bool IsDegenerate() const;
    size_t GetEntityCount() const { return count_; }
    // The node an entity sits in, or -1.
    int GetNodeOf(const Entity* entity) const;
    const std::vector<Entity*>& GetNode(int index) const { return nodes_[size_t(index)]; }

    // The box of an entity's world bounds as position and size.
    static Rectangle BoxOf(const Entity& entity);

private:
    // True when the entity is in this tree, where it says it is.
    bool Holds(const Entity* entity) const;
    void TakeWhole(int node, std::vector<Entity*>& out) const;
    void Scan(int node, const Rectangle& q, std::vector<Entity*>& out) const;

    QuadTree addressing_;
    std::vector<std::vector<Entity*>> nodes_;
    size_t count_ = 0;
};

}  // namespace zavra::render
