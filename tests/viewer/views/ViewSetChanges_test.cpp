// The view set updates only the views whose entities changed. Whatever the
// changes, the render entities must end each frame exactly as if every view
// had been updated: two copies of one generated document, one under the view
// set's own update and one under a brute-force update of every view, take
// the same random changes frame after frame and are compared entity by
// entity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "render/glyphs/RendererFontManager.h"
#include "render/scene/ImageEntity.h"
#include "tests/viewer/views/MediaViewWorld.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/EntityFades.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/BackgroundView.h"
#include "viewer/views/EntityView.h"
#include "viewer/views/VideoView.h"
#include "viewer/views/ViewSet.h"

namespace zavra::viewer {
namespace view_set_changes_test {

using namespace test::xml;

// A document of `count` objects of the drawn kinds at random places, two
// hosted videos among them, over a background of three fading layers.
std::string GeneratedDocument(int count, std::mt19937& random) {
    std::uniform_real_distribution<double> place(-2000, 2000);
    std::uniform_real_distribution<double> scale(0.5, 3);
    const std::string sized = Prop("width", Dbl(30)) + Prop("height", Dbl(20));
    std::string objects;
    for (int i = 0; i < count; ++i) {
        const std::string id = "o" + std::to_string(i);
        const std::string at = Transform(place(random), place(random), scale(random), 0);
        switch (i % 7) {
            case 0: objects += Kind("zSquare", id, at + sized); break;
            case 1: objects += Kind("zCircle", id, at + Prop("radius", Dbl(12))); break;
            case 2: objects += Kind("zTriangle", id, at + sized); break;
            case 3: objects += Kind("zRectangleFrame", id, at + sized); break;
            case 4: objects += Kind("zImage", id, at + sized + Prop("isFlipped", Bool(true))); break;
            case 5: objects += Kind("zGroup", id, at); break;  // no view
            default: objects += Kind("zCircleFrame", id, at + sized); break;
        }
    }
    for (const char* id : {"v0", "v1"}) {
        objects += Kind("zVideo", id,
                        Transform(place(random), place(random), 1, 0) + Prop("videoType", Str("youtube")) +
                            Prop("onlineAssetId", Str("yt42")));
    }
    const auto layer = [](const std::string& name, double depth) {
        return "<backgroundImage>" + Prop("onlineAssetId", Str(name)) + Prop("depth", Dbl(depth)) +
               Prop("fadeScale", Dbl(2)) + Prop("width", Dbl(64)) + Prop("height", Dbl(32)) +
               Prop("imageScaleX", Dbl(1)) + Prop("imageScaleY", Dbl(1)) + "</backgroundImage>";
    };
    return Document(objects, Prop("background",
                                  "<background>" +
                                      Prop("layers", "<array>" + layer("near", 0.5) + layer("mid", 1.5) +
                                                         layer("far", 3) + "</array>") +
                                      Prop("layerType",
                                           "<backgroundLayerType value=\"fade-between-transparent-layers\"/>") +
                                      "</background>"));
}

// Bit for bit, so that a NaN alpha matches only a NaN.
bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The differences between two render entities' alpha, hidden flag, stencil
// state and transform; empty when they agree.
std::string Compare(const render::Entity* tracked, const render::Entity* reference) {
    if ((tracked == nullptr) != (reference == nullptr)) return "one has no render entity";
    if (tracked == nullptr) return "";
    std::string differences;
    if (!SameFloat(tracked->GetAlpha(), reference->GetAlpha())) {
        differences += " alpha " + std::to_string(tracked->GetAlpha()) + " vs " + std::to_string(reference->GetAlpha());
    }
    if (tracked->IsHidden() != reference->IsHidden()) differences += " hidden";
    if (!(tracked->GetRenderOptions() == reference->GetRenderOptions())) differences += " stencil";
    for (int i = 0; i < 16; ++i) {
        if (!SameFloat(tracked->GetTransform()[i], reference->GetTransform()[i])) {
            differences += " transform[" + std::to_string(i) + "]";
        }
    }
    return differences;
}

// One copy of the document: its scene, its views and its navigation fades.
struct Copy {
    explicit Copy(const std::string& xml) : opened(test::OpenXml(xml)) { scene.Load(*opened.document); }

