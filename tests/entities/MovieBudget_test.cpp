// Hostile movies through the player and the drawer on the headless context:
// the work of building and of every frame stays bounded, and what a bounded
// player still shows is drawn where the fixture's geometry puts it. The
// drawer draws at most its budget of models per frame and at most the
// stencil's count of nested masks, logging each cut once per movie.
#include "tests/entities/MovieTestSupport.h"
#include "tests/foundation/Sanitized.h"
#include "tests/swf/HostileMovies.h"
#include "tests/swf/MovieContent.h"

#include "entities/MovieDrawer.h"
#include "swf/player/MovieDefinition.h"
#include "swf/player/MovieInstance.h"

#include <chrono>

namespace zavra::render::test {
namespace movie_budget_test {

using swftest::Box;
using swftest::Bytes;
using swftest::Concat;
using swftest::Place;
using swftest::Placement;
using swftest::RectangleShape;
using swftest::ShowFrame;
using ::xvg::player::MovieDefinition;
using ::xvg::player::MovieInstance;

class MovieBudgetTest : public MovieTest {
protected:
    void SetUp() override {
        MovieTest::SetUp();
        ASSERT_TRUE(drawer.Init());
    }
    void TearDown() override {
        drawer.Shutdown();
        MovieTest::TearDown();
    }

    static std::shared_ptr<MovieDefinition> Definition(const Bytes& file) {
        auto definition = std::make_shared<MovieDefinition>("budget.swf");
        definition->LoadBytes(file);
        EXPECT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
        return definition;
    }

    // One frame of the movie over the 64 x 64 target, a pixel per 20 twips.
    std::vector<RGBA> DrawFrame(MovieInstance& movie, MovieShapeCache& shapes) {
        movie.SetRootMatrix({0.05, 0, 0, 0.05, 0, 0});
        MovieDrawer::Target target;
        target.bufferWidth = target.bufferHeight = kTargetSize;
        target.viewport = {0, 0, kTargetSize, kTargetSize};
        std::vector<RGBA> pixels;
        Frame([&] {
            ClearTarget(0, 0, 0, 0);
            drawer.Display(movie, shapes, target);
            pixels = ReadTarget();
        });
        return pixels;
    }

    static size_t Logged(const zavra::test::MessageCapture& log, const std::string& fragment) {
        size_t count = 0;
        for (const zavra::test::CapturedMessage& m : log.messages()) count += m.text.find(fragment) != std::string::npos;
        return count;
    }

