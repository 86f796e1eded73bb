// The movie player's reading and timeline: definitions that report loaded
// frames against the frame count and end failed on bad input, bitmap tags
// kept to decode as in the file, the display list through frames and sprite
// timelines under a stepped clock, first-level bounds in twips and clip
// depths, masks and colour transforms as the drawer receives them, and the
// limits against crafted nesting. The expectations are worked out from the
// file format by hand.
#include "tests/TestPaths.h"
#include "tests/foundation/MessageCapture.h"
#include "HostileMovies.h"
#include "JpegCodec.h"
#include "MovieContent.h"
#include "MovieFixture.h"

#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/bitmap/LosslessBitmapStream.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"
#include "swf/player/MovieDefinition.h"
#include "swf/player/MovieInstance.h"
#include "swf/player/MovieLoader.h"
#include "swf/shape/IShape.h"
#include "swf/stream/ZStreamReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace movie_player_test {

using namespace swftest;
using xvg::player::Affine;
using xvg::player::Character;
using xvg::player::MovieDefinition;
using xvg::player::MovieInstance;

std::shared_ptr<MovieDefinition> Loaded(const Bytes& file) {
    auto definition = std::make_shared<MovieDefinition>("test.swf");
    definition->LoadBytes(file);
    return definition;
}

std::string Describe(const MovieInstance& instance) {
    std::string out;
    for (const MovieInstance::Child& c : instance.GetChildren()) {
        out += std::to_string(c.depth) + ":" + std::to_string(c.characterId);
        if (c.hasBounds) {
            out += "[" + std::to_string(c.bounds.xMin) + "," + std::to_string(c.bounds.yMin) + "," +
                   std::to_string(c.bounds.xMax) + "," + std::to_string(c.bounds.yMax) + "]";
        }
        if (c.clipDepth != 0) out += "clip" + std::to_string(c.clipDepth);
        out += " ";
    }
    return out;
}

// Records what Display hands to a drawer.
class Recorder : public xvg::player::DisplayVisitor {
public:
    void DrawShape(const Character& shape, uint16_t ratio, const Affine& m, const zavra::ColorTransform& c) override {
        ratios.push_back(ratio);
        calls.push_back("draw " + std::to_string(shape.id) + " at " + std::to_string(int(m.tx)) + "," +
                        std::to_string(int(m.ty)));
        colors.push_back(c);
    }
    void PushMask(std::span<const xvg::player::MaskPart> parts) override { calls.push_back("push" + At(parts)); }
    void PopMask(std::span<const xvg::player::MaskPart> parts) override { calls.push_back("pop" + At(parts)); }
    static std::string At(std::span<const xvg::player::MaskPart> parts) {
        std::string out;
        for (const xvg::player::MaskPart& part : parts) {
            out += " at " + std::to_string(int(part.matrix.tx));
        }
        return out;
    }
    std::vector<std::string> calls;
    std::vector<zavra::ColorTransform> colors;
    std::vector<uint16_t> ratios;
};

const Color kRed{255, 0, 0, 255};
const Color kBlue{0, 0, 255, 255};

// Three frames: a red square moves right, then a blue one replaces it.
Bytes ThreeFrames() {
    return Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed), RectangleShape(2, Box(0, 400, 0, 100), kBlue),
                   Place(Placement(1).Of(1).At(100, 100)), ShowFrame(),
                   Place(Placement(1).At(300, 100).Moves()), ShowFrame(), Remove(1),
                   Place(Placement(2).Of(2).At(0, 0)), ShowFrame()});
}

TEST(MovieDefinition, ReadsHeaderCharactersAndFrames) {
    for (bool compressed : {false, true}) {
        auto definition = Loaded(MovieFile(ThreeFrames(), 3, 20.0, compressed));
        ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded) << compressed;
        EXPECT_EQ(definition->GetFrameCount(), 3u);
        EXPECT_EQ(definition->GetLoadedFrames(), 3u);
        EXPECT_FLOAT_EQ(definition->GetFrameRate(), 20.0f);
        EXPECT_EQ(definition->GetFrameRect().xMax, 4000);
        EXPECT_EQ(definition->GetTimeline().FrameCount(), 3u);
        const Character* red = definition->FindCharacter(1);
        ASSERT_NE(red, nullptr);
        EXPECT_EQ(red->kind, Character::Shape);
        EXPECT_EQ(red->bounds.xMax, 200);
        EXPECT_GT(red->shape.GetCallCount(), 5u);
        EXPECT_EQ(definition->FindCharacter(3), nullptr);
    }
}

TEST(MovieDefinition, EndsLoadedOrFailedNeverLoading) {
    struct Case {
        const char* name;
        Bytes file;
        MovieDefinition::State state;
    };
    Bytes cut = MovieFile(ThreeFrames(), 3);
    cut.resize(cut.size() / 2);
    const std::vector<Case> cases = {
        {"not a SWF", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, MovieDefinition::State::Failed},
        {"empty", Bytes{}, MovieDefinition::State::Failed},
        {"fewer frames than declared", MovieFile(ThreeFrames(), 9), MovieDefinition::State::Loaded},
        {"cut in half", cut, MovieDefinition::State::Loaded},
    };
    for (const Case& c : cases) {
        auto definition = Loaded(c.file);
        EXPECT_EQ(definition->GetState(), c.state) << c.name;
        EXPECT_EQ(definition->GetLoadedFrames(), definition->GetFrameCount()) << c.name;
        EXPECT_GE(definition->GetTimeline().FrameCount(), 1u) << c.name;
    }
}

