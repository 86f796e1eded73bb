// The video view's states with the asset manager over a download manager
// that holds every download until the test finishes it (the stand-in for the
// network and the player's file): thumbnails cached or arriving, videos
// arriving before or after their thumbnails, failures at every step, the
// switch that turns video downloads off, and answers that arrive for views
// that are gone, that destroy other views or that make views ask again while
// the asset manager is answering (run under AddressSanitizer in the
// sanitised build).
#include "viewer/views/VideoView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "render/scene/ImageEntityLocal.h"
#include "tests/viewer/views/MediaViewWorld.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/LoadingIndicator.h"

namespace zavra::viewer {
namespace video_view_test {

using namespace test::xml;

// A video object of the type with its asset strings.
std::string Video(const std::string& id, const std::string& type, const std::string& onlineId,
                  const std::string& url, double scale = 1) {
    return Kind("zVideo", id,
                Transform(100, 50, scale, 0) + Prop("videoType", Str(type)) +
                    (onlineId.empty() ? "" : Prop("onlineAssetId", Str(onlineId))) +
                    (url.empty() ? "" : Prop("onlineAssetUrl", Str(url))));
}

class VideoViewTest : public test::MediaViewTest {
protected:
    void SetUp() override {
        MediaViewTest::SetUp();
        ASSERT_TRUE(zavra::test::Magick("-size 60x40 xc:white PNG32:" + resources + "/images/youtubestyleplay.png"));
        ASSERT_TRUE(zavra::test::Magick("-size 48x48 xc:gray PNG32:" + resources + "/images/loading.png"));
        wide = Picture("wide.jpg", "-size 480x270 xc:red");
        clip = File("clip.mp4", "not really a movie");
    }
    ZVideo& Object(const std::string& id) { return MediaViewTest::Object<ZVideo>(id); }

