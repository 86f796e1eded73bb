// The background view over layers of documents written here: depth order and
// the order the layer views are made in, the fade and visibility windows of
// each layer mode, the fade curve across a window, the stencil use that
// clips deeper layers to the shallowest in "all layers full alpha", and
// layers without a view.
#include "viewer/views/BackgroundView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ViewFixtures.h"
#include "render/scene/ViewDef.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/SceneBackground.h"
#include "zdom2/types/Background.h"

namespace zavra::viewer {
namespace background_view_test {

using namespace test::xml;

// A layer's view that draws its bounds as a canvas rectangle, and notes the
// order views are made in.
class BoxView : public EntityView {
public:
    BoxView(const std::shared_ptr<render::Scene>& scene, BackgroundLayer& layer) : EntityView(layer) {
        std::shared_ptr<render::Shape2D> shape = render::Shape2D::Create();
        const Rectangle r = layer.GetBounds();
        shape->BeginFill(render::FillStyle(Color(1, 1, 1, 1)));
        shape->AddRectangle(r.x, r.y, r.x + r.width, r.y + r.height);
        shape->BeginPath();
        AttachShape(std::move(shape), *scene);
    }
};

struct Fixture {
    test::SessionDocument opened;
    std::unique_ptr<SceneBackground> background;
    std::shared_ptr<render::Scene> renderScene = std::make_shared<render::SceneLocal>();
    std::vector<std::string> made;  // asset ids, in the order views were made
    std::vector<BackgroundLayer*> Layers() const {
        std::vector<BackgroundLayer*> layers;
        for (const auto& layer : background->layers) layers.push_back(layer.get());
        return layers;
    }
    BackgroundView::LayerViewMakers Makers() {
        BackgroundView::LayerViewMakers makers;
        makers.image = [this](const std::shared_ptr<render::Scene>& scene, BackgroundImage& layer) {
            made.push_back(layer.onlineAssetId);
            return std::make_unique<BoxView>(scene, layer);
        };
        makers.swf = [this](const std::shared_ptr<render::Scene>& scene, BackgroundSwfGraphics& layer) {
            made.push_back(layer.onlineAssetId);
            return std::make_unique<BoxView>(scene, layer);
        };
        return makers;
    }
};

std::string Layer(const std::string& kind, const std::string& asset, double depth, double fadeScale) {
    return "<" + kind + ">" + Prop("onlineAssetId", Str(asset)) + Prop("depth", Dbl(depth)) +
           Prop("fadeScale", Dbl(fadeScale)) + Prop("width", Dbl(40)) + Prop("height", Dbl(20)) +
           Prop("imageScaleX", Dbl(1)) + Prop("imageScaleY", Dbl(1)) + Transform(depth * 10, 5, 1, 0) + "</" +
           kind + ">";
}

// A layer type the schema knows, or any other as the model keeps it.
std::string LayerType(const std::string& type) {
    const bool known = type == "opaque" || type == "fade-between-transparent-layers" || type == "all-layers-full-alpha";
    return known ? "<backgroundLayerType value=\"" + type + "\"/>"
                 : "<xEnum type=\"backgroundLayerType\" value=\"" + type + "\"/>";
}

std::unique_ptr<Fixture> Load(const std::string& layers, const std::string& layerType) {
    auto f = std::make_unique<Fixture>();
    f->opened = test::OpenXml("<zavra>" +
                              Prop("background", "<background>" + Prop("layers", "<array>" + layers + "</array>") +
                                                     Prop("layerType", LayerType(layerType)) +
                                                     "</background>") +
                              "</zavra>");
    f->background = std::make_unique<SceneBackground>(f->opened.document->GetRoot()->GetMutableBackground());
    return f;
}

// A background view definition whose eye stands `eye` in front of the
// canvas plane.
render::ViewDef EyeAt(double eye) {
    render::ViewDef view;
    view.view[14] = eye;
    return view;
}

const std::string kThreeLayers = Layer("backgroundImage", "middle", 2, 1) + Layer("backgroundSwfGraphics", "near", 0, 2) +
                                 Layer("backgroundImage", "far", 5, 0.5);

TEST(BackgroundView, LayersGoInDepthOrderAndTheirViewsAreMadeDeepestFirst) {
    auto f = Load(kThreeLayers, "opaque");
    BackgroundView view(f->renderScene, f->Layers(), f->background->layerMode, f->Makers());
    EXPECT_EQ(f->made, (std::vector<std::string>{"far", "middle", "near"}));
    ASSERT_EQ(view.GetLayers().size(), 3u);
    const char* order[] = {"near", "middle", "far"};
    const double depths[] = {0, 2, 5};
    const double nexts[] = {0.5, 3, 7};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        const BackgroundView::Layer& layer = view.GetLayers()[i];
        EXPECT_EQ(layer.layer->onlineAssetId, order[i]);
        EXPECT_EQ(layer.depth, depths[i]);
        EXPECT_EQ(layer.next, nexts[i]);
        // Placed at its depth, in the perspective view.
        const render::Entity* entity = layer.view->GetRenderEntity();
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetPosition().z, depths[i]);
        EXPECT_EQ(entity->GetPosition().x, depths[i] * 10) << "x and y stay";
        EXPECT_EQ(entity->GetPosition().y, 5);
        EXPECT_TRUE(entity->GetRenderOptions().projected);
        EXPECT_EQ(layer.layer->view, layer.view.get());
    }
    EXPECT_EQ(view.GetMaxDepth(), 5);
}