TEST(MovieLoader, LoadsInTheBackgroundAndRefusesMissingFiles) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zavra_movie_loader";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "three.swf").string();
    const Bytes file = MovieFile(ThreeFrames(), 3);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    xvg::player::MovieLoader loader;
    EXPECT_EQ(loader.Load((folder / "missing.swf").string()), nullptr);
    std::shared_ptr<MovieDefinition> definition = loader.Load(path);
    ASSERT_NE(definition, nullptr);
    for (int i = 0; i < 2000 && definition->GetLoadedFrames() < definition->GetFrameCount(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
    EXPECT_EQ(definition->GetFileName(), "three.swf");
    EXPECT_EQ(loader.GetRunningCount(), 0u);
    std::filesystem::remove_all(folder);
}

TEST(MovieInstance, ShowsOneFramePerPeriodAndLoops) {
    MovieInstance instance(Loaded(MovieFile(ThreeFrames(), 3)));
    // 20 frames per second: 50 ms a frame.
    const std::vector<std::pair<double, std::string>> steps = {
        {0.0, "1:1[100,100,300,300] "},
        {0.049, "1:1[100,100,300,300] "},
        {0.001, "1:1[300,100,500,300] "},
        {0.050, "2:2[0,0,400,100] "},
        {0.050, "1:1[100,100,300,300] "},  // back to the first frame
        {0.100, "2:2[0,0,400,100] "},      // two frames in one step
    };
    for (const auto& [seconds, expected] : steps) {
        instance.Advance(seconds);
        EXPECT_EQ(Describe(instance), expected) << "after " << seconds;
    }
    EXPECT_EQ(instance.GetCurrentFrame(), 2u);
}

TEST(MovieInstance, WithoutAFrameRateNothingMoves) {
    MovieInstance instance(Loaded(MovieFile(ThreeFrames(), 3, 0.0)));
    instance.Advance(10.0);
    EXPECT_EQ(instance.GetCurrentFrame(), 0u);
}

TEST(MovieInstance, SpritesPlayTheirOwnTimelines) {
    // A sprite whose square steps 100 twips right each frame, over 3 frames,
    // placed at (1000, 0) on a main timeline of one frame.
    const Bytes sprite = Sprite(5, 3,
                                Concat({Place(Placement(1).Of(1).At(0, 0)), ShowFrame(),
                                        Place(Placement(1).At(100, 0).Moves()), ShowFrame(),
                                        Place(Placement(1).At(200, 0).Moves()), ShowFrame()}));
    const Bytes tags = Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed), sprite,
                               Place(Placement(3).Of(5).At(1000, 0)), ShowFrame()});
    MovieInstance instance(Loaded(MovieFile(tags, 1)));
    EXPECT_EQ(Describe(instance), "3:5[1000,0,1200,200] ");
    instance.Advance(0.05);
    EXPECT_EQ(Describe(instance), "3:5[1100,0,1300,200] ");
    instance.Advance(0.05);
    EXPECT_EQ(Describe(instance), "3:5[1200,0,1400,200] ");
    instance.Advance(0.05);
    EXPECT_EQ(Describe(instance), "3:5[1000,0,1200,200] ");
    Recorder recorder;
    instance.Display(recorder);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"draw 1 at 1000,0"});
}

// Sprite 5 holds two squares side by side and is the clip layer for depth
// 2; sprite 6 holds sprite 5 (at 100) and a clip layer of its own, which in
// a mask counts for nothing, and clips depth 4.
Bytes SpriteMasks() {
    return Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed),
                   Sprite(5, 1, Concat({Place(Placement(1).Of(1).At(0, 0)), Place(Placement(2).Of(1).At(400, 0)),
                                        ShowFrame()})),
                   Sprite(6, 1, Concat({Place(Placement(1).Of(1).At(0, 0).Clips(2)), Place(Placement(2).Of(5).At(100, 0)),
                                        ShowFrame()})),
                   Place(Placement(1).Of(5).At(1000, 0).Clips(2)), Place(Placement(2).Of(1).At(20, 0)),
                   Place(Placement(3).Of(6).At(2000, 0).Clips(4)), Place(Placement(4).Of(1).At(30, 0)),
                   Place(Placement(5).Of(1).At(40, 0)), ShowFrame()});
}

TEST(MovieInstance, SpritesMaskWithEveryShapeTheyShow) {
    MovieInstance instance(Loaded(MovieFile(SpriteMasks(), 1)));
    Recorder recorder;
    instance.Display(recorder);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"push at 1000 at 1400", "draw 1 at 20,0", "pop at 1000 at 1400",
                                        "push at 2100 at 2500", "draw 1 at 30,0", "pop at 2100 at 2500",
                                        "draw 1 at 40,0"}));
}

// The first frame places square 1 by a move with a character (as a first
// frame replayed on an empty list meets it) and square 2 by a move without
// one (nothing to change); the second frame moves square 1. After the loop
// the first frame is rebuilt as at the start.
Bytes MovesIntoAnEmptyList() {
    return Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed), RectangleShape(2, Box(0, 200, 0, 200), kBlue),
                   Place(Placement(1).Of(1).At(10, 0).Moves()), Place(Placement(2).At(50, 0).Moves()),
                   ShowFrame(), Place(Placement(1).At(30, 0).Moves()), ShowFrame()});
}

