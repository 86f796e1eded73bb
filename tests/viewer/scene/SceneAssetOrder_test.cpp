// The order in which views ask for their assets: background layers first,
// then the objects the path's flights show, at the first sampled camera
// that shows each, then every other object in document order; each once.
// The oracle samples the same flights and finds what each camera shows by
// testing every object.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SceneDocument.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/navigation/CameraTransition.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/ObjectCamera.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/SceneBackground.h"
#include "viewer/views/EntityView.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {
namespace scene_asset_order_test {

using namespace test::xml;
using Entities = std::vector<SceneEntity*>;
using Targets = std::vector<const ZObject*>;

// Squares of 40 at the given places, over two layers.
std::string SquaresDocument(const std::vector<std::pair<double, double>>& places, const std::string& path = "") {
    std::string objects;
    for (size_t i = 0; i < places.size(); ++i) {
        objects += Kind("zRectangleFrame", "o" + std::to_string(i),
                        Prop("width", Dbl(40)) + Prop("height", Dbl(40)) +
                            Transform(places[i].first, places[i].second, 1, 0));
    }
    const std::string layers = "<array><backgroundImage>" + Prop("onlineAssetId", Str("far")) +
                               "</backgroundImage><backgroundSwfGraphics>" + Prop("onlineAssetId", Str("near")) +
                               "</backgroundSwfGraphics></array>";
    return Document(objects, Prop("background", "<background>" + Prop("layers", layers) + "</background>") + path);
}

// Squares of 40 along a line, every fifth far below it, over two layers.
std::string LineDocument(int count, const std::string& path = "") {
    std::vector<std::pair<double, double>> places;
    for (int i = 0; i < count; ++i) places.emplace_back(i * 500.0, i % 5 == 4 ? 1e7 : (i % 3) * 30.0);
    return SquaresDocument(places, path);
}

struct Fixture {
    test::SessionDocument opened;
    Scene scene;
    explicit Fixture(const std::string& xml = LineDocument(30)) : opened(test::OpenXml(xml)) {
        scene.Load(*opened.document);
        scene.RebuildIndex();
    }
    const ZObject* At(int i) const { return scene.GetEntities()[static_cast<size_t>(i)]; }
    Entities Layers() const {
        Entities layers;
        for (const auto& layer : scene.GetBackground()->layers) layers.push_back(layer.get());
        return layers;
    }
};

// Calls `view` with the view of each sampled camera of the flights between
// consecutive targets, in order: up to 11 cameras a tenth of a flight apart.
void ForEachSampledView(const Targets& targets, const std::function<void(const Rectangle&)>& view) {
    for (size_t i = 0; i + 1 < targets.size(); ++i) {
        if (targets[i] == nullptr || targets[i + 1] == nullptr) continue;
        const IntRect viewport{0, 0, 100, 100};
        const auto flight = CreateEagleTransition(GetObjectCamera(*targets[i], viewport),
                                                  GetObjectCamera(*targets[i + 1], viewport), false, 1.0f);
        const float d = flight->GetDuration();
        if (!(d > 0)) continue;
        const float step = d / 10;
        float t = 0;
        for (int sample = 0; sample < 11 && t <= d; ++sample, t += step) view(flight->GetCamera(t).GetBounds());
    }
}

// For each object, the first sample of the flights between consecutive
// targets whose camera shows it whole; objects no sample shows are absent.
std::map<const SceneEntity*, int> FirstSightings(const Scene& scene, const Targets& targets) {
    std::map<const SceneEntity*, int> first;
    int sample = 0;
    ForEachSampledView(targets, [&](const Rectangle& view) {
        for (SceneEntity* e : scene.GetEntities()) {
            const Rectangle b = e->GetWorldBounds();
            const bool inside = b.x >= view.x && b.y >= view.y && b.x + b.width <= view.x + view.width &&
                                b.y + b.height <= view.y + view.height;
            if (inside) first.emplace(e, sample);
        }
        ++sample;
    });
    return first;
}

void ExpectOrder(const Fixture& f, const Entities& order, const Targets& targets, bool navigable) {
    const Entities layers = f.Layers();
    ASSERT_EQ(order.size(), layers.size() + f.scene.GetEntities().size());
    EXPECT_TRUE(std::equal(layers.begin(), layers.end(), order.begin())) << "background layers come first";
    const Entities objects(order.begin() + static_cast<long>(layers.size()), order.end());
    Entities sortedObjects = objects;
    std::sort(sortedObjects.begin(), sortedObjects.end());
    EXPECT_EQ(std::adjacent_find(sortedObjects.begin(), sortedObjects.end()), sortedObjects.end()) << "each once";

    const std::map<const SceneEntity*, int> first =
        navigable ? FirstSightings(f.scene, targets) : std::map<const SceneEntity*, int>();
    // Seen objects first, by their first sighting; then the rest in
    // document order.
    size_t i = 0;
    int lastSighting = -1;
    for (; i < objects.size() && first.count(objects[i]) != 0; ++i) {
        EXPECT_GE(first.at(objects[i]), lastSighting) << "object " << i << " loads before an earlier sight";
        lastSighting = first.at(objects[i]);
    }
    EXPECT_EQ(i, first.size()) << "every object a flight shows loads before the others";
    Entities rest(objects.begin() + static_cast<long>(i), objects.end());
    Entities documentOrder;
    for (ZObject* o : f.scene.GetEntities()) {
        if (first.count(o) == 0) documentOrder.push_back(o);
    }
    EXPECT_EQ(rest, documentOrder);
}

TEST(SceneAssetOrder, FlightsBetweenStepsLoadWhatTheyShowFirst) {
    Fixture f;
    struct Case {
        const char* name;
        Targets targets;
        bool navigable;
        bool someSeen;
    };
    const Case cases[] = {
        {"one flight along the line", {f.At(0), f.At(28)}, true, true},
        {"there and back: seen once, at the first sight", {f.At(3), f.At(17), f.At(3)}, true, true},
        {"a missing target skips its flights", {f.At(10), nullptr, f.At(20), f.At(26)}, true, true},
        {"a path of one step", {f.At(12)}, true, false},
        {"steps that do not navigate", {f.At(0), f.At(28)}, false, false},
        {"the same target twice: a flight of no duration adds nothing", {f.At(7), f.At(7)}, true, false},
        {"no path", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entities order = f.scene.GetAssetLoadOrder(c.targets, c.navigable);
        ExpectOrder(f, order, c.targets, c.navigable);
        const bool documentOrder = std::equal(order.begin() + 2, order.end(), f.scene.GetEntities().begin(),
                                              f.scene.GetEntities().end());
        EXPECT_EQ(!documentOrder, c.someSeen);
        // Nothing stays linked afterwards.
        EXPECT_TRUE(f.scene.GetLoadOrder().IsEmpty());
    }
}

// Squares ever farther apart, the nearest last, and one more far off the
// line, first in the document: each flight of a path from the nearest to
// the farthest shows the one square it flies to and nothing further off, so
// the squares are seen one by one against their document order. The order
// follows the sightings up to the last square, however few are left unseen
// along the way.
TEST(SceneAssetOrder, TheFlightsCountUntilTheLastSquareIsSeen) {
    Fixture f(SquaresDocument({{1e5, 1e7}, {1e7, 0}, {1e5, 0}, {1e3, 0}, {0, 0}}));
    struct Case {
        const char* name;
        Targets targets;
        std::vector<int> seen;  // the squares the flights show, in order
    };
    const Case cases[] = {
        {"every square seen, the one off the line last",
         {f.At(4), f.At(3), f.At(2), f.At(1), f.At(0)},
         {4, 3, 2, 1, 0}},
        {"one square left unseen", {f.At(4), f.At(3), f.At(2), f.At(1)}, {4, 3, 2, 1}},
        {"two squares left unseen", {f.At(4), f.At(3), f.At(2)}, {4, 3, 2}},
        {"the path goes on after every square was seen",
         {f.At(4), f.At(3), f.At(2), f.At(1), f.At(0), f.At(1), f.At(4)},
         {4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entities order = f.scene.GetAssetLoadOrder(c.targets, true);
        ExpectOrder(f, order, c.targets, true);
        Entities seen;
        for (const int i : c.seen) seen.push_back(f.scene.GetEntities()[size_t(i)]);
        ASSERT_GE(order.size(), 2 + seen.size());
        EXPECT_EQ(Entities(order.begin() + 2, order.begin() + 2 + static_cast<long>(seen.size())), seen);
    }
}

std::string PathOf(const std::vector<std::string>& targets) {
    std::string steps;
    for (const std::string& id : targets) steps += "<flyToObject>" + Prop("target", Value("ref", id)) + "</flyToObject>";
    return Prop("path", "<array>" + steps + "</array>");
}

TEST(SceneAssetOrder, ThePathsStepsGiveTheFlights) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<int> targets;  // -1: a step without a target
        bool documentOrder;
    };
    const Case cases[] = {
        {"two steps", {"o0", "o28"}, {0, 28}, false},
        {"a step to nothing between", {"o10", "missing", "o20", "o26"}, {10, -1, 20, 26}, false},
        {"one step", {"o12"}, {12}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionDocument opened = test::OpenXml(LineDocument(30, PathOf(c.steps)));
        Scene scene;
        scene.Load(*opened.document);
        scene.RebuildIndex();
        PresentationPath path;
        path.Build(opened.document->GetRoot()->GetPath().get(), scene);
        Targets targets;
        for (int i : c.targets) targets.push_back(i < 0 ? nullptr : scene.GetEntities()[static_cast<size_t>(i)]);
        const Entities order = scene.GetAssetLoadOrder(path);
        EXPECT_EQ(order, scene.GetAssetLoadOrder(targets, path.HasNavigableSteps()));
        ASSERT_EQ(order.size(), 32u);
        EXPECT_EQ(std::equal(order.begin() + 2, order.end(), scene.GetEntities().begin()), c.documentOrder);
    }
}

// A view that notes when it is asked to load and from which manager; one
// without assets notes it too, although it should never be asked.
class LoadRecordingView final : public EntityView {
public:
    LoadRecordingView(SceneEntity& entity, std::vector<std::pair<SceneEntity*, AssetManager*>>& loads,
                      bool hasAssets = true)
        : EntityView(entity), loads_(loads), hasAssets_(hasAssets) {}
    void Load(AssetManager& assets) override { loads_.emplace_back(&GetSceneEntity(), &assets); }
    bool HasAssets() const override { return hasAssets_; }

private:
    std::vector<std::pair<SceneEntity*, AssetManager*>>& loads_;
    bool hasAssets_;
};

// Thirty lines with a path from the first to the twenty-ninth, the scene
// indexed and the path built.
struct LinePathScene {
    test::SessionDocument opened = test::OpenXml(LineDocument(30, PathOf({"o0", "o28"})));
    Scene scene;
    PresentationPath path;

    LinePathScene() {
        scene.Load(*opened.document);
        scene.RebuildIndex();
        path.Build(opened.document->GetRoot()->GetPath().get(), scene);
    }
};

// Every view asks the asset manager once, in the load order; entities
// without a view are passed over.
TEST(SceneAssetOrder, ViewsAskTheAssetManagerInLoadOrder) {
    LinePathScene f;
    std::vector<std::pair<SceneEntity*, AssetManager*>> loads;
    std::vector<std::unique_ptr<LoadRecordingView>> views;
    std::vector<std::pair<SceneEntity*, AssetManager*>> expected;
    AssetManager assets;
    int index = 0;
    for (SceneEntity* entity : f.scene.GetAssetLoadOrder(f.path)) {
        if (index++ % 3 == 1) continue;
        views.push_back(std::make_unique<LoadRecordingView>(*entity, loads));
        expected.emplace_back(entity, &assets);
    }
    f.scene.LoadAssets(f.path, assets);
    EXPECT_EQ(loads, expected);
    EXPECT_EQ(loads.size(), 21u);
}

// Every view is asked, in load order, whether it says it has assets or
// not: what a view loads is the view's own business.
TEST(SceneAssetOrder, EveryViewIsAskedWithOrWithoutAssets) {
    LinePathScene f;
    const Entities order = f.scene.GetAssetLoadOrder(f.path);
    for (const bool someHaveAssets : {true, false}) {
        SCOPED_TRACE(someHaveAssets ? "every other view has assets" : "no view has assets");
        std::vector<std::pair<SceneEntity*, AssetManager*>> loads;
        std::vector<std::unique_ptr<LoadRecordingView>> views;
        std::vector<std::pair<SceneEntity*, AssetManager*>> expected;
        AssetManager assets;
        int index = 0;
        for (SceneEntity* entity : order) {
            const bool hasAssets = someHaveAssets && index++ % 2 == 0;
            views.push_back(std::make_unique<LoadRecordingView>(*entity, loads, hasAssets));
            expected.emplace_back(entity, &assets);
        }
        f.scene.LoadAssets(f.path, assets);
        EXPECT_EQ(loads, expected);
        EXPECT_EQ(loads.size(), 32u);
        // The entities forget the views before they go.
        for (SceneEntity* entity : order) entity->view = nullptr;
    }
}

// A view whose local bounds grow to `grown` wide when it loads (as a picture
// may), raising the entity's flag for it or not.
class GrowingView final : public EntityView {
public:
    GrowingView(SceneEntity& entity, double grown, bool flags, Entities* loaded = nullptr)
        : EntityView(entity), grown_(grown), flags_(flags), loaded_(loaded) {}
    Rectangle GetLocalBounds() const override { return {-width_ / 2, -10, width_, 20}; }
    void Load(AssetManager&) override {
        if (loaded_ != nullptr) loaded_->push_back(&GetSceneEntity());
        Grow();
    }
    void Grow() {
        width_ = grown_;
        if (flags_) GetSceneEntity().boundsChanged = true;
    }

private:
    double width_ = 20;
    double grown_;
    bool flags_;
    Entities* loaded_;
};

// The order is worked out under the caller's batch of world bounds, which
// ends before the views load: the views load in the order worked out
// without the batch, and what a load changes shows afterwards, flagged or
// not.
TEST(SceneAssetOrder, TheOrderingBatchEndsBeforeTheViewsLoad) {
    for (const bool flags : {true, false}) {
        SCOPED_TRACE(flags ? "the views flag their change" : "the views change silently");
        LinePathScene f;
        Entities loaded;
        std::vector<std::unique_ptr<GrowingView>> views;
        for (ZObject* object : f.scene.GetEntities()) {
            views.push_back(std::make_unique<GrowingView>(*object, 300, flags, &loaded));
        }
        Entities expected;
        for (SceneEntity* entity : f.scene.GetAssetLoadOrder(f.path)) {
            if (entity->view != nullptr) expected.push_back(entity);
        }
        std::vector<Rectangle> before;
        std::optional<WorldBoundsBatch> ordering;
        ordering.emplace();
        for (ZObject* object : f.scene.GetEntities()) before.push_back(object->GetWorldBounds());
        std::vector<std::pair<SceneEntity*, AssetManager*>> loads;
        AssetManager assets;
        f.scene.LoadAssets(f.path, assets, ordering);
        EXPECT_FALSE(ordering.has_value());
        EXPECT_EQ(loaded, expected);
        EXPECT_EQ(loaded.size(), 30u);
        for (size_t i = 0; i < views.size(); ++i) {
            const Rectangle now = f.scene.GetEntities()[i]->GetWorldBounds();
            EXPECT_DOUBLE_EQ(now.width, 300.0) << f.scene.GetEntities()[i]->GetId();
            EXPECT_DOUBLE_EQ(now.x, before[i].x + before[i].width / 2 - 150) << f.scene.GetEntities()[i]->GetId();
        }
        for (ZObject* object : f.scene.GetEntities()) object->view = nullptr;
    }
}

// Inside a batch an entity answers its world bounds from memory, unless its
// view has reported a change since: then it works them out anew.
TEST(SceneAssetOrder, AFlaggedChangeInsideABatchIsSeen) {
    LinePathScene f;
    ZObject& object = *f.scene.GetEntities()[3];
    GrowingView view(object, 90, true);
    const WorldBoundsBatch batch;
    const Rectangle first = object.GetWorldBounds();
    EXPECT_DOUBLE_EQ(first.width, 20.0);
    view.Grow();
    const Rectangle grown = object.GetWorldBounds();
    EXPECT_DOUBLE_EQ(grown.width, 90.0);
    EXPECT_DOUBLE_EQ(grown.x + grown.width / 2, first.x + first.width / 2);
    object.view = nullptr;
}

// The order as the rules read plainly: every sampled camera of every flight
// asks the index for the entities inside its view, and each one not yet
// listed joins at the tail.
Entities PlainOrder(const Scene& scene, const Targets& targets, bool navigable) {
    Entities order;
    for (BackgroundLayer* layer : scene.GetBackgroundLayers()) order.push_back(layer);
    std::set<const SceneEntity*> listed;
    if (navigable && targets.size() >= 2) {
        ForEachSampledView(targets, [&](const Rectangle& view) {
            for (SceneEntity* e : scene.GetEntitiesInside(view)) {
                if (listed.insert(e).second) order.push_back(e);
            }
        });
    }
    for (ZObject* o : scene.GetEntities()) {
        if (listed.insert(o).second) order.push_back(o);
    }
    return order;
}

// Random scenes: clusters of small objects, a few that span much of the
// canvas (they sit in the coarse nodes), scaled and turned, some moved
// after the index was built (the index still files them where they were);
// random paths with repeated targets and steps without one.
TEST(SceneAssetOrder, MatchesThePlainOrderOnRandomScenesAndPaths) {
    std::mt19937 random(68);
    const auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };
    int pathsWithSightings = 0;
    for (int round = 0; round < 30; ++round) {
        const int count = 20 + pick(300);
        std::vector<std::pair<double, double>> clusters;
        for (int c = 0; c < 1 + pick(6); ++c) clusters.emplace_back(uniform(-2e4, 2e4), uniform(-2e4, 2e4));
        std::string objects;
        for (int i = 0; i < count; ++i) {
            const bool large = pick(25) == 0;
            const auto& [cx, cy] = clusters[size_t(pick(int(clusters.size())))];
            const double spread = uniform(100, 5000);
            const double x = cx + uniform(-spread, spread), y = cy + uniform(-spread, spread);
            const double width = large ? uniform(5e3, 4e4) : uniform(5, 400);
            const double height = large ? uniform(5e3, 4e4) : uniform(5, 400);
            const double scale = pick(5) == 0 ? uniform(0.05, 8) : 1.0;
            const double angle = pick(4) == 0 ? uniform(-3.2, 3.2) : 0.0;
            objects += Kind(pick(3) == 0 ? "zSquare" : "zRectangleFrame", "o" + std::to_string(i),
                            Prop("width", Dbl(width)) + Prop("height", Dbl(height)) + Transform(x, y, scale, angle));
        }
        test::SessionDocument opened = test::OpenXml(Document(objects));
        Scene scene;
        scene.Load(*opened.document);
        scene.RebuildIndex();
        const std::vector<ZObject*>& all = scene.GetEntities();
        // Moved and shrunk into a cluster, a large object can lie inside a
        // view while the index still files it in a coarse node.
        if (round % 3 == 1) {
            for (int m = 0; m < count / 4; ++m) {
                ZObject* moved = all[size_t(pick(count))];
                const auto& [cx, cy] = clusters[size_t(pick(int(clusters.size())))];
                moved->localToWorld =
                    Transform2D(cx + uniform(-300, 300), cy + uniform(-300, 300), uniform(0.002, 0.05), 0.0);
            }
        }
        Targets targets;
        for (int s = 0; s < 2 + pick(40); ++s) {
            const int r = pick(20);
            if (r == 0) {
                targets.push_back(nullptr);
            } else if (r == 1 && !targets.empty()) {
                targets.push_back(targets[size_t(pick(int(targets.size())))]);
            } else {
                targets.push_back(all[size_t(pick(count))]);
            }
        }
        const bool navigable = round % 10 != 9;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(count) + " objects, " +
                     std::to_string(targets.size()) + " steps");
        const Entities expected = PlainOrder(scene, targets, navigable);
        const Entities order = scene.GetAssetLoadOrder(targets, navigable);
        ASSERT_EQ(order.size(), expected.size());
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(order[i], expected[i]) << "at " << i;
        }
        if (!std::equal(all.begin(), all.end(), order.begin())) ++pathsWithSightings;
    }
    // The rounds did exercise the sampling, not only the document order.
    EXPECT_GE(pathsWithSightings, 20);
}

TEST(SceneAssetOrder, WithoutAnIndexOnlyTheDocumentOrderRemains) {
    test::SessionDocument opened = test::OpenXml(LineDocument(6));
    Scene scene;
    scene.Load(*opened.document);
    const Entities order = scene.GetAssetLoadOrder({scene.GetEntities()[0], scene.GetEntities()[5]}, true);
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0]->GetKind(), SceneEntity::kBackgroundLayer);
    EXPECT_EQ(order[1]->GetKind(), SceneEntity::kBackgroundLayer);
    EXPECT_TRUE(std::equal(order.begin() + 2, order.end(), scene.GetEntities().begin()));
}

}  // namespace scene_asset_order_test
}  // namespace zavra::viewer