    test::SessionDocument opened;
    Scene scene;
    EntityFades fades;
};

// The changes a frame can bring; each run applies them to both copies.
enum class Change {
    kNavigationFade,   // a fade of the navigation systems starts
    kAlphaDirectly,    // the scene entity's alpha is written
    kVisibility,       // the entity is shown or hidden
    kMoved,            // the entity gets a new transform and raises its flag
    kVideoMoved,       // a video moves: its play icon must follow
    kRebuilt,          // changes first, then the views are built anew
    kBackgroundFade,   // the camera's height moves the background layers' fades
};

class ViewSetChangesTest : public test::MediaViewTest {
protected:
    void SetUp() override {
        MediaViewTest::SetUp();
        ASSERT_TRUE(zavra::test::Magick("-size 60x40 xc:white PNG32:" + resources + "/images/youtubestyleplay.png"));
        ASSERT_TRUE(zavra::test::Magick("-size 48x48 xc:gray PNG32:" + resources + "/images/loading.png"));
        std::filesystem::copy_file(Picture("wide.jpg", "-size 480x270 xc:red"), package + "/videos/thumb_yt42.jpg");
    }

    ViewSet MakeViewSet() {
        return ViewSet([this] {
            return std::make_shared<render::SceneLocal>(render::SceneResources{&world.manager, &glyphs});
        });
    }

    // Builds the views and loads the videos (their thumbnails are in the
    // package, so their play icons come at once).
    void Build(ViewSet& views, Scene& scene) {
        views.Build(scene);
        for (const auto& view : views.GetViews()) {
            if (dynamic_cast<VideoView*>(view.get()) != nullptr) view->Load(assets);
        }
    }