TEST(MovieInstance, ALoopRebuildsItsFirstFrameFromAnEmptyList) {
    MovieInstance instance(Loaded(MovieFile(MovesIntoAnEmptyList(), 2)));
    const std::vector<std::string> first = {"draw 1 at 10,0"};
    const std::vector<std::string> second = {"draw 1 at 30,0"};
    for (const auto& expected : {first, second, first, second}) {
        Recorder recorder;
        instance.Display(recorder);
        EXPECT_EQ(recorder.calls, expected) << "frame " << instance.GetCurrentFrame();
        instance.Advance(1.0 / 20.0);
    }
}

TEST(MovieInstance, MasksFrameTheDepthsTheyClip) {
    // Depth 1 masks depths 2 and 3; depth 4 is drawn unmasked.
    const Bytes tags = Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed),
                               Place(Placement(1).Of(1).At(10, 0).Clips(3)),
                               Place(Placement(2).Of(1).At(20, 0)),
                               Place(Placement(3).Of(1).At(30, 0)),
                               Place(Placement(4).Of(1).At(40, 0)), ShowFrame()});
    MovieInstance instance(Loaded(MovieFile(tags, 1)));
    EXPECT_EQ(Describe(instance), "1:1[10,0,210,200]clip3 2:1[20,0,220,200] 3:1[30,0,230,200] 4:1[40,0,240,200] ");
    Recorder recorder;
    instance.Display(recorder);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"push at 10", "draw 1 at 20,0", "draw 1 at 30,0", "pop at 10",
                                                        "draw 1 at 40,0"}));

    // A root rectangle mask frames everything; root matrix and visibility.
    instance.SetMask({0, 100, 0, 100});
    Affine root;
    root.tx = 1000;
    instance.SetRootMatrix(root);
    recorder.calls.clear();
    instance.Display(recorder);
    EXPECT_EQ(recorder.calls.front(), "push at 1000");
    EXPECT_EQ(recorder.calls[1], "push at 1010");
    EXPECT_EQ(recorder.calls.back(), "pop at 1000");
    instance.SetVisible(false);
    recorder.calls.clear();
    instance.Display(recorder);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(MovieInstance, ColourTransformsOfSpritesAndChildrenCombine) {
    // The sprite halves red; the child inside adds 51 (0.2) to blue.
    const Bytes sprite = Sprite(5, 1, Concat({Place(Placement(1).Of(1).At(0, 0).Colors(std::array<int, 8>{256, 256, 256, 256, 0, 0, 51, 0})),
                                              ShowFrame()}));
    const Bytes tags = Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed), sprite,
                               Place(Placement(1).Of(5).At(0, 0).Colors(std::array<int, 8>{128, 256, 256, 256, 0, 0, 0, 0})),
                               ShowFrame()});
    MovieInstance instance(Loaded(MovieFile(tags, 1)));
    Recorder recorder;
    instance.Display(recorder);
    ASSERT_EQ(recorder.colors.size(), 1u);
    zavra::Color red{1, 0, 0, 1};
    red.ApplyTransform(recorder.colors[0]);
    EXPECT_FLOAT_EQ(red.r, 0.5f);
    EXPECT_FLOAT_EQ(red.b, 0.2f);
}

TEST(MovieInstance, CraftedNestingAndCountsStayBounded) {
    // Sprite 5 places itself; sprite 6 places sprite 7 four times, 7 places
    // 8 four times, and so on: both would never end unbounded.
    Bytes tags = Concat({RectangleShape(1, Box(0, 20, 0, 20), kRed),
                         Sprite(5, 1, Concat({Place(Placement(1).Of(5)), ShowFrame()}))});
    for (uint16_t id = 10; id < 20; ++id) {
        Bytes inner;
        for (uint16_t d = 1; d <= 4; ++d) inner = Concat({inner, Place(Placement(d).Of(uint16_t(id + 1)))});
        tags = Concat({tags, Sprite(id, 1, Concat({inner, ShowFrame()}))});
    }
    tags = Concat({tags, Sprite(20, 1, Concat({Place(Placement(1).Of(1)), ShowFrame()})),
                   Place(Placement(1).Of(5)), Place(Placement(2).Of(10)), ShowFrame()});
    const auto started = std::chrono::steady_clock::now();
    MovieInstance instance(Loaded(MovieFile(tags, 1)));
    Recorder recorder;
    instance.Display(recorder);
    instance.Advance(1.0);
    EXPECT_LE(recorder.calls.size(), MovieInstance::kMaxObjects);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace movie_player_test

namespace movie_player_test {

// SWF files made by public tools (tests/swf/realworld, see its script) and
// any the system has installed: each loads in the background to an end
// state, and its instance plays every frame twice over and displays
// without crash or hang.
TEST(RealWorldMovies, EveryFileLoadsAndPlaysWithoutCrashOrHang) {
    std::vector<std::filesystem::path> files;
    for (const std::string& root : {std::string(::zavra::test::SourceDir()) + "/tests/swf/realworld", std::string("/usr/share")}) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(root, std::filesystem::directory_options::skip_permission_denied, error), end;
             it != end; it.increment(error)) {
            if (error) break;
            if (it->is_regular_file(error) && it->path().extension() == ".swf") files.push_back(it->path());
        }
    }
    ASSERT_GE(files.size(), 6u);
    xvg::player::MovieLoader loader;
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        const auto started = std::chrono::steady_clock::now();
        std::shared_ptr<MovieDefinition> definition = loader.Load(file.string());
        ASSERT_NE(definition, nullptr);
        while (definition->GetLoadedFrames() < definition->GetFrameCount() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(definition->IsComplete());
        if (definition->GetState() != MovieDefinition::State::Loaded) continue;
        MovieInstance instance(definition);
        Recorder recorder;
        const float rate = definition->GetFrameRate();
        const uint32_t frames = 2 * definition->GetFrameCount();
        for (uint32_t i = 0; i < frames && rate > 0; ++i) {
            instance.Advance(1.0 / rate);
            instance.Display(recorder);
            instance.GetChildren();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        if (file.filename().string().rfind("freehep_", 0) == 0) {
            EXPECT_FALSE(recorder.calls.empty()) << "vector pictures draw shapes";
        }
        if (file.filename() == "ffmpeg_mjpeg.swf") {
            // FFmpeg leaves the header's count at 0 here: the frames read count.
            EXPECT_EQ(definition->GetFrameCount(), 10u);
            // Its frames are 64 x 48 JPEG bitmaps (see the script), kept to draw.
            EXPECT_FALSE(definition->GetBitmaps().empty());
            int bitmaps = 0;
            for (uint16_t id = 0; id < 64; ++id) {
                if (const xvg::player::BitmapTag* bitmap = definition->FindBitmap(id)) {
                    ++bitmaps;
                    EXPECT_EQ(bitmap->width, 64);
                    EXPECT_EQ(bitmap->height, 48);
                }
            }
            EXPECT_GE(bitmaps, 1);
        }
    }
}

}  // namespace movie_player_test

