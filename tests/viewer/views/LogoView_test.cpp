// The logo view over logos of documents written here, with pictures made by
// Cairo in a package folder and an asset manager over downloads that
// complete when the test says: no logo without a URL, the shown size of
// small and large pictures, the place 10 points from the left and 13 above
// the lower border (also at a pixel scale of 2), the picture from the
// package at once or from a download later, a failed download, a view
// destroyed while its download runs, the alpha that hides and shows it, and
// a headless render compared with Cairo's rectangle at that place.
#include "viewer/views/LogoView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ViewRenderFixture.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/SceneLocal.h"
#include "tests/foundation/TestFolder.h"
#include "tests/viewer/assets/AssetTestSupport.h"
#include "text/FontRegistry.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/Logo.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/MaybeLogo.h"

namespace zavra::viewer {
namespace logo_view_test {

using namespace test::xml;
using render::test::RGBA;

constexpr int kSize = render::test::kTargetSize;

class LogoViewTest : public test::ViewRenderTest {
protected:
    void SetUp() override {
        test::InitFileSystemRoots(folder.Path());
        test::ViewRenderTest::SetUp();
        assets.Init(&downloads, fonts);
        assets.SetAssetFolder(Path(PathRoot::None, folder.Path() + "/package"));
        assets.SetDownloadFolder(Path(PathRoot::None, folder.Path() + "/package"));
        scene = renderer->CreateScene();
        static_cast<render::SceneLocal&>(*scene).cullingDisabled = true;
    }
    void TearDown() override {
        scene.reset();
        logo.reset();
        test::ViewRenderTest::TearDown();
    }

    Logo& MakeLogo(const std::string& url) {
        opened = test::OpenXml("<zavra>" +
                               Prop("logo", "<logo>" + Prop("onlineAssetId", Str("mark")) +
                                                (url.empty() ? "" : Prop("onlineAssetUrl", Str(url))) + "</logo>") +
                               "</zavra>");
        logo = std::make_unique<Logo>(opened.document->GetRoot()->GetMutableLogo()->GetMutableElement());
        return *logo;
    }

    // A PNG of one colour; its bytes.
    std::string Png(int width, int height, double r, double g, double b) {
        const std::string file = folder.Path() + "/made.png";
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_paint(cr);
        cairo_destroy(cr);
        EXPECT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(s);
        return zavra::test::ReadBytes(file);
    }
    // Puts the picture where the package keeps the logo.
    void PutInPackage(const Logo& l, const std::string& bytes) {
        const std::string path = GetFileSystem().GetAbsolutePath(assets.GetImagePath(l));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        zavra::test::WriteBytes(path, bytes);
    }

    static Rectangle Shown(const LogoView& view) {
        const render::Entity* entity = view.GetRenderEntity();
        const Rectangle local = view.GetLocalBounds();
        return {entity->GetPosition().x - local.width / 2, entity->GetPosition().y - local.height / 2, local.width,
                local.height};
    }

