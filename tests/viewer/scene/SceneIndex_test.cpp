// The scene's spatial index and the queries and bounds built on it: answers
// compared with a brute-force search over random scenes before and after
// objects move, node placement against hand-numbered nodes, the rule for
// rectangles that reach past the index area, and scenes whose numbers would
// break a naive float-to-cell conversion.
#include "viewer/scene/SceneIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "TestEntity.h"
#include "TestObject.h"
#include "viewer/scene/Scene.h"

namespace zavra::viewer {
namespace scene_index_test {

using test::TestEntity;
using test::TestObject;
using Entities = std::vector<SceneEntity*>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The oracle: every object of the scene tested one by one, topmost first.
Entities BruteMeeting(const Scene& scene, const Rectangle& r) {
    Entities found;
    for (SceneEntity* e : scene.GetEntities()) {
        const Rectangle b = e->GetWorldBounds();
        if (b.x <= r.x + r.width && r.x <= b.x + b.width && b.y <= r.y + r.height && r.y <= b.y + b.height) {
            found.push_back(e);
        }
    }
    std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->drawOrder > b->drawOrder; });
    return found;
}

Entities BruteInside(const Scene& scene, const Rectangle& r) {
    Entities found;
    for (SceneEntity* e : scene.GetEntities()) {
        const Rectangle b = e->GetWorldBounds();
        if (b.x >= r.x && b.y >= r.y && b.x + b.width <= r.x + r.width && b.y + b.height <= r.y + r.height) {
            found.push_back(e);
        }
    }
    return found;
}

Entities Sorted(Entities v) {
    std::sort(v.begin(), v.end());
    return v;
}

bool ReachesPast(const Rectangle& r, const Rectangle& area) {
    return r.x < area.x || r.y < area.y || r.x + r.width > area.x + area.width ||
           r.y + r.height > area.y + area.height;
}

// A scene of `count` objects of random size, place, scale and turn over a
// few thousand units.
class RandomScene {
public:
    test::SessionDocument document;
    Scene scene;
    std::vector<TestObject*> objects;
    std::mt19937 rng;

    RandomScene(int count, unsigned seed) : document(test::SquaresDocument(count)), rng(seed) {
        std::uniform_real_distribution<double> size(1, 300);
        for (int i = 0; i < count; ++i) {
            const double width = size(rng);
            auto e = std::make_unique<TestObject>(document.LiveObject(i), width, size(rng));
            e->Place(RandomPlace());
            objects.push_back(e.get());
            scene.AddObject(std::move(e), i);
        }
        scene.RebuildIndex();
    }

    Transform2D RandomPlace() {
        std::uniform_real_distribution<double> pos(-4000, 4000), scale(0.05, 3), angle(0, 2 * std::numbers::pi);
        return Transform2D(pos(rng), pos(rng), scale(rng), angle(rng));
    }

    // A rectangle from a click to a large part of the scene, sometimes past
    // the area.
    Rectangle RandomRect() {
        std::uniform_real_distribution<double> pos(-5500, 5500), size(0, 3000);
        std::uniform_int_distribution<int> small(0, 3);
        const double w = small(rng) == 0 ? 1 : size(rng), h = small(rng) == 0 ? 1 : size(rng);
        return Rectangle(pos(rng), pos(rng), w, h);
    }