namespace movie_player_test {

Bytes BitmapTags();

// The movie player fuzz target's seeds (tests/swf/fuzz/player/seeds): the
// fixtures of these tests. Written when ZAVRA_WRITE_PLAYER_SEEDS names the
// seed folder; otherwise each committed seed must still load.
// Edit texts over an embedded font (one with HTML, one masking a square)
// and over the drawer's face, wrapped and right-aligned.
Bytes EditTextSeed() {
    LaidOutFont font;
    font.id = 3;
    font.boxes = {{512, 768}, {256, 512}, {100, 100}};
    font.codes = {'A', 'B', ' '};
    font.advances = {768, 512, 256};
    font.kerning = {{'A', 'B', -64}};
    EditField embedded;
    embedded.id = 10;
    embedded.flags = edit::kHasText | edit::kHasFont | edit::kUseOutlines | edit::kHTML | edit::kHasLayout;
    embedded.fontId = 3;
    embedded.height = 400;
    embedded.text = "<p align=\"center\">AB &amp; BA</p><p>A<br>B</p>";
    EditField device;
    device.id = 11;
    device.bounds = Box(0, 600, 0, 400);
    device.flags = edit::kHasText | edit::kHasTextColor | edit::kWordWrap | edit::kMultiline | edit::kHasLayout;
    device.color = kBlue;
    device.align = 1;
    device.leading = 40;
    device.text = "a few words\rwrapped in a narrow field";
    EditField mask = embedded;
    mask.id = 12;
    mask.text = "BAB";
    return Concat({DefineLaidOutFont(font), swftest::EditText(embedded), swftest::EditText(device),
                   swftest::EditText(mask), RectangleShape(1, Box(0, 1000, 0, 1000), kRed),
                   Place(Placement(1).Of(10)), Place(Placement(2).Of(11).At(0, 600)), Place(Placement(3).Of(12).Clips(4)),
                   Place(Placement(4).Of(1)), ShowFrame()});
}

// A VP6 stream (code 4) of 8 x 8 pixels whose three frames come from a
// sprite's timeline, the middle one a key frame; the sprite shows the
// stream at the frame numbers of its ratios.
Bytes VideoSeed() {
    const Bytes stream = Tag(60, {7, 0, 3, 0, 8, 0, 8, 0, 0x03, 4});
    const auto frame = [](uint8_t number, uint8_t first) { return Tag(61, {7, 0, number, 0, first, number, 1, 2, 3}); };
    const Bytes sprite = Sprite(9, 3, Concat({frame(0, 0x00), Place(Placement(1).Of(7).Ratio(0)), ShowFrame(),
                                              frame(1, 0x80), Place(Placement(1).Moves().Ratio(1)), ShowFrame(),
                                              frame(2, 0x00), Place(Placement(1).Moves().Ratio(2)), ShowFrame()}));
    return Concat({stream, sprite, Place(Placement(1).Of(9)), ShowFrame(), ShowFrame(), ShowFrame()});
}

TEST(MoviePlayerSeeds, EverySeedLoads) {
    const std::vector<std::pair<std::string, Bytes>> fixtures = {
        {"three_frames.swf", MovieFile(ThreeFrames(), 3)},
        {"three_frames_compressed.swf", MovieFile(ThreeFrames(), 3, 20.0, true)},
        {"sprite.swf", MovieFile(Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed),
                                         Sprite(5, 2, Concat({Place(Placement(1).Of(1).At(0, 0)), ShowFrame(),
                                                              Place(Placement(1).At(100, 0).Moves()), ShowFrame()})),
                                         Place(Placement(3).Of(5).At(1000, 0).Colors({128, 256, 256, 256, 0, 0, 51, 0})),
                                         ShowFrame()}),
                                 1)},
        {"masks.swf", MovieFile(Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed),
                                        Place(Placement(1).Of(1).At(10, 0).Clips(3)), Place(Placement(2).Of(1).At(20, 0)),
                                        Place(Placement(4).Of(1).At(40, 0)), ShowFrame(), Remove(2), ShowFrame()}),
                                2)},
        {"sprite_masks.swf", MovieFile(SpriteMasks(), 1)},
        {"loop_moves.swf", MovieFile(MovesIntoAnEmptyList(), 2)},
        {"bitmaps.swf", MovieFile(BitmapTags(), 1)},
        {"bitmaps_compressed.swf", MovieFile(BitmapTags(), 1, 20.0, true)},
        {"texts.swf", MovieFile(Concat({BoxFont(3, {{512, 1024}, {1024, 512}}),
                                        StaticText(11, 20, {3, 400, kRed, 200, 600, {{0, 400}, {1, 400}}}, {}, Box(0, 800, 0, 600)),
                                        StaticText(33, 21, {3, 200, kBlue, 0, 200, {{1, 200}, {7, 0}}}, {}, Box(0, 400, 0, 200)),
                                        Place(Placement(1).Of(20)), Place(Placement(2).Of(21).At(0, 800)), ShowFrame()}),
                                1)},
        {"buttons.swf", MovieFile(Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed),
                                          Button(34, 5, {{0x01, 1, 1, {}, {128, 256, 256, 256, 0, 0, 0, 0}}, {0x0A, 1, 2, {}}}),
                                          Button(7, 6, {{0x01, 5, 1, {}}, {0x01, 1, 2, {}}}), Tag(37, {7, 0, 0}),
                                          Place(Placement(1).Of(5)), Place(Placement(2).Of(6).At(400, 0)), ShowFrame()}),
                                  1)},
        {"morphs.swf", MovieFile(Concat({MorphRectangles(46, 9, Box(0, 400, 0, 400), Box(400, 1200, 0, 400), kRed, kBlue),
                                         MorphRectangles(84, 10, Box(0, 400, 0, 400), Box(400, 1200, 0, 400), kRed, kBlue, true),
                                         Place(Placement(1).Of(9).Ratio(0)), Place(Placement(2).Of(10).Clips(3)),
                                         Place(Placement(3).Of(9)), ShowFrame(),
                                         Place(Placement(1).Moves().Ratio(40000)), Place(Placement(2).Moves().Ratio(9000)),
                                         ShowFrame()}),
                                 2)},
        {"edit_texts.swf", MovieFile(EditTextSeed(), 1)},
        {"video_sprite.swf", MovieFile(VideoSeed(), 3)},
    };
    const std::filesystem::path seeds = std::string(::zavra::test::SourceDir()) + "/tests/swf/fuzz/player/seeds";
    if (const char* target = std::getenv("ZAVRA_WRITE_PLAYER_SEEDS")) {
        for (const auto& [name, bytes] : fixtures) {
            std::ofstream(std::filesystem::path(target) / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(Loaded(bytes)->GetState(), MovieDefinition::State::Loaded) << entry.path();
        ++count;
    }
    EXPECT_GE(count, fixtures.size());
}

}  // namespace movie_player_test

