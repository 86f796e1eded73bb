// The live SWF entity on the headless renderer with the movie bridge: a
// static movie snapshotted into the cache and reused by a second run, the
// choice between live movie and snapshot (animated, forced static,
// clipped), the switch at 256 pixels at the end of the frame, a failed file
// that ends failed, the snapshot file names, and callbacks that outlive
// their entity. Pixels are checked against the fixtures' geometry.
#include "tests/entities/MovieTestSupport.h"

#include "entities/SWFEntityLocal.h"
#include "render/image/ImageBuffer.h"
#include "render/image/PNGLoader.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render::test {
namespace swfentity_local_test {

class SWFEntityTest : public SceneMovieTest {
protected:
    SWFEntityLocal* Make(const Path& swf, float size, bool forceStatic = false, const Rectangle& clip = {}) {
        auto* entity = static_cast<SWFEntityLocal*>(Local().CreateSWFEntity());
        entity->SetSize(size, size);
        entity->SetOrigin(0, 0);
        entity->SetClipRect(clip.x, clip.y, clip.width, clip.height);
        entity->SetForceStatic(forceStatic);
        entity->SetPosition(size / 2, size / 2, 0);
        entity->SetDepth(10);
        entity->SetSwf(swf);
        return entity;
    }
};

TEST_F(SWFEntityTest, AStaticMovieIsSnapshottedOnceAndReusedByTheNextRun) {
    const Path swf = WriteSwf("swf/still.swf", TwoTone());
    zavra::test::MessageCapture log;
    SWFEntityLocal* entity = Make(swf, 64);
    EXPECT_NE(entity->GetStripJobId(), 0);
    ASSERT_TRUE(Until([&] { return entity->HasSnapshot(); }));
    EXPECT_TRUE(log.Contains("Loading swf 'swf/still.swf'", kLogInfo));
    EXPECT_EQ(entity->GetLoadState(), SWFLoadState::Loaded);
    EXPECT_FALSE(entity->IsLive());
    EXPECT_TRUE(entity->IsShowingSnapshot());
    EXPECT_FLOAT_EQ(entity->GetSnapshotImage()->GetAlpha(), 1.0f);
    EXPECT_EQ(player->GetPendingSnapshots(), 0);

    // The PNG: content top at the top, a margin of 1/18 around it.
    ImageBufferPtr png = ReadPng(CacheFile("swf/still.png"));
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->width, 256);
    EXPECT_EQ(png->height, 256);
    EXPECT_EQ(PngPixel(*png, 128, 60), kOpaqueRed);
    EXPECT_EQ(PngPixel(*png, 128, 196), kOpaqueBlue);
    EXPECT_EQ(PngPixel(*png, 4, 128).a, 0);
    EXPECT_EQ(PngPixel(*png, 128, 251).a, 0);
    EXPECT_EQ(PngPixel(*png, 16, 128).a, 255);
    const auto written = std::filesystem::last_write_time(CacheFile("swf/still.png"));

    // A second run: the snapshot stands in, no movie is loaded while small.
    Local().DestroyEntity(entity);
    SWFEntityLocal* again = Make(swf, 64);
    ASSERT_TRUE(Until([&] { return again->IsReady(); }));
    EXPECT_TRUE(again->HasSnapshot());
    EXPECT_EQ(again->GetLoadState(), SWFLoadState::None);
    for (int i = 0; i < 5; ++i) Frame([this] { Render(); });
    EXPECT_EQ(player->FindMovie(again->GetId()), nullptr);
    EXPECT_EQ(again->GetLoadState(), SWFLoadState::None);
    EXPECT_EQ(std::filesystem::last_write_time(CacheFile("swf/still.png")), written);

    // Shown at 512 pixels it loads the movie and switches to it.
    Look(512, 64.0);
    ASSERT_TRUE(Until([&] { return !again->IsShowingSnapshot(); }));
    EXPECT_EQ(again->GetLoadState(), SWFLoadState::Loaded);
    EXPECT_FLOAT_EQ(again->GetSnapshotImage()->GetAlpha(), 0.0f);
}

