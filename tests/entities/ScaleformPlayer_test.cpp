// The movie bridge on the headless context: its lifecycle and frame steps,
// the allocator's block layout, movie requests (duplicates, one instance per
// frame, failures that still answer), placement (alpha, clip, bounds,
// static), and frames of a movie drawn under a stepped clock compared with
// the pixels worked out from the fixture's geometry.
#include "tests/TestPaths.h"
#include "tests/entities/MovieTestSupport.h"

#include "entities/ScaleformAllocator.h"
#include "foundation/Allocator.h"

#include <cstring>

namespace zavra::render::test {
namespace scaleform_player_test {

using swftest::Box;
using swftest::Concat;
using swftest::Placement;
using swftest::Place;
using swftest::RectangleShape;
using swftest::ShowFrame;


// A red square over the whole stage masked to its left half by a clip
// layer, and a blue square at depth 3 that the mask does not reach.
swftest::Bytes Masked() {
    return StageFile(Concat({RectangleShape(1, Box(0, 1280, 0, 1280), kRed), RectangleShape(2, Box(0, 640, 0, 1280), kRed),
                             RectangleShape(3, Box(0, 200, 0, 200), kBlue),
                             Place(Placement(1).Of(2).At(0, 0).Clips(2)), Place(Placement(2).Of(1).At(0, 0)),
                             Place(Placement(3).Of(3).At(1000, 1000)), ShowFrame()}),
                     1);
}

class ScaleformPlayerTest : public MovieDrawTest {};

TEST_F(ScaleformPlayerTest, StartsWithTheRendererAndStopsCleanly) {
    EXPECT_TRUE(player->IsInitialized());
    EXPECT_TRUE(player->HasDrawer());
    EXPECT_TRUE(player->HasLoader());

    zavra::test::MessageCapture log;
    ScaleformPlayer bare;
    EXPECT_TRUE(bare.Init(false));
    EXPECT_FALSE(bare.HasDrawer());
    EXPECT_TRUE(bare.HasLoader());
    bool called = false;
    bare.CreateMovie({7, "/nonexistent/x.swf", [&called] { called = true; }, nullptr}, false);
    bare.Shutdown();
    EXPECT_FALSE(bare.IsInitialized());
    EXPECT_FALSE(called) << "shutdown drops waiting requests without calling them";
    for (const char* text : {"Scaleform Init...", "Scaleform HAL shutdown", "Scaleform GFx::System shutdown",
                             "Scaleform shutdown completed."}) {
        EXPECT_TRUE(log.Contains(text, kLogInfo)) << text;
    }
    EXPECT_TRUE(bare.Init(false)) << "a second start after a shutdown";
    bare.Shutdown();
}

TEST_F(ScaleformPlayerTest, EndOfFrameCallbacksRunOnceInOrder) {
    std::vector<int> ran;
    renderer->BeginFrame(kTargetSize, kTargetSize);
    player->PostEndOfFrame([&] { ran.push_back(1); });
    player->PostEndOfFrame([&] {
        ran.push_back(2);
        player->PostEndOfFrame([&] { ran.push_back(3); });
    });
    renderer->EndFrame();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    Frame();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "posted while running: the next frame";
    Frame();
    EXPECT_EQ(ran.size(), 3u);

    ScaleformPlayer bare;
    bare.PostEndOfFrame(nullptr);
    EXPECT_THROW(bare.EndFrame(), std::bad_function_call);
}

TEST_F(ScaleformPlayerTest, AllocatorKeepsTheOffsetBelowTheBlock) {
    ScaleformAllocator& memory = ScaleformAllocator::Instance();
    EXPECT_EQ(&memory, &ScaleformAllocator::Instance());
    for (size_t alignment : {8u, 16u, 64u, 4096u}) {
        auto* block = static_cast<uint8_t*>(memory.Alloc(100, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        uint64_t offset = 0;
        std::memcpy(&offset, block - 8, 8);
        EXPECT_GE(offset, 8u);
        EXPECT_LE(offset, alignment);
        std::memset(block, 0x5A, 100);
        auto* grown = static_cast<uint8_t*>(memory.Realloc(block, 100, 300, alignment));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(grown[0], 0x5A);
        EXPECT_EQ(grown[99], 0x5A);
        memory.Free(grown, 300, alignment);
    }
    // SystemMalloc gives 16-aligned blocks: a 16-aligned request sits 16 in.
    auto* block = static_cast<uint8_t*>(memory.Alloc(100, 16));
    uint64_t offset = 0;
    std::memcpy(&offset, block - 8, 8);
    EXPECT_EQ(offset, 16u);
    memory.Free(block, 100, 16);
    EXPECT_EQ(memory.Alloc(10, 12), nullptr);
    EXPECT_EQ(memory.Alloc(SIZE_MAX - 4, 16), nullptr);
}

TEST_F(ScaleformPlayerTest, RequestsAnswerOnceAndInstancesComeOnePerFrame) {
    const Path a = WriteSwf("a.swf", Walker());
    const Path b = WriteSwf("b.swf", Masked());
    std::vector<std::string> order;
    const auto request = [&](int32_t id, const Path& path, const std::string& name) {
        player->CreateMovie({id, GetFileSystem().GetAbsolutePath(path), [&order, name] { order.push_back(name); }, nullptr},
                            false);
    };
    request(1, a, "a");
    request(1, a, "a again");
    EXPECT_EQ(order, std::vector<std::string>{"a again"}) << "a second request for the id answers at once";
    request(2, b, "b");
    EXPECT_EQ(player->GetPendingMovies(), 2);
    // Both definitions finish before the next frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<int32_t> pendingAfterFrames;
    ASSERT_TRUE(FramesUntil([&] {
        pendingAfterFrames.push_back(player->GetPendingMovies());
        return order.size() == 3;
    }));
    EXPECT_EQ(order, (std::vector<std::string>{"a again", "a", "b"}));
    // Never two instances in one frame.
    for (size_t i = 1; i < pendingAfterFrames.size(); ++i) {
        EXPECT_LE(pendingAfterFrames[i - 1] - pendingAfterFrames[i], 1);
    }
    ASSERT_NE(player->FindMovie(1), nullptr);
    ASSERT_NE(player->FindMovie(2), nullptr);
    request(1, a, "a loaded");
    EXPECT_EQ(order.back(), "a loaded");
}

TEST_F(ScaleformPlayerTest, FailedDefinitionsAndInstancesStillAnswer) {
    zavra::test::MessageCapture log;
    const Path broken = WriteSwf("broken.swf", swftest::Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'w', 'f', 0, 0, 0});
    int answered = 0;
    player->CreateMovie({5, "/nonexistent/missing.swf", [&] { ++answered; }, nullptr}, false);
    EXPECT_TRUE(log.Contains("CreateMovie failed: /nonexistent/missing.swf", kLogError));
    player->CreateMovie({6, GetFileSystem().GetAbsolutePath(broken), [&] { ++answered; }, nullptr}, false);
    ASSERT_TRUE(FramesUntil([&] { return answered == 2; }));
    EXPECT_EQ(player->FindMovie(5), nullptr);
    EXPECT_EQ(player->FindMovie(6), nullptr);
    EXPECT_TRUE(log.Contains("CreateInstance failed: broken.swf", kLogError));
    EXPECT_EQ(player->GetPendingMovies(), 0);
    // A later request for a failed id is tried again and answered.
    player->CreateMovie({6, GetFileSystem().GetAbsolutePath(broken), [&] { ++answered; }, nullptr}, false);
    ASSERT_TRUE(FramesUntil([&] { return answered == 3; }));
}

TEST_F(ScaleformPlayerTest, EntriesMeasureClipFadeAndTellStaticMovies) {
    ScaleformPlayer::MovieEntry* walker = Load(1, WriteSwf("walker.swf", Walker()));
    ASSERT_NE(walker, nullptr);
    EXPECT_FLOAT_EQ(walker->stageWidth, 64);
    EXPECT_EQ(walker->frameRect, (std::array<float, 4>{0, 0, 20, 20}));
    EXPECT_FLOAT_EQ(walker->width, 20);
    EXPECT_FALSE(walker->IsStatic()) << "four frames at 20 per second";

    ScaleformPlayer::MovieEntry* masked = Load(2, WriteSwf("masked.swf", Masked()));
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->frameRect, (std::array<float, 4>{0, 0, 64, 64}));
    EXPECT_TRUE(masked->dynamicContent) << "a first-level mask layer";
    EXPECT_FALSE(masked->IsStatic());

    ScaleformPlayer::MovieEntry* still = Load(3, WriteSwf("still.swf", StageFile(Concat({
        RectangleShape(1, Box(100, 300, 200, 400), kRed), Place(Placement(1).Of(1).At(0, 0)), ShowFrame()}), 1)));
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(still->IsStatic());
    EXPECT_EQ(still->frameRect, (std::array<float, 4>{5, 10, 15, 20}));
    EXPECT_FLOAT_EQ(still->originX, 5);
    still->SetClipRect(Rectangle{10, 20, 100, 50});
    EXPECT_FALSE(still->IsStatic()) << "a clip keeps the movie live";
    EXPECT_FLOAT_EQ(still->width, 100);
    EXPECT_FLOAT_EQ(still->height, 50);
    EXPECT_DOUBLE_EQ(still->clip.x, 5);
    EXPECT_DOUBLE_EQ(still->clip.y, 10);
    EXPECT_TRUE(still->GetMovie()->HasMask());

    still->SetAlpha(0);
    EXPECT_FALSE(still->GetMovie()->IsVisible());
    still->SetAlpha(0);
    EXPECT_FALSE(still->GetMovie()->IsVisible());
    still->SetAlpha(0.5f);
    EXPECT_TRUE(still->GetMovie()->IsVisible());
    EXPECT_FLOAT_EQ(still->GetMovie()->GetAlpha(), 0.5f);

    ScaleformPlayer::MovieEntry* empty = Load(4, WriteSwf("empty.swf", StageFile(ShowFrame(), 1)));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->frameRect, (std::array<float, 4>{0, 0, 0, 0}));
}

TEST_F(ScaleformPlayerTest, AnimatesFrameByFrameUnderTheClock) {
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("walker.swf", Walker()));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    struct Step {
        uint64_t ms;
        // The square's left edge, or -1 for the blue bar.
        int squareX;
    };
    const Step steps[] = {{0, 0}, {49, 0}, {1, 20}, {50, 40}, {50, -1}, {50, 0}, {100, 40}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        AdvanceClockMs(step.ms);
        const std::vector<RGBA> pixels = Draw(*entry);
        if (step.squareX >= 0) {
            EXPECT_EQ(PixelAt(pixels, step.squareX + 1, 1), kOpaqueRed);
            EXPECT_EQ(PixelAt(pixels, step.squareX + 18, 18), kOpaqueRed);
            EXPECT_EQ(PixelAt(pixels, step.squareX + 21, 10), kClear);
            if (step.squareX > 0) {
                EXPECT_EQ(PixelAt(pixels, step.squareX - 2, 10), kClear);
            }
            EXPECT_EQ(PixelAt(pixels, 32, 32), kClear);
        } else {
            EXPECT_EQ(PixelAt(pixels, 32, 32), kOpaqueBlue);
            EXPECT_EQ(PixelAt(pixels, 1, 28), kOpaqueBlue);
            EXPECT_EQ(PixelAt(pixels, 5, 5), kClear);
            EXPECT_EQ(PixelAt(pixels, 32, 40), kClear);
        }
    }
}

