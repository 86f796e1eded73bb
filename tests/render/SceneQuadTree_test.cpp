// The culling tree against a plain scan of every entity's box: after any
// sequence of inserts, moves (an entity inserted again after its bounds
// changed) and removals, a query inside the tree's bounds returns exactly
// the entities whose boxes meet it, each once, and every held entity sits in
// one node's list, once.

#include "render/scene/SceneQuadTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "render/scene/Entity.h"

namespace zavra::render {
namespace {

// A unit box at the origin, placed and sized by its transform.
class BoxEntity final : public Entity {
public:
    BoxEntity() : Entity(EntityKind::Canvas, nullptr) {}
    BoundingBox<float> GetLocalBounds() override { return {{0.0f, 0.0f}, {1.0f, 1.0f}}; }
    void Invalidate() override {}
};

bool Meets(const BoundingBox<double>& b, const Rectangle& q) {
    return q.x <= b.max.x && b.min.x <= q.x + q.width && q.y <= b.max.y && b.min.y <= q.y + q.height;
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
            tree.Query(query, found);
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
            switch (random() % 4) {
            case 0:  // move: new bounds, then inserted again (held or not)
                place(*entity);
                [[fallthrough]];
            case 1:  // inserted again where it stands
                tree.Insert(entity);
                held.insert(entity);
                break;
            default:  // removed, held or not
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

}  // namespace
}  // namespace zavra::render
