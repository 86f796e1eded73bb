// The image view: the picture's box and crop from its size and mask, the
// display rectangle it reports as its bounds, and the picture shown once the
// asset manager has it (at once from the package, later from a download, or
// never for a view that is gone).
#include "viewer/views/ImageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/image/ImageManager.h"
#include "render/scene/ImageEntityLocal.h"
#include "tests/foundation/MessageCapture.h"
#include "viewer/navigation/PresentationPath.h"
#include "tests/viewer/views/MediaViewWorld.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/ZMediaObjects.h"

namespace zavra::viewer {
namespace image_view_test {

using namespace test::xml;

std::string PictureObject(const std::string& id, const std::string& url, double w, double h) {
    return Kind("zImage", id,
                Transform(10, 20, 1, 0) + Prop("onlineAssetId", Str(id + "-asset")) +
                    Prop("onlineAssetUrl", Str(url)) + Prop("width", Dbl(w)) + Prop("height", Dbl(h)) +
                    Prop("imageScaleX", Dbl(1)) + Prop("imageScaleY", Dbl(1)));
}

class ImageViewTest : public test::MediaViewTest {
protected:
    ZImage& Object(const std::string& id) { return MediaViewTest::Object<ZImage>(id); }
    static render::ImageEntityLocal& Image(const ImageView& view) {
        return *static_cast<render::ImageEntityLocal*>(view.GetImageEntity());
    }
};

TEST_F(ImageViewTest, TheMaskCutsThePictureAndTheScalesMakeTheBounds) {
    struct Case {
        const char* name;
        std::optional<Rectangle> mask;
        double scaleX, scaleY;
        Vector2d size;                   // the entity's box
        BoundingBox<float> source;       // the part of the picture shown
        Rectangle bounds;                // what the view reports
    };
    const BoundingBox<float> all{{0, 0}, {1, 1}};
    const Case cases[] = {
        {"whole picture", std::nullopt, 1, 1, {200, 100}, all, {-100, -50, 200, 100}},
        {"whole picture, scaled", std::nullopt, 0.5, 2, {200, 100}, all, {-50, -100, 100, 200}},
        {"right half", Rectangle(100, 0, 100, 100), 1, 1, {100, 100}, {{0.5f, 0}, {1, 1}}, {-50, -50, 100, 100}},
        {"mask reaching past the picture", Rectangle(150, -20, 100, 70), 1, 1, {50, 50}, {{0.75f, 0}, {1, 0.5f}},
         {-50, -35, 100, 70}},
        {"mask beside the picture", Rectangle(300, 0, 10, 10), 2, 2, {0, 10}, {{1, 0}, {1, 0.1f}}, {-10, -10, 20, 20}},
    };
    Open(PictureObject("i", "https://cdn.example/i.png", 200, 100));
    ZImage& object = Object("i");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object.mask = c.mask;
        object.imageScaleX = c.scaleX;
        object.imageScaleY = c.scaleY;
        ImageView view(renderScene, object);
        EXPECT_EQ(object.view, &view);
        const Vector2d size = SizeOf(view.GetImageEntity());
        EXPECT_NEAR(size.x, c.size.x, 1e-4);
        EXPECT_NEAR(size.y, c.size.y, 1e-4);
        const BoundingBox<float> source = Image(view).GetSourceRect();
        EXPECT_NEAR(source.min.x, c.source.min.x, 1e-6);
        EXPECT_NEAR(source.max.x, c.source.max.x, 1e-6);
        EXPECT_NEAR(source.min.y, c.source.min.y, 1e-6);
        EXPECT_NEAR(source.max.y, c.source.max.y, 1e-6);
        EXPECT_EQ(view.GetLocalBounds(), c.bounds);
        EXPECT_EQ(object.GetLocalBounds(), c.bounds);
        EXPECT_TRUE(Image(view).ShowsPlaceholder());
        EXPECT_EQ(view.GetImageEntity()->GetTransform()[12], 10.0);
        // Hits inside, on the edge and outside the display rectangle.
        EXPECT_TRUE(view.HitTest({c.bounds.x + c.bounds.width / 2, c.bounds.y + c.bounds.height / 2}));
        EXPECT_TRUE(view.HitTest({c.bounds.x, c.bounds.y + c.bounds.height}));
        EXPECT_FALSE(view.HitTest({c.bounds.x + c.bounds.width + 0.01, c.bounds.y}));
        EXPECT_FALSE(view.HitTest({c.bounds.x, c.bounds.y - 0.01}));
    }
}

TEST_F(ImageViewTest, ThePictureShowsWhenTheAssetManagerHasIt) {
    const std::string png = Picture("source.png", "-size 20x10 xc:blue");
    std::filesystem::copy_file(png, package + "/images/local-asset.png");
    Open(PictureObject("local", "https://cdn.example/x/local.png", 20, 10) +
         PictureObject("remote", "https://cdn.example/x/remote.png", 20, 10) +
         PictureObject("failing", "https://cdn.example/x/failing.png", 20, 10) +
         PictureObject("gone", "https://cdn.example/x/gone.png", 20, 10) + PictureObject("nourl", "", 20, 10));
    ImageView local(renderScene, Object("local"));
    ImageView remote(renderScene, Object("remote"));
    ImageView failing(renderScene, Object("failing"));
    ImageView nourl(renderScene, Object("nourl"));
    auto gone = std::make_unique<ImageView>(renderScene, Object("gone"));
    for (EntityView* view : std::initializer_list<EntityView*>{&local, &remote, &failing, &nourl, gone.get()}) {
        view->Load(assets);
    }
    EXPECT_EQ(Image(local).GetImagePath(), Path(PathRoot::None, package + "/images/local-asset.png"));
    EXPECT_FALSE(Image(local).ShowsPlaceholder());
    EXPECT_TRUE(Object("local").boundsChanged);
    EXPECT_TRUE(Image(nourl).ShowsPlaceholder()) << "no URL: answered with failure at once";
    EXPECT_EQ(downloads.held.size(), 3u);

    gone.reset();
    ASSERT_TRUE(downloads.Finish("gone.png", png));  // told to nobody
    ASSERT_TRUE(downloads.Finish("failing.png", ""));
    EXPECT_TRUE(Image(failing).ShowsPlaceholder());
    EXPECT_FALSE(Object("failing").boundsChanged);
    EXPECT_TRUE(Image(remote).ShowsPlaceholder());
    ASSERT_TRUE(downloads.Finish("remote.png", png));
    EXPECT_FALSE(Image(remote).ShowsPlaceholder());
    EXPECT_EQ(Image(remote).GetImageSize(), (Vector2<int32_t>{20, 10}));
    EXPECT_TRUE(Object("remote").boundsChanged);
}

// Loading the scene's views together (their pictures read ahead: by the
// load alone, begun once the objects are made, or begun from the package's
// pictures folder before the scene exists) answers each picture as loading
// its view alone does: the same files, sizes, downloads and log lines in the
// same order, for a picture in the package, one in JPEG, one too large to
// be read ahead, two objects that share a file, a broken picture, a file
// that is no picture, a folder where the file should be, a missing file
// (downloaded), a refused file name and an object without an address, with
// pictures in the folder that no object shows.
TEST_F(ImageViewTest, LoadingTheSceneAnswersEveryPictureAsLoadingItsViewAloneDoes) {
    const auto inPackage = [&](const std::string& id, const std::string& source) {
        std::filesystem::copy_file(source, package + "/images/" + id + "-asset.png");
    };
    inPackage("local", Picture("local.png", "-size 20x10 xc:blue"));
    std::filesystem::copy_file(Picture("photo.jpg", "-size 30x15 xc:red"), package + "/images/photo-asset.jpg");
    inPackage("big", Picture("big.png", "-size 300x300 xc: +noise Random"));
    ASSERT_GT(std::filesystem::file_size(package + "/images/big-asset.png"), size_t(render::ImageReadAhead::kKeptBytes));
    inPackage("broken", File("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "broken header"));
    inPackage("text", File("text.png", "no picture"));
    std::filesystem::create_directories(package + "/images/folder-asset.png");
    inPackage("unused", Picture("unused.png", "-size 40x40 xc:green"));
    inPackage("unusedbig", Picture("unusedbig.png", "-size 200x200 xc: +noise Random"));
    std::string objects = PictureObject("local", "https://cdn.example/x/local.png", 20, 10) +
                          PictureObject("photo", "https://cdn.example/x/photo.jpg", 30, 15) +
                          PictureObject("big", "https://cdn.example/x/big.png", 300, 300);
    for (const char* id : {"broken", "text", "folder", "missing", "bad..name"}) {
        objects += PictureObject(id, std::string("https://cdn.example/x/") + id + ".png", 20, 10);
    }
    objects += PictureObject("nourl", "", 20, 10);
    // The same address and file as "local".
    objects += Kind("zImage", "again",
                    Prop("onlineAssetId", Str("local-asset")) + Prop("onlineAssetUrl", Str("https://cdn.example/x/local.png")) +
                        Prop("width", Dbl(20)) + Prop("height", Dbl(10)));
    Open(objects);

    struct Outcome {
        std::vector<std::string> lines;
        std::vector<std::string> downloads;
        std::vector<std::string> files;
        std::vector<Vector2<int32_t>> sizes;
        bool operator==(const Outcome&) const = default;
    };
    enum class Way { Alone, Together, EarlyFromObjects, EarlyFromFolder };
    // The package by its absolute name, as the program opens it, and below
    // a root folder.
    std::filesystem::create_directory_symlink(package, world.folder / "root4/package");
    Path folder(PathRoot::None, package);
    const auto load = [&](Way way) {
        assets.Reset();
        assets.SetAssetFolder(folder);
        assets.SetDownloadFolder(Path(PathRoot::None, world.folder / "downloads"));
        downloads.held.clear();
        std::vector<std::unique_ptr<ImageView>> views;
        for (ZObject* object : scene.GetEntities()) {
            views.push_back(std::make_unique<ImageView>(renderScene, dynamic_cast<ZImage&>(*object)));
        }
        Outcome outcome;
        {
            zavra::test::MessageCapture capture;
            if (way == Way::EarlyFromObjects) scene.ReadPicturesEarly(assets);
            if (way == Way::EarlyFromFolder) {
                scene.ReadPicturesEarly(Scene::ReadPictureFolderEarly(assets.GetFolders().GetImageFolder()));
            }
            if (way == Way::Alone) {
                for (const auto& view : views) view->Load(assets);
            } else {
                scene.LoadAssets(PresentationPath(), assets);
            }
            for (const zavra::test::CapturedMessage& m : capture.messages()) outcome.lines.push_back(m.text);
        }
        for (const DownloadItem& item : downloads.held) outcome.downloads.push_back(item.url);
        for (const auto& view : views) {
            outcome.files.push_back(Image(*view).GetImagePath().GetString());
            outcome.sizes.push_back(Image(*view).GetImageSize());
        }
        for (ZObject* object : scene.GetEntities()) object->view = nullptr;
        views.clear();
        // A transfer still under way would hold the next run's one back.
        while (!downloads.held.empty()) downloads.Finish(downloads.held.front().url, "");
        return outcome;
    };
    for (const Path& form : {Path(PathRoot::Documents, "package"), Path(PathRoot::None, package)}) {
        SCOPED_TRACE(form.GetString());
        folder = form;
        const Outcome alone = load(Way::Alone);
        for (const Way way : {Way::Together, Way::EarlyFromObjects, Way::EarlyFromFolder}) {
            SCOPED_TRACE(int(way));
            const Outcome outcome = load(way);
            EXPECT_EQ(outcome.lines, alone.lines);
            EXPECT_EQ(outcome.downloads, alone.downloads);
            EXPECT_EQ(outcome.files, alone.files);
            EXPECT_EQ(outcome.sizes, alone.sizes);
        }
    }
    const Outcome together = load(Way::Together);
    // What each picture came to, as the files were made.
    const std::vector<Vector2<int32_t>> sizes = {{20, 10}, {30, 15}, {300, 300}, {1, 1}, {1, 1},
                                                 {1, 1},   {1, 1},   {1, 1},     {1, 1}, {20, 10}};
    EXPECT_EQ(together.sizes, sizes);
    EXPECT_EQ(together.downloads, std::vector<std::string>{"https://cdn.example/x/missing.png"});
    const auto count = [&](const std::string& fragment) {
        return std::count_if(together.lines.begin(), together.lines.end(),
                             [&](const std::string& line) { return line.find(fragment) != std::string::npos; });
    };
    EXPECT_EQ(count("refused file name 'bad..name-asset.png'"), 1);
    EXPECT_EQ(count("failed to get image info"), 3) << "broken, no picture, folder";
    EXPECT_EQ(count("folder-asset.png"), 1) << "the folder is refused once, when it is opened";
}

TEST_F(ImageViewTest, BackgroundImageLayersGetTheirPictureTheSameWay) {
    const std::string layers =
        "<array><backgroundImage>" + Prop("onlineAssetId", Str("far")) +
        Prop("onlineAssetUrl", Str("https://cdn.example/far.png")) + Prop("width", Dbl(64)) +
        Prop("height", Dbl(32)) + Prop("imageScaleX", Dbl(2)) + Prop("imageScaleY", Dbl(2)) + Prop("depth", Dbl(1)) + Prop("fadeScale", Dbl(10)) +
        "</backgroundImage></array>";
    opened = test::OpenXml(Document("", Prop("background", "<background>" + Prop("layers", layers) + "</background>")));
    scene.Load(*opened.document);
    ASSERT_EQ(scene.GetBackgroundLayers().size(), 1u);
    auto* layer = dynamic_cast<BackgroundImage*>(scene.GetBackgroundLayers()[0]);
    ASSERT_NE(layer, nullptr);
    ImageView view(renderScene, *layer);
    EXPECT_EQ(view.GetLocalBounds(), Rectangle(-64, -32, 128, 64));
    view.Load(assets);
    ASSERT_TRUE(downloads.Finish("far.png", Picture("far.png", "-size 64x32 xc:green")));
    EXPECT_FALSE(Image(view).ShowsPlaceholder());
    EXPECT_TRUE(layer->boundsChanged);
}

}  // namespace image_view_test
}  // namespace zavra::viewer