TEST_F(ScaleformPlayerTest, MasksColourTransformsAlphaAndPlacement) {
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("masked.swf", Masked()));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    std::vector<RGBA> pixels = Draw(*entry);
    EXPECT_EQ(PixelAt(pixels, 10, 10), kOpaqueRed) << "inside the mask";
    EXPECT_EQ(PixelAt(pixels, 40, 10), kClear) << "outside the mask";
    EXPECT_EQ(PixelAt(pixels, 55, 55), kOpaqueBlue) << "above the mask's reach";

    entry->SetAlpha(0.5f);
    pixels = Draw(*entry);
    EXPECT_LE(MaxDifference(PixelAt(pixels, 10, 10), Premultiplied(1, 0, 0, 0.5)), 1);

    // Moved 16 pixels right and scaled down by 2 about the content centre.
    entry->SetAlpha(1.0f);
    const float half[2][4] = {{0.5f, 0, 0, 16}, {0, 0.5f, 0, 0}};
    entry->SetDisplayMatrix(half);
    pixels = Draw(*entry);
    EXPECT_EQ(PixelAt(pixels, 36, 30), kOpaqueRed);
    EXPECT_EQ(PixelAt(pixels, 30, 30), kClear);
    EXPECT_EQ(PixelAt(pixels, 50, 30), kClear) << "the right half stays masked";

    ScaleformPlayer::MovieEntry* tinted = Load(2, WriteSwf("tinted.swf", StageFile(Concat({
        RectangleShape(1, Box(0, 1280, 0, 1280), kRed),
        Place(Placement(1).Of(1).At(0, 0).Colors({128, 256, 256, 256, 0, 0, 255, 0})), ShowFrame()}), 1)));
    ASSERT_NE(tinted, nullptr);
    PlaceOnTarget(*tinted);
    pixels = Draw(*tinted);
    EXPECT_LE(MaxDifference(PixelAt(pixels, 32, 32), RGBA{128, 0, 255, 255}), 1);

    // A clip rectangle of the content's left-top quarter.
    tinted->SetClipRect(Rectangle{0, 0, 32, 32});
    tinted->SetViewport(kTargetSize, kTargetSize, 0, 0, kTargetSize, kTargetSize);
    const float identity[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    tinted->SetDisplayMatrix(identity);
    pixels = Draw(*tinted);
    // The clip's centre lands on the viewport's centre.
    EXPECT_LE(MaxDifference(PixelAt(pixels, 20, 20), RGBA{128, 0, 255, 255}), 1);
    EXPECT_EQ(PixelAt(pixels, 10, 10), kClear);
    EXPECT_EQ(PixelAt(pixels, 50, 50), kClear);
}

