// The render scene's entity list and its culling quadtree, checked against a
// brute-force search over the entities' world bounds.

#include "render/scene/SceneLocal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/ViewDef.h"
#include "render/scene/TextEntity.h"
#include "render/scene/XVGEntity.h"
#include "entities/SWFEntityLocal.h"

namespace zavra::render {
namespace scene_local_test {

// An entity whose world box is (x, y)-(x + w, y + h).
SWFEntity* Box(SceneLocal& scene, double x, double y, double w, double h)
{
    // SetPosition takes the centre, so half the size is added to the corner: Box(100, 100, 50, 50)
    // is centred at (125, 125). The size must be set as well, or the world box would not match.
    SWFEntity* e = scene.CreateSWFEntity();
    e->SetSize(float(w), float(h));
    e->SetPosition(x + w / 2, y + h / 2, 0);
    return e;
}

// Puts the corner with the smaller coordinates at (x, y). The extents are read back from the
// current world bounds, so the box keeps its size.
void MoveBox(Entity* e, double x, double y)
{
    const BoundingBox<double> b = e->GetWorldBounds();
    e->SetPosition(x + (b.max.x - b.min.x) / 2, y + (b.max.y - b.min.y) / 2, 0);
}

// The reference answer for Query: a linear scan that needs no tree. Both ends of a range count, so
// a box that merely touches the query's edge is a hit.
std::set<Entity*> BruteForce(const SceneLocal& scene, const BoundingBox<float>& q)
{
    std::set<Entity*> hits;
    for (const auto& e : scene.GetEntities()) {
        const BoundingBox<double> b = e->GetWorldBounds();
        if (q.min.x <= b.max.x && b.min.x <= q.max.x && q.min.y <= b.max.y && b.min.y <= q.max.y)
            hits.insert(e.get());
    }
    return hits;
}

// Returns a vector rather than a set, so that an entity reported twice stays visible to the
// caller.
std::vector<Entity*> Query(const SceneLocal& scene, const BoundingBox<float>& q)
{
    std::vector<Entity*> out;
    scene.Query(q, out);
    return out;
}

// The query holds every entity that meets the box, none twice; and exactly
// those when the box lies within the tree's bounds.
void ExpectAgreesWithBruteForce(const SceneLocal& scene, const BoundingBox<float>& q)
{
    // Needs a tree, so UpdateIndex must have run on the scene. Duplicates show up as a set smaller
    // than the vector.
    const std::vector<Entity*> found = Query(scene, q);
    const std::set<Entity*> unique(found.begin(), found.end());
    ASSERT_EQ(unique.size(), found.size()) << "an entity was returned twice";
    const std::set<Entity*> expected = BruteForce(scene, q);
    for (Entity* e : expected) {
        ASSERT_TRUE(unique.count(e)) << "missed entity " << e->GetSceneIndex();
    }
    // The width and height are subtracted in double, which keeps them exact enough for corners as
    // far out as 1e15.
    const Rectangle r(q.min.x, q.min.y, double(q.max.x) - q.min.x, double(q.max.y) - q.min.y);
    const QuadTree::CellRange c = scene.GetTree()->GetAddressing().GetCellRange(r);
    // A set flag means the query passes that side of the bounds. Extra entities are then allowed,
    // and just the two checks above apply.
    if (!c.left && !c.top && !c.right && !c.bottom) {
        EXPECT_EQ(unique, expected);
    }
}

// The range lo to hi limits the lower corner alone: with (-600, 1600, 400) a box may reach up to
// 2000. The braces draw the width before the height, so a seed gives the same boxes.
BoundingBox<float> RandomBox(std::mt19937& rng, float lo, float hi, float maxSize)
{
    std::uniform_real_distribution<float> pos(lo, hi), size(0, maxSize);
    const float x = pos(rng), y = pos(rng);
    return {{x, y}, {x + size(rng), y + size(rng)}};
}

TEST(SceneLocal, QueriesAgreeWithBruteForceThroughMovesAddsAndDestroys)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(1234);
    // `pos` spreads the first entities and so sets the extent of the tree; `far` reaches thousands
    // of units past it on both sides.
    std::uniform_real_distribution<double> pos(-500, 1500), size(0, 40), far(-6000, 8000), unit(0, 1);
    SceneLocal scene;
    for (int i = 0; i < 3000; ++i)
        Box(scene, pos(rng), pos(rng), size(rng), size(rng));
    const ViewDef view;
    scene.UpdateIndex(view);
    ASSERT_NE(scene.GetTree(), nullptr);
    EXPECT_FALSE(scene.GetTree()->IsDegenerate());
    for (int i = 0; i < 300; ++i)
        ExpectAgreesWithBruteForce(scene, RandomBox(rng, -600, 1600, 400));

