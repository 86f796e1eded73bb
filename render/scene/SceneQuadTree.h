#pragma once
// The culling index of a render scene: a linear quadtree of 7 levels over the
// world bounds the scene had when the tree was built. Every entity sits in the
// one node that holds its whole box (clamped into border nodes when it lies
// outside the tree's bounds); the entity keeps its node and its place in the
// node's list, for constant-time removal. An entity sits in one tree at a
// time (its scene's). Beside each entity a node keeps its box and what the
// renderer's size test and depth order read (SizeTestFields), so that a
// frame that draws an entity from what it kept need not read the entity at
// all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/QuadTree.h"
#include "foundation/Rectangle.h"

namespace zavra::render {

class Entity;

class SceneQuadTree {
public:
    static constexpr int kLevels = 7;

    // An entity's position (its transform's translation), bounding radius
    // and depth key, as they were when it was inserted or its depth last set.
    struct SizeTestFields {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        double radius = 0.0;
        uint64_t depth = 0;

        static SizeTestFields Of(const Entity& entity);
    };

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
    // The same, appending each entity's fields to `fields` in step with `out`.
    void Query(const Rectangle& q, std::vector<Entity*>& out, std::vector<SizeTestFields>& fields) const;
    // Takes a held entity's new depth key; an entity the tree does not hold
    // takes it when inserted.
    void NoteDepth(const Entity* entity);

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
    void Query(const Rectangle& q, std::vector<Entity*>& out, std::vector<SizeTestFields>* fields) const;
    // True when the entity is in this tree, where it says it is.
    bool Holds(const Entity* entity) const;
    void TakeWhole(int node, std::vector<Entity*>& out, std::vector<SizeTestFields>* fields) const;
    void Scan(int node, const Rectangle& q, std::vector<Entity*>& out, std::vector<SizeTestFields>* fields) const;

    QuadTree addressing_;
    std::vector<std::vector<Entity*>> nodes_;
    // In step with nodes_: the fields, and the boxes the entities were
    // inserted with (a query that meets a node in part tests them).
    std::vector<std::vector<SizeTestFields>> fields_;
    std::vector<std::vector<Rectangle>> boxes_;
    size_t count_ = 0;
};

}  // namespace zavra::render