namespace movie_player_test {

// Every bitmap tag kind: DefineBits (id 3) after the file's JPEGTables, a
// DefineBitsJPEG2 (4) and a DefineBitsJPEG3 with alpha (6) of a 37 x 23
// picture, a 3 x 2 DefineBitsLossless2 (5) placed at depth 1, and a shape
// filled with it repeating and smoothed (7) at depth 2.
Bytes BitmapTags() {
    const Bytes jpeg = EncodeJpeg(TestPicture(37, 23));
    Bytes tables, image;
    SplitJpegTables(jpeg, tables, image);
    Bytes alpha(37 * 23);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 7);
    const Bytes argb = {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0x80, 10, 11, 12, 0xFF, 13, 14, 15, 0, 0, 0, 0};
    Matrix twenty;
    twenty.scale = {20.0, 20.0};
    return Concat({Tag(8, tables), Tag(6, Concat({{3, 0}, image})), JpegBitmap(4, jpeg),
                   LosslessBitmap(5, true, 3, 2, argb), JpegBitmap(6, jpeg, alpha),
                   BitmapFilledShape(7, Box(0, 400, 0, 400), 0x40, 5, twenty),
                   Place(Placement(1).Of(5).At(100, 0)), Place(Placement(2).Of(7)), ShowFrame()});
}