// A sprite of two full-height bars, 24 pixels wide at x 0 and x 16 (they
// overlap from 16 to 24), is the clip layer for a red square over the whole
// stage; a blue bar along the bottom comes after the mask's reach. The
// masked red shows where either bar is and nowhere else; the blue bar shows
// across the whole width, also where the two parts overlap (the mask leaves
// no level behind there).
TEST_F(ScaleformPlayerTest, ASpriteMasksWithTheUnionOfItsShapes) {
    using swftest::Sprite;
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("sprite_mask.swf", StageFile(Concat({
        RectangleShape(1, Box(0, 480, 0, 1280), kRed), RectangleShape(2, Box(0, 1280, 0, 1280), kRed),
        RectangleShape(3, Box(0, 1280, 1080, 1280), kBlue),
        Sprite(5, 1, Concat({Place(Placement(1).Of(1).At(0, 0)), Place(Placement(2).Of(1).At(320, 0)), ShowFrame()})),
        Place(Placement(1).Of(5).At(0, 0).Clips(2)), Place(Placement(2).Of(2).At(0, 0)),
        Place(Placement(3).Of(3).At(0, 0)), ShowFrame()}), 1)));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);
    struct Case { int x, y; RGBA expected; const char* where; };
    const Case cases[] = {
        {4, 20, kOpaqueRed, "first bar"},         {20, 20, kOpaqueRed, "both bars"},
        {36, 20, kOpaqueRed, "second bar"},       {44, 20, kClear, "right of both bars"},
        {60, 5, kClear, "far right"},             {4, 60, kOpaqueBlue, "bottom bar under the first part"},
        {20, 60, kOpaqueBlue, "bottom bar where the parts overlap"}, {50, 60, kOpaqueBlue, "bottom bar outside the mask"},
    };
    for (const Case& c : cases) EXPECT_EQ(PixelAt(pixels, c.x, c.y), c.expected) << c.where;
}