TEST(BackgroundView, EachLayerModeGivesItsWindows) {
    struct Window {
        bool fade;
        double start, end;
        bool visible;
        double to;
    };
    struct Case {
        const char* layerType;
        Window windows[3];
    };
    // near (0, next 0.5), middle (2, next 3), far (5, next 7).
    const Case cases[] = {
        {"opaque", {{false, 0, 0, false, 0}, {false, 0, 0, false, 0}, {false, 0, 0, false, 0}}},
        {"fade-between-transparent-layers",
         {{true, 0.25, 0.5, false, 0}, {true, 2.5, 3, false, 0}, {false, 0, 0, false, 0}}},
        // Each deeper layer shows until the one before it has passed its
        // next depth, shifted by the depth between them.
        {"all-layers-full-alpha",
         {{true, 0.25, 0.5, false, 0}, {true, 2.5, 3, true, 2 + 0.5}, {false, 0, 0, true, 3 + 3}}},
        {"plaid", {{true, 0.25, 0.5, false, 0}, {true, 2.5, 3, false, 0}, {false, 0, 0, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layerType);
        auto f = Load(kThreeLayers, c.layerType);
        BackgroundView view(f->renderScene, f->Layers(), f->background->layerMode, f->Makers());
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const BackgroundView::Layer& layer = view.GetLayers()[i];
            const Window& w = c.windows[i];
            EXPECT_EQ(layer.hasFade, w.fade);
            EXPECT_EQ(layer.fadeStart, w.start);
            EXPECT_EQ(layer.fadeEnd, w.end);
            EXPECT_EQ(layer.alphaBelow, 0.0f);
            EXPECT_EQ(layer.alphaAbove, w.fade ? 1.0f : 0.0f);
            EXPECT_EQ(layer.hasVisibleWindow, w.visible);
            EXPECT_EQ(layer.visibleFrom, 0);
            EXPECT_EQ(layer.visibleTo, w.to);
        }
    }
}

TEST(BackgroundView, ALayerFadesInAlongALogarithmAcrossItsWindow) {
    // Depth 1, fade scale 2: next 1.5, window 1.25 to 1.5; a deeper layer
    // makes it fade. The layer's t is its depth plus the eye's distance.
    auto f = Load(Layer("backgroundImage", "near", 1, 2) + Layer("backgroundImage", "far", 4, 1),
                  "fade-between-transparent-layers");
    BackgroundView view(f->renderScene, f->Layers(), f->background->layerMode, f->Makers());
    BackgroundLayer& near = *view.GetLayers()[0].layer;
    BackgroundLayer& far = *view.GetLayers()[1].layer;
    struct Case {
        double t;
        double alpha;
    };
    const Case cases[] = {
        {1.0, 0.0},                    // before the window
        {1.25, 0.0},                   // its start: log2(1)
        {1.375, std::log2(1.5)},       // half way: 0.585
        {1.4375, std::log2(1.75)},
        {1.5, 1.0},                    // its end: log2(2)
        {9.0, 1.0},                    // after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        view.Fade(EyeAt(c.t - 1.0));
        EXPECT_NEAR(near.alpha, c.alpha, 1e-6);
        EXPECT_NEAR(view.GetLayers()[0].view->GetRenderEntity()->GetAlpha(), c.alpha, 1e-6) << "carried over";
        EXPECT_EQ(far.alpha, 1.0f) << "the deepest layer never fades";
    }
    EXPECT_NEAR(std::log2(1.5), 0.585, 1e-3);
}

TEST(BackgroundView, AllLayersFullAlphaClipsDeeperLayersToTheShallowestWhichIsAlwaysDrawn) {
    auto f = Load(kThreeLayers, "all-layers-full-alpha");
    BackgroundView view(f->renderScene, f->Layers(), f->background->layerMode, f->Makers());
    // Eye at 0: near's t = 0 lies before its window (alpha 0), middle's t = 2
    // before its window too, far's t = 5 is visible and never fades.
    view.Fade(EyeAt(0));
    const auto& layers = view.GetLayers();
    EXPECT_EQ(layers[0].layer->alpha, 0.001f) << "the writer stays drawn";
    EXPECT_EQ(layers[1].layer->alpha, 0.0f);
    EXPECT_EQ(layers[2].layer->alpha, 1.0f);
    const render::EntityRenderOptions writer = layers[0].view->GetRenderEntity()->GetRenderOptions();
    EXPECT_EQ(writer.stencilTest, 0);
    EXPECT_EQ(writer.stencilRef, 0);
    EXPECT_EQ(writer.stencilWrite, 255);
    EXPECT_TRUE(writer.projected);
    for (size_t i = 1; i < 3; ++i) {
        const render::EntityRenderOptions deeper = layers[i].view->GetRenderEntity()->GetRenderOptions();
        EXPECT_EQ(deeper.stencilTest, 1) << i;
        EXPECT_EQ(deeper.stencilRef, 255) << i;
        EXPECT_EQ(deeper.stencilWrite, 0) << i;
        EXPECT_TRUE(deeper.projected) << i;
    }
    // Near fading in, middle before its fade (and it shows only until 2.5),
    // far inside its window.
    view.Fade(EyeAt(0.45));
    EXPECT_NEAR(layers[0].layer->alpha, std::log2(1.8), 1e-6);
    EXPECT_EQ(layers[1].layer->alpha, 0.0f);
    EXPECT_EQ(layers[2].layer->alpha, 1.0f);
    // Zoomed out beyond the deeper layers' windows (middle: 3.5 > 2.5, far:
    // 6.5 > 6): hidden, however far they have faded in.
    view.Fade(EyeAt(1.5));
    EXPECT_EQ(layers[0].layer->alpha, 1.0f);
    EXPECT_EQ(layers[1].layer->alpha, 0.0f);
    EXPECT_EQ(layers[2].layer->alpha, 0.0f);
    EXPECT_EQ(layers[0].view->GetRenderEntity()->GetRenderOptions().stencilWrite, 255);
}

TEST(BackgroundView, OtherModesUseNoStencil) {
    for (const char* type : {"opaque", "fade-between-transparent-layers"}) {
        SCOPED_TRACE(type);
        auto f = Load(kThreeLayers, type);
        BackgroundView view(f->renderScene, f->Layers(), f->background->layerMode, f->Makers());
        view.Fade(EyeAt(0.1));
        for (const BackgroundView::Layer& layer : view.GetLayers()) {
            const render::EntityRenderOptions options = layer.view->GetRenderEntity()->GetRenderOptions();
            EXPECT_EQ(options, (render::EntityRenderOptions{0, 0, 0, true}));
        }
    }
}

// A layer of a kind no view draws.
class OtherLayer : public BackgroundLayer {
public:
    explicit OtherLayer(double depth)
        : BackgroundLayer(static_cast<LayerKind>(0), MediaAsset(), Transform2D(), depth, 1.0) {}
    Rectangle GetBounds() const override { return {}; }
};

TEST(BackgroundView, LayersWithoutAViewTakeNoWindowAndUnsupportedKindsAreLogged) {
    auto f = Load(Layer("backgroundImage", "near", 0, 1) + Layer("backgroundSwfGraphics", "swf", 1, 1),
                  "all-layers-full-alpha");
    OtherLayer other(0.5);
    std::vector<BackgroundLayer*> layers = f->Layers();
    layers.push_back(&other);
    BackgroundView::LayerViewMakers makers = f->Makers();
    makers.swf = nullptr;  // no SWF views
    zavra::test::LogCapture log;
    BackgroundView view(f->renderScene, layers, f->background->layerMode, makers);
    EXPECT_EQ(zavra::test::LogCapture::Lines(),
              std::vector<std::string>{"WARN|zavra_log:core|BackgroundView::Update: unsupported background type"});
    ASSERT_EQ(view.GetLayers().size(), 3u);
    EXPECT_EQ(view.GetLayers()[1].layer, &other);
    for (size_t i : {size_t(1), size_t(2)}) {
        EXPECT_EQ(view.GetLayers()[i].view, nullptr);
        EXPECT_FALSE(view.GetLayers()[i].hasFade);
        EXPECT_FALSE(view.GetLayers()[i].hasVisibleWindow);
    }
    view.Fade(EyeAt(0));  // layers without a view are passed over
    EXPECT_EQ(other.alpha, 1.0f);
    EXPECT_EQ(view.GetLayers()[0].layer->alpha, 0.001f);
}

TEST(BackgroundView, DepthsBelowTheCanvasLeaveAMaximumDepthOfZero) {
    auto f = Load(Layer("backgroundImage", "a", -2, 1) + Layer("backgroundImage", "b", -1, 1), "opaque");
    BackgroundView view(f->renderScene, f->Layers(), f->background->layerMode, f->Makers());
    EXPECT_EQ(view.GetMaxDepth(), 0);
    BackgroundView empty(f->renderScene, {}, SceneBackground::kOpaque, f->Makers());
    EXPECT_EQ(empty.GetMaxDepth(), 0);
    EXPECT_TRUE(empty.GetLayers().empty());
    empty.Fade(EyeAt(1));
}

}  // namespace background_view_test
}  // namespace zavra::viewer
