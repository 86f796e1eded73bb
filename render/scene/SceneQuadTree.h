#pragma once
// The culling index of a render scene: a linear quadtree of 7 levels over the
// world bounds the scene had when the tree was built. Every entity sits in the
// one node that holds its whole box (clamped into border nodes when it lies
// outside the tree's bounds); a side map finds an entity's node for
// constant-time removal.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "foundation/QuadTree.h"
#include "foundation/Rectangle.h"

namespace zavra::render {

class Entity;

class SceneQuadTree {
public:
    static constexpr int kLevels = 7;

    explicit SceneQuadTree(const Rectangle& bounds);

    // Room for `count` entities, so that inserting them rehashes nothing.
    void Reserve(size_t count) { where_.reserve(count); }
    void Insert(Entity* entity);
    // An entity the tree does not hold is ignored.
    void Remove(Entity* entity);
    // Appends the entities whose boxes may meet q: every entity that meets it
    // on closed intervals, plus possibly entities of border nodes when q
    // reaches past the tree's bounds. No entity is appended twice.
    void Query(const Rectangle& q, std::vector<Entity*>& out) const;

    const QuadTree& GetAddressing() const { return addressing_; }
    // Narrower than one unit on an axis: every entity lands in one node.
    bool IsDegenerate() const;
    size_t GetEntityCount() const { return where_.size(); }
    // The node an entity sits in, or -1.
    int GetNodeOf(const Entity* entity) const;
    const std::vector<Entity*>& GetNode(int index) const { return nodes_[size_t(index)]; }

    // The box of an entity's world bounds as position and size.
    static Rectangle BoxOf(const Entity& entity);

private:
    struct Slot {
        int node = 0;
        size_t position = 0;
    };
    void TakeWhole(int node, std::vector<Entity*>& out) const;
    void Scan(int node, const Rectangle& q, std::vector<Entity*>& out) const;

    QuadTree addressing_;
    std::vector<std::vector<Entity*>> nodes_;
    std::unordered_map<const Entity*, Slot> where_;
};

}  // namespace zavra::render