// Bitmap tags are kept with the bytes their Parse left, and a kept tag's
// rebuilt window reads as the file's did: the bitmap readers decode every
// kind from it to what libjpeg and the written pixels say, in plain and in
// compressed files (whose tag positions differ). Bitmaps become characters
// of their size, 20 twips a pixel; the file's JPEG tables are kept.
TEST(MovieDefinition, KeepsBitmapTagsThatDecodeAsInTheFile) {
    using xvg::player::BitmapBody;
    using xvg::player::BitmapTag;
    const RgbImage picture = TestPicture(37, 23);
    const Bytes jpeg = EncodeJpeg(picture);
    const RgbImage reference = *DecodeJpeg(jpeg);
    Bytes tables, image;
    SplitJpegTables(jpeg, tables, image);
    Bytes alpha(37 * 23);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 7);
    const Bytes argb = {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0x80, 10, 11, 12, 0xFF, 13, 14, 15, 0, 0, 0, 0};
    const Bytes tags = BitmapTags();
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        auto definition = Loaded(MovieFile(tags, 1, 20.0, compressed));
        ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
        EXPECT_EQ(definition->GetJpegTables(), tables);
        for (uint16_t id : {3, 4, 6}) {
            ASSERT_NE(definition->FindBitmap(id), nullptr) << id;
            EXPECT_EQ(definition->FindBitmap(id)->width, 37) << id;
            EXPECT_EQ(definition->FindBitmap(id)->height, 23) << id;
        }

        const BitmapTag& bits = *definition->FindBitmap(3);
        BitmapBody bitsBody(bits);
        const auto* bitsTag = dynamic_cast<const xvg::swf::DEFINEBITS*>(bits.tag.get());
        ASSERT_NE(bitsTag, nullptr);
        EXPECT_EQ(DecodeJpeg(xvg::swf::ReadJPEGData(*bitsTag, bitsBody.Window(), tables)), reference);

        for (uint16_t id : {4, 6}) {
            const BitmapTag& kept = *definition->FindBitmap(id);
            BitmapBody body(kept);
            const auto* tag = dynamic_cast<const xvg::swf::DEFINEBITSJPEG*>(kept.tag.get());
            ASSERT_NE(tag, nullptr);
            EXPECT_EQ(DecodeJpeg(xvg::swf::ReadImageData(*tag, body.Window())), reference) << id;
            if (id == 6) {
                EXPECT_EQ(xvg::swf::ReadAlphaData(*tag, body.Window(), 37 * 23), alpha);
            }
        }

        const BitmapTag& lossless = *definition->FindBitmap(5);
        EXPECT_EQ(lossless.width, 3);
        EXPECT_EQ(lossless.height, 2);
        BitmapBody body(lossless);
        const auto* tag = dynamic_cast<const xvg::swf::DEFINEBITSLOSSLESS*>(lossless.tag.get());
        ASSERT_NE(tag, nullptr);
        xvg::BufferedStreamReader buffered(&body.Window());
        xvg::ZStreamReader inflated(&buffered);
        xvg::swf::LosslessBitmapStream pixels(&inflated, 3, 2, tag->format, true, 0);
        Bytes rgba(24);
        EXPECT_EQ(pixels.Read(rgba.data(), 24), 24);
        const Bytes expected = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0x80, 13, 14, 15, 0xFF, 0, 0, 0, 0};
        EXPECT_EQ(rgba, expected);

        // Placed, the bitmap is a character of its size under the placement.
        const Character* character = definition->FindCharacter(5);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->kind, Character::Shape);
        EXPECT_TRUE(character->shape.UsesBitmapFill());
        EXPECT_EQ(Describe(MovieInstance(definition)), "1:5[100,0,160,40] 2:7[0,0,400,400] ");
    }
}

// Fonts are kept by id and static texts become characters of their bounds
// that keep their records for the drawer's layout.
TEST(MovieDefinition, KeepsFontsAndStaticTexts) {
    const TextLine line{3, 400, {255, 0, 0, 255}, 200, 600, {{0, 400}, {1, 400}}};
    const Bytes tags = Concat({BoxFont(3, {{512, 1024}, {1024, 512}}), StaticText(11, 20, line, {}, Box(0, 800, -400, 100)),
                               StaticText(33, 21, line, {}, Box(0, 400, 0, 200)), Place(Placement(1).Of(20).At(100, 1000)),
                               Place(Placement(2).Of(21)), ShowFrame()});
    auto definition = Loaded(MovieFile(tags, 1));
    ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
    ASSERT_EQ(definition->GetFonts().count(3), 1u);
    EXPECT_EQ(definition->GetFonts().at(3)->glyphs.size(), 2u);
    for (uint16_t id : {20, 21}) {
        const Character* text = definition->FindCharacter(id);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->kind, Character::Text);
        ASSERT_NE(text->text, nullptr);
        ASSERT_EQ(text->text->records.size(), 1u);
        EXPECT_EQ(text->text->records[0].glyphs.size(), 2u);
    }
    EXPECT_EQ(Describe(MovieInstance(definition)), "1:20[100,600,900,1100] 2:21[0,0,400,200] ");
}

// Collects what a recording hands to a shape visitor: points, curve
// controls and fill colours.
class ShapeCollector final : public xvg::IShape {
public:
    void BeginShape() override {}
    void BeginFills() override {}
    void BeginFillPath() override {}
    void SetFillStyle(const xvg::swf::FILLSTYLE* style) override {
        fills.push_back({style->color.red, style->color.green, style->color.blue, style->color.alpha});
    }
    void SetLineStyle(const xvg::swf::LINESTYLE2*) override {}
    void MoveTo(const int32_t* p) override { Add(p); }
    void CurveTo(const int32_t* c, const int32_t* a) override {
        controls.emplace_back(c[0], c[1]);
        Add(a);
    }
    void LineTo(const int32_t* p) override { Add(p); }
    void EndFillPath() override {}
    void EndFills() override {}
    void EndShape() override {}
    void EndLinePath() override {}