    zavra::test::TestFolder folder;
    FontRegistry fonts;
    test::RecordingDownloads downloads;
    AssetManager assets;
    test::SessionDocument opened;
    std::unique_ptr<Logo> logo;
    std::shared_ptr<render::Scene> scene;
};

TEST_F(LogoViewTest, ALogoWithoutAnOnlineUrlShowsNothingAndAsksForNothing) {
    Logo& l = MakeLogo("");
    LogoView view(scene, l);
    EXPECT_EQ(view.GetRenderEntity(), nullptr);
    view.Load(assets);
    view.SetViewport(100, 100, 1, 1);
    view.Update();
    EXPECT_TRUE(downloads.started.empty());
    EXPECT_EQ(l.view, &view);
}

TEST_F(LogoViewTest, LargePicturesShrinkIntoTheCornerBox) {
    struct Case {
        int width, height;
        double shownWidth, shownHeight;
    };
    const Case cases[] = {
        {500, 100, 250, 50},  {300, 200, 150, 100}, {300, 150, 300, 150},
        {400, 160, 400, 160},  // at the limits: kept
        {1000, 1000, 100, 100}, {401, 10, 250, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Logo& l = MakeLogo("https://example.com/logo.png");
        PutInPackage(l, Png(c.width, c.height, 1, 0, 0));
        LogoView view(scene, l);
        view.SetViewport(1000, 600, 1, 1);
        view.Load(assets);
        EXPECT_TRUE(downloads.started.empty()) << "the package holds it";
        const Rectangle shown = Shown(view);
        EXPECT_EQ(shown.width, c.shownWidth);
        EXPECT_EQ(shown.height, c.shownHeight);
        // 10 points from the left border, 13 above the lower one, in a
        // screen space centred on the viewport.
        EXPECT_DOUBLE_EQ(shown.x, -500 + 10);
        EXPECT_DOUBLE_EQ(shown.y + shown.height, 300 - 13);
        EXPECT_EQ(view.GetRenderEntity()->GetDepth() >> 32, 1u);
        scene->Clear();
    }
}

TEST_F(LogoViewTest, ItsCentreAndAPixelScaleOfTwo) {
    Logo& l = MakeLogo("https://example.com/logo.png");
    PutInPackage(l, Png(500, 100, 0, 1, 0));
    LogoView view(scene, l);
    view.Load(assets);  // before any viewport: laid out again below
    view.SetViewport(1000, 600, 1, 1);
    EXPECT_EQ(view.GetRenderEntity()->GetPosition().x, -365);
    EXPECT_EQ(view.GetRenderEntity()->GetPosition().y, 262);
    view.SetViewport(500, 300, 2, 2);
    const Rectangle shown = Shown(view);
    EXPECT_EQ(shown.width, 125);
    EXPECT_EQ(shown.height, 25);
    EXPECT_DOUBLE_EQ(shown.x, -250 + 5);
    EXPECT_DOUBLE_EQ(shown.y + shown.height, 150 - 6.5);
}

TEST_F(LogoViewTest, APictureNotInThePackageArrivesByDownload) {
    Logo& l = MakeLogo("https://example.com/logo.png");
    LogoView view(scene, l);
    view.SetViewport(1000, 600, 1, 1);
    view.Load(assets);
    ASSERT_EQ(downloads.started.size(), 1u);
    auto* image = static_cast<render::ImageEntity*>(view.GetRenderEntity());
    EXPECT_TRUE(image->GetImagePath().IsEmpty()) << "the default picture meanwhile";
    downloads.Complete(0, true, Png(300, 200, 0, 0, 1));
    EXPECT_FALSE(image->GetImagePath().IsEmpty());
    EXPECT_EQ(Shown(view).width, 150);
    EXPECT_EQ(Shown(view).height, 100);
}

TEST_F(LogoViewTest, AFailedDownloadKeepsTheDefaultPicture) {
    Logo& l = MakeLogo("https://example.com/logo.png");
    LogoView view(scene, l);
    view.Load(assets);
    ASSERT_EQ(downloads.started.size(), 1u);
    downloads.Complete(0, false);
    EXPECT_TRUE(static_cast<render::ImageEntity*>(view.GetRenderEntity())->GetImagePath().IsEmpty());
}

TEST_F(LogoViewTest, AViewDestroyedWhileItsPictureDownloadsIsNotCalledBack) {
    Logo& l = MakeLogo("https://example.com/logo.png");
    auto view = std::make_unique<LogoView>(scene, l);
    view->Load(assets);
    ASSERT_EQ(downloads.started.size(), 1u);
    view.reset();
    downloads.Complete(0, true, Png(20, 10, 1, 0, 0));  // no view to answer (AddressSanitizer watches)
    l.view = nullptr;
}

TEST_F(LogoViewTest, TheLogosAlphaHidesAndShowsIt) {
    Logo& l = MakeLogo("https://example.com/logo.png");
    LogoView view(scene, l);
    l.alpha = 0.0f;
    view.Update();
    EXPECT_EQ(view.GetRenderEntity()->GetAlpha(), 0.0f);
    l.alpha = 1.0f;
    view.Update();
    EXPECT_EQ(view.GetRenderEntity()->GetAlpha(), 1.0f);
}

TEST_F(LogoViewTest, RendersInTheLowerLeftCornerOfTheScreen) {
    Logo& l = MakeLogo("https://example.com/logo.png");
    PutInPackage(l, Png(20, 10, 1, 0.5, 0));
    LogoView view(scene, l);
    view.SetViewport(kSize, kSize, 1, 1);
    view.Load(assets);
    const std::vector<RGBA> ours = RenderWith(
        scene, [] { return MakeScreenViewDef(IntRect{0, 0, kSize, kSize}, {1.0f, 1.0f}); });
    test::CairoPicture cairo;
    // In pixels from the top left: x 10 to 30, bottom at 64 - 13.
    cairo.Fill([](cairo_t* cr) { cairo_rectangle(cr, 10 - kSize / 2.0, kSize - 13 - 10 - kSize / 2.0, 20, 10); },
               test::Solid(1, 0.5, 0, 1));
    Expect(ours, cairo, 4, 200);
}

}  // namespace logo_view_test
}  // namespace zavra::viewer
