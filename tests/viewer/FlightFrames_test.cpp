// Frames drawn while the camera flies keep what the frames before them
// computed (each canvas entity's matrix, level, draw list and place in the
// merged stream, whole scene renders). Along every flight of both sample
// packages, at points a few frames apart, the frame the viewer drew is
// compared with the same frame drawn again by a renderer that has dropped
// everything it kept: not a pixel may differ.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "render/scene/Viewport.h"
#include "tests/TestPaths.h"
#include "viewer/Viewer.h"
#include "ViewerWorld.h"

namespace zavra::viewer {
namespace flight_frames_test {

namespace fs = std::filesystem;

// The sample packages the build writes beside the test programs.
fs::path SamplePackage(const std::string& name) {
    return (fs::path(zavra::test::TestBinaryDir()) / "../../samples" / name / "contents").lexically_normal();
}

class FlightFramesTest : public test::ViewerWorld {
protected:
    // Nothing is fetched: the samples hold every asset they draw.
    void SetUp() override { StartEngine(R"({"viewer.assets.disable_download": true})"); }

    std::vector<uint8_t> ReadFrame() {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        render::Renderer::Get()->ReadPixels(render::Viewport{0, 0, kWidth, kHeight}, pixels.data());
        return pixels;
    }

    // The frame just drawn against the same frame drawn from nothing: the
    // same camera, alphas and loaded assets (nothing updated in between),
    // read back before its end, where finished jobs would change them.
    // A frame whose end delivered jobs is not compared (the frame drawn
    // again would show what they delivered).
    void CompareWithAFrameFromNothing(const std::string& where) {
        render::Renderer& renderer = *render::Renderer::Get();
        if (renderer.GetStats()->completionsRun != 0) {
            ++skipped;
            return;
        }
        const std::vector<uint8_t> kept = ReadFrame();
        const auto drawAgain = [&] {
            renderer.DropKeptState();
            renderer.BeginFrame(kWidth, kHeight);
            app->Render(&renderer);
            std::vector<uint8_t> pixels = ReadFrame();
            renderer.EndFrame();
            return pixels;
        };
        // Nothing gathered: every command drawn on its own, in draw order.
        renderer.streamSolidFills = false;
        const std::vector<uint8_t> separate = drawAgain();
        renderer.streamSolidFills = true;
        // What arrived at its end (a level it asked for) changes the scene.
        if (renderer.GetStats()->completionsRun != 0) {
            ++skipped;
            drawAgain();
            return;
        }
        const std::vector<uint8_t> fresh = drawAgain();
        const auto differing = [&](const std::vector<uint8_t>& other) {
            size_t count = 0;
            for (size_t i = 0; i < kept.size(); i += 4) {
                count += kept[i] != other[i] || kept[i + 1] != other[i + 1] || kept[i + 2] != other[i + 2] ||
                         kept[i + 3] != other[i + 3];
            }
            return count;
        };
        EXPECT_EQ(differing(fresh), 0u) << where << ": pixels unlike those of the frame drawn from nothing";
        EXPECT_EQ(differing(separate), 0u) << where << ": pixels unlike those of the frame drawn command by command";
        if (kept != last) ++changes;
        last = kept;
        ++compared;
    }

    // Steps along the whole path, comparing every `every`th frame of each
    // flight (and the frame each flight settles on).
    void FlyThePath(const std::string& sample, int every) {
        for (int press = 0; press < 60; ++press) {
            const PathPosition before = Position();
            Key(platform::EventType::KeyDown, platform::KeyCode::Right);
            Key(platform::EventType::KeyUp, platform::KeyCode::Right);
            int frame = 0;
            const bool settled = FramesUntil([&] {
                ++frame;
                // Frames drawn again from a kept render under the moved
                // camera, before a comparison draws one from nothing.
                served += render::Renderer::Get()->GetStats()->movedCameraReplays != 0;
                // Or partly: the canvas objects the kept render drew.
                parts += render::Renderer::Get()->GetStats()->movedCameraPartReplays != 0;
                // Texts those frames drew from their kept renders' tables.
                placed += render::Renderer::Get()->GetStats()->movedCameraPlacedTexts;
                ++flown;
                if (frame % every == 0) {
                    CompareWithAFrameFromNothing(sample + " press " + std::to_string(press) + " frame " +
                                                 std::to_string(frame));
                }
                INavigationSystem* navigation = app->GetNavigationSystem();
                return frame > 6 && !navigation->GetInFlightObservable().Get() &&
                       !app->GetViewer().GetPresentationContext().GetCameraController().IsInTransition();
            });
            ASSERT_TRUE(settled) << sample << " press " << press;
            CompareWithAFrameFromNothing(sample + " settled after press " + std::to_string(press));
            const PathPosition after = Position();
            if (after.step == before.step && after.action == before.action) return;
            ++moves;
        }
    }

    size_t compared = 0, skipped = 0, changes = 0, moves = 0, served = 0, parts = 0, flown = 0, placed = 0;
    std::vector<uint8_t> last;
};

TEST_F(FlightFramesTest, FramesAlongEveryFlightOfTheSamplesAreThoseDrawnFromNothing) {
    for (const std::string sample : {"classic", "topics"}) {
        SCOPED_TRACE(sample);
        compared = skipped = changes = moves = served = parts = flown = placed = 0;
        const fs::path source = SamplePackage(sample);
        ASSERT_TRUE(fs::exists(source / "zavra.xml")) << source;
        const fs::path package = fs::path(folder / sample);
        fs::copy(source, package, fs::copy_options::recursive);
        Open(package.string(), sample);
        ASSERT_TRUE(FramesUntil([this] { return app->GetLoadingStatus().Get() == kLoadingLoaded; }, 3000));
        ASSERT_TRUE(Settle());
        // The first flight along the path asks for most levels and pictures;
        // the second draws mostly from what is loaded, so that most of its
        // frames can be compared.
        for (int pass = 0; pass < 2; ++pass) {
            app->GetNavigationSystem()->GoToPath({0, 0});
            ASSERT_TRUE(Settle());
            FlyThePath(sample, pass == 0 ? 9 : 3);
            if (HasFatalFailure()) return;
        }
        EXPECT_GE(moves, 20u) << "the flights went along the path";
        EXPECT_GE(compared, 100u) << "frames compared (" << skipped << " left out after finished jobs)";
        EXPECT_GE(changes, compared / 2) << "the compared frames moved with the camera";
        // The samples' scenes hold texts and pictures: most frames of their
        // flights are drawn again from kept renders, and still equal.
        EXPECT_GE(served, flown / 2) << "frames served by the moved-camera replay of " << flown;
        // Their canvases hold texts from the atlas, which those frames place
        // from the kept renders' tables (a canvas changed in every frame, as
        // by a video's play button set to its alpha again, would place none).
        EXPECT_GT(placed, 0u) << "texts placed by the kept renders' tables";
        std::printf("%s: %zu of %zu flight frames served by the moved-camera replay, %zu partly; %zu texts placed\n",
                    sample.c_str(), served, flown, parts, placed);
    }
}

}  // namespace flight_frames_test
}  // namespace zavra::viewer