    // Moves (some far outside the tree's bounds, some straddling them), new
    // entities and destroyed ones, then one index update.
    std::vector<Entity*> all;
    scene.GetAllEntities(all);
    for (Entity* e : all) {
        // One draw decides for each entity: 10% go far away, 10% move within the usual range, 5%
        // land around the corner at (1500, -500), and the remaining 75% stay put.
        const double u = unit(rng);
        if (u < 0.1)
            MoveBox(e, far(rng), far(rng));
        else if (u < 0.2)
            MoveBox(e, pos(rng), pos(rng));
        else if (u < 0.25)
            MoveBox(e, 1480 + 40 * unit(rng), -520 + 40 * unit(rng));
    }
    for (int i = 0; i < 500; ++i)
        Box(scene, far(rng), far(rng), 300 * unit(rng), 300 * unit(rng));
    for (int i = 0; i < 400; ++i) {
        // The list is fetched again in each round, because the pointer destroyed in the round
        // before must not be picked again.
        std::vector<Entity*> now;
        scene.GetAllEntities(now);
        scene.DestroyEntity(now[size_t(rng() % now.size())]);
    }
    // 3000 at first, 500 added, 400 destroyed.
    EXPECT_EQ(scene.GetEntityCount(), 3100u);
    scene.UpdateIndex(view);
    EXPECT_EQ(scene.GetDirtyCount(), 0u);
    EXPECT_EQ(scene.GetTree()->GetEntityCount(), scene.GetEntityCount());
    // An entity's scene index has to equal its slot in the list, also after 400 removals have
    // moved entities into gaps.
    for (size_t i = 0; i < scene.GetEntityCount(); ++i)
        ASSERT_EQ(scene.GetEntities()[i]->GetSceneIndex(), int64_t(i));
    for (int i = 0; i < 300; ++i)
        ExpectAgreesWithBruteForce(scene, RandomBox(rng, -600, 1600, 400));
    // Most of these boxes cross the bounds, so they mainly test that nothing is missed or returned
    // twice.
    for (int i = 0; i < 100; ++i)
        ExpectAgreesWithBruteForce(scene, RandomBox(rng, -9000, 9000, 4000));
    // Queries wholly outside the bounds still find what was moved there.
    ExpectAgreesWithBruteForce(scene, {{-7000, -7000}, {-600, 9000}});
    ExpectAgreesWithBruteForce(scene, {{1600, -7000}, {9000, -600}});
    // Corners too far out for a 32-bit cell number, on either side: the
    // query spans the whole grid, and an entity that reaches that far is
    // found from its far side.
    ExpectAgreesWithBruteForce(scene, {{-1e15f, -1e15f}, {1e15f, 1e15f}});
    ExpectAgreesWithBruteForce(scene, {{500, 500}, {1e15f, 1e15f}});
    Entity* huge = Box(scene, 100, 100, 1e15, 1e15);
    scene.UpdateIndex(view);
    const std::vector<Entity*> farHits = Query(scene, {{1400, 1400}, {1450, 1450}});
    EXPECT_NE(std::find(farHits.begin(), farHits.end(), huge), farHits.end());
    ExpectAgreesWithBruteForce(scene, {{1400, 1400}, {1450, 1450}});
}

TEST(SceneLocal, SceneIndexedWhileEmptyKeepsCullingOnceEntitiesArrive)
{
    struct Case {
        const char* name;
        // Entities present at the first index update.
        std::vector<BoundingBox<float>> initial;
    };
    // All three give a tree without usable area. The sliver is 300 high, but even with the origin
    // included its bounds are just 0.6 wide.
    const Case cases[] = {
        {"empty", {}},
        {"one point at the origin", {{{0, 0}, {0, 0}}}},
        {"a sliver narrower than one unit", {{{0.1f, 0}, {0.6f, 300}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneLocal scene;
        for (const auto& b : c.initial)
            Box(scene, b.min.x, b.min.y, b.max.x - b.min.x, b.max.y - b.min.y);
        scene.UpdateIndex(ViewDef());
        ASSERT_NE(scene.GetTree(), nullptr);
        EXPECT_TRUE(scene.GetTree()->IsDegenerate());

        std::mt19937 rng(7);
        std::uniform_real_distribution<double> pos(0, 1000);
        for (int i = 0; i < 1000; ++i)
            Box(scene, pos(rng), pos(rng), 5, 5);
        // The second update has to replace the degenerate tree with one fitted to the new
        // entities; keeping the old bounds would leave them all outside.
        scene.UpdateIndex(ViewDef());
        EXPECT_FALSE(scene.GetTree()->IsDegenerate());
        const BoundingBox<float> small{{100, 100}, {200, 200}};
        // About 11 of the 1000 boxes are expected here: the lower corner must lie in a range of
        // 105 by 105 out of 1000 by 1000. A limit of 100 leaves room for chance, yet fails if
        // everything is returned.
        EXPECT_LT(Query(scene, small).size(), 100u) << "culling is off";
        ExpectAgreesWithBruteForce(scene, small);
    }
}

TEST(SceneLocal, TreeBoundsAlwaysHoldTheOrigin)
{
    SceneLocal scene;
    Box(scene, 100, 100, 50, 50);
    Box(scene, 150, 120, 50, 80);
    EXPECT_TRUE(Query(scene, {{-1e9f, -1e9f}, {1e9f, 1e9f}}).empty()) << "no tree before the first update";
    scene.UpdateIndex(ViewDef());
    // The two boxes alone span 100 to 200 on both axes; the origin stretches that to 0 to 200.
    EXPECT_EQ(scene.GetTree()->GetAddressing().bounds, Rectangle(0, 0, 200, 200));
    // Seven full levels of a quadtree: 1 + 4 + 16 + 64 + 256 + 1024 + 4096.
    EXPECT_EQ(scene.GetTree()->GetAddressing().GetNodeCount(), 5461);
}

TEST(SceneLocal, DirtyEntitiesAreQueuedOnceAndLeaveTheTree)
{
    SceneLocal scene;
    Entity* a = Box(scene, 0, 0, 10, 10);
    Entity* b = Box(scene, 100, 100, 10, 10);
    scene.UpdateIndex(ViewDef());
    EXPECT_EQ(scene.GetTree()->GetEntityCount(), 2u);
    MoveBox(a, 50, 50);
    MoveBox(a, 60, 60);
    // The first move takes the entity out of the tree and queues it; the second finds it queued
    // and must not add another entry.
    EXPECT_EQ(scene.GetDirtyCount(), 1u);
    EXPECT_EQ(scene.GetTree()->GetNodeOf(a), -1);
    EXPECT_TRUE(scene.IsDirty(a));
    // Destroying a dirty entity drops its entry and leaves the tree alone.
    scene.DestroyEntity(a);
    EXPECT_EQ(scene.GetDirtyCount(), 0u);
    EXPECT_EQ(scene.GetTree()->GetEntityCount(), 1u);
    // The survivor moved from index 1 into the freed slot 0.
    EXPECT_EQ(b->GetSceneIndex(), 0);
}

TEST(SceneLocal, DestroyMovesTheLastEntityIntoTheGap)
{
    SceneLocal scene;
    Entity* e0 = Box(scene, 0, 0, 1, 1);
    Entity* e1 = Box(scene, 10, 0, 1, 1);
    Entity* e2 = Box(scene, 20, 0, 1, 1);
    scene.UpdateIndex(ViewDef());
    MoveBox(e2, 30, 30);  // dirty at index 2
    scene.DestroyEntity(e0);
    ASSERT_EQ(scene.GetEntityCount(), 2u);
    // The last entity, e2, fills slot 0, while e1 keeps index 1. Pointers stay valid through this;
    // indices do not.
    EXPECT_EQ(scene.GetEntities()[0].get(), e2);
    EXPECT_EQ(e2->GetSceneIndex(), 0);
    EXPECT_EQ(e1->GetSceneIndex(), 1);
    EXPECT_TRUE(scene.IsDirty(e2)) << "the dirty entry follows the moved entity";
    scene.UpdateIndex(ViewDef());
    // Had the dirty entry kept the old index 2, this update would not have put e2 at its new
    // place.
    EXPECT_EQ(Query(scene, {{29, 29}, {32, 32}}), std::vector<Entity*>{e2});

    // Entities of another scene, or already destroyed, are left alone.
    SceneLocal other;
    Entity* stranger = Box(other, 0, 0, 1, 1);
    // The stranger has index 0 in its own scene, which is also a valid index here, so the index
    // alone cannot decide what to destroy.
    scene.DestroyEntity(stranger);
    scene.DestroyEntity(nullptr);
    EXPECT_EQ(scene.GetEntityCount(), 2u);
    EXPECT_EQ(other.GetEntityCount(), 1u);
}

TEST(SceneLocal, ClearDropsEntitiesAndTreeButKeepsFlags)
{
    SceneLocal scene;
    scene.cullingDisabled = true;
    scene.SetRegistered(true);
    CanvasEntity* canvas = scene.CreateCanvasEntity();
    EXPECT_EQ(canvas->GetKind(), EntityKind::Canvas);
    EXPECT_EQ(scene.CreateTextEntity()->GetKind(), EntityKind::Text);
    EXPECT_EQ(scene.CreateXVGEntity()->GetKind(), EntityKind::XVG);
    EXPECT_EQ(scene.CreateSWFEntity()->GetKind(), EntityKind::SWF);
    EXPECT_EQ(scene.CreateImageEntity(Path()), nullptr) << "no image manager";
    // Builds a tree, so that Clear has one to drop.
    scene.UpdateIndex(ViewDef());
    scene.Clear();
    EXPECT_EQ(scene.GetEntityCount(), 0u);
    EXPECT_EQ(scene.GetTree(), nullptr);
    EXPECT_TRUE(scene.cullingDisabled);
    EXPECT_TRUE(scene.IsRegistered());
    // Resets the registered flag, which Clear has just left set.
    scene.InvalidateEntities();
    EXPECT_FALSE(scene.IsRegistered());
}

}  // namespace scene_local_test
}  // namespace zavra::render