    std::string wide, clip;
};

TEST_F(VideoViewTest, KindsComeFromTheVideoType) {
    struct Case {
        const char* type;
        int kind;
    };
    for (const Case& c : {Case{"youtube", 0}, Case{"vimeo", 1}, Case{"video", 2}, Case{"sound", 3},
                          Case{"Video", 4}, Case{"", 4}}) {
        EXPECT_EQ(VideoView::KindOf(c.type), c.kind) << c.type;
    }
}

TEST_F(VideoViewTest, ACachedHostedThumbnailReachesThePlayIconInsideLoad) {
    std::filesystem::copy_file(wide, package + "/videos/thumb_yt42.jpg");
    std::filesystem::copy_file(wide, package + "/videos/thumb_vm42.jpg");
    Open(Video("y", "youtube", "yt42", "") + Video("v", "vimeo", "vm42", ""));
    struct Case {
        const char* id;
        Vector2d thumbnail;  // the object is 320 x 240
    };
    // YouTube: the picture's 16 : 9 at the object's height; Vimeo keeps the
    // object's size.
    for (const Case& c : {Case{"y", {480.0 / 270.0 * 240.0, 240}}, Case{"v", {320, 240}}}) {
        SCOPED_TRACE(c.id);
        VideoView view(renderScene, Object(c.id));
        EXPECT_EQ(view.GetState(), VideoView::kNew);
        EXPECT_TRUE(view.GetPlayIconEntity()->IsHidden());
        view.Load(assets);
        EXPECT_EQ(view.GetState(), VideoView::kShowingPlayIcon);
        EXPECT_TRUE(downloads.held.empty());
        EXPECT_EQ(view.GetVideoLocation(), std::string(c.id) == "y" ? "yt42" : "vm42");
        const Vector2d thumb = SizeOf(view.GetThumbnailEntity());
        EXPECT_NEAR(thumb.x, c.thumbnail.x, 1e-3);
        EXPECT_NEAR(thumb.y, c.thumbnail.y, 1e-3);
        render::ImageEntity* icon = view.GetPlayIconEntity();
        EXPECT_FALSE(icon->IsHidden());
        EXPECT_EQ(icon->GetImagePath(), Path(PathRoot::Resources, "images/youtubestyleplay.png"));
        const Vector2d iconSize = SizeOf(icon);
        EXPECT_NEAR(iconSize.x, thumb.x / 3, 1e-3) << "a third of the thumbnail's width";
        EXPECT_NEAR(iconSize.y, thumb.x / 3 / 1.5, 1e-3) << "the icon's own 60 : 40";
        EXPECT_EQ(icon->GetDepth(), view.GetThumbnailEntity()->GetDepth() + 1);
        EXPECT_EQ(icon->GetTransform()[12], 100.0);
        EXPECT_EQ(view.GetLoadingIndicator(), nullptr);
        view.Load(assets);  // a second Load asks nothing
        EXPECT_EQ(view.GetState(), VideoView::kShowingPlayIcon);
    }
}

TEST_F(VideoViewTest, ALocalVideoSpinsFromItsThumbnailUntilItsFileArrives) {
    Open(Video("v", "video", "", "https://cdn.example/media/clip.mp4", 2));
    ZVideo& object = Object("v");
    VideoView view(renderScene, object);
    view.Load(assets);
    EXPECT_EQ(view.GetState(), VideoView::kLoadRequested);
    ASSERT_EQ(downloads.held.size(), 2u) << "the thumbnail and the video";
    EXPECT_TRUE(view.GetVideoLocation().empty());

    ASSERT_TRUE(downloads.Finish("clip.jpg", wide));
    EXPECT_EQ(view.GetState(), VideoView::kShowingIndicator);
    EXPECT_TRUE(object.boundsChanged);
    const LoadingIndicator* spinner = view.GetLoadingIndicator();
    ASSERT_NE(spinner, nullptr);
    // 480 x 270 at scale 2: min(270 x 2 / 2, 480 x 2 / 3).
    EXPECT_NEAR(SizeOf(spinner->GetImageEntity()).x, 270, 1e-3);
    EXPECT_EQ(spinner->GetPosition(), (Vector2d{100, 50}));
    EXPECT_EQ(spinner->GetImageEntity()->GetDepth(), view.GetThumbnailEntity()->GetDepth() + 1);
    EXPECT_TRUE(view.GetPlayIconEntity()->IsHidden());

    ASSERT_TRUE(downloads.Finish("clip.mp4", clip));
    EXPECT_EQ(view.GetState(), VideoView::kShowingPlayIcon);
    EXPECT_EQ(view.GetLoadingIndicator(), nullptr);
    EXPECT_FALSE(view.GetPlayIconEntity()->IsHidden());
    EXPECT_EQ(view.GetVideoLocation(), package + "/videos/clip.mp4");
}

TEST_F(VideoViewTest, AVideoArrivingBeforeItsThumbnailGoesStraightToThePlayIcon) {
    Open(Video("v", "video", "", "https://cdn.example/media/clip.mp4"));
    VideoView view(renderScene, Object("v"));
    view.Load(assets);
    ASSERT_TRUE(downloads.Finish("clip.mp4", clip));
    EXPECT_EQ(view.GetState(), VideoView::kLoadRequested);
    EXPECT_EQ(view.GetVideoLocation(), package + "/videos/clip.mp4");
    ASSERT_TRUE(downloads.Finish("clip.jpg", wide));
    EXPECT_EQ(view.GetState(), VideoView::kShowingPlayIcon);
    EXPECT_EQ(view.GetLoadingIndicator(), nullptr);
}

TEST_F(VideoViewTest, EveryFailureEndsInTheFailedStateForGood) {
    struct Case {
        const char* name;
        const char* type;
        // Downloads finished in order: the file's extension, and whether it
        // arrives.
        std::vector<std::pair<const char*, bool>> finish;
    };
    const Case cases[] = {
        {"a sound has no thumbnail", "sound", {}},
        {"an unknown type has no thumbnail", "slides", {}},
        {"the thumbnail fails, then the video arrives", "video", {{".jpg", false}, {".mp4", true}}},
        {"the video fails, then the thumbnail arrives", "video", {{".mp4", false}, {".jpg", true}}},
        {"the video fails while the spinner turns", "video", {{".jpg", true}, {".mp4", false}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case its own files: downloads left held by an earlier case
        // would otherwise hold this one's too.
        const std::string name = "clip" + std::to_string(++index);
        Open(Video("v", c.type, "id" + std::to_string(index), "https://cdn.example/media/" + name + ".mp4"));
        VideoView view(renderScene, Object("v"));
        view.Load(assets);
        for (const auto& [extension, arrives] : c.finish) {
            const std::string source = std::string(extension) == ".jpg" ? wide : clip;
            ASSERT_TRUE(downloads.Finish(name + extension, arrives ? source : ""));
        }
        EXPECT_EQ(view.GetState(), VideoView::kFailed);
        EXPECT_EQ(view.GetLoadingIndicator(), nullptr) << "no spinner that nothing would stop";
        EXPECT_TRUE(view.GetPlayIconEntity()->IsHidden());
        EXPECT_TRUE(static_cast<render::ImageEntityLocal*>(view.GetThumbnailEntity())->ShowsPlaceholder());
        downloads.held.clear();
    }
}

TEST_F(VideoViewTest, WithVideoDownloadsOffALocalVideoShowsItsThumbnailAlone) {
    config->disableVideoDownload = true;
    Open(Video("v", "video", "", "https://cdn.example/media/clip.mp4"));
    VideoView view(renderScene, Object("v"));
    view.Load(assets);
    ASSERT_EQ(downloads.held.size(), 1u) << "the thumbnail only";
    ASSERT_TRUE(downloads.Finish("clip.jpg", wide));
    EXPECT_EQ(view.GetState(), VideoView::kShowingIndicator);
    EXPECT_EQ(view.GetLoadingIndicator(), nullptr);
    EXPECT_TRUE(view.GetPlayIconEntity()->IsHidden());
    EXPECT_TRUE(view.GetVideoLocation().empty());
}

TEST_F(VideoViewTest, AnswersForDestroyedViewsAreDropped) {
    Open(Video("v", "video", "", "https://cdn.example/media/clip.mp4"));
    auto view = std::make_unique<VideoView>(renderScene, Object("v"));
    view->Load(assets);
    ASSERT_TRUE(downloads.Finish("clip.jpg", wide));
    ASSERT_NE(view->GetLoadingIndicator(), nullptr);
    const size_t entities = renderScene->GetEntityCount();
    view.reset();  // the spinner's picture goes with it
    EXPECT_EQ(renderScene->GetEntityCount(), entities - 1);
    ASSERT_TRUE(downloads.Finish("clip.mp4", clip));  // nobody is told
    LoadingIndicator::Spin(100);
}

TEST_F(VideoViewTest, AnswersThatDestroyOrLoadViewsWhileTheManagerAnswers) {
    // Three views of one video file share its thumbnail and video entries.
    Open(Video("a", "video", "", "https://cdn.example/media/clip.mp4") +
         Video("b", "video", "", "https://cdn.example/media/clip.mp4") +
         Video("c", "video", "", "https://cdn.example/media/clip.mp4"));
    auto a = std::make_unique<VideoView>(renderScene, Object("a"));
    auto b = std::make_unique<VideoView>(renderScene, Object("b"));
    auto c = std::make_unique<VideoView>(renderScene, Object("c"));
    a->Load(assets);
    // A user between a and b in the thumbnail's waiting list: when told, it
    // destroys b, whose request waits after it, and makes c ask for the
    // same assets while the answers go out.
    AssetRequest between([&](const AssetInfo&, bool) {
        b.reset();
        c->Load(assets);
    });
    assets.RequestVideoThumbnail(Object("a"), VideoView::kVideoFile, &between);
    b->Load(assets);
    ASSERT_TRUE(downloads.Finish("clip.jpg", wide));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->GetState(), VideoView::kShowingIndicator);
    // c joined the answered thumbnail entry inside the answering loop.
    EXPECT_EQ(c->GetState(), VideoView::kShowingIndicator);
    ASSERT_TRUE(downloads.Finish("clip.mp4", clip));
    EXPECT_EQ(a->GetState(), VideoView::kShowingPlayIcon);
    EXPECT_EQ(c->GetState(), VideoView::kShowingPlayIcon);
    EXPECT_TRUE(downloads.held.empty()) << "one download per file";
}

}  // namespace video_view_test
}  // namespace zavra::viewer
