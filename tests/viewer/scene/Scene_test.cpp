// Scene entities, the entity store and the scene container: who is drawn,
// world bounds of turned entities, lookups by id, queries by position, the
// ordered list, listeners, and the order in which a scene frees what it owns
// (this test is also run under AddressSanitizer, which turns a wrong order
// into a use-after-free report).
#include "viewer/scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "TestEntity.h"
#include "TestLayer.h"
#include "TestObject.h"
#include "tests/foundation/LogCapture.h"

namespace zavra::viewer {
namespace scene_test {

using test::TestEntity;
using test::TestObject;
using Names = std::vector<std::string>;

TEST(SceneEntity, IsDrawnNeedsVisibilityAndAnAlphaOtherThanZero) {
    struct Case {
        float alpha;
        bool visible;
        bool drawn;
    };
    const Case cases[] = {
        {0.0f, true, false}, {0.5f, false, false}, {NAN, true, true}, {1.0f, true, true}, {-0.0f, true, false},
    };
    for (const Case& c : cases) {
        TestEntity entity(SceneEntity::kViewerObject, 10, 10);
        entity.alpha = c.alpha;
        entity.SetVisible(c.visible);
        EXPECT_EQ(entity.IsDrawn(), c.drawn) << c.alpha << " " << c.visible;
        EXPECT_EQ(entity.alpha == c.alpha || std::isnan(c.alpha), true) << "alpha and visibility are independent";
    }
}

TEST(SceneEntity, DefaultsAndKinds) {
    TestEntity logo(SceneEntity::kLogo, 10, 10);
    EXPECT_EQ(logo.GetKind(), 1);
    EXPECT_EQ(logo.drawOrder, -1);
    EXPECT_EQ(logo.alpha, 1.0f);
    EXPECT_TRUE(logo.IsVisible());
    EXPECT_FALSE(logo.boundsChanged);
    EXPECT_EQ(logo.view, nullptr);
    EXPECT_FALSE(logo.IsTransformed());
    EXPECT_EQ(logo.GetTransform(), Transform2D());
    EXPECT_EQ(TestEntity(SceneEntity::kBackgroundLayer, 1, 1).GetKind(), 2);
}

TEST(SceneEntity, WorldBoundsHoldTheTurnedCorners) {
    struct Case {
        const char* name;
        Transform2D transform;
        Rectangle expected;
    };
    const double quarter = std::numbers::pi / 2;
    const double eighth = std::numbers::pi / 4;
    const double half = 75 * std::sqrt(2.0) / 2;  // (100 + 50) / 2 turned by 45 degrees
    const Case cases[] = {
        {"unplaced", Transform2D(), {-50, -25, 100, 50}},
        {"quarter turn", Transform2D(0, 0, 1, quarter), {-25, -50, 50, 100}},
        {"moved, scaled, quarter turn back", Transform2D(300, -40, 2, -quarter), {250, -140, 100, 200}},
        {"eighth turn", Transform2D(10, 20, 1, eighth), {10 - half, 20 - half, 2 * half, 2 * half}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEntity entity(SceneEntity::kViewerObject, 100, 50);
        if (c.transform != Transform2D()) entity.Place(c.transform);
        const Rectangle r = entity.GetWorldBounds();
        EXPECT_NEAR(r.x, c.expected.x, 1e-9);
        EXPECT_NEAR(r.y, c.expected.y, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    }
}

TEST(SceneEntityStore, FindsByIdAndKeepsTheFirstOfDuplicates) {
    zavra::test::LogCapture log;
    SceneEntityStore store;
    EXPECT_EQ(store.Find("none"), nullptr);
    SceneEntity* a = store.Add(std::make_unique<TestEntity>(0, 1, 1), "a");
    SceneEntity* twin = store.Add(std::make_unique<TestEntity>(0, 1, 1), "a");
    SceneEntity* anonymous = store.Add(std::make_unique<TestEntity>(0, 1, 1), "");
    EXPECT_NE(twin, nullptr);
    EXPECT_EQ(store.Find("a"), a);
    EXPECT_EQ(store.Find(""), nullptr);
    EXPECT_EQ(store.Find("b"), nullptr);
    EXPECT_EQ(store.GetAll(), (std::vector<SceneEntity*>{a, twin, anonymous}));
    EXPECT_EQ(log.Lines(), (Names{"WARN|zavra_log:core|Duplicate entity id \"a\" in SceneEntityStore"}));
}

// The id table grows as it fills, with or without room reserved first
// (before the first object or midway), and must still find every id,
// duplicates keeping the first, and nothing for ids that differ only a little.
TEST(SceneEntityStore, FindsEveryIdWhileTheTableGrows) {
    struct Case {
        const char* name;
        size_t reserveBefore;
        size_t reserveAfter;  // reserved once this many objects are in
    };
    const Case cases[] = {
        {"never reserved", 0, 0},
        {"reserved up front", 3000, 0},
        {"reserved too little, then more midway", 10, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zavra::test::LogCapture log;
        SceneEntityStore store;
        store.Reserve(c.reserveBefore);
        std::vector<SceneEntity*> first;
        for (int i = 0; i < 2500; ++i) {
            if (c.reserveAfter != 0 && store.GetCount() == c.reserveAfter) store.Reserve(3000);
            first.push_back(store.Add(std::make_unique<TestEntity>(0, 1, 1), "cell" + std::to_string(i)));
        }
        // Every tenth id again: kept and owned, never found.
        for (int i = 0; i < 2500; i += 10) store.Add(std::make_unique<TestEntity>(0, 1, 1), "cell" + std::to_string(i));
        EXPECT_EQ(store.GetCount(), 2750u);
        EXPECT_EQ(log.Lines().size(), 250u);
        for (int i = 0; i < 2500; ++i) {
            const std::string id = "cell" + std::to_string(i);
            ASSERT_EQ(store.Find(id), first[static_cast<size_t>(i)]) << id;
            EXPECT_EQ(store.Find(id + "x"), nullptr);
            EXPECT_EQ(store.Find("Cell" + std::to_string(i)), nullptr);
        }
        EXPECT_EQ(store.Find("cell"), nullptr);
        EXPECT_EQ(store.Find("cell2500"), nullptr);
    }
}

TEST(SceneEntityStore, ClearDestroysFromTheLastCreated) {
    Names destroyed;
    SceneEntityStore store;
    for (const char* name : {"1", "2", "3"}) {
        store.Add(std::make_unique<TestEntity>(0, 1, 1, &destroyed, name), name);
    }
    store.Clear();
    EXPECT_EQ(destroyed, (Names{"3", "2", "1"}));
    EXPECT_EQ(store.Find("1"), nullptr);
    EXPECT_EQ(store.GetCount(), 0u);
}

TEST(SceneEntityList, DestroyedEntitiesLeaveTheListConsistent) {
    SceneEntityList list;
    auto a = std::make_unique<TestEntity>(0, 1, 1);
    auto b = std::make_unique<TestEntity>(0, 1, 1);
    auto c = std::make_unique<TestEntity>(0, 1, 1);
    for (TestEntity* e : {a.get(), b.get(), c.get()}) list.PushBack(*e);
    b.reset();
    ASSERT_EQ(list.GetFirst(), a.get());
    EXPECT_EQ(SceneEntityList::GetNext(*a), c.get());
    EXPECT_EQ(SceneEntityList::GetNext(*c), nullptr);
    a.reset();
    EXPECT_EQ(list.GetFirst(), c.get());
    // Moving an entity to another list takes it out of the first.
    SceneEntityList other;
    other.PushBack(*c);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(other.Contains(*c));
    c.reset();
    EXPECT_TRUE(other.IsEmpty());
}

// A scene with two objects, one overlapping the other, over a background
// layer that covers everything.
struct Fixture {
    Names destroyed;
    test::SessionDocument opened = test::OpenXml(
        test::xml::Document(test::xml::Kind("zSquare", "lower") + test::xml::Kind("zSquare", "upper")));
    std::unique_ptr<Scene> owner = std::make_unique<Scene>();
    Scene& scene = *owner;
    ZObject* lower;
    ZObject* upper;

    Fixture() {
        lower = scene.AddObject(std::make_unique<TestObject>(opened.LiveObject(0), 100, 100, &destroyed), 0);
        auto upperObject = std::make_unique<TestObject>(opened.LiveObject(1), 40, 40, &destroyed);
        upperObject->Place(Transform2D(30, 30, 1, 0));
        upper = scene.AddObject(std::move(upperObject), 1);
        auto background = std::make_unique<SceneBackground>();
        background->styleClasses = {"background"};
        background->layers.push_back(std::make_unique<test::TestLayer>(10000, 10000, &destroyed, "layer"));
        scene.SetBackground(std::move(background));
        scene.RebuildIndex();
    }
};

TEST(Scene, ObjectsGetDrawOrdersAndAreFoundById) {
    Fixture f;
    EXPECT_EQ(f.lower->drawOrder, 1000);
    EXPECT_EQ(f.upper->drawOrder, 1001);
    EXPECT_EQ(f.scene.FindById("upper"), f.upper);
    EXPECT_EQ(f.scene.FindById("missing"), nullptr);
    EXPECT_EQ(f.scene.GetEntities(), (std::vector<ZObject*>{f.lower, f.upper}));
    EXPECT_EQ(f.scene.GetDocument(), nullptr);
    EXPECT_EQ(f.scene.GetOverview(), nullptr);
}

TEST(Scene, QueriesAnswerTopmostFirstAndLeaveLayersOut) {
    Fixture f;
    // The background layer covers every point but is not indexed: only
    // viewer objects are.
    EXPECT_EQ(f.scene.GetEntitiesAt(30, 30), (std::vector<SceneEntity*>{f.upper, f.lower}));
    EXPECT_EQ(f.scene.GetZObjectsAt(-40, -40), (std::vector<ZObject*>{f.lower}));
    EXPECT_EQ(f.scene.GetZObjectsAt(30, 30), (std::vector<ZObject*>{f.upper, f.lower}));
    EXPECT_EQ(f.scene.GetZObjectsAt(3000, 30), (std::vector<ZObject*>{}));
    // Hidden and faded objects stay in the answer; hit tests check IsDrawn.
    f.upper->alpha = 0.0f;
    f.lower->SetVisible(false);
    EXPECT_EQ(f.scene.GetZObjectsAt(30, 30).size(), 2u);
    // Touching edges meet.
    EXPECT_EQ(f.scene.GetEntitiesInRect({50, -60, 10, 10}), (std::vector<SceneEntity*>{f.lower}));  // corners touch
}

// The part of the viewer-object filter that does not depend on the spatial
// answer: whatever GetEntitiesAt returns, only kind 0 passes, in order.
class FixedAnswerScene : public Scene {
public:
    std::vector<SceneEntity*> answer;
    std::vector<SceneEntity*> GetEntitiesAt(double, double) const override { return answer; }
};

TEST(Scene, ViewerObjectsAtKeepsOnlyViewerObjectsInOrder) {
    const test::SessionDocument opened = test::SquaresDocument(2);
    TestEntity layer(2, 1, 1), logo(1, 1, 1);
    // Claims to be a viewer object but is none: never handed out as one.
    TestEntity impostor(0, 1, 1);
    TestObject a(opened.LiveObject(0), 1, 1), b(opened.LiveObject(1), 1, 1);
    FixedAnswerScene scene;
    scene.answer = {&a, &layer, &impostor, &logo, &b};
    EXPECT_EQ(scene.GetZObjectsAt(0, 0), (std::vector<ZObject*>{&a, &b}));
}

TEST(Scene, UpdateReportsChangedObjectsOnceToEveryListener) {
    Fixture f;
    std::vector<std::vector<SceneEntity*>> heard;
    const int first = f.scene.AddEntitiesChangedListener([&](const auto& changed) { heard.push_back(changed); });
    int second = 0;
    second = f.scene.AddEntitiesChangedListener([&](const auto& changed) {
        heard.push_back(changed);
        f.scene.RemoveEntitiesChangedListener(second);  // removing itself while called
    });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    f.scene.Update();
    EXPECT_TRUE(heard.empty());
    f.upper->boundsChanged = true;
    f.scene.GetBackground()->layers[0]->boundsChanged = true;  // layers are not reported
    f.scene.Update();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (std::vector<SceneEntity*>{f.upper}));
    EXPECT_FALSE(f.upper->boundsChanged);
    f.lower->boundsChanged = true;
    f.scene.RemoveEntitiesChangedListener(99);
    f.scene.Update();
    EXPECT_EQ(heard.size(), 3u);
    f.scene.RemoveEntitiesChangedListener(first);
    f.lower->boundsChanged = true;
    f.scene.Update();
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(f.scene.AddEntitiesChangedListener([](const auto&) {}), 3);
}

TEST(Scene, DestructionFreesBackgroundThenObjectsFromLastAndUnlinksTheLoadOrder) {
    Fixture f;
    // Linked in reverse order, so unlinking walks entities the store frees
    // first; a list left linked until after that would touch freed memory.
    f.scene.GetLoadOrder().PushBack(*f.upper);
    f.scene.GetLoadOrder().PushBack(*f.lower);
    f.scene.AddEntitiesChangedListener([&f](const auto&) { f.destroyed.push_back("listener called"); });
    f.owner.reset();
    EXPECT_EQ(f.destroyed, (Names{"layer", "upper", "lower"}));
}

TEST(Scene, ClearEmptiesEverything) {
    Fixture f;
    f.scene.GetLoadOrder().PushBack(*f.lower);
    f.scene.Clear();
    EXPECT_EQ(f.destroyed, (Names{"layer", "upper", "lower"}));
    EXPECT_TRUE(f.scene.GetEntities().empty());
    EXPECT_EQ(f.scene.GetBackground(), nullptr);
    EXPECT_EQ(f.scene.FindById("lower"), nullptr);
    EXPECT_TRUE(f.scene.GetLoadOrder().IsEmpty());
    EXPECT_TRUE(f.scene.GetEntitiesAt(0, 0).empty());
}

}  // namespace scene_test
}  // namespace zavra::viewer
