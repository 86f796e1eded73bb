// Headless renders of background layers through the background view: two
// picture layers at different depths seen through the perspective
// background view, compared with Cairo's drawing of rectangles placed by the
// perspective worked out here (a layer at depth z behind the canvas appears
// scaled by n / (n + z) about the view's centre, n being the eye's
// distance). Covered: parallax when the camera moves, the fade-in of the
// shallow layer in "fade between transparent layers", and the deeper layer
// clipped to the shallow one in "all layers full alpha". Tolerance as in
// CairoOracle.h.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <map>

#include "ViewRenderFixture.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/SceneLocal.h"
#include "tests/foundation/TestFolder.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/SceneBackground.h"
#include "viewer/views/BackgroundView.h"
#include "zdom2/types/Background.h"

namespace zavra::viewer {
namespace background_view_render_test {

using namespace test::xml;
using render::test::RGBA;

constexpr int kSize = render::test::kTargetSize;
// The eye's distance for a camera 64 high over a 64-point viewport:
// 64 / (64 x 768 / 64).
constexpr double kEye = 1.0 / 12.0;

// Shows a picture file at the layer's size.
class PictureView : public EntityView {
public:
    PictureView(const std::shared_ptr<render::Scene>& scene, BackgroundLayer& layer, const std::string& file)
        : EntityView(layer) {
        render::ImageEntity* image = scene->CreateImageEntity(Path(file));
        const Rectangle r = layer.GetBounds();
        image->SetSize(static_cast<float>(r.width), static_cast<float>(r.height));
        SetRenderEntity(image);
    }
};

struct LayerSpec {
    const char* name;
    double depth, fadeScale;
    double x, y, width, height;
    double r, g, b;
};

class BackgroundViewRender : public test::ViewRenderTest {
protected:
    // The pictures' level caches go below the test's own folder.
    void SetUp() override {
        test::InitFileSystemRoots(folder.Path());
        test::ViewRenderTest::SetUp();
    }

    // A picture of one opaque colour.
    std::string Picture(const LayerSpec& spec) {
        const std::string file = folder.Path() + "/" + spec.name + ".png";
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(spec.width), int(spec.height));
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, spec.r, spec.g, spec.b);
        cairo_paint(cr);
        cairo_destroy(cr);
        EXPECT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
        return file;
    }

    // The background of the layers, in the given order, with their views.
    void Build(const std::vector<LayerSpec>& specs, const std::string& layerType) {
        std::string layers;
        for (const LayerSpec& spec : specs) {
            files[spec.name] = Picture(spec);
            layers += "<backgroundImage>" + Prop("onlineAssetId", Str(spec.name)) + Prop("depth", Dbl(spec.depth)) +
                      Prop("fadeScale", Dbl(spec.fadeScale)) + Prop("width", Dbl(spec.width)) +
                      Prop("height", Dbl(spec.height)) + Prop("imageScaleX", Dbl(1)) + Prop("imageScaleY", Dbl(1)) +
                      Transform(spec.x, spec.y, 1, 0) + "</backgroundImage>";
        }
        opened = test::OpenXml(
            "<zavra>" +
            Prop("background", "<background>" + Prop("layers", "<array>" + layers + "</array>") +
                                   Prop("layerType", "<backgroundLayerType value=\"" + layerType + "\"/>") +
                                   "</background>") +
            "</zavra>");
        background = std::make_unique<SceneBackground>(opened.document->GetRoot()->GetMutableBackground());
        scene = renderer->CreateScene();
        static_cast<render::SceneLocal&>(*scene).cullingDisabled = true;
        BackgroundView::LayerViewMakers makers;
        makers.image = [this](const std::shared_ptr<render::Scene>& s, BackgroundImage& layer) {
            return std::make_unique<PictureView>(s, layer, files[layer.onlineAssetId]);
        };
        std::vector<BackgroundLayer*> list;
        for (const auto& layer : background->layers) list.push_back(layer.get());
        view = std::make_unique<BackgroundView>(scene, list, background->layerMode, makers);
    }

    std::vector<RGBA> Draw(const Camera& camera) {
        return RenderWith(
            scene,
            [&] {
                return MakeBackgroundViewDef(camera, IntRect{0, 0, kSize, kSize}, {1.0f, 1.0f}, view->GetMaxDepth());
            },
            [&](const render::ViewDef& v) { view->Fade(v); });
    }

    void TearDown() override {
        view.reset();
        scene.reset();
        background.reset();
        test::ViewRenderTest::TearDown();
    }

    zavra::test::TestFolder folder;
    std::map<std::string, std::string> files;
    test::SessionDocument opened;
    std::unique_ptr<SceneBackground> background;
    std::shared_ptr<render::Scene> scene;
    std::unique_ptr<BackgroundView> view;
};

