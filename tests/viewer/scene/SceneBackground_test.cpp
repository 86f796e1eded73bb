// The background layers, the scene's background record and the logo, built
// from documents written here: layer order with kinds the viewer does not
// draw in between, the layer mode of each layer type, the bounds rules of
// image and SWF layers with and without a mask, asset strings, and the
// logo's place outside the canvas.
#include "viewer/scene/SceneBackground.h"

#include <gtest/gtest.h>

#include "SceneDocument.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/scene/Logo.h"
#include "viewer/scene/Scene.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/MaybeLogo.h"

namespace zavra::viewer {
namespace scene_background_test {

using namespace test::xml;

// std::to_string prints six decimals, so 7.5 is written as 7.500000, and anything finer than a
// millionth is lost before the document is read.
std::string Rect(double x, double y, double w, double h) {
    return "<rectangle x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" w=\"" + std::to_string(w) +
           "\" h=\"" + std::to_string(h) + "\"/>";
}

// A layer element of the kind with the asset id, depth and placement, and
// further properties.
std::string LayerElement(const std::string& kind, const std::string& asset, double depth, const std::string& more = "") {
    // The other numbers follow from the depth, so a test can work out what to expect from it
    // alone: depth 3 gives fadeScale 30 and a transform at (300, -150). Scale 2 and rotation 0 are
    // the same for each layer.
    return "<" + kind + ">" + Prop("onlineAssetId", Str(asset)) + Prop("depth", Dbl(depth)) +
           Prop("fadeScale", Dbl(depth * 10)) + Transform(depth * 100, -depth * 50, 2, 0) + more + "</" + kind + ">";
}

// The first text goes inside the background element, the second beside it as further properties of
// the root.
std::string BackgroundDocument(const std::string& background, const std::string& more = "") {
    return "<zavra>" + Prop("background", "<background>" + background + "</background>") + more + "</zavra>";
}

SceneBackground BackgroundOf(const test::SessionDocument& opened) {
    // Reads the record straight from the live root, with no Scene involved. Callers declare the
    // opened document before the record, so the record is destroyed first.
    return SceneBackground(opened.document->GetRoot()->GetMutableBackground());
}

TEST(SceneBackground, LayersKeepDocumentOrderWithoutGapsForKindsNotDrawn) {
    // A kind the schema does not know: the model keeps it as a generic value.
    const std::string generic = "<xConstructor type=\"backgroundLayer\" name=\"parallaxLayer\">" +
                                std::string("<xField name=\"depth\"><xDouble value=\"9\"/></xField></xConstructor>");
    // An undrawn kind stands in each of the two gaps between drawn layers. If it left an empty
    // slot, the size would be 5 instead of 3 and "middle" would not be at index 1.
    const test::SessionDocument opened = test::OpenXml(BackgroundDocument(
        Prop("layers", "<array>" + LayerElement("backgroundImage", "far", 3) + generic +
                           LayerElement("backgroundSwfGraphics", "middle", 2) + generic +
                           LayerElement("backgroundImage", "near", 1) + "</array>") +
        Prop("styleClasses", "<array><token value=\"sky\"/><token value=\"night\"/></array>")));
    const SceneBackground background = BackgroundOf(opened);
    struct Expected {
        const char* asset;
        int layerKind;
        double depth;
    };
    const Expected expected[] = {{"far", 1, 3}, {"middle", 2, 2}, {"near", 1, 1}};
    // Stops the test on a mismatch, because the loop below indexes the layers by the expected
    // count and would read past a shorter list.
    ASSERT_EQ(background.layers.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const BackgroundLayer& layer = *background.layers[i];
        EXPECT_EQ(layer.onlineAssetId, expected[i].asset);
        EXPECT_EQ(layer.GetLayerKind(), expected[i].layerKind);
        EXPECT_EQ(layer.GetLayerDepth(), expected[i].depth);
        EXPECT_EQ(layer.GetFadeScale(), expected[i].depth * 10);
        EXPECT_EQ(layer.GetKind(), SceneEntity::kBackgroundLayer);
        // For "far" at depth 3 this is (300, -150) at scale 2. Exact comparison holds because
        // whole numbers survive the six-decimal text unchanged.
        EXPECT_EQ(layer.GetTransform(), Transform2D(expected[i].depth * 100, -expected[i].depth * 50, 2, 0));
        EXPECT_TRUE(layer.IsTransformed());
        // The cast picks the layer's Transformed part, so the two pointers compare as the same
        // type and must name the same object.
        EXPECT_EQ(layer.GetTransformed(), static_cast<const Transformed*>(&layer));
        EXPECT_TRUE(layer.transformChanged) << "the view has yet to place the layer";
        // A layer fresh from the document has no place in the drawing order and no view yet; -1
        // and null mark that state.
        EXPECT_EQ(layer.drawOrder, -1);
        EXPECT_EQ(layer.view, nullptr);
    }
    EXPECT_EQ(background.styleClasses, (std::vector<std::string>{"sky", "night"}));
}

TEST(SceneBackground, LayerModeFollowsTheLayerType) {
    struct Case {
        std::string layerType;
        int mode;
    };
    // The last value is not one of the three named types and is written as a generic enum. It must
    // load without error and give mode 0, the same mode as a record built from nothing.
    const Case cases[] = {
        {"<backgroundLayerType value=\"all-layers-full-alpha\"/>", 3},
        {"<backgroundLayerType value=\"fade-between-transparent-layers\"/>", 2},
        {"<backgroundLayerType value=\"opaque\"/>", 1},
        {"<xEnum type=\"backgroundLayerType\" value=\"parallax\"/>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layerType);
        const test::SessionDocument opened = test::OpenXml(BackgroundDocument(Prop("layerType", c.layerType)));
        const SceneBackground background = BackgroundOf(opened);
        EXPECT_EQ(background.layerMode, c.mode);
        // The document has no layers property at all, which must read as an empty list.
        EXPECT_TRUE(background.layers.empty());
    }
}

TEST(SceneBackground, LayerBoundsFollowTheMaskAndTheImageScale) {
    struct Case {
        const char* name;
        std::string layer;
        Rectangle bounds;
        bool flippedInDocument;
    };
    const std::string sized = Prop("width", Dbl(400)) + Prop("height", Dbl(300)) + Prop("imageScaleX", Dbl(2)) +
                              Prop("imageScaleY", Dbl(0.5));
    const std::string mask = Prop("mask", Rect(10, 20, 40, 30));
    const std::string flipped = Prop("isFlipped", Bool(true));
    // Bounds are centred on the layer's origin. Unmasked, 400 x 300 at image scale 2 and 0.5
    // becomes 800 x 150, so the corner is (-400, -75). With the 40 x 30 mask an image gives 80 x
    // 15, while an SWF layer keeps 40 x 30 and ignores the image scale. The mask's own position
    // (10, 20) does not show in either result.
    const Case cases[] = {
        {"image", LayerElement("backgroundImage", "a", 1, sized), {-400, -75, 800, 150}, false},
        {"image with a mask: the mask's size, scaled", LayerElement("backgroundImage", "a", 1, sized + mask),
         {-40, -7.5, 80, 15}, false},
        {"swf", LayerElement("backgroundSwfGraphics", "a", 1, sized), {-400, -75, 800, 150}, false},
        {"swf with a mask: the mask's size as it stands",
         LayerElement("backgroundSwfGraphics", "a", 1, sized + mask + flipped), {-20, -15, 40, 30}, true},
        {"flipped image", LayerElement("backgroundImage", "a", 1, sized + flipped), {-400, -75, 800, 150}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::SessionDocument opened =
            test::OpenXml(BackgroundDocument(Prop("layers", "<array>" + c.layer + "</array>")));
        const SceneBackground background = BackgroundOf(opened);
        ASSERT_EQ(background.layers.size(), 1u);
        const BackgroundLayer& layer = *background.layers[0];
        EXPECT_EQ(layer.GetBounds(), c.bounds);
        EXPECT_FALSE(layer.IsFlipped()) << "layers are never drawn mirrored";
        // Both layer types must derive from TransformedImage, whose isFlipped field keeps the
        // document's value even though IsFlipped() answers false.
        const auto* image = dynamic_cast<const TransformedImage*>(&layer);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->isFlipped, c.flippedInDocument);
        // World bounds: the layer's transform (scale 2, moved by 100, -50).
        const Rectangle world = layer.GetWorldBounds();
        // For the plain image: width 1600, x = 100 + 2 * -400 = -700, y = -50 + 2 * -75 = -200.
        EXPECT_DOUBLE_EQ(world.width, 2 * c.bounds.width);
        EXPECT_DOUBLE_EQ(world.x, 100 + 2 * c.bounds.x);
        EXPECT_DOUBLE_EQ(world.y, -50 + 2 * c.bounds.y);
    }
}

TEST(SceneBackground, AbsentAssetFieldsAreEmptyAndSwfBoundsStayAbsent) {
    const test::SessionDocument opened = test::OpenXml(BackgroundDocument(Prop(
        "layers", "<array><backgroundSwfGraphics>" + Prop("offlineAssetId", Str("local")) +
                      Prop("swfBoundsLeft", Dbl(-12)) + Prop("onlineAssetUrl", "<nothing/>") +
                      "</backgroundSwfGraphics><backgroundImage/></array>")));
    const SceneBackground background = BackgroundOf(opened);
    ASSERT_EQ(background.layers.size(), 2u);
    // A cast to a reference throws if the layer has another type, which fails the test here.
    const auto& swf = dynamic_cast<const BackgroundSwfGraphics&>(*background.layers[0]);
    EXPECT_EQ(swf.offlineAssetId, "local");
    EXPECT_EQ(swf.onlineAssetId, "");
    // A property explicitly set to nothing reads the same as one left out.
    EXPECT_EQ(swf.onlineAssetUrl, "");
    EXPECT_EQ(swf.assetSourceFilename, "");
    EXPECT_EQ(swf.swfBoundsLeft, std::optional<double>(-12));
    // An absent side stays distinct from a side at 0, so code using these bounds has to check each
    // one.
    EXPECT_EQ(swf.swfBoundsTop, std::nullopt);
    const BackgroundLayer& bare = *background.layers[1];
    // The joined string is empty only if all four fields are.
    EXPECT_EQ(bare.onlineAssetId + bare.onlineAssetUrl + bare.offlineAssetId + bare.assetSourceFilename, "");
}

TEST(SceneBackground, AnEmptyBackgroundHasNoLayersAndModeZero) {
    const SceneBackground empty;
    EXPECT_TRUE(empty.layers.empty());
    EXPECT_TRUE(empty.styleClasses.empty());
    EXPECT_EQ(empty.layerMode, 0);
}

std::vector<std::string> LayerAssets(const Scene& scene) {
    std::vector<std::string> assets;
    for (const BackgroundLayer* layer : scene.GetBackgroundLayers()) assets.push_back(layer->onlineAssetId);
    return assets;
}

TEST(SceneBackground, EachLoadBuildsTheBackgroundAfreshAndClearDropsIt) {
    using Names = std::vector<std::string>;
    // The documents are declared before the scene, so they outlive what it builds from them.
    const test::SessionDocument first = test::OpenXml(BackgroundDocument(
        Prop("layers", "<array>" + LayerElement("backgroundImage", "x", 2) +
                           LayerElement("backgroundSwfGraphics", "y", 1) + "</array>") +
        Prop("layerType", "<backgroundLayerType value=\"opaque\"/>")));
    const test::SessionDocument second = test::OpenXml(
        BackgroundDocument(Prop("layers", "<array>" + LayerElement("backgroundImage", "z", 1) + "</array>")));
    const test::SessionDocument bare = test::OpenXml("<zavra/>");
    Scene scene;
    EXPECT_EQ(scene.GetBackground(), nullptr);
    EXPECT_TRUE(scene.GetBackgroundLayers().empty());
    scene.Load(*first.document);
    EXPECT_EQ(LayerAssets(scene), (Names{"x", "y"}));
    EXPECT_EQ(scene.GetBackground()->layerMode, SceneBackground::kOpaque);
    scene.Load(*second.document);
    // Only "z" may remain: a load replaces the earlier layers and does not add to them.
    EXPECT_EQ(LayerAssets(scene), (Names{"z"}));
    scene.Load(*bare.document);
    // A loaded document without a background still gives a record, though an empty one. Null means
    // that nothing is loaded, as before the first load and after Clear.
    ASSERT_NE(scene.GetBackground(), nullptr);
    EXPECT_TRUE(scene.GetBackgroundLayers().empty());
    // Loads layers again so that Clear has something to drop.
    scene.Load(*first.document);
    scene.Clear();
    EXPECT_EQ(scene.GetBackground(), nullptr);
    EXPECT_TRUE(scene.GetBackgroundLayers().empty());
}

TEST(Logo, SitsOutsideTheCanvasWithItsAssetAndClasses) {
    const test::SessionDocument opened = test::OpenXml(
        "<zavra>" + Prop("zObjects", "<array>" + Kind("zSquare", "square") + "</array>") +
        Prop("logo", "<logo>" + Prop("onlineAssetUrl", Str("https://example.com/logo.png")) +
                         Prop("assetSourceFilename", Str("logo.png")) +
                         Prop("styleClasses", "<array><token value=\"corner\"/></array>") + "</logo>") +
        "</zavra>");
    const Logo logo(opened.document->GetRoot()->GetMutableLogo()->GetMutableElement());
    EXPECT_EQ(logo.GetKind(), SceneEntity::kLogo);
    EXPECT_EQ(logo.GetBounds(), Rectangle(0, 0, 0, 0));
    EXPECT_EQ(logo.GetTransform(), Transform2D());
    EXPECT_FALSE(logo.IsTransformed());
    // Unlike a background layer, the logo offers no Transformed part, so callers must expect null
    // here.
    EXPECT_EQ(logo.GetTransformed(), nullptr);
    EXPECT_EQ(logo.onlineAssetUrl, "https://example.com/logo.png");
    EXPECT_EQ(logo.assetSourceFilename, "logo.png");
    EXPECT_EQ(logo.onlineAssetId, "");
    EXPECT_EQ(logo.styleClasses, (std::vector<std::string>{"corner"}));
    // Neither the logo nor the background layers are scene objects: the
    // scene's store and index hold only the square.
    Scene scene;
    scene.Load(*opened.document);
    scene.RebuildIndex();
    EXPECT_EQ(scene.GetEntityStore().GetAll().size(), 1u);
    // The click tests a 1 x 1 rectangle at the origin and counts touching edges, so the logo's
    // empty bounds at (0, 0) would raise this to 2 if it were indexed.
    EXPECT_EQ(scene.GetEntitiesAt(0, 0).size(), 1u);
}

}  // namespace scene_background_test
}  // namespace zavra::viewer