    render::RendererFontManager glyphs;
};

TEST_F(ViewSetChangesTest, RenderEntitiesEndEveryFrameAsIfEveryViewWereUpdated) {
    struct Case {
        const char* name;
        std::vector<Change> changes;
    };
    const std::vector<Change> all = {Change::kNavigationFade, Change::kAlphaDirectly, Change::kVisibility,
                                     Change::kMoved,          Change::kVideoMoved,    Change::kRebuilt,
                                     Change::kBackgroundFade};
    const Case cases[] = {
        {"navigation fades", {Change::kNavigationFade}},
        {"alpha written directly", {Change::kAlphaDirectly}},
        {"visibility", {Change::kVisibility, Change::kAlphaDirectly}},
        {"transforms", {Change::kMoved}},
        {"a video's play icon follows its moved thumbnail", {Change::kVideoMoved, Change::kNavigationFade}},
        {"views built after changes", {Change::kRebuilt, Change::kAlphaDirectly, Change::kMoved}},
        {"background layer fades", {Change::kBackgroundFade}},
        {"all at once", all},
    };
    constexpr int kObjects = 120;
    constexpr int kFrames = 300;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(51);
        const std::string xml = GeneratedDocument(kObjects, random);
        Copy tracked(xml);
        Copy reference(xml);
        ViewSet trackedViews = MakeViewSet();
        ViewSet referenceViews = MakeViewSet();
        Build(trackedViews, tracked.scene);
        Build(referenceViews, reference.scene);
        ASSERT_EQ(trackedViews.GetViews().size(), referenceViews.GetViews().size());
        const size_t entityCount = tracked.scene.GetEntities().size();
        const std::vector<size_t> videos = {entityCount - 2, entityCount - 1};

        std::uniform_int_distribution<size_t> anyEntity(0, entityCount - 1);
        std::uniform_int_distribution<size_t> changeOf(0, c.changes.size() - 1);
        std::uniform_int_distribution<int> changesPerFrame(0, 4);
        std::uniform_real_distribution<float> unit(0, 1);
        std::uniform_real_distribution<double> place(-2000, 2000);
        std::uniform_real_distribution<double> height(100, 20000);
        Camera camera({0, 0}, 0, 1000, 750);
        for (int frame = 0; frame < kFrames; ++frame) {
            const int count = changesPerFrame(random);
            bool rebuild = false;
            for (int k = 0; k < count; ++k) {
                const Change change = c.changes[changeOf(random)];
                const size_t index = change == Change::kVideoMoved ? videos[k % 2] : anyEntity(random);
                ZObject& a = *tracked.scene.GetEntities()[index];
                ZObject& b = *reference.scene.GetEntities()[index];
                switch (change) {
                    case Change::kNavigationFade: {
                        const float to = unit(random) < 0.2f ? a.alpha : unit(random);
                        const float duration = unit(random) < 0.1f ? 0.0f : 50 + 400 * unit(random);
                        tracked.fades.FadeTo(a, to, duration);
                        reference.fades.FadeTo(b, to, duration);
                        break;
                    }
                    case Change::kAlphaDirectly: {
                        // The same value again, a NaN, 0 or any other.
                        const float roll = unit(random);
                        const float to = roll < 0.2f ? a.alpha : roll < 0.25f ? nan : roll < 0.4f ? 0.0f : unit(random);
                        a.alpha = to;
                        b.alpha = to;
                        break;
                    }
                    case Change::kVisibility: {
                        const bool visible = unit(random) < 0.5f;
                        a.SetVisible(visible);
                        b.SetVisible(visible);
                        break;
                    }
                    case Change::kMoved:
                    case Change::kVideoMoved: {
                        const Transform2D to(place(random), place(random), 0.5 + unit(random), 360 * unit(random));
                        for (ZObject* object : {&a, &b}) {
                            object->localToWorld = to;
                            object->transformChanged = true;
                        }
                        break;
                    }
                    case Change::kRebuilt:
                        // After this frame's other changes have been made.
                        rebuild = true;
                        break;
                    case Change::kBackgroundFade:
                        camera.SetSize(height(random) * 4 / 3, height(random));
                        break;
                }
            }
            if (rebuild) {
                Build(trackedViews, tracked.scene);
                Build(referenceViews, reference.scene);
            }
            tracked.fades.Update(16);
            reference.fades.Update(16);

            trackedViews.Update();
            for (const auto& view : referenceViews.GetViews()) view->Update();
            const render::Viewport viewport{0, 0, 800, 600};
            for (ViewSet* views : {&trackedViews, &referenceViews}) {
                views->GetBackgroundView()->Fade(MakeBackgroundViewDef(
                    camera, viewport, {1, 1}, views->GetBackgroundView()->GetMaxDepth()));
            }

            for (size_t i = 0; i < trackedViews.GetViews().size(); ++i) {
                const EntityView& a = *trackedViews.GetViews()[i];
                const EntityView& b = *referenceViews.GetViews()[i];
                const std::string differences = Compare(a.GetRenderEntity(), b.GetRenderEntity());
                ASSERT_EQ(differences, "") << "frame " << frame << ", view " << i;
                if (const auto* video = dynamic_cast<const VideoView*>(&a)) {
                    const auto& other = dynamic_cast<const VideoView&>(b);
                    ASSERT_NE(video->GetPlayIconEntity(), nullptr);
                    ASSERT_FALSE(video->GetPlayIconEntity()->IsHidden()) << "the play icon is shown";
                    ASSERT_EQ(Compare(video->GetPlayIconEntity(), other.GetPlayIconEntity()), "")
                        << "play icon, frame " << frame;
                }
            }
            const auto& layersA = trackedViews.GetBackgroundView()->GetLayers();
            const auto& layersB = referenceViews.GetBackgroundView()->GetLayers();
            ASSERT_EQ(layersA.size(), 3u);
            for (size_t i = 0; i < layersA.size(); ++i) {
                ASSERT_EQ(Compare(layersA[i].view->GetRenderEntity(), layersB[i].view->GetRenderEntity()), "")
                    << "background layer " << i << ", frame " << frame;
            }
        }
        // The runs must have moved things, or the comparison proves nothing.
        int faded = 0;
        for (const auto& view : trackedViews.GetViews()) {
            if (view->GetRenderEntity() != nullptr && !(view->GetRenderEntity()->GetAlpha() == 1.0f)) ++faded;
        }
        const bool changesAlpha =
            std::find_first_of(c.changes.begin(), c.changes.end(), all.begin(), all.begin() + 2) != c.changes.end();
        if (changesAlpha) {
            EXPECT_GT(faded, 0);
        }
    }
}

// A view's update copies only what changed: frames without a change leave
// the change list empty and call no view at all.
TEST_F(ViewSetChangesTest, OnlyEntitiesThatChangedAreLookedAtAndEachOnce) {
    std::mt19937 random(7);
    Copy copy(GeneratedDocument(14, random));
    ViewSet views = MakeViewSet();
    Build(views, copy.scene);
    views.Update();  // the first look at every entity
    ZObject& square = *copy.scene.FindById("o0");
    render::Entity* entity = square.view->GetRenderEntity();
    ASSERT_NE(entity, nullptr);

    // Behind the view set's back: only a change of the scene entity brings
    // the view to look again, and then it copies the entity's alpha.
    entity->SetAlpha(0.75f);
    views.Update();
    EXPECT_EQ(entity->GetAlpha(), 0.75f) << "no change reported, no look";
    square.alpha = 0.5f;
    square.alpha = 0.25f;
    square.SetVisible(false);
    views.Update();
    EXPECT_EQ(entity->GetAlpha(), 0.25f);

    // An object that is neither moved nor faded keeps its render entity
    // untouched however many frames go by.
    ZObject& circle = *copy.scene.FindById("o1");
    render::Entity* still = circle.view->GetRenderEntity();
    still->SetAlpha(0.125f);
    for (int frame = 0; frame < 10; ++frame) views.Update();
    EXPECT_EQ(still->GetAlpha(), 0.125f);
    circle.localToWorld = Transform2D(5, 6, 1, 0);
    circle.transformChanged = true;
    views.Update();
    EXPECT_EQ(still->GetTransform()[12], 5.0f);
    EXPECT_FALSE(circle.transformChanged) << "the view took the change";
    EXPECT_EQ(still->GetAlpha(), 1.0f) << "the look copies the alpha too";

    // Clearing the view set stops the reports; the entities outlive it.
    views.Clear();
    square.alpha = 0.1f;
    circle.transformChanged = true;
    views.Build(copy.scene);
    views.Update();
    EXPECT_EQ(square.view->GetRenderEntity()->GetAlpha(), 0.1f) << "a view made after the change";
}

// The scene re-indexes only the objects that raised their bounds flag; its
// listeners must hear exactly the objects that a walk over every object
// finds flagged, in creation order, and the index must hold their bounds.
TEST_F(ViewSetChangesTest, TheSceneHearsExactlyTheObjectsAWalkOverAllFindsFlagged) {
    std::mt19937 random(18);
    Copy copy(GeneratedDocument(80, random));
    ViewSet views = MakeViewSet();
    Build(views, copy.scene);
    std::vector<SceneEntity*> heard;
    int calls = 0;
    copy.scene.AddEntitiesChangedListener([&](const std::vector<SceneEntity*>& changed) {
        heard = changed;
        ++calls;
    });
    const std::vector<ZObject*>& objects = copy.scene.GetEntities();
    std::uniform_int_distribution<size_t> anyObject(0, objects.size() - 1);
    std::uniform_int_distribution<int> flagsPerFrame(0, 6);
    std::uniform_real_distribution<double> place(-5000, 5000);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int frame = 0; frame < 300; ++frame) {
        const int count = flagsPerFrame(random);
        for (int k = 0; k < count; ++k) {
            ZObject& object = *objects[anyObject(random)];
            // Moved (a view raises the flag when its object's size changes;
            // a move shows as well in the index), raised twice, or raised
            // and lowered again.
            object.localToWorld = Transform2D(place(random), place(random), 1, 0);
            object.boundsChanged = true;
            const double roll = unit(random);
            if (roll < 0.2) object.boundsChanged = true;
            if (roll > 0.9) object.boundsChanged = false;
        }
        std::vector<SceneEntity*> expected;
        for (ZObject* object : objects) {
            if (object->boundsChanged) expected.push_back(object);
        }
        heard.clear();
        const int callsBefore = calls;
        copy.scene.Update();
        ASSERT_EQ(heard, expected) << "frame " << frame;
        ASSERT_EQ(calls - callsBefore, expected.empty() ? 0 : 1);
        for (SceneEntity* entity : expected) {
            ASSERT_FALSE(entity->boundsChanged);
            const Rectangle bounds = entity->GetWorldBounds();
            const std::vector<SceneEntity*> at =
                copy.scene.GetEntitiesAt(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
            ASSERT_NE(std::find(at.begin(), at.end(), entity), at.end()) << "re-indexed where it is now";
        }
    }
}

}  // namespace view_set_changes_test
}  // namespace zavra::viewer