    void Add(const int32_t* p) {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    std::vector<std::pair<int32_t, int32_t>> controls;
    std::vector<std::array<int, 4>> fills;
};

// A morph from a red 400-twip square at the origin to a blue 800 x 400
// rectangle 400 twips right: each placement shows it at its ratio, the
// corners, colour and bounds moved that fraction of the way (32768 is
// 0.500008: 127.5 rounds to 127 for red, 127.502 to 128 for blue). In the
// DefineMorphShape2 version the end's top edge is a curve: the start's
// straight top edge meets it as a curve with its control point halfway.
TEST(MovieInstance, MorphShapesShowTheirPlacementsRatio) {
    for (uint16_t code : {46, 84}) {
        SCOPED_TRACE(code);
        const Bytes tags = Concat({MorphRectangles(code, 9, Box(0, 400, 0, 400), Box(400, 1200, 0, 400), kRed, kBlue, code == 84),
                                   Place(Placement(1).Of(9).Ratio(0)), ShowFrame(),
                                   Place(Placement(1).Moves().Ratio(32768)), ShowFrame(),
                                   Place(Placement(1).Moves().Ratio(65535)), ShowFrame()});
        auto definition = Loaded(MovieFile(tags, 3));
        ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
        const Character* morph = definition->FindCharacter(9);
        ASSERT_NE(morph, nullptr);
        ASSERT_EQ(morph->kind, Character::Morph);
        MovieInstance instance(definition);
        const char* bounds[] = {"1:9[0,0,400,400] ", "1:9[200,0,800,400] ", "1:9[400,0,1200,400] "};
        Recorder recorder;
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(Describe(instance), bounds[frame]);
            instance.Display(recorder);
            instance.Advance(0.05);
        }
        EXPECT_EQ(recorder.ratios, (std::vector<uint16_t>{0, 32768, 65535}));

        struct Expect {
            uint16_t ratio;
            int32_t minX, maxX;
            std::array<int, 4> fill;
            std::pair<int32_t, int32_t> control;  // of the top edge, with a curve
        };
        for (const Expect& e : {Expect{0, 0, 400, {255, 0, 0, 255}, {200, 0}},
                                Expect{32768, 200, 800, {127, 0, 128, 255}, {500, -100}},
                                Expect{65535, 400, 1200, {0, 0, 255, 255}, {800, -200}}}) {
            SCOPED_TRACE(e.ratio);
            ShapeCollector shape;
            morph->morph->At(e.ratio).Replay(shape);
            EXPECT_EQ(shape.minX, e.minX);
            EXPECT_EQ(shape.maxX, e.maxX);
            EXPECT_EQ(shape.minY, 0);
            EXPECT_EQ(shape.maxY, 400);
            ASSERT_EQ(shape.fills.size(), 1u);
            EXPECT_EQ(shape.fills[0], e.fill);
            if (code == 84) {
                ASSERT_EQ(shape.controls.size(), 1u);
                EXPECT_EQ(shape.controls[0], e.control);
            } else {
                EXPECT_TRUE(shape.controls.empty());
            }
        }
        EXPECT_EQ(&morph->morph->At(32768), &morph->morph->At(32768)) << "one recording per ratio";
    }
}

// Buttons show their up state as a sprite of one frame would: the records
// marked up (also with other states), under their matrices and, in
// DefineButton2, colour transforms; over, down and hit-test records never
// show. An edit text, even one cut short, is a character of its own.
TEST(MovieInstance, ButtonsShowTheirUpState) {
    Matrix right;
    right.translateX = 100;
    Matrix further;
    further.translateX = 300;
    const Bytes tags = Concat({RectangleShape(1, Box(0, 200, 0, 200), kRed), RectangleShape(2, Box(0, 200, 0, 200), kBlue),
                               Button(34, 5, {{0x01, 1, 1, right, {128, 256, 256, 256, 0, 0, 0, 0}}, {0x02, 2, 2, {}},
                                              {0x0C, 2, 3, {}}, {0x09, 2, 4, further}}),
                               Button(7, 6, {{0x01, 1, 1, {}}, {0x0E, 2, 2, {}}}), Tag(37, {7, 0, 0}),
                               Place(Placement(1).Of(5).At(1000, 0)), Place(Placement(2).Of(6).At(0, 1000)), ShowFrame()});
    auto definition = Loaded(MovieFile(tags, 1));
    ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
    const Character* field = definition->FindCharacter(7);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, Character::EditText);
    MovieInstance instance(definition);
    EXPECT_EQ(Describe(instance), "1:5[1100,0,1500,200] 2:6[0,1000,200,1200] ");
    Recorder recorder;
    instance.Display(recorder);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"draw 1 at 1100,0", "draw 2 at 1300,0", "draw 1 at 0,1000"}));
    ASSERT_EQ(recorder.colors.size(), 3u);
    EXPECT_FLOAT_EQ(recorder.colors[0].mul.r, 0.5f);
    EXPECT_FLOAT_EQ(recorder.colors[1].mul.r, 1.0f);
}

