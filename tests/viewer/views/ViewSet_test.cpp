// The view set: which view each kind of scene object gets, the order and
// number of views, the spatial index built from the views' bounds, updates,
// and clearing and building again (a spinner alive at the time included).
#include "viewer/views/ViewSet.h"

#include <gtest/gtest.h>

#include <optional>
#include <typeinfo>

#include "render/glyphs/RendererFontManager.h"
#include "tests/viewer/views/MediaViewWorld.h"
#include "text/FontManager.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ArrowView.h"
#include "viewer/views/BackgroundView.h"
#include "viewer/views/BracketView.h"
#include "viewer/views/EllipseView.h"
#include "viewer/views/ImageView.h"
#include "viewer/views/LineView.h"
#include "viewer/views/LoadingIndicator.h"
#include "viewer/views/MarkerView.h"
#include "viewer/views/PencilView.h"
#include "viewer/views/RectangleView.h"
#include "viewer/views/SwfView.h"
#include "viewer/views/TextView.h"
#include "viewer/views/TriangleView.h"
#include "viewer/views/VideoView.h"

namespace zavra::viewer {
namespace view_set_test {

using namespace test::xml;

// The type goes into the XML as given, with no check against the known shapes, so a test can also
// ask for one that has no view, such as "hexagon".
std::string ShapeOf(const std::string& id, const std::string& type) {
    return Kind("zShape", id,
                Prop("width", Dbl(30)) + Prop("height", Dbl(20)) +
                    Prop("shapeType", "<xEnum type=\"shapeType\" value=\"" + type + "\"/>"));
}

class ViewSetTest : public test::MediaViewTest {
protected:
    // The base set-up runs first. The same FontFaceId is given to the font source and to the class
    // "body", so the class leads to the file registered just before it. The text tests below need
    // a real face, because they expect a laid-out width above zero.
    void SetUp() override {
        MediaViewTest::SetUp();
        fonts.GetFontManager().SetFontDirectory("/usr/share/fonts/truetype/dejavu/");
        fonts.GetFontManager().SetFontSource("DejaVuSans.ttf", FontFaceId("DejaVu Sans", 0), "");
        fonts.GetFontManager().SetFontClass("body", FontFaceId("DejaVu Sans", 0));
    }

