// The converted-SWF entity on the headless renderer: a SWF built in the
// test converts into vector children drawn where its shapes are, renders
// its 256 x 256 cache picture once (decoded by libpng and compared with the
// shapes' geometry), shows the picture while its content is under 256
// pixels on screen and the children from 256 pixels on, switching at the
// end of the frame; unsupported or clipped files play live instead (a
// captioned graphic shows its caption there); a second entity of the same
// SWF uses the cache file; a file that cannot be read leaves nothing; and
// the cache names.
#include "tests/entities/MovieTestSupport.h"
#include "tests/swf/MovieContent.h"
#include "tests/foundation/LogCapture.h"

#include "entities/SWFEntityLocal.h"
#include "entities/XVGEntityLocal.h"
#include "render/image/ImageBuffer.h"
#include "render/image/PNGLoader.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render::test {
namespace xvgentity_local_test {

// TwoTone (the stage's top half red, its bottom half blue) with an edit
// text, which the conversion does not support.
swftest::Bytes WithEditText() {
    using namespace swftest;
    return StageFile(Concat({RectangleShape(1, Box(0, 1280, 0, 640), kRed), Tag(37, {3, 0}),
                             Place(Placement(1).Of(1).At(0, 0)), ShowFrame()}),
                     1);
}

class XVGEntityTest : public SceneMovieTest {
protected:
    XVGEntityLocal* Make(const Path& swf, const Rectangle& clip = {}) {
        auto* entity = static_cast<XVGEntityLocal*>(Local().CreateXVGEntity());
        entity->SetSwfClipRect(clip);
        entity->SetDepth(uint64_t{5} << 32);
        entity->Load(swf, LiveSWFSettings{64, 64, 0, 0, false, false});
        return entity;
    }
    std::vector<RGBA> Draw() {
        std::vector<RGBA> pixels;
        Frame([&] {
            Render();
            pixels = ReadTarget();
        });
        return pixels;
    }
};

TEST_F(XVGEntityTest, ConvertedSwfShowsAsVectorChildrenAndWritesItsCachePicture) {
    zavra::test::LogCapture log;
    XVGEntityLocal* entity = Make(WriteSwf("swf/two.swf", TwoTone()));
    ASSERT_TRUE(Until([&] { return entity->IsBitmapReady(); }));
    EXPECT_TRUE(entity->IsSupported());
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|SWF 'swf/two.swf' is supported"));
    ASSERT_EQ(entity->GetChildren().size(), 1u) << "both boxes merged into one canvas entity";
    Entity* child = entity->GetChildren()[0];
    EXPECT_EQ(child->GetKind(), EntityKind::Canvas);
    EXPECT_EQ(child->GetDepth(), (uint64_t{5} << 32) + 1);
    EXPECT_EQ(entity->GetLocalBounds().max, (Vector2<float>{64, 64}));
    // 64 units over 64 pixels: the vector children, where the SWF put them.
    const std::vector<RGBA> pixels = Draw();
    EXPECT_FALSE(entity->IsShowingBitmap());
    EXPECT_EQ(PixelAt(pixels, 10, 10), kOpaqueRed);
    EXPECT_EQ(PixelAt(pixels, 50, 28), kOpaqueRed);
    EXPECT_EQ(PixelAt(pixels, 10, 36), kOpaqueBlue);
    EXPECT_EQ(PixelAt(pixels, 60, 60), kOpaqueBlue);

    const std::string file = CacheFile("swf/xvg_3/two.png");
    const ImageBufferPtr picture = ReadPng(file);
    ASSERT_NE(picture, nullptr) << file;
    ASSERT_EQ(picture->width, 256);
    ASSERT_EQ(picture->height, 256);
    // Content y grows downwards in the picture; the box fills it.
    EXPECT_EQ(PngPixel(*picture, 4, 4), kOpaqueRed);
    EXPECT_EQ(PngPixel(*picture, 250, 120), kOpaqueRed);
    EXPECT_EQ(PngPixel(*picture, 4, 136), kOpaqueBlue);
    EXPECT_EQ(PngPixel(*picture, 250, 250), kOpaqueBlue);
    EXPECT_EQ(entity->GetBitmapChild()->GetImageSize(), (Vector2<int32_t>{256, 256}));
    EXPECT_TRUE(entity->GetBitmapChild()->IsHidden());
}

TEST_F(XVGEntityTest, SwitchesToTheCachedPictureBelow256PixelsAtTheEndOfTheFrame) {
    XVGEntityLocal* entity = Make(WriteSwf("swf/two.swf", TwoTone()));
    ASSERT_TRUE(Until([&] { return entity->IsBitmapReady(); }));
    entity->SetAlpha(0.5f);
    // 64 units over 512 pixels: 256 pixels wide keeps the vector children.
    Look(512, 128.0);
    Frame([this] { Render(); });
    EXPECT_FALSE(entity->IsShowingBitmap());
    // 255 pixels: the picture, once the frame ends.
    Look(512, 64.0 * 512.0 / 255.0);
    renderer->BeginFrame(kTargetSize, kTargetSize);
    Render();
    EXPECT_FALSE(entity->IsShowingBitmap()) << "not before the end of the frame";
    renderer->EndFrame();
    EXPECT_TRUE(entity->IsShowingBitmap());
    EXPECT_TRUE(entity->GetChildren()[0]->IsHidden());
    EXPECT_FALSE(entity->GetBitmapChild()->IsHidden());
    EXPECT_FLOAT_EQ(entity->GetBitmapChild()->GetAlpha(), 0.5f);
    // Drawn small, the picture stands where the shapes stood.
    entity->SetAlpha(1.0f);
    Look(kTargetSize, 64.0);
    // At 64 pixels the picture stays; its colours land on the boxes.
    // (The picture's pixels may arrive a few frames after its file.)
    std::vector<RGBA> pixels;
    FramesUntil([&] { return MaxDifference(PixelAt(pixels = Draw(), 10, 10), kOpaqueRed) <= 2; });
    EXPECT_TRUE(entity->IsShowingBitmap());
    EXPECT_LE(MaxDifference(PixelAt(pixels, 10, 10), kOpaqueRed), 2);
    EXPECT_LE(MaxDifference(PixelAt(pixels, 10, 40), kOpaqueBlue), 2);
    // Back over 256 pixels: the children again.
    Look(512, 100.0);
    Frame([this] { Render(); });
    Frame([this] { Render(); });
    EXPECT_FALSE(entity->IsShowingBitmap());
    EXPECT_FALSE(entity->GetChildren()[0]->IsHidden());
    EXPECT_TRUE(entity->GetBitmapChild()->IsHidden());
    // Live rendering chosen in the debug panel leaves everything as it is.
    renderer->swfRenderingMode = 1;
    Look(512, 1000.0);
    Frame([this] { Render(); });
    EXPECT_FALSE(entity->IsShowingBitmap());
    renderer->swfRenderingMode = 0;
}

TEST_F(XVGEntityTest, UnsupportedOrClippedContentFallsBackToLivePlayback) {
    struct Case {
        const char* name;
        swftest::Bytes file;
        Rectangle clip;
        const char* line;
    };
    const Case cases[] = {
        {"editText", WithEditText(), {}, "INFO|zavra_log:core|SWF 'swf/edit.swf' is not supported"},
        {"clipped", TwoTone(), {0, 0, 32, 32}, "INFO|zavra_log:core|SWF has unsupported clip rect"},
    };
    const char* names[] = {"swf/edit.swf", "swf/clip.swf"};
    for (size_t i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        zavra::test::LogCapture log;
        XVGEntityLocal* entity = Make(WriteSwf(names[i], c.file), c.clip);
        ASSERT_TRUE(Until([&] { return entity->GetJobId() == 0 && !entity->GetChildren().empty(); })) << c.name;
        EXPECT_FALSE(entity->IsSupported()) << c.name;
        ASSERT_EQ(entity->GetChildren().size(), 1u) << c.name;
        auto* live = static_cast<SWFEntityLocal*>(entity->GetChildren()[0]);
        EXPECT_EQ(live->GetKind(), EntityKind::SWF) << c.name;
        EXPECT_EQ(live->GetSwf().GetString(), names[i]) << c.name;
        EXPECT_EQ(live->GetDepth(), uint64_t{5} << 32) << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << c.name;
        EXPECT_FALSE(entity->IsBitmapReady()) << c.name;
        EXPECT_EQ(entity->GetBitmapRequestId(), 0u) << c.name;
        EXPECT_FALSE(GetFileSystem().Exists(XVGEntityLocal::GetBitmapPath(Path(PathRoot::Current, names[i]))));
    }
}

// A SWF graphic with a caption (an edit text over an embedded font of two
// box glyphs, 'A' 10 x 15 pixels advancing 15, 'B' 5 x 10, at a 20-pixel
// text) is not converted; the live playback it falls back to draws the
// caption's glyphs where the field puts them (two pixels in, the baseline
// one ascent of 15 pixels lower) over the rest of the graphic.
TEST_F(XVGEntityTest, ACaptionedGraphicShowsItsCaptionThroughLivePlayback) {
    using namespace swftest;
    EditField caption;
    caption.id = 10;
    caption.bounds = Box(0, 1280, 0, 1280);
    caption.flags = edit::kHasText | edit::kHasFont | edit::kHasTextColor | edit::kUseOutlines;
    caption.fontId = 3;
    caption.height = 400;
    caption.color = kBlue;
    caption.text = "AB";
    const Bytes file = StageFile(Concat({DefineLaidOutFont(TwoBoxGlyphs()), RectangleShape(1, Box(0, 1280, 640, 1280), kRed),
                                         EditText(caption), Place(Placement(1).Of(1)), Place(Placement(2).Of(10)),
                                         ShowFrame()}),
                                 1);
    // The live entity stands centred on its position (the origin): the view
    // looks at -32 to 32, so the movie's pixels are the target's.
    view.projection.SetOrtho(-32, 32, 32, -32, -1, 1);
    view.UpdateMatrices();
    XVGEntityLocal* entity = Make(WriteSwf("swf/caption.swf", file));
    ASSERT_TRUE(Until([&] { return entity->GetJobId() == 0 && !entity->GetChildren().empty(); }));
    EXPECT_FALSE(entity->IsSupported());
    struct Point {
        int x, y;
        RGBA colour;
        const char* what;
    };
    const Point points[] = {
        {7, 10, kOpaqueBlue, "A"},            {3, 3, kOpaqueBlue, "A's top left"}, {19, 12, kOpaqueBlue, "B"},
        {14, 10, kClear, "between"},          {19, 3, kClear, "above B"},          {7, 20, kClear, "below A"},
        {30, 50, kOpaqueRed, "the red half"}, {40, 8, kClear, "right of the caption"},
    };
    // The fallback shows once the movie has loaded (a still movie through
    // its snapshot, whose filtering softens edges: the points keep two
    // pixels from them): frames until the caption is there, at most a few
    // seconds' worth.
    std::vector<RGBA> pixels = Draw();
    for (int frame = 0; frame < 3000 && MaxDifference(PixelAt(pixels, 7, 10), kOpaqueBlue) > 8; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pixels = Draw();
    }
    for (const Point& p : points) {
        EXPECT_LE(MaxDifference(PixelAt(pixels, p.x, p.y), p.colour), 8) << p.what << ": " << PixelAt(pixels, p.x, p.y);
    }
}

TEST_F(XVGEntityTest, ASecondEntityOfTheSameSwfUsesTheCacheFile) {
    const Path swf = WriteSwf("swf/two.swf", TwoTone());
    XVGEntityLocal* first = Make(swf);
    ASSERT_TRUE(Until([&] { return first->IsBitmapReady(); }));
    XVGEntityLocal* second = Make(swf);
    ASSERT_TRUE(Until([&] { return !second->GetChildren().empty(); }));
    EXPECT_TRUE(second->IsBitmapReady());
    EXPECT_EQ(second->GetBitmapRequestId(), 0u) << "no second render";
}

TEST_F(XVGEntityTest, AFileThatCannotBeReadLeavesNothing) {
    zavra::test::LogCapture log;
    XVGEntityLocal* entity = Make(WriteSwf("swf/broken.swf", swftest::Bytes(64, 0x41)));
    ASSERT_TRUE(Until([&] { return entity->GetJobId() == 0; }));
    EXPECT_TRUE(entity->GetChildren().empty());
    EXPECT_FALSE(entity->IsBitmapReady());
    bool logged = false;
    for (const std::string& line : zavra::test::LogCapture::Lines())
        logged |= line.find("while trying to load SWF 'swf/broken.swf'") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(XVGEntityCachePath, NamesFollowTheSwf) {
    const std::pair<const char*, const char*> cases[] = {
        {"swf/ab12.swf", "swf/xvg_3/ab12.png"},
        {"ab12.swf", "xvg_3/ab12.png"},
        {"swf/a.b.swf", "swf/xvg_3/a.b.png"},
        {"swf/a.c.swf", "swf/xvg_3/a.c.png"},
    };
    for (const auto& [swf, png] : cases) {
        const Path path = XVGEntityLocal::GetBitmapPath(Path(PathRoot::Documents, swf));
        EXPECT_EQ(path.GetString(), png) << swf;
        EXPECT_EQ(path.GetRoot(), PathRoot::Cache) << swf;
    }
}

}  // namespace xvgentity_local_test
}  // namespace zavra::render::test