// Damaged bitmap tags load as what they are: no size, nothing to place.
TEST(MovieDefinition, BitmapsWithoutAReadableSizeHaveNoBounds) {
    const Bytes tags = Concat({JpegBitmap(4, {0xFF, 0xD8, 0xFF, 0xE0, 0, 2}), Tag(20, {9, 0}), Tag(6, {}),
                               Place(Placement(1).Of(4)), Place(Placement(2).Of(9)), ShowFrame()});
    auto definition = Loaded(MovieFile(tags, 1));
    ASSERT_EQ(definition->GetState(), MovieDefinition::State::Loaded);
    ASSERT_NE(definition->FindBitmap(4), nullptr);
    EXPECT_EQ(definition->FindBitmap(4)->width, 0);
    ASSERT_NE(definition->FindBitmap(9), nullptr);
    EXPECT_EQ(definition->FindBitmap(9)->width, 0);
    EXPECT_EQ(Describe(MovieInstance(definition)), "1:4 2:9 ");
}

}  // namespace movie_player_test

namespace movie_player_test {

// The work of a build and of each Advance is bounded in objects visited:
// files crafted to rebuild a tree N^16 times, at build and on every frame,
// finish at once, log the cut once, and still show what their main timeline
// places after the hostile content (the witness square, character 900). The
// files are also the player fuzz target's saved crashes, written to the
// folder ZAVRA_WRITE_PLAYER_CRASHES names.
TEST(MovieInstance, HostileFilesStayWithinTheWorkBudget) {
    EXPECT_EQ(SelfPlacingSprite().size(), 53u);
    if (const char* target = std::getenv("ZAVRA_WRITE_PLAYER_CRASHES")) {
        for (const HostileMovie& movie : HostileMovies(false)) {
            std::ofstream(std::filesystem::path(target) / movie.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(movie.file.data()), std::streamsize(movie.file.size()));
        }
    }
    // The cut may finish taking down what it had built: one whole list.
    const uint64_t bound = MovieInstance::kWorkBudget + MovieInstance::kMaxObjects + 1;
    for (const HostileMovie& movie : HostileMovies(true)) {
        SCOPED_TRACE(movie.name);
        zavra::test::MessageCapture log;
        const auto started = std::chrono::steady_clock::now();
        MovieInstance instance(Loaded(movie.file));
        EXPECT_LE(instance.GetLastWork(), bound);
        EXPECT_TRUE(instance.WasLastWorkCut()) << "the file is meant to exceed the budget";
        for (int frame = 0; frame < 6; ++frame) {
            Recorder recorder;
            instance.Display(recorder);
            EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "draw 900 at 0,0"), 1) << frame;
            EXPECT_LE(recorder.calls.size(), 2 * MovieInstance::kMaxObjects + 2) << frame;
            instance.Advance(1.0 / 12.0);
            EXPECT_LE(instance.GetLastWork(), bound) << frame;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 2.0);
        std::printf("%s: built and played 6 frames in %.3f s\n", movie.name.c_str(), seconds);
        size_t cuts = 0;
        for (const zavra::test::CapturedMessage& m : log.messages())
            cuts += m.text.find("too much work in one frame") != std::string::npos;
        EXPECT_EQ(cuts, 1u) << "logged once per instance";
    }
}

// A large movie of ordinary shape is never cut: 20 x 20 x 20 sprites of
// three levels (16421 objects), each leaf a two-frame sprite that moves its
// square 7 twips on. Every square is drawn where the sum of its parents'
// offsets puts it, as a brute-force walk of the grid says, at the build and
// through a step and a loop.
TEST(MovieInstance, TheWorkBudgetLeavesLargeMoviesWhole) {
    constexpr int kSide = 20;
    Bytes level1, level2, level3;
    for (int i = 0; i < kSide; ++i) {
        level1 = Concat({level1, Place(Placement(uint16_t(i + 1)).Of(31).At(i * 4000, 0))});
        level2 = Concat({level2, Place(Placement(uint16_t(i + 1)).Of(32).At(0, i * 4000))});
        level3 = Concat({level3, Place(Placement(uint16_t(i + 1)).Of(33).At(i * 100, i * 50))});
    }
    const Bytes tags = Concat({RectangleShape(1, Box(0, 60, 0, 60), kRed),
                               Sprite(33, 2, Concat({Place(Placement(1).Of(1)), ShowFrame(),
                                                     Place(Placement(1).At(7, 0).Moves()), ShowFrame()})),
                               Sprite(32, 1, Concat({level3, ShowFrame()})), Sprite(31, 1, Concat({level2, ShowFrame()})),
                               Sprite(30, 1, Concat({level1, ShowFrame()})), Place(Placement(1).Of(30)), ShowFrame()});
    MovieInstance instance(Loaded(MovieFile(tags, 1)));
    EXPECT_FALSE(instance.WasLastWorkCut());
    for (int leafX : {0, 7, 0}) {
        SCOPED_TRACE(leafX);
        std::vector<std::string> expected;
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                for (int k = 0; k < kSide; ++k)
                    expected.push_back("draw 1 at " + std::to_string(i * 4000 + k * 100 + leafX) + "," +
                                       std::to_string(j * 4000 + k * 50));
        Recorder recorder;
        instance.Display(recorder);
        std::sort(expected.begin(), expected.end());
        std::sort(recorder.calls.begin(), recorder.calls.end());
        EXPECT_EQ(recorder.calls, expected);
        instance.Advance(1.0 / 20.0);
        EXPECT_FALSE(instance.WasLastWorkCut());
        EXPECT_GT(instance.GetLastWork(), 8000u) << "every leaf is visited";
    }
}

}  // namespace movie_player_test