    // Declared before the view set, and so destroyed after it: the render scenes made by the
    // factory below hold a pointer to this manager.
    render::RendererFontManager fonts;
    // The factory makes a new render scene at each call and shares none between calls. The rebuild
    // test relies on this when it expects a canvas scene different from the first one.
    ViewSet views{[this] { return std::make_shared<render::SceneLocal>(render::SceneResources{&world.manager, &fonts}); }};
};

// zShape is missing from the table because its view depends on its shapeType as well as on its
// element; the next test covers it.
TEST_F(ViewSetTest, EachKindGetsItsViewAndTheUndrawnKindsNone) {
    struct Case {
        const char* element;
        std::string more;
        // A pointer, because type_info can't be copied; the objects behind typeid live until the
        // program ends, so the pointers stay valid.
        const std::type_info* view;  // null: no view
    };
    const std::string sized = Prop("width", Dbl(30)) + Prop("height", Dbl(20));
    const Case cases[] = {
        {"zGroup", "", nullptr},
        {"zPlaceholder", sized, nullptr},
        {"zBracketFrame", sized, &typeid(BracketView)},
        {"zRectangleFrame", sized, &typeid(RectangleView)},
        {"zCircleFrame", sized, &typeid(EllipseView)},
        {"zInvisibleFrame", sized, nullptr},
        {"zZoomArea", sized, nullptr},
        {"zLine", "", &typeid(LineView)},
        {"zSwfGraphics", sized, &typeid(SwfView)},
        {"zImage", sized, &typeid(ImageView)},
        {"zSquare", sized, &typeid(RectangleView)},
        {"zCircle", Prop("radius", Dbl(5)), &typeid(EllipseView)},
        {"zTriangle", sized, &typeid(TriangleView)},
        {"zArrow", "", &typeid(ArrowView)},
        {"zText", "", &typeid(TextView)},
        {"zVideo", Prop("videoType", Str("youtube")), &typeid(VideoView)},
        {"zMarker", "", &typeid(MarkerView)},
        {"zPencil", "", &typeid(PencilView)},
        {"zPdf", sized, &typeid(SwfView)},
    };
    // One view set serves all the cases with no Clear between them, so the count also shows that
    // Build drops the earlier views: zRectangleFrame comes right after zBracketFrame and would
    // otherwise give 2 instead of 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        Open(Kind(c.element, "o", c.more));
        views.Build(scene);
        ASSERT_EQ(views.GetViews().size(), c.view != nullptr ? 1u : 0u);
        if (c.view != nullptr) {
            const EntityView& view = *views.GetViews()[0];
            // typeid of a reference to a polymorphic object gives its dynamic type, so the match
            // must be exact: a class derived from the expected view would fail.
            EXPECT_EQ(typeid(view), *c.view);
            // Build also links the object back to its view. For the undrawn kinds this pointer
            // stays null, so code that follows it has to check first.
            EXPECT_EQ(scene.FindById("o")->view, &view);
        } else {
            EXPECT_EQ(scene.FindById("o")->view, nullptr);
        }
    }
}

TEST_F(ViewSetTest, ShapesGetTheirViewByShapeTypeAndAnUnknownOneNone) {
    // The unknown shape stands second, between drawn ones, so that both a build that stops there
    // and one that leaves a gap in the list would show: the views must be oval, rectangle,
    // triangle at 0, 1 and 2.
    Open(ShapeOf("oval", "oval") + ShapeOf("odd", "hexagon") + ShapeOf("rect", "rectangle") +
         ShapeOf("tri", "triangle"));
    views.Build(scene);
    ASSERT_EQ(views.GetViews().size(), 3u) << "the unknown shape does not stop the build";
    const EntityView& first = *views.GetViews()[0];
    const EntityView& second = *views.GetViews()[1];
    const EntityView& third = *views.GetViews()[2];
    EXPECT_EQ(typeid(first), typeid(EllipseView));
    EXPECT_EQ(typeid(second), typeid(RectangleView));
    EXPECT_EQ(typeid(third), typeid(TriangleView));
    // The object itself is still in the scene and can be found by its id; it just has no view.
    EXPECT_EQ(scene.FindById("odd")->view, nullptr);
}

TEST_F(ViewSetTest, AGroupOfAFrameAndATextGetsTwoViewsInSceneOrderAndTheIndexTheirBounds) {
    // The two children lie far apart: the frame is 80 wide after its scale of 2 and stands at x =
    // 100, the text is 200 wide at x = -300. A hit on one can't come from the other.
    Open(Kind("zGroup", "g", Prop("children", Refs({"f", "t"}))) +
         Kind("zCircleFrame", "f", Transform(100, 0, 2, 0) + Prop("width", Dbl(40)) + Prop("height", Dbl(20))) +
         Kind("zText", "t", Transform(-300, 40, 1, 0) +
                                Prop("text", "<text><p><span size=\"24\">Hi</span></p><width>200</width></text>")));
    views.Build(scene);
    ASSERT_EQ(views.GetViews().size(), 2u);
    // The group adds no view of its own, so its first child comes at index 0, in the order of the
    // children list.
    EXPECT_EQ(&views.GetViews()[0]->GetSceneEntity(), scene.FindById("f"));
    EXPECT_EQ(&views.GetViews()[1]->GetSceneEntity(), scene.FindById("t"));
    // The index is built from the views' bounds: the text's come from its
    // laid-out entity (the object alone has none).
    const Rectangle text = scene.FindById("t")->GetWorldBounds();
    EXPECT_GT(text.width, 0);
    const std::vector<SceneEntity*> hits = scene.GetEntitiesAt(text.x + text.width / 2, text.y + text.height / 2);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front(), scene.FindById("t"));
    const Rectangle frame = scene.FindById("f")->GetWorldBounds();
    // One unit inside the left edge at half height is still within the ellipse, which touches its
    // box there; a point near a corner would be in the box but outside the ellipse.
    EXPECT_EQ(scene.GetEntitiesAt(frame.x + 1, frame.y + frame.height / 2).front(), scene.FindById("f"));
}