TEST_F(SWFEntityTest, AnimatedMoviesPlayLiveUnlessForcedStatic) {
    struct Case {
        const char* name;
        bool animated;
        bool forceStatic;
        Rectangle clip;
        bool live;
    };
    const Case cases[] = {
        {"animated", true, false, {}, true},
        {"animated, forced static", true, true, {}, false},
        {"static", false, false, {}, false},
        {"static, clipped", false, false, {0, 0, 32, 32}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "swf/m" + std::to_string(n++) + ".swf";
        SWFEntityLocal* entity = Make(WriteSwf(name, c.animated ? Walker() : TwoTone()), 64, c.forceStatic, c.clip);
        ASSERT_TRUE(Until([&] { return entity->GetLoadState() == SWFLoadState::Loaded && entity->IsReady(); }));
        if (!c.live) {
            ASSERT_TRUE(Until([&] { return entity->HasSnapshot(); }));
        }
        EXPECT_EQ(entity->IsLive(), c.live);
        // Snapshot files exist exactly for the movies shown as snapshots.
        const Path snapshot = entity->GetSnapshotPath();
        EXPECT_EQ(GetFileSystem().Exists(snapshot), !c.live) << snapshot.GetString();
        Local().DestroyEntity(entity);
    }
}

TEST_F(SWFEntityTest, ALiveMovieIsDrawnWhereTheEntityStands) {
    SWFEntityLocal* entity = Make(WriteSwf("swf/walker.swf", Walker()), 64);
    ASSERT_TRUE(Until([&] { return !entity->IsShowingSnapshot(); }));
    std::vector<RGBA> pixels;
    Frame([&] {
        Render();
        pixels = ReadTarget();
    });
    // The content frame (0, 0)-(64, 64) of the movie's pixels spans the
    // entity's 64 x 64 units: the first frame's square at the top left.
    EXPECT_EQ(PixelAt(pixels, 2, 2), kOpaqueRed);
    EXPECT_EQ(PixelAt(pixels, 18, 18), kOpaqueRed);
    EXPECT_EQ(PixelAt(pixels, 22, 10), kClear);
    EXPECT_EQ(PixelAt(pixels, 32, 32), kClear);
    // A frame period later the square has stepped 20 units right.
    AdvanceClockMs(50);
    Frame([&] {
        Render();
        pixels = ReadTarget();
    });
    EXPECT_EQ(PixelAt(pixels, 2, 2), kClear);
    EXPECT_EQ(PixelAt(pixels, 22, 10), kOpaqueRed);
}

TEST_F(SWFEntityTest, SwitchesToTheMovieAt256PixelsAtTheEndOfTheFrame) {
    SWFEntityLocal* entity = Make(WriteSwf("swf/still.swf", TwoTone()), 100);
    ASSERT_TRUE(Until([&] { return entity->HasSnapshot(); }));
    ASSERT_TRUE(entity->IsShowingSnapshot());
    // 100 units over 512 pixels: 255 and 256 pixels wide.
    Look(512, 100.0 * 512.0 / 255.0);
    Frame([this] { Render(); });
    EXPECT_TRUE(entity->IsShowingSnapshot());
    Look(512, 200.0);
    renderer->BeginFrame(kTargetSize, kTargetSize);
    Render();
    EXPECT_TRUE(entity->IsShowingSnapshot()) << "not before the end of the frame";
    renderer->EndFrame();
    EXPECT_FALSE(entity->IsShowingSnapshot());
    EXPECT_FLOAT_EQ(entity->GetSnapshotImage()->GetAlpha(), 0.0f);
    // Back to small: the snapshot again, with the entity's alpha.
    entity->SetAlpha(0.5f);
    Look(512, 400.0);
    Frame([this] { Render(); });
    EXPECT_TRUE(entity->IsShowingSnapshot());
    EXPECT_FLOAT_EQ(entity->GetSnapshotImage()->GetAlpha(), 0.5f);
}

TEST_F(SWFEntityTest, AFileThatCannotPlayEndsFailed) {
    zavra::test::MessageCapture log;
    SWFEntityLocal* broken = Make(WriteSwf("swf/broken.swf", swftest::Bytes(64, 0x41)), 64);
    SWFEntityLocal* missing = Make(Path(PathRoot::Current, "swf/missing.swf"), 64);
    SWFEntityLocal* unnamed = Make(Path(PathRoot::Current, ""), 64);
    ASSERT_TRUE(Until([&] {
        return broken->GetLoadState() == SWFLoadState::Failed && missing->GetLoadState() == SWFLoadState::Failed &&
               unnamed->GetLoadState() == SWFLoadState::Failed;
    }));
    EXPECT_FALSE(broken->IsReady());
    EXPECT_EQ(player->GetPendingMovies(), 0);
}

TEST_F(SWFEntityTest, SnapshotNamesCarryTheClipInTwips) {
    struct Case {
        const char* swf;
        Rectangle clip;
        const char* expected;
    };
    const Case cases[] = {
        {"swf/intro.swf", {}, "swf/intro.png"},
        {"swf/intro.swf", {0, 10, 100, 50}, "swf/intro_0_200_2000_1000.png"},
        {"swf/intro.swf", {0.07, 10, 100, 50}, "swf/intro_1_200_2000_1000.png"},
        {"swf/intro.swf", {-0.07, 10, 100, 50}, "swf/intro_-1_200_2000_1000.png"},
        {"swf/a.b.swf", {0, 10, 100, 50}, "swf/a.b_0_200_2000_1000.png"},
        {"swf/a.b.swf", {}, "swf/a.b.png"},
        {"../outside.swf", {}, ""},
    };
    for (const Case& c : cases) {
        auto* entity = static_cast<SWFEntityLocal*>(Local().CreateSWFEntity());
        entity->SetClipRect(c.clip.x, c.clip.y, c.clip.width, c.clip.height);
        entity->SetSwf(Path(PathRoot::Current, c.swf));
        const Path path = entity->GetSnapshotPath();
        EXPECT_EQ(path.GetString(), c.expected) << c.swf;
        if (*c.expected != 0) {
            EXPECT_EQ(path.GetRoot(), PathRoot::Cache);
        }
        Local().DestroyEntity(entity);
    }
}

TEST_F(SWFEntityTest, NoCallbackReachesAnEntityThatIsGone) {
    const Path swf = WriteSwf("swf/walker.swf", Walker());
    // Gone while stripping, while its movie loads, and with a switch posted
    // for the end of the frame it was destroyed in.
    SWFEntityLocal* stripping = Make(swf, 64);
    Local().DestroyEntity(stripping);
    SWFEntityLocal* loading = Make(swf, 64);
    ASSERT_TRUE(Until([&] { return loading->GetLoadState() == SWFLoadState::Loading; }));
    Local().DestroyEntity(loading);
    ASSERT_TRUE(Until([&] { return player->GetPendingMovies() == 0; }));

    SWFEntityLocal* switching = Make(WriteSwf("swf/walker2.swf", Walker()), 64);
    ASSERT_TRUE(Until([&] { return switching->IsReady(); }));
    renderer->BeginFrame(kTargetSize, kTargetSize);
    Render();  // posts the switch to the movie
    Local().DestroyEntity(switching);
    renderer->EndFrame();
    for (int i = 0; i < 5; ++i) Frame([this] { Render(); });
    EXPECT_EQ(Local().GetEntityCount(), 3u) << "the three snapshot images stay";
}

}  // namespace swfentity_local_test
}  // namespace zavra::render::test