// Where the perspective puts a layer: its rectangle on screen, centred on
// the layer's position seen from the camera, scaled by n / (n + z) per
// canvas unit of the canvas plane.
Rectangle LayerRect(const LayerSpec& spec, const Camera& camera, double eye) {
    const double unit = kSize / camera.height;  // pixels per canvas unit on the canvas plane
    const double f = unit * eye / (eye + spec.depth);
    const double cx = (spec.x - camera.x) * f, cy = (spec.y - camera.y) * f;
    const double w = spec.width * f, h = spec.height * f;
    return {cx - w / 2, cy - h / 2, w, h};
}

void AddLayerRect(cairo_t* cr, const LayerSpec& spec, const Camera& camera, double eye) {
    const Rectangle r = LayerRect(spec, camera, eye);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
}

const LayerSpec kNear{"near", 0, 8, 0, 0, 24, 16, 1, 0, 0};
const LayerSpec kFar{"far", kEye, 1, 16, 0, 64, 48, 0, 0, 1};

TEST_F(BackgroundViewRender, DeeperLayersMoveLessWhenTheCameraMoves) {
    Build({kFar, kNear}, "opaque");
    for (const double x : {0.0, 8.0, -12.0}) {
        SCOPED_TRACE(x);
        const Camera camera({x, 0}, 0.0f, kSize, kSize);
        const std::vector<RGBA> ours = Draw(camera);
        test::CairoPicture cairo;
        cairo.Fill([&](cairo_t* cr) { AddLayerRect(cr, kFar, camera, kEye); }, test::Solid(0, 0, 1, 1));
        cairo.Fill([&](cairo_t* cr) { AddLayerRect(cr, kNear, camera, kEye); }, test::Solid(1, 0, 0, 1));
        Expect(ours, cairo, 4, 700);
    }
}

TEST_F(BackgroundViewRender, TheShallowLayerFadesInAsTheCameraZoomsOut) {
    Build({kNear, kFar}, "fade-between-transparent-layers");
    // Height 64: the eye at 1/12 lies in the near layer's window (1/16 to
    // 1/8): alpha log2(2 - (1/8 - 1/12) / (1/16)) = log2(4/3). Height 128:
    // the eye at 1/6 lies beyond it, alpha 1, and the far layer shrinks less
    // than the canvas plane.
    struct Case {
        double height;
        double nearAlpha;
    };
    for (const Case& c : {Case{64, std::log2(4.0 / 3.0)}, Case{128, 1.0}}) {
        SCOPED_TRACE(c.height);
        const Camera camera({0, 0}, 0.0f, c.height, c.height);
        const std::vector<RGBA> ours = Draw(camera);
        EXPECT_NEAR(view->GetLayers()[0].layer->alpha, c.nearAlpha, 1e-6);
        const double eye = c.height / 768.0;
        test::CairoPicture cairo;
        cairo.Fill([&](cairo_t* cr) { AddLayerRect(cr, kFar, camera, eye); }, test::Solid(0, 0, 1, 1));
        cairo.Fill([&](cairo_t* cr) { AddLayerRect(cr, kNear, camera, eye); }, test::Solid(1, 0, 0, c.nearAlpha));
        Expect(ours, cairo, 4, 300);
    }
}

TEST_F(BackgroundViewRender, AllLayersFullAlphaShowsDeeperLayersOnlyWhereTheShallowestLies) {
    Build({kNear, kFar}, "all-layers-full-alpha");
    const Camera camera({0, 0}, 0.0f, kSize, kSize);
    const std::vector<RGBA> ours = Draw(camera);
    const double nearAlpha = std::log2(4.0 / 3.0);
    test::CairoPicture cairo;
    // The far layer within the near layer's rectangle only.
    const Rectangle near = LayerRect(kNear, camera, kEye), far = LayerRect(kFar, camera, kEye);
    const double x0 = std::max(near.x, far.x), x1 = std::min(near.x + near.width, far.x + far.width);
    const double y0 = std::max(near.y, far.y), y1 = std::min(near.y + near.height, far.y + far.height);
    ASSERT_GT(x1, x0);
    ASSERT_LT(x1 - x0, near.width) << "the far layer covers only part of the near one";
    cairo.Fill([&](cairo_t* cr) { cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0); }, test::Solid(0, 0, 1, 1));
    cairo.Fill([&](cairo_t* cr) { AddLayerRect(cr, kNear, camera, kEye); }, test::Solid(1, 0, 0, nearAlpha));
    Expect(ours, cairo, 4, 300);
}

}  // namespace background_view_render_test
}  // namespace zavra::viewer