    // Every query against the oracle; returns how many rectangles reached
    // past the area.
    int CheckQueries(int rounds) {
        int past = 0;
        const Rectangle area = scene.GetIndex()->GetArea();
        for (int n = 0; n < rounds; ++n) {
            const Rectangle r = RandomRect();
            SCOPED_TRACE(testing::Message() << "query " << n << " {" << r.x << ", " << r.y << ", " << r.width
                                            << ", " << r.height << "}");
            Entities at = BruteMeeting(scene, Rectangle(r.x, r.y, 1, 1));
            EXPECT_EQ(scene.GetEntitiesAt(r.x, r.y), at);
            std::erase_if(at, [](auto* e) { return e->GetKind() != SceneEntity::kViewerObject; });
            const std::vector<ZObject*> objectsAt = scene.GetZObjectsAt(r.x, r.y);
            EXPECT_EQ(Entities(objectsAt.begin(), objectsAt.end()), at);
            EXPECT_EQ(Sorted(scene.GetEntitiesInside(r)), Sorted(BruteInside(scene, r)));
            const Entities expected = BruteMeeting(scene, r);
            const Entities inRect = scene.GetEntitiesInRect(r);
            EXPECT_TRUE(std::is_sorted(inRect.begin(), inRect.end(),
                                       [](auto* a, auto* b) { return a->drawOrder > b->drawOrder; }));
            if (!ReachesPast(r, area)) {
                EXPECT_EQ(inRect, expected);
            } else {
                ++past;
                // Rim nodes past the area are taken whole: never fewer, each
                // entity once.
                const Entities got = Sorted(inRect);
                const Entities needed = Sorted(expected);
                EXPECT_TRUE(std::includes(got.begin(), got.end(), needed.begin(), needed.end()));
                EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
            }
        }
        return past;
    }
};

TEST(SceneIndexQueries, MatchBruteForceBeforeAndAfterObjectsMove) {
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        RandomScene s(3000, seed);
        const SceneIndex* index = s.scene.GetIndex();
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->GetCount(), 3000u);
        EXPECT_GT(s.CheckQueries(300), 20) << "too few rectangles reached past the area to check that rule";

        // Moves inside the area are made in place: the same index object.
        const Rectangle area = index->GetArea();
        std::uniform_int_distribution<size_t> pick(0, s.objects.size() - 1);
        for (int i = 0; i < 200; ++i) {
            TestObject* e = s.objects[pick(s.rng)];
            Transform2D t = e->GetTransform();
            t.x *= 0.5;
            t.y *= -0.5;
            t.angle += 0.3;
            e->Place(t);
            ASSERT_TRUE(LiesInside(e->GetWorldBounds(), area));
            e->boundsChanged = true;
        }
        s.scene.Update();
        EXPECT_EQ(s.scene.GetIndex(), index);
        EXPECT_EQ(s.scene.GetIndex()->GetArea(), area);
        s.CheckQueries(200);

        // One object leaving the area rebuilds the index over the grown scene.
        TestObject* far = s.objects[5];
        far->Place(Transform2D(20000, -15000, 1, 0));
        far->boundsChanged = true;
        s.scene.Update();
        const Rectangle grown = s.scene.GetIndex()->GetArea();
        const Rectangle farBounds = far->GetWorldBounds();
        EXPECT_LE(grown.y, farBounds.y);
        EXPECT_NEAR(grown.x + grown.width, farBounds.x + farBounds.width, 1e-9);
        EXPECT_EQ(s.scene.GetBounds(), grown);
        EXPECT_EQ(s.scene.GetEntitiesAt(20000, -15000), (Entities{far}));
        // The object now spans the area's far corner; a change that leaves
        // it there moves it within the index instead of rebuilding it.
        const SceneIndex* rebuilt = s.scene.GetIndex();
        far->boundsChanged = true;
        s.scene.Update();
        EXPECT_EQ(s.scene.GetIndex(), rebuilt);
        s.CheckQueries(200);
    }
}

