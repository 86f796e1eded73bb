#pragma once
// Scene tests driven as an application drives the renderer: the engine pumps
// frames on a headless window, the application's render callback draws, and
// the frame is read back.
//
// Text in those frames is compared with Pillow's rendering of the same
// characters at the same pixel size (render_glyphs.py), placed at the same
// pen position. Per glyph the total coverage, its centroid and its ink box are
// compared, so that a glyph drawn from the wrong atlas cell, mirrored, shifted
// or scaled fails while the small differences between two rasterisers pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestPaths.h"
#include "tests/render/GLTestContext.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/platform/EventQueue.h"
#include "foundation/platform/RenderWindow.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/backend/GLHeaders.h"
#include "render/Renderer.h"
#include "entities/TextEntityLocal.h"
#include "render/scene/ViewDef.h"
#include "tests/foundation/TestFolder.h"
#include "tests/render/image/ImageSystemSupport.h"
#include "text/Text.h"

namespace zavra::render::test {

// Side of the square frame of the scene tests.
inline constexpr int32_t kFrame = 64;

inline const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kFontFile = "DejaVuSans.ttf";
inline const FontFaceId kSans("DejaVu Sans", 0);

// Coverage 0..1 per pixel, rows top first, of a picture whose top left pixel
// lies at (left, top) of the frame it was cut from.
struct Coverage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<double> values;
    double At(int x, int y) const { return values[size_t(y * width + x)]; }
};

inline Coverage ReadPgm(const std::string& file) {
    Coverage c;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> c.width >> c.height >> maximum;
    in.get();
    if (magic != "P5" || maximum != 255 || c.width <= 0 || c.height <= 0) return {};
    std::vector<char> bytes(size_t(c.width * c.height));
    in.read(bytes.data(), std::streamsize(bytes.size()));
    for (char b : bytes) c.values.push_back(double(uint8_t(b)) / 255.0);
    return c;
}

// The red channel of the box [x0, x1) x [y0, y1) of a frame `frameWidth`
// pixels wide: the coverage of white text drawn over a blue or black ground.
inline Coverage RedCoverage(const std::vector<RGBA>& frame, int frameWidth, int x0, int y0, int x1, int y1) {
    Coverage c;
    c.left = x0;
    c.top = y0;
    c.width = x1 - x0;
    c.height = y1 - y0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) c.values.push_back(frame[size_t(y * frameWidth + x)].r / 255.0);
    }
    return c;
}

// Ink of one glyph within a window, relative to its pen position, all in the
// picture's own pixels: total coverage, coverage-weighted centroid and the
// box of the pixels at least half covered (pixel edges).
struct Ink {
    double sum = 0, cx = 0, cy = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline Ink MeasureInk(const Coverage& c, int wx0, int wy0, int wx1, int wy1, double penX, double penY) {
    Ink ink;
    int bx0 = wx1, by0 = wy1, bx1 = wx0, by1 = wy0;
    for (int y = std::max(wy0, 0); y < std::min(wy1, c.height); ++y) {
        for (int x = std::max(wx0, 0); x < std::min(wx1, c.width); ++x) {
            const double v = c.At(x, y);
            ink.sum += v;
            ink.cx += v * (x + 0.5);
            ink.cy += v * (y + 0.5);
            if (v >= 0.5) {
                bx0 = std::min(bx0, x);
                by0 = std::min(by0, y);
                bx1 = std::max(bx1, x + 1);
                by1 = std::max(by1, y + 1);
            }
        }
    }
    if (ink.sum > 0) {
        ink.cx = ink.cx / ink.sum - penX;
        ink.cy = ink.cy / ink.sum - penY;
    }
    ink.x0 = bx0 - penX;
    ink.y0 = by0 - penY;
    ink.x1 = bx1 - penX;
    ink.y1 = by1 - penY;
    return ink;
}

inline double TotalCoverage(const Coverage& c) {
    double sum = 0;
    for (double v : c.values) sum += v;
    return sum;
}

class SceneApplication final : public Application {
public:
    const char* GetName() override { return "SceneRenderTest"; }
    uint32_t GetFlags() override { return kFlagUsesRenderer; }
    void Init() override {}
    void Shutdown() override {}
    void Update(const std::vector<platform::Event>&) override {}
    void OnRendererReady() override {
        if (onReady) onReady();
    }
    void Render(RendererInterface* renderer) override {
        if (onRender) onRender(static_cast<Renderer&>(*renderer));
    }