    MovieDrawer drawer;
};

// Each crafted file builds and plays four frames at once, and its witness
// square (red, 0 to 20 pixels, placed after the hostile content) is drawn in
// every frame. In the clip chain it lies under 3000 nested masks, more than
// the stencil counts, some of them sprites left empty by the cut (a mask of
// nothing): there it is hidden, never shown unmasked.
TEST_F(MovieBudgetTest, HostileMoviesDrawTheirWitnessInBoundedTime) {
    for (const swftest::HostileMovie& hostile : swftest::HostileMovies(true)) {
        SCOPED_TRACE(hostile.name);
        const bool masked = hostile.name == "clip_chain.swf";
        zavra::test::MessageCapture log;
        const auto started = std::chrono::steady_clock::now();
        MovieInstance movie(Definition(hostile.file));
        MovieShapeCache shapes;
        for (int frame = 0; frame < 4; ++frame) {
            const std::vector<RGBA> pixels = DrawFrame(movie, shapes);
            EXPECT_EQ(PixelAt(pixels, 5, 5), masked ? kClear : kOpaqueRed) << frame;
            EXPECT_EQ(PixelAt(pixels, 15, 15), masked ? kClear : kOpaqueRed) << frame;
            EXPECT_FALSE(drawer.WasLastDisplayCut()) << frame;
            movie.Advance(1.0 / 12.0);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%s: built, played and drew 4 frames in %.3f s\n", hostile.name.c_str(), seconds);
        EXPECT_LT(seconds, 3.0 * zavra::test::kSanitizerSlowdown);
        EXPECT_EQ(Logged(log, "too much work in one frame"), 1u);
        EXPECT_EQ(Logged(log, "masks nest more than 255 deep"), masked ? 1u : 0u);
    }
}

// A square under n masks that all cover its top-left 10 x 10 pixels: up to
// the stencil's 255 levels it shows inside them only; past them, nowhere.
TEST_F(MovieBudgetTest, MasksNestAsDeepAsTheStencilCounts) {
    const struct {
        int levels;
        bool drawn;
    } cases[] = {{1, true}, {200, true}, {255, true}, {256, false}, {400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        Bytes tags = Concat({RectangleShape(1, Box(0, 200, 0, 200), kBlue), RectangleShape(2, Box(0, 400, 0, 400), kRed)});
        for (int i = 0; i < c.levels; ++i) tags = Concat({tags, Place(Placement(uint16_t(i + 1)).Of(1).Clips(60000))});
        tags = Concat({tags, Place(Placement(50000).Of(2)), ShowFrame()});
        zavra::test::MessageCapture log;
        MovieInstance movie(Definition(StageFile(tags, 1)));
        MovieShapeCache shapes;
        for (int frame = 0; frame < 2; ++frame) {
            const std::vector<RGBA> pixels = DrawFrame(movie, shapes);
            EXPECT_EQ(PixelAt(pixels, 5, 5), c.drawn ? kOpaqueRed : kClear);
            EXPECT_EQ(PixelAt(pixels, 15, 15), kClear) << "outside the masks";
            EXPECT_EQ(PixelAt(pixels, 30, 30), kClear);
        }
        EXPECT_EQ(Logged(log, "masks nest more than 255 deep"), c.drawn ? 0u : 1u);
    }
}

// Two hundred and fifty placements of a text of 200 glyphs would be 50000
// draws a frame: the drawer stops at its budget, after the red square placed
// first and the texts up to it, and says so once. An ordinary movie is never
// cut.
TEST_F(MovieBudgetTest, DrawsStopAtTheBudgetOfAFrame) {
    swftest::TextLine line{3, 200, kBlue, 0, 200, {}};
    for (int i = 0; i < 200; ++i) line.glyphs.push_back({0, 1});
    Bytes tags = Concat({RectangleShape(1, Box(0, 400, 0, 400), kRed), swftest::BoxFont(3, {{512, 1024}}),
                         swftest::StaticText(11, 20, line, {}, Box(0, 400, 0, 200)), Place(Placement(1).Of(1))});
    for (uint16_t depth = 2; depth < 252; ++depth) tags = Concat({tags, Place(Placement(depth).Of(20).At(0, 600))});
    tags = Concat({tags, ShowFrame()});
    zavra::test::MessageCapture log;
    MovieInstance movie(Definition(StageFile(tags, 1)));
    MovieShapeCache shapes;
    for (int frame = 0; frame < 3; ++frame) {
        const auto started = std::chrono::steady_clock::now();
        const std::vector<RGBA> pixels = DrawFrame(movie, shapes);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("frame %d: %d draws in %.3f s\n", frame, drawer.GetDraws(), seconds);
        EXPECT_EQ(drawer.GetDraws(), MovieDrawer::kMaxDrawsPerDisplay);
        EXPECT_TRUE(drawer.WasLastDisplayCut());
        EXPECT_EQ(PixelAt(pixels, 5, 5), kOpaqueRed);
        EXPECT_EQ(PixelAt(pixels, 2, 35), kOpaqueBlue) << "the first glyphs of the texts";
    }
    EXPECT_EQ(Logged(log, "shapes in one frame; the rest are not drawn"), 1u);

    MovieInstance plain(Definition(TwoTone()));
    MovieShapeCache plainShapes;
    const std::vector<RGBA> pixels = DrawFrame(plain, plainShapes);
    EXPECT_EQ(drawer.GetDraws(), 2);
    EXPECT_FALSE(drawer.WasLastDisplayCut());
    EXPECT_EQ(PixelAt(pixels, 10, 10), kOpaqueRed);
    EXPECT_EQ(PixelAt(pixels, 10, 50), kOpaqueBlue);
}

}  // namespace movie_budget_test
}  // namespace zavra::render::test