// Area 0..1600 square: deepest cells of 100 units. Nodes numbered by hand:
// level 1 is node 0, level 2 nodes 1-4, level 3 nodes 5-20, level 4 nodes
// 21-84, level 5 nodes 85-340, each level row by row.
TEST(SceneIndexPlacement, EachEntitySitsInTheDeepestNodeHoldingBothCorners) {
    struct Case {
        const char* name;
        Rectangle bounds;
        int node;
    };
    const Case cases[] = {
        {"inside deepest cell (3, 2)", {310, 220, 50, 50}, 85 + 2 * 16 + 3},
        {"deepest cell (15, 15)", {1510, 1510, 20, 20}, 85 + 255},
        {"edge on the cell line goes to the later cell", {400, 100, 50, 50}, 85 + 16 + 4},
        {"two cells of one level-4 node", {10, 10, 150, 20}, 21},
        {"level-3 node (1, 2)", {410, 810, 300, 300}, 5 + 2 * 4 + 1},
        {"level-2 node at the bottom right", {900, 900, 600, 600}, 4},
        {"straddles the centre line", {790, 10, 20, 10}, 0},
        {"the whole area", {0, 0, 1600, 1600}, 0},
        {"left of the area clamps into column 0", {-500, 10, 50, 50}, 85},
        {"a point", {1234, 567, 0, 0}, 85 + 5 * 16 + 12},
        {"not a number", {kNaN, 10, 5, 5}, SceneIndex::kUnplaced},
        {"infinite", {-kInf, 0, kInf, 5}, SceneIndex::kUnplaced},
    };
    SceneIndex index(Rectangle(0, 0, 1600, 1600));
    std::vector<std::unique_ptr<TestEntity>> entities;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entities.push_back(std::make_unique<TestEntity>(0, 1, 1));
        index.Insert(*entities.back(), c.bounds);
        EXPECT_EQ(index.GetNodeOf(*entities.back()), c.node);
    }
    // Removal swaps the last of a list into the gap and keeps the others.
    TestEntity extra(0, 1, 1);
    index.Insert(extra, {10, 10, 150, 20});
    index.Remove(*entities[3]);
    EXPECT_EQ(index.GetNodeOf(*entities[3]), -1);
    EXPECT_EQ(index.GetNodeOf(extra), 21);
    index.Remove(*entities[3]);
    EXPECT_EQ(index.GetCount(), std::size(cases));
    // The entity swapped into the gap moves on from its new place.
    index.Insert(extra, {1510, 1510, 20, 20});
    EXPECT_TRUE(index.GetNodeList(21).empty());
    EXPECT_EQ(index.GetNodeList(85 + 255), (std::vector<SceneEntity*>{entities[1].get(), &extra}));
    EXPECT_EQ(index.GetCount(), std::size(cases));
    EXPECT_EQ(*index.GetBoundsOf(extra), Rectangle(1510, 1510, 20, 20));
    EXPECT_EQ(index.GetBoundsOf(*entities[3]), nullptr);
}

// Two small objects in the top-left column of a 1600-unit area (deepest
// cells of 100 units): one in row 0, one in row 1.
struct RimFixture {
    test::SessionDocument document = test::SquaresDocument(4);
    Scene scene;
    int added = 0;
    SceneEntity* top;
    SceneEntity* side;
    RimFixture() {
        top = Add(20, 70, 20);        // 10..30 x 60..80
        side = Add(20, 170, 20);      // 10..30 x 160..180
        Add(1550, 1550, 100);         // reaches 1600, 1600
        Add(1, 1, 2);                 // starts the area at 0, 0
        scene.RebuildIndex();
    }
    SceneEntity* Add(double x, double y, double size) {
        auto e = std::make_unique<TestObject>(document.LiveObject(added), size, size);
        e->Place(Transform2D(x, y, 1, 0));
        return scene.AddObject(std::move(e), added++);
    }
};

TEST(SceneIndexRim, RectanglesPastTheAreaTakeRimNodesWholeButClicksTestEveryObject) {
    RimFixture f;
    ASSERT_EQ(f.scene.GetIndex()->GetArea(), Rectangle(0, 0, 1600, 1600));
    struct Case {
        const char* name;
        Rectangle rect;
        bool topFound;
        bool sideFound;
    };
    const Case cases[] = {
        // Ends at y 10, above both objects: the first row is taken whole.
        {"past the top", {0, -150, 50, 160}, true, false},
        // Ends at x 5, left of both: rows between the first and the last
        // take their first node whole.
        {"past the left", {-150, 50, 155, 300}, false, true},
        {"inside the area", {0, 5, 50, 5}, false, false},
        {"past the top, beside the objects' column", {200, -150, 50, 160}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entities found = f.scene.GetEntitiesInRect(c.rect);
        EXPECT_EQ(std::count(found.begin(), found.end(), f.top), c.topFound ? 1 : 0);
        EXPECT_EQ(std::count(found.begin(), found.end(), f.side), c.sideFound ? 1 : 0);
    }
    // The same rule would answer a click above the area with the object
    // below it; a click-sized query outside every object finds nothing.
    const Entities rimAnswer = f.scene.GetEntitiesInRect({20, -150, 1, 1});
    EXPECT_EQ(std::count(rimAnswer.begin(), rimAnswer.end(), f.top), 1);
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{20, -150}, {-150, 170}, {-150, 250}, {20, 5}, {1650, 1650}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_TRUE(f.scene.GetEntitiesAt(x, y).empty());
        EXPECT_TRUE(f.scene.GetZObjectsAt(x, y).empty());
    }
    EXPECT_EQ(f.scene.GetEntitiesAt(29.5, 79.5), (Entities{f.top}));
    EXPECT_EQ(f.scene.GetEntitiesAt(30, 80), (Entities{f.top}));  // a corner touch counts
    EXPECT_EQ(f.scene.GetEntitiesAt(9, 159), (Entities{f.side}));  // the click's far corner touches
}