    std::function<void()> onReady;
    std::function<void(Renderer&)> onRender;
};

inline platform::Event WindowCreated(platform::RenderWindow* window) {
    platform::Event event;
    event.type = platform::EventType::WindowCreated;
    event.window = window;
    return event;
}

class SceneRenderTest : public ::testing::Test {
protected:
    // A fixture for a frame of another size sets these in its constructor.
    int32_t frameWidth = kFrame;
    int32_t frameHeight = kFrame;

    void SetUp() override {
        ReleaseSharedContext();
        window = platform::HeadlessWindow::Create(frameWidth, frameHeight);
        ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
        ASSERT_TRUE(window->MakeCurrent());
        for (size_t i = 0; i < params.rootPaths.size(); ++i) params.rootPaths[i] = folder / ("root" + std::to_string(i));
        view.viewport = {0, 0, frameWidth, frameHeight};
        view.projection.SetOrtho(0, frameWidth, frameHeight, 0, -1, 1);
    }
    void TearDown() override {
        scene.reset();
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        if (window) window->ReleaseCurrent();
        window.reset();
    }

    void Start() {
        ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
        GetEngine().SetRenderWindow(window.get());
        platform::PushEvent(WindowCreated(window.get()));
    }

    // Each frame: black, then the scene when there is one.
    void DrawSceneOnBlack() {
        app.onRender = [this](Renderer& renderer) {
            renderer.DrawFill(FillStyle(Color(0, 0, 0, 1)), 0, 0, float(frameWidth), float(frameHeight));
            if (scene) renderer.RenderScene(scene, view);
        };
    }
    // Pumps frames until the condition holds after a frame (at most ~20 s).
    bool PumpUntil(const std::function<bool()>& done) {
        for (int frame = 0; frame < 2000; ++frame) {
            if (!GetEngine().Update()) return false;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The window's pixels, top row first.
    std::vector<RGBA> ReadFrame() const {
        const auto w = size_t(frameWidth), h = size_t(frameHeight);
        std::vector<uint8_t> bytes(w * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, frameWidth, frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<RGBA> pixels(w * h);
        for (size_t y = 0; y < h; ++y) {
            for (size_t x = 0; x < w; ++x) {
                const uint8_t* p = &bytes[((h - 1 - y) * w + x) * 4];
                pixels[y * w + x] = RGBA{p[0], p[1], p[2], p[3]};
            }
        }
        return pixels;
    }

    std::string Picture(const std::string& name, const std::string& magickArguments) {
        const std::string path = folder / name;
        EXPECT_TRUE(zavra::test::Magick(magickArguments + " PNG32:" + path));
        return path;
    }

    // Makes DejaVu Sans the renderer's font; called once the renderer is ready.
    static void UseDejaVuSans() {
        FontManager& manager = Renderer::Get()->GetRendererFontManager().GetFontManager();
        manager.SetFontDirectory(kFontFolder);
        manager.SetFontSource(kFontFile, kSans, "");
    }

    // Lays `utf8` out in white DejaVu Sans and puts the layout's origin at
    // `origin` of the frame at `scale` pixels per unit.
    static void ShowText(TextEntityLocal& text, const std::string& utf8, float fontSize, const Vector2<double>& origin,
                         double scale) {
        CharacterStyleContainer style;
        style.family = kSans.GetFamily();
        style.has[kStyleFamily] = true;
        style.size = fontSize;
        style.has[kStyleSize] = true;
        style.color = 0xFFFFFFFFu;
        style.has[kStyleColor] = true;
        text.SetPlainText(utf8, style, Text::kNoWidth);
        text.SetPositionScaleRotation(origin, {scale, scale}, 0);
    }

    // Pillow's glyph of each character at `pixels` pixels per em.
    std::vector<Coverage> OutsideGlyphs(const std::string& utf8, int pixels) {
        const std::string out = folder / ("oracle-" + std::to_string(++oracleRuns));
        std::filesystem::create_directories(out);
        const std::string script = std::string(::zavra::test::SourceDir()) + "/tests/render/render_glyphs.py";
        const std::string command = std::string(zavra::test::kPython) + " " + zavra::test::Quote(script) + " " +
                                    zavra::test::Quote(kFontFolder + kFontFile) + " " + std::to_string(pixels) + " " +
                                    zavra::test::Quote(out) + " " + zavra::test::Quote(utf8);
        std::vector<Coverage> glyphs;
        if (zavra::test::Run(command) != 0) {
            ADD_FAILURE() << "render_glyphs.py failed";
            return glyphs;
        }
        for (size_t i = 0; i < utf8.size(); ++i) glyphs.push_back(ReadPgm(out + "/" + std::to_string(i) + ".pgm"));
        return glyphs;
    }

    // Compares every inked glyph of `entity`, shown with ShowText at `origin`
    // and `scale`, with the outside rendering at `pixels` pixels per em; the
    // text is ASCII, one glyph per character. `drawn` is the text's coverage
    // in a part of the frame that holds it and no other ink. Returns the
    // number of inked glyphs.
    int ExpectGlyphsMatch(const TextEntityLocal& entity, const Coverage& drawn, const Vector2<double>& origin,
                          double scale, const std::string& utf8, int pixels) {
        const std::vector<text::PlacedGlyph>& glyphs = entity.GetLayout().runs.glyphs;
        EXPECT_EQ(glyphs.size(), utf8.size());
        const std::vector<Coverage> outside = OutsideGlyphs(utf8, pixels);
        if (glyphs.size() != utf8.size() || outside.size() != utf8.size()) return 0;
        double inWindows = 0;
        int inked = 0;
        for (size_t i = 0; i < utf8.size(); ++i) {
            if (utf8[i] == ' ') continue;
            SCOPED_TRACE(std::string("glyph '") + utf8[i] + "'");
            const Coverage& o = outside[i];
            const Ink want = MeasureInk(o, 0, 0, o.width, o.height, pixels, 2 * pixels);
            EXPECT_GT(want.sum, 0);
            const double penX = origin.x + scale * glyphs[i].x - drawn.left;
            const double penY = origin.y + scale * glyphs[i].y - drawn.top;
            const int wx0 = int(std::floor(penX + want.x0)) - 3, wx1 = int(std::ceil(penX + want.x1)) + 3;
            const int wy0 = int(std::floor(penY + want.y0)) - 3, wy1 = int(std::ceil(penY + want.y1)) + 3;
            const Ink got = MeasureInk(drawn, wx0, wy0, wx1, wy1, penX, penY);
            inWindows += got.sum;
            ++inked;
            EXPECT_NEAR(got.sum, want.sum, 0.06 * want.sum + 2) << "total coverage";
            EXPECT_NEAR(got.cx, want.cx, 0.6) << "centroid x from the pen";
            EXPECT_NEAR(got.cy, want.cy, 0.6) << "centroid y from the baseline";
            EXPECT_NEAR(got.x0, want.x0, 1.5) << "ink box left";
            EXPECT_NEAR(got.x1, want.x1, 1.5) << "ink box right";
            EXPECT_NEAR(got.y0, want.y0, 1.5) << "ink box top";
            EXPECT_NEAR(got.y1, want.y1, 1.5) << "ink box bottom";
        }
        EXPECT_NEAR(TotalCoverage(drawn), inWindows, 1.0) << "no ink outside the glyphs";
        return inked;
    }

    zavra::test::TestFolder folder;
    EngineInitParams params;
    std::unique_ptr<platform::HeadlessWindow> window;
    SceneApplication app;
    std::shared_ptr<Scene> scene;
    ViewDef view;
    int oracleRuns = 0;
};

}  // namespace zavra::render::test