// The views are made and indexed inside one batch of world bounds (the
// opening's, when one is open), and each object's are worked out as its
// view is made: the index must still hold what every object's bounds are
// once all views exist (a text's come from its layout, a group's from
// children made after it), worked out afresh.
TEST_F(ViewSetTest, TheIndexHoldsTheBoundsEveryViewReportsOnceAllAreMade) {
    const std::string sized = Prop("width", Dbl(30)) + Prop("height", Dbl(20));
    for (const bool insideOpening : {false, true}) {
        SCOPED_TRACE(insideOpening ? "inside an opening's batch" : "alone");
        // Both groups are listed before their children, so their bounds depend on objects whose
        // views come later. Scale and rotation on several objects make a stale or untransformed
        // box differ from the right one.
        Open(Kind("zGroup", "outer", Transform(40, -20, 1.5, 0) + Prop("children", Refs({"inner", "text"}))) +
             Kind("zGroup", "inner", Transform(0, 0, 1, 0) + Prop("children", Refs({"frame", "pencil"}))) +
             Kind("zText", "text",
                  Transform(-300, 40, 1, 0.3) +
                      Prop("text", "<text><p><span size=\"24\">Hi there</span></p><width>200</width></text>")) +
             Kind("zCircleFrame", "frame", Transform(100, 0, 2, 0) + sized) +
             Kind("zPencil", "pencil", Transform(500, 500, 1, 0)) +
             Kind("zImage", "image", Transform(-900, 0, 3, 1) + sized) + Kind("zLine", "line", Transform(0, 700, 1, 0)) +
             Kind("zCircle", "circle", Prop("radius", Dbl(5))));
        {
            // The optional opens the outer batch in the second pass alone. It closes at the end of
            // this block, before the checks, so that the bounds below are worked out with no batch
            // open.
            std::optional<WorldBoundsBatch> opening;
            if (insideOpening) opening.emplace();
            views.Build(scene);
        }
        ASSERT_NE(scene.GetIndex(), nullptr);
        Rectangle all;
        bool first = true;
        for (ZObject* object : scene.GetEntities()) {
            SCOPED_TRACE(object->GetId());
            const Rectangle afresh = object->GetWorldBounds();
            // Groups are looked up here too: the index covers every entity of the scene, with or
            // without a view. A null result means the object is not in the index, hence the ASSERT
            // before it is read.
            const Rectangle* indexed = scene.GetIndex()->GetBoundsOf(*object);
            ASSERT_NE(indexed, nullptr);
            EXPECT_EQ(*indexed, afresh);
            // The union starts from the first object's box and not from a default Rectangle, whose
            // own position could widen it. Including the first box a second time changes nothing.
            if (first) all = afresh;
            all.ExpandToInclude(afresh);
            first = false;
        }
        EXPECT_EQ(scene.GetBounds(), all);
        // Without this, a text that was never laid out could pass the loop above, with an empty
        // box both in the index and afresh.
        EXPECT_GT(scene.FindById("text")->GetWorldBounds().width, 0);
        views.Clear();
    }
}

TEST_F(ViewSetTest, UpdateCarriesEveryObjectsAlphaToItsRenderEntity) {
    Open(Kind("zSquare", "a", Prop("width", Dbl(10)) + Prop("height", Dbl(10))) +
         Kind("zImage", "b", Prop("width", Dbl(10)) + Prop("height", Dbl(10))));
    views.Build(scene);
    // Set after Build, so the values can reach the render entities only through Update. They
    // differ, to show a mix-up between the two objects, and both are exact in binary, so plain
    // equality holds.
    scene.FindById("a")->alpha = 0.25f;
    scene.FindById("b")->alpha = 0.5f;
    views.Update();
    EXPECT_EQ(views.GetViews()[0]->GetRenderEntity()->GetAlpha(), 0.25f);
    EXPECT_EQ(views.GetViews()[1]->GetRenderEntity()->GetAlpha(), 0.5f);
}

