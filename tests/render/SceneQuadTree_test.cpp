// The culling tree against a plain scan of every entity's box: after any
// sequence of inserts, moves (an entity inserted again after its bounds
// changed) and removals, a query inside the tree's bounds returns exactly
// the entities whose boxes meet it, each once, and every held entity sits in
// one node's list, once. What a query gives beside each entity for the
// renderer's size test is the entity's own, after any change a scene sees.

#include "render/scene/SceneQuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "render/scene/Entity.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render {
namespace {

// A unit box at the origin, placed and sized by its transform.
class BoxEntity final : public Entity {
public:
    explicit BoxEntity(SceneLocal* scene = nullptr) : Entity(EntityKind::Canvas, scene) {}
    BoundingBox<float> GetLocalBounds() override { return {{0.0f, 0.0f}, {1.0f, 1.0f}}; }
    void Invalidate() override {}
};

bool Meets(const BoundingBox<double>& b, const Rectangle& q) {
    return q.x <= b.max.x && b.min.x <= q.x + q.width && q.y <= b.max.y && b.min.y <= q.y + q.height;
}

// Each entity found came with its own position, bounding radius and depth.
void ExpectFieldsOfTheirEntities(const std::vector<Entity*>& found,
                                 const std::vector<SceneQuadTree::SizeTestFields>& fields) {
    ASSERT_EQ(fields.size(), found.size());
    for (size_t i = 0; i < found.size(); ++i) {
        const Entity& entity = *found[i];
        const SceneQuadTree::SizeTestFields& f = fields[i];
        EXPECT_EQ(f.x, entity.GetPosition().x) << "entity " << i;
        EXPECT_EQ(f.y, entity.GetPosition().y) << "entity " << i;
        EXPECT_EQ(f.z, entity.GetPosition().z) << "entity " << i;
        EXPECT_EQ(f.radius, entity.GetBoundingRadius()) << "entity " << i;
        EXPECT_EQ(f.depth, entity.GetDepth()) << "entity " << i;
    }
}

TEST(SceneQuadTree, QueriesMatchAScanOfEveryBoxThroughInsertsMovesAndRemovals) {
    const double side = 1000.0;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Sizes from a speck to a third of the world, so that entities land on
    // every level, and boxes that stay inside the bounds.
    const auto place = [&](Entity& entity) {
        const double w = side * std::pow(unit(random), 4.0) / 3.0;
        const double h = side * std::pow(unit(random), 4.0) / 3.0;
        entity.SetPositionScaleRotation({unit(random) * (side - w), unit(random) * (side - h)}, {w, h}, 0.0);
    };

    std::vector<std::unique_ptr<BoxEntity>> entities(600);
    for (auto& entity : entities) {
        entity = std::make_unique<BoxEntity>();
        place(*entity);
    }
    SceneQuadTree tree(Rectangle(0, 0, side, side));
    std::set<const Entity*> held;
    for (size_t i = 0; i < entities.size() / 2; ++i) {
        tree.Insert(entities[i].get());
        held.insert(entities[i].get());
    }

    const auto check = [&](int round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(tree.GetEntityCount(), held.size());
        std::vector<int> seen(size_t(tree.GetAddressing().GetNodeCount()), 0);
        for (const auto& entity : entities) {
            const int node = tree.GetNodeOf(entity.get());
            if (held.count(entity.get()) == 0) {
                EXPECT_EQ(node, -1);
                continue;
            }
            ASSERT_GE(node, 0);
            const std::vector<Entity*>& list = tree.GetNode(node);
            EXPECT_EQ(std::count(list.begin(), list.end(), entity.get()), 1);
        }
        size_t listed = 0;
        for (int node = 0; node < tree.GetAddressing().GetNodeCount(); ++node) listed += tree.GetNode(node).size();
        EXPECT_EQ(listed, held.size());
        for (int q = 0; q < 20; ++q) {
            const double w = side * unit(random) * unit(random), h = side * unit(random) * unit(random);
            const Rectangle query(unit(random) * (side - w), unit(random) * (side - h), w, h);
            std::vector<Entity*> found;
            std::vector<SceneQuadTree::SizeTestFields> fields;
            tree.Query(query, found, fields);
            ExpectFieldsOfTheirEntities(found, fields);
            std::vector<Entity*> expected;
            for (const auto& entity : entities) {
                if (held.count(entity.get()) != 0 && Meets(entity->GetWorldBounds(), query))
                    expected.push_back(entity.get());
            }
            std::sort(found.begin(), found.end());
            EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "an entity came twice";
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(found, expected);
        }
    };

    check(0);
    for (int round = 1; round <= 40; ++round) {
        for (int op = 0; op < 50; ++op) {
            BoxEntity* entity = entities[random() % entities.size()].get();
            switch (random() % 5) {
            case 4:  // a new depth key, told to the tree (held or not)
                entity->SetDepth(random());
                tree.NoteDepth(entity);
                break;
            case 0:  // move: new bounds, then inserted again (held or not)
                place(*entity);
                [[fallthrough]];
            case 1:  // inserted again where it stands
                tree.Insert(entity);
                held.insert(entity);
                break;
            case 2:
            case 3:  // removed, held or not
                tree.Remove(entity);
                held.erase(entity);
                break;
            }
        }
        check(round);
    }
}

// A scene builds its tree anew over the same entities: a tree that does not
// hold an entity neither finds it nor, asked to remove it, disturbs itself or
// the tree that does, even where both number their nodes alike.
TEST(SceneQuadTree, ATreeLeavesAloneTheEntitiesItDoesNotHold) {
    const auto make = [](size_t count, double y) {
        std::vector<std::unique_ptr<BoxEntity>> made(count);
        for (size_t i = 0; i < count; ++i) {
            made[i] = std::make_unique<BoxEntity>();
            made[i]->SetPositionScaleRotation({double(i) * 9.0, y + double(i % 3) * 20.0}, {4.0 + double(i), 4.0}, 0.0);
        }
        return made;
    };
    const std::vector<std::unique_ptr<BoxEntity>> firsts = make(12, 0.0);
    const std::vector<std::unique_ptr<BoxEntity>> seconds = make(4, 2.0);
    SceneQuadTree first(Rectangle(0, 0, 120, 120));
    SceneQuadTree second(Rectangle(0, 0, 120, 120));
    for (const auto& entity : firsts)
        first.Insert(entity.get());
    for (const auto& entity : seconds)
        second.Insert(entity.get());
    for (const auto& entity : firsts) {
        EXPECT_EQ(second.GetNodeOf(entity.get()), -1);
        second.Remove(entity.get());
    }
    for (const auto& entity : seconds) {
        EXPECT_EQ(first.GetNodeOf(entity.get()), -1);
        first.Remove(entity.get());
    }
    const auto expectHeld = [](const SceneQuadTree& tree, const std::vector<std::unique_ptr<BoxEntity>>& held) {
        EXPECT_EQ(tree.GetEntityCount(), held.size());
        std::vector<Entity*> found;
        tree.Query(Rectangle(0, 0, 120, 120), found);
        std::vector<Entity*> expected;
        for (const auto& entity : held) {
            expected.push_back(entity.get());
            const int node = tree.GetNodeOf(entity.get());
            ASSERT_GE(node, 0);
            EXPECT_EQ(std::count(tree.GetNode(node).begin(), tree.GetNode(node).end(), entity.get()), 1);
        }
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    };
    expectHeld(first, firsts);
    expectHeld(second, seconds);
}

// A scene's entities changed through their own setters (and the scene's
// calls), each change followed by the index update of the next frame: what a
// query of the whole scene gives beside each entity is the entity's own.
TEST(SceneQuadTree, WhatAQueryGivesBesideEachEntityFollowsItsChanges) {
    SceneLocal scene;
    std::vector<BoxEntity*> entities;
    const auto add = [&](double x, double y) {
        auto made = std::make_unique<BoxEntity>(&scene);
        made->SetPositionScaleRotation({x, y}, {4.0, 4.0}, 0.0);
        made->SetDepth(entities.size());
        entities.push_back(made.get());
        scene.AddEntity(std::move(made));
    };
    for (int i = 0; i < 40; ++i) add(double(i % 8) * 12.0, double(i / 8) * 12.0);
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"a depth key set", [&] { entities[3]->SetDepth(900); }},
        {"put in a layer", [&] { entities[7]->SetLayer(2); }},
        {"put above another", [&] { entities[12]->SetDepthAbove(*entities[7], 5); }},
        {"moved by a position", [&] { entities[20]->SetPosition(30.5, 41.25, 0.0); }},
        {"scaled and turned", [&] { entities[21]->SetPositionScaleRotation({15.0, 5.0}, {9.0, 2.0}, 0.6); }},
        {"moved, then given a depth key before the update",
         [&] {
             entities[22]->SetPosition(60.0, 2.0, 0.0);
             entities[22]->SetDepth(77);
         }},
        {"another entity added", [&] { add(90.0, 90.0); }},
        {"entities destroyed (the last of a list takes their place)",
         [&] {
             for (size_t i : {0u, 9u}) {
                 scene.DestroyEntity(entities[i]);
                 entities[i] = entities.back();
                 entities.pop_back();
             }
         }},
        {"a depth key set after the destruction", [&] { entities[0]->SetDepth(5000); }},
    };
    const ViewDef view;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        scene.UpdateIndex(view);
        std::vector<Entity*> found;
        std::vector<SceneQuadTree::SizeTestFields> fields;
        scene.Query({{-1000.0f, -1000.0f}, {1000.0f, 1000.0f}}, found, fields);
        EXPECT_EQ(found.size(), entities.size());
        ExpectFieldsOfTheirEntities(found, fields);
    }
}

}  // namespace
}  // namespace zavra::render