TEST_F(ScaleformPlayerTest, AHiddenMovieKeepsItsTimeForTheNextDraw) {
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("walker.swf", Walker()));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    entry->SetAlpha(0);
    const uint64_t before = entry->lastAdvanceMs;
    AdvanceClockMs(100);
    Draw(*entry);
    EXPECT_EQ(entry->lastAdvanceMs, before);
    entry->SetAlpha(1);
    const std::vector<RGBA> pixels = Draw(*entry);
    EXPECT_EQ(PixelAt(pixels, 41, 1), kOpaqueRed) << "one draw covers the whole hidden time";
}

}  // namespace scaleform_player_test
}  // namespace zavra::render::test

namespace zavra::render::test {
namespace scaleform_player_test {

// A picture written by an outside SWF writer (FreeHEP's Java2D driver, see
// tests/swf/realworld): its red rectangle at (10, 10)-(90, 70) pixels and
// the half-transparent blue ellipse over it land where Java2D put them.
TEST_F(ScaleformPlayerTest, DrawsAPictureOfAnOutsideWriter) {
    std::ifstream in(std::string(::zavra::test::SourceDir()) + "/tests/swf/realworld/freehep_shapes.swf", std::ios::binary);
    const swftest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ScaleformPlayer::MovieEntry* entry = Load(1, WriteSwf("freehep.swf", bytes));
    ASSERT_NE(entry, nullptr);
    PlaceOnTarget(*entry);
    const std::vector<RGBA> pixels = Draw(*entry);
    EXPECT_EQ(PixelAt(pixels, 20, 20), kOpaqueRed);
    EXPECT_EQ(PixelAt(pixels, 5, 5), kClear);
    // Red under blue at alpha 128/255.
    EXPECT_LE(MaxDifference(PixelAt(pixels, 60, 60), RGBA{127, 0, 128, 255}), 2);
}

}  // namespace scaleform_player_test
}  // namespace zavra::render::test