TEST_F(ViewSetTest, ClearAndBuildAgainGivesTheSameViewsInNewRenderScenes) {
    // The spinner's picture has to be in the resources folder before a loading indicator is made
    // further down.
    ASSERT_TRUE(zavra::test::Magick("-size 48x48 xc:gray PNG32:" + resources + "/images/loading.png"));
    const std::string thumbnail = Picture("thumb.jpg", "-size 48x27 xc:red");
    Open(Kind("zSquare", "a", Prop("width", Dbl(10)) + Prop("height", Dbl(10))) +
         Kind("zVideo", "v", Prop("videoType", Str("video")) +
                                 Prop("onlineAssetUrl", Str("https://cdn.example/media/clip.mp4"))));
    views.Build(scene);
    // These copies keep the old scenes alive past Clear. The entity count can then still be read,
    // and the new scene can't be given the old one's address, which would spoil the comparison
    // after the second Build.
    const std::shared_ptr<render::Scene> first = views.GetCanvasScene();
    const std::shared_ptr<render::Scene> background = views.GetBackgroundScene();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(views.GetBackgroundView(), nullptr);
    // Culling is off for the background scene alone; the canvas scene keeps it.
    EXPECT_TRUE(static_cast<render::SceneLocal&>(*background).cullingDisabled);
    EXPECT_FALSE(static_cast<render::SceneLocal&>(*first).cullingDisabled);
    // A spinner stands over the video when the view set goes.
    for (const auto& view : views.GetViews()) view->Load(assets);
    // The video's thumbnail is requested under the clip's name with a jpg ending. Its arrival
    // brings the view to the state in which it shows a spinner, while the clip itself is still
    // outstanding.
    ASSERT_TRUE(downloads.Finish("clip.jpg", thumbnail));
    ASSERT_NE(dynamic_cast<VideoView&>(*views.GetViews()[1]).GetLoadingIndicator(), nullptr);
    views.Clear();
    EXPECT_TRUE(views.GetViews().empty());
    EXPECT_EQ(views.GetCanvasScene(), nullptr);
    // Clear must empty the render scene and not merely let go of it: the test still holds the
    // scene, so entities left behind, the spinner's included, would be counted.
    EXPECT_EQ(static_cast<render::SceneLocal&>(*first).GetEntityCount(), 0u) << "cleared";
    views.Clear();  // on an empty set
    views.Build(scene);
    EXPECT_EQ(views.GetViews().size(), 2u);
    EXPECT_NE(views.GetCanvasScene(), first);
    // The new views have not been loaded, so this request can only be the old video view's. Finish
    // must find it still pending, and its answer must not reach the destroyed view.
    ASSERT_TRUE(downloads.Finish("clip.mp4", thumbnail));  // an answer for the old view: dropped
    // Spin is static and takes no view, so it must also cope with the old spinner being gone.
    LoadingIndicator::Spin(10);
}

TEST_F(ViewSetTest, BackgroundLayersGetPictureAndSwfViewsInTheBackgroundScene) {
    const auto layer = [](const std::string& kind, const std::string& id, double depth) {
        return "<" + kind + ">" + Prop("onlineAssetId", Str(id)) + Prop("depth", Dbl(depth)) +
               Prop("fadeScale", Dbl(2)) + Prop("width", Dbl(64)) + Prop("height", Dbl(32)) +
               Prop("imageScaleX", Dbl(1)) + Prop("imageScaleY", Dbl(1)) + "</" + kind + ">";
    };
    // Opened by hand because the background is a property of the document, passed as the second
    // argument beside the objects.
    opened = test::OpenXml(Document(
        Kind("zSquare", "a", Prop("width", Dbl(10)) + Prop("height", Dbl(10))),
        Prop("background", "<background>" +
                               Prop("layers", "<array>" + layer("backgroundImage", "far", 2) +
                                                  layer("backgroundSwfGraphics", "near", 1) + "</array>") +
                               "</background>")));
    scene.Load(*opened.document);
    views.Build(scene);
    ASSERT_NE(views.GetBackgroundView(), nullptr);
    const std::vector<BackgroundLayer*> layers = scene.GetBackgroundLayers();
    // The far layer comes first both in the array and by depth (2 before 1), so index 0 is the
    // picture and index 1 the SWF layer.
    ASSERT_EQ(layers.size(), 2u);
    ASSERT_NE(layers[0]->view, nullptr);
    ASSERT_NE(layers[1]->view, nullptr);
    const EntityView& lower = *layers[0]->view;
    const EntityView& upper = *layers[1]->view;
    EXPECT_EQ(typeid(lower), typeid(ImageView));
    EXPECT_EQ(typeid(upper), typeid(SwfView));
    const auto& background = static_cast<render::SceneLocal&>(*views.GetBackgroundScene());
    for (BackgroundLayer* l : layers) {
        EXPECT_EQ(l->view->GetRenderEntity()->GetScene(), &background) << "drawn in the background scene";
    }
    // Three views exist by now, but the list holds just the square's; the layers' views are
    // reached through the layers themselves.
    EXPECT_EQ(views.GetViews().size(), 1u) << "layers are not among the objects' views";
}

}  // namespace view_set_test
}  // namespace zavra::viewer