TEST(SceneIndexRim, HugeAndInfiniteRectanglesStillFindWhatTheyMeet) {
    RimFixture f;
    struct Case {
        const char* name;
        Rectangle rect;
    };
    const Case cases[] = {
        {"reaching far right", {15, 65, 1e300, 1}},
        {"reaching far down", {15, 65, 1, 1e300}},
        {"infinite extent", {15, 65, kInf, kInf}},
        {"from far up-left to infinity", {-1e300, -1e300, kInf, kInf}},
        {"from far left", {-1e300, 65, 2e300, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entities found = f.scene.GetEntitiesInRect(c.rect);
        EXPECT_EQ(std::count(found.begin(), found.end(), f.top), 1);
        EXPECT_EQ(Sorted(found), Sorted(BruteMeeting(f.scene, c.rect)));
    }
    for (const Rectangle& r : {Rectangle(kNaN, 0, 10, 10), Rectangle(0, 0, kNaN, 10), Rectangle(kInf, 0, -kInf, 1)}) {
        EXPECT_TRUE(f.scene.GetEntitiesInRect(r).empty());
        EXPECT_TRUE(f.scene.GetEntitiesInside(r).empty());
    }
    EXPECT_TRUE(f.scene.GetEntitiesAt(kNaN, 5).empty());
    EXPECT_TRUE(f.scene.GetEntitiesAt(1e300, -1e300).empty());
}

bool IsFinite(const Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Scenes whose numbers defeat the cell arithmetic: nothing to span, a span
// below one unit (the cell scale divides by its truncated width), objects
// scaled to nothing or to infinity. Bounds stay finite, clicks find exactly
// what the oracle finds, and nothing crashes.
TEST(SceneIndexDegenerate, TinyEmptyAndNonFiniteScenesStayFiniteAndExact) {
    struct Place {
        double x, y, size, scale;
    };
    struct Case {
        const char* name;
        std::vector<Place> places;
        Rectangle bounds;
    };
    const Case cases[] = {
        {"empty scene", {}, {0, 0, 0, 0}},
        {"narrower than one unit", {{0.1, 0.1, 0.2, 1}, {0.4, 0.3, 0.1, 1}}, {0, 0, 0.45, 0.35}},
        {"one point", {{5, 5, 10, 0}}, {5, 5, 0, 0}},
        {"zero scale beside a real object", {{5, 5, 10, 0}, {100, 100, 10, 1}}, {5, 5, 100, 100}},
        {"infinite scale beside a real object", {{5, 5, 10, kInf}, {100, 100, 10, 1}}, {95, 95, 10, 10}},
        {"not-a-number scale beside a real object", {{5, 5, 10, kNaN}, {100, 100, 10, 1}}, {95, 95, 10, 10}},
        {"only a not-a-number object", {{kNaN, 5, 10, 1}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::SessionDocument document = test::SquaresDocument(static_cast<int>(c.places.size()));
        Scene scene;
        EXPECT_EQ(scene.GetBounds(), Rectangle());
        for (const Place& p : c.places) {
            const int i = static_cast<int>(scene.GetEntities().size());
            auto e = std::make_unique<TestObject>(document.LiveObject(i), p.size, p.size);
            e->Place(Transform2D(p.x, p.y, p.scale, 0));
            scene.AddObject(std::move(e), i);
        }
        scene.RebuildIndex();
        const Rectangle b = scene.GetBounds();
        EXPECT_TRUE(IsFinite(b));
        EXPECT_NEAR(b.x, c.bounds.x, 1e-12);
        EXPECT_NEAR(b.y, c.bounds.y, 1e-12);
        EXPECT_NEAR(b.width, c.bounds.width, 1e-12);
        EXPECT_NEAR(b.height, c.bounds.height, 1e-12);
        EXPECT_EQ(scene.GetIndex()->GetCount(), c.places.size());
        for (double x : {-1.0, 0.0, 0.15, 0.35, 0.5, 5.0, 4.5, 100.0, 1e9, -kInf}) {
            for (double y : {-1.0, 0.0, 0.15, 0.3, 5.0, 100.0, 1e9}) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                EXPECT_EQ(scene.GetEntitiesAt(x, y), BruteMeeting(scene, Rectangle(x, y, 1, 1)));
                EXPECT_EQ(Sorted(scene.GetEntitiesInside(Rectangle(x, y, 50, 50))),
                          Sorted(BruteInside(scene, Rectangle(x, y, 50, 50))));
            }
        }
        // Moving an object with unusable bounds keeps the index as it is.
        if (!scene.GetEntities().empty()) {
            const SceneIndex* index = scene.GetIndex();
            static_cast<TestObject*>(scene.GetEntities()[0])->Place(Transform2D(kNaN, 0, 1, 0));
            scene.UpdateEntityInIndex(*scene.GetEntities()[0]);
            EXPECT_EQ(scene.GetIndex(), index);
            EXPECT_TRUE(IsFinite(scene.GetBounds()));
        }
    }
}

// Two 10 x 10 squares of the document, one at the origin and one 1000 units
// away on both axes, added to the scene.
std::vector<TestObject*> AddTwoSquaresApart(const test::SessionDocument& document, Scene& scene) {
    std::vector<TestObject*> objects;
    for (int i = 0; i < 2; ++i) {
        auto e = std::make_unique<TestObject>(document.LiveObject(i), 10, 10);
        e->Place(Transform2D(i * 1000.0, i * 1000.0, 1, 0));
        objects.push_back(e.get());
        scene.AddObject(std::move(e), i);
    }
    return objects;
}

// A reported change whose bounds stay as the index holds them (a picture
// that got its pixels) leaves the index, the scene's bounds and the
// geometry version alone, though the listeners still hear of it; a real
// move, a move to bounds that are not numbers, or a change before any index
// exists, changes the version and is found where it now lies.
TEST(SceneIndexUpdates, OnlyChangesThatMoveAnObjectChangeTheGeometry) {
    struct Case {
        const char* name;
        bool indexed;
        Transform2D to;
        bool moves;
        Rectangle bounds;  // the scene's afterwards
    };
    const Case cases[] = {
        {"flag alone", true, Transform2D(0, 0, 1, 0), false, {-5, -5, 1010, 1010}},
        {"moved inside the area", true, Transform2D(500, 500, 1, 0), true, {495, 495, 510, 510}},
        {"moved past the area", true, Transform2D(3000, 0, 1, 0), true, {995, -5, 2010, 1010}},
        {"moved to no number", true, Transform2D(kNaN, 0, 1, 0), true, {995, 995, 10, 10}},
        {"flag alone before any index", false, Transform2D(0, 0, 1, 0), true, {-5, -5, 1010, 1010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::SessionDocument document = test::SquaresDocument(2);
        Scene scene;
        const std::vector<TestObject*> objects = AddTwoSquaresApart(document, scene);
        if (c.indexed) scene.RebuildIndex();
        EXPECT_EQ(scene.GetBounds(), Rectangle(-5, -5, 1010, 1010));
        Entities heard;
        scene.AddEntitiesChangedListener([&](const Entities& changed) { heard = changed; });
        const uint64_t version = scene.GetGeometryVersion();
        const SceneIndex* index = scene.GetIndex();
        const int node = index != nullptr ? index->GetNodeOf(*objects[0]) : -1;

        objects[0]->Place(c.to);
        objects[0]->boundsChanged = true;
        scene.Update();
        EXPECT_EQ(heard, (Entities{objects[0]}));
        EXPECT_EQ(scene.GetGeometryVersion() != version, c.moves);
        EXPECT_EQ(scene.GetBounds(), c.bounds);
        EXPECT_EQ(scene.GetPaddedBounds(), c.bounds) << "objects without padding";
        if (!c.indexed) continue;
        const bool placed = std::isfinite(c.to.x);
        if (placed) {
            EXPECT_EQ(*scene.GetIndex()->GetBoundsOf(*objects[0]), objects[0]->GetWorldBounds());
        } else {
            EXPECT_EQ(scene.GetIndex()->GetNodeOf(*objects[0]), SceneIndex::kUnplaced);
        }
        if (!c.moves) {
            EXPECT_EQ(scene.GetIndex(), index);
            EXPECT_EQ(scene.GetIndex()->GetNodeOf(*objects[0]), node);
        }
        EXPECT_EQ(scene.GetEntitiesAt(c.to.x, c.to.y), placed ? Entities{objects[0]} : Entities{});
        if (placed && c.moves) {
            EXPECT_EQ(scene.GetEntitiesAt(0, 0), Entities{});
        }
    }
}

// The scene's bounds asked for while an object stands elsewhere, its change
// not yet taken in, must not outlast its return to where the index holds it.
TEST(SceneIndexUpdates, BoundsAskedForBeforeAChangeIsTakenInFollowItsReturn) {
    const test::SessionDocument document = test::SquaresDocument(2);
    Scene scene;
    const std::vector<TestObject*> objects = AddTwoSquaresApart(document, scene);
    scene.RebuildIndex();
    // A real move inside the index area leaves the cached bounds to be
    // worked out again.
    objects[1]->Place(Transform2D(900, 900, 1, 0));
    objects[1]->boundsChanged = true;
    scene.Update();
    const uint64_t version = scene.GetGeometryVersion();
    // Away, flagged, with the bounds asked for there...
    objects[0]->Place(Transform2D(3000, 0, 1, 0));
    objects[0]->boundsChanged = true;
    EXPECT_EQ(scene.GetBounds(), Rectangle(895, -5, 2110, 910));
    EXPECT_EQ(scene.GetPaddedBounds(), Rectangle(895, -5, 2110, 910));
    // ...and back before the update: nothing moved, the bounds are as before.
    objects[0]->Place(Transform2D(0, 0, 1, 0));
    scene.Update();
    EXPECT_EQ(scene.GetGeometryVersion(), version);
    EXPECT_EQ(scene.GetBounds(), Rectangle(-5, -5, 910, 910));
    EXPECT_EQ(scene.GetPaddedBounds(), Rectangle(-5, -5, 910, 910));
}

TEST(SceneIndexLifecycle, NoIndexBeforeRebuildAndAfterClear) {
    const test::SessionDocument document = test::SquaresDocument(1);
    Scene scene;
    auto e = std::make_unique<TestObject>(document.LiveObject(0), 10, 10);
    TestObject* object = e.get();
    scene.AddObject(std::move(e), 0);
    EXPECT_EQ(scene.GetIndex(), nullptr);
    EXPECT_TRUE(scene.GetEntitiesAt(0, 0).empty());
    EXPECT_EQ(scene.GetBounds(), Rectangle(-5, -5, 10, 10));
    // A changed object before any index exists is reported, not indexed.
    int heard = 0;
    scene.AddEntitiesChangedListener([&](const Entities& changed) { heard += static_cast<int>(changed.size()); });
    object->boundsChanged = true;
    scene.Update();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(scene.GetIndex(), nullptr);
    scene.RebuildIndex();
    EXPECT_EQ(scene.GetEntitiesAt(0, 0), (Entities{object}));
    // The bounds cache follows a move that stays inside the area.
    object->Place(Transform2D(2, 0, 0.5, 0));
    scene.UpdateEntityInIndex(*object);
    EXPECT_EQ(scene.GetBounds(), Rectangle(-0.5, -2.5, 5, 5));
    scene.Clear();
    EXPECT_EQ(scene.GetIndex(), nullptr);
    EXPECT_EQ(scene.GetBounds(), Rectangle());
}

}  // namespace scene_index_test
}  // namespace zavra::viewer