namespace zavra::render::test {
namespace scaleform_player_test {

// Snapshots: one per frame in queue order, a request for a movie that does
// not exist yet waits while later ones are served, an existing file is
// answered without drawing, and the target lives only while requests wait.
TEST_F(ScaleformPlayerTest, SnapshotsAreServedOnePerFrame) {
    ASSERT_NE(Load(1, WriteSwf("one.swf", TwoTone())), nullptr);
    ASSERT_NE(Load(2, WriteSwf("two.swf", TwoTone())), nullptr);
    std::vector<std::string> done;
    const auto request = [&](int32_t id, const std::string& name) {
        player->QueueSnapshot({id, Path(PathRoot::Cache, name), [&done, name] { done.push_back(name); }});
    };
    request(9, "waiting.png");  // no movie 9
    request(1, "one.png");
    request(2, "two.png");
    std::vector<int32_t> queued;
    for (int i = 0; i < 3; ++i) {
        Frame();
        queued.push_back(player->GetPendingSnapshots());
        if (i < 2) {
            EXPECT_TRUE(player->HasSnapshotTarget());
        }
    }
    EXPECT_EQ(queued, (std::vector<int32_t>{2, 1, 1}));
    ASSERT_TRUE(FramesUntil([&] { return done.size() == 2; }));
    EXPECT_EQ(done, (std::vector<std::string>{"one.png", "two.png"}));
    EXPECT_TRUE(std::filesystem::exists(folder / "cache/one.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "cache/two.png"));

    // A file that exists is answered in the next frame, nothing drawn.
    request(1, "one.png");
    const auto written = std::filesystem::last_write_time(folder / "cache/one.png");
    Frame();
    EXPECT_EQ(done.back(), "one.png");
    EXPECT_EQ(done.size(), 3u);
    EXPECT_EQ(std::filesystem::last_write_time(folder / "cache/one.png"), written);

    // The waiting request keeps the target; once served, it is released.
    ASSERT_NE(Load(9, WriteSwf("nine.swf", TwoTone())), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return player->GetPendingSnapshots() == 0; }));
    EXPECT_FALSE(player->HasSnapshotTarget());
}

}  // namespace scaleform_player_test
}  // namespace zavra::render::test
