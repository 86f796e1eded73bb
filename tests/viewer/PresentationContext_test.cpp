// The presentation context over the real engine and renderer on a headless
// OpenGL window: the viewport fitted to the document's proportions, the
// background read back from the frame at several window sizes and a content
// scale of 2, the radial background against its own definition, and how the
// context drives its views, the logo's view and the canvas interaction
// (recording stand-ins here) through a document's life.

#include "viewer/PresentationContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/platform/EventQueue.h"
#include "foundation/platform/RenderWindow.h"
#include "navigation/RecordingNavigationSystem.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/RendererInterface.h"
#include "render/backend/GLHeaders.h"
#include "render/scene/SceneLocal.h"
#include "scene/SceneDocument.h"
#include "tests/foundation/TestFolder.h"
#include "text/FontRegistry.h"
#include "viewer/OpenDocument.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/Logo.h"
#include "viewer/scene/Scene.h"

namespace zavra::viewer {
namespace presentation_context_test {

using test::xml::Prop;
using test::xml::Str;
using zavra::test::Quote;
using zavra::test::Run;
using zavra::test::TestFolder;

struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

// A window as the context sees it: its points are `scale` pixels of the
// headless window the engine draws into.
class ScaledWindow final : public platform::RenderWindow {
public:
    // Keeps a reference to the pixel window, so that window must outlive this one.
    ScaledWindow(const platform::RenderWindow& pixels, int scale) : pixels_(pixels), scale_(scale) {}
    void GetSize(int32_t& width, int32_t& height) const override {
        // Reads the pixels into the outputs and divides them in place. The division drops any
        // remainder: 300 x 120 pixels at scale 2 are 150 x 60 points.
        pixels_.GetPixelSize(width, height);
        width /= scale_;
        height /= scale_;
    }
    void GetPixelSize(int32_t& width, int32_t& height) const override { pixels_.GetPixelSize(width, height); }

private:
    const platform::RenderWindow& pixels_;
    int scale_;
};

// What the context asked of its parts, in order, as text.
using Journal = std::vector<std::string>;

std::string Text(const IntRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

class RecordingViews final : public PresentationContext::Views {
public:
    explicit RecordingViews(Journal& journal) : journal_(journal) {}
    // Records the entity count, so "views.Build 1" shows that the scene was already loaded when
    // the views were built.
    void Build(Scene& scene) override { journal_.push_back("views.Build " + std::to_string(scene.GetEntities().size())); }
    void Clear() override { journal_.push_back("views.Clear"); }
    void Update() override { journal_.push_back("views.Update"); }
    void Render(const Camera& camera, const IntRect& viewport, const Vector2f& scale,
                render::RendererInterface&) override {
        // The scale and the camera's size are cut to whole numbers, which is enough for the values
        // used here and keeps the text free of fractions.
        journal_.push_back("views.Render " + Text(viewport) + " x" + std::to_string(int(scale.x)) + " camera " +
                           std::to_string(int(camera.width)) + "x" + std::to_string(int(camera.height)));
    }

private:
    Journal& journal_;
};

class RecordingLogoView final : public PresentationContext::LogoView {
public:
    RecordingLogoView(Journal& journal, Logo& logo) : journal_(journal), logo_(logo) {}
    // Follows the logo's address, so a logo without one counts as having no image.
    bool HasImage() const override { return !logo_.onlineAssetUrl.empty(); }
    void SetViewport(int width, int height, const Vector2f& scale) override {
        journal_.push_back("logo.SetViewport " + std::to_string(width) + "x" + std::to_string(height) + " x" +
                           std::to_string(int(scale.x)));
    }
    void Load(AssetManager&) override { journal_.push_back("logo.Load"); }
    // The cut to a whole number suits an alpha of exactly 0 or 1; a value in between would be
    // recorded as 0.
    void Update() override { journal_.push_back("logo.Update alpha " + std::to_string(int(logo_.alpha))); }

private:
    Journal& journal_;
    Logo& logo_;
};

class RecordingInteraction final : public PresentationContext::CanvasInteraction {
public:
    explicit RecordingInteraction(Journal& journal) : journal_(journal) {}
    // Recorded so that a test can see when the context lets go of the interaction, and whether
    // that happens before a new one is made. The journal must still be alive at that moment.
    ~RecordingInteraction() override { journal_.push_back("interaction gone"); }
    bool HandleEvent(const platform::Event& event) override {
        // The event type goes in as its number; a KeyDown reads as 512 in the expected journal.
        journal_.push_back("interaction.HandleEvent " + std::to_string(event.type));
        // Claims every event, so a false result from the context means that the interaction was
        // not asked.
        return true;
    }

private:
    Journal& journal_;
};

class ContextApplication final : public Application {
public:
    const char* GetName() override { return "PresentationContextTest"; }
    // Asks the engine for a renderer; the drawing in Render depends on it.
    uint32_t GetFlags() override { return kFlagUsesRenderer; }
    void Init() override {}
    void Shutdown() override {}
    void Update(const std::vector<platform::Event>&) override {}
    void Render(render::RendererInterface* renderer) override {
        // The callback is empty until the fixture sets it, which happens after the engine has
        // taken on this application.
        if (onRender) onRender(*renderer);
    }
    std::function<void(render::RendererInterface&)> onRender;
};

// A document's root properties: its proportions, a background of one style
// block and a logo.
std::string Document(const std::string& aspect, const std::string& backgroundStyle, const std::string& logo = "") {
    std::string root;
    // An empty aspect leaves the property out altogether, which differs from stating "off", though
    // both give the full window as viewport.
    if (!aspect.empty()) root += Prop("aspectRatio", "<aspectRatio value=\"" + aspect + "\"/>");
    root += Prop("background", "<background/>");
    // The style block takes effect through its selector, which names the background element added
    // above.
    root += Prop("documentStyle",
                 "<documentStyle><styleDeclarations><array><styleDeclaration><styleBlock><styleBlock>" +
                     backgroundStyle +
                     "</styleBlock></styleBlock><styleSelector><simpleSelector value=\"background\"/>"
                     "</styleSelector></styleDeclaration></array></styleDeclarations></documentStyle>");
    // Appended as it stands, so a caller can pass any further root content here, such as a logo
    // followed by a list of objects.
    root += logo;
    return "<zavra>" + root + "</zavra>";
}

// Used for the background's style block and, in the last test, for the square's as well.
std::string Solid(const std::string& color) {
    return Prop("fillType", "<fillType value=\"solid\"/>") + Prop("color", "<color value=\"" + color + "\"/>") +
           Prop("alpha", "<double value=\"1\"/>");
}

class PresentationContextTest : public testing::Test {
protected:
    // The order matters: the OpenGL context is made current first, then the engine is initialised,
    // given its window and told of it by an event, and only then is a frame run.
    void SetUp() override {
        window = platform::HeadlessWindow::Create(200, 200);
        ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
        ASSERT_TRUE(window->MakeCurrent());
        // Each root path gets a folder of its own inside the test folder, so nothing is read from
        // or written to a place shared with other tests.
        for (size_t i = 0; i < params.rootPaths.size(); ++i) params.rootPaths[i] = folder / ("root" + std::to_string(i));
        ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
        GetEngine().SetRenderWindow(window.get());
        platform::Event created;
        created.type = platform::EventType::WindowCreated;
        created.window = window.get();
        platform::PushEvent(created);
        // No context exists during the first frame, which serves only to catch the renderer that
        // Init needs later. The context is looked up at each call, so a test may replace it at any
        // time.
        app.onRender = [this](render::RendererInterface& renderer) {
            renderer_ = &renderer;
            if (context) context->Render(renderer);
        };
        ASSERT_TRUE(Frame());
        ASSERT_NE(renderer_, nullptr);
    }
    // Takes things down against the order of their making. The context holds plain pointers to the
    // scene and the document, so it goes first, and the engine shuts down while the window is
    // still there and current.
    void TearDown() override {
        context.reset();
        scene.reset();
        opened = {};
        // This also runs when SetUp stopped at a failed assertion, so neither the engine nor the
        // window can be taken for granted.
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        // Events the window queued must not reach the next test's engine.
        platform::Event left{};
        while (platform::PollEvent(left)) {
        }
        if (window) window->ReleaseCurrent();
        window.reset();
    }

    // One engine update, which reaches the context through the application's Render.
    bool Frame() { return GetEngine().Update(); }

    std::unique_ptr<PresentationContext> MakeContext() {
        // The two factories below refer to the fixture's context member when they are called, not
        // when they are made. The member must therefore be assigned before Init runs them.
        return std::make_unique<PresentationContext>(
            std::make_unique<RecordingViews>(journal),
            [this](render::Scene& logoScene, Logo& logo) {
                // Compares addresses, so the text says "in the logo scene" only if the context
                // already gives out that very scene while the logo's view is being made.
                journal.push_back(std::string("logo view made") + (&logoScene == context->GetLogoScene().get()
                                                                        ? " in the logo scene"
                                                                        : " elsewhere"));
                return std::make_unique<RecordingLogoView>(journal, logo);
            },
            [this](Scene& s, CameraController& controller, INavigationSystem* system) {
                // Each part of the text is added only when the argument is the fixture's own
                // object, so one journal line checks all three arguments.
                journal.push_back(std::string("interaction made") + (&s == scene.get() ? " over the scene" : "") +
                                  (&controller == &context->GetCameraController() ? " with the controller" : "") +
                                  (system == &navigation ? " and the navigation" : ""));
                return std::make_unique<RecordingInteraction>(journal);
            });
    }

    // Opens the document as the viewer does and sets the context up for it
    // in a window of `width` x `height` pixels seen at `scale`.
    void Open(const std::string& xml, int width, int height, int scale = 1) {
        opened = test::ReadXmlUnchecked(xml);
        scene = std::make_unique<Scene>();
        scene->Load(*opened.document);
        Resize(width, height, scale);
        // A context that a test made beforehand is kept, which is how the tests use other parts or
        // open a second document in the same context.
        if (!context) context = MakeContext();
        // A new context has not seen the window yet, and Init fits the viewport to the size stored
        // here. The window wrapper is a temporary that ends with the call.
        context->OnWindowResized(ScaledWindow(*window, scale));
        context->Init(opened.document.get(), scene.get(), &navigation, *renderer_);
    }
    void Resize(int width, int height, int scale) {
        // The pixels change first, because the wrapper reads the new size from the window.
        window->Resize(width, height);
        if (context) context->OnWindowResized(ScaledWindow(*window, scale));
    }

    // The frame's pixels, top row first.
    std::vector<Pixel> ReadFrame() {
        int32_t width = 0;
        int32_t height = 0;
        window->GetPixelSize(width, height);
        std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
        // Rows without padding, as the index below counts width times four bytes to a row.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<Pixel> pixels(size_t(width) * size_t(height));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                // OpenGL delivers the bottom row first. In a frame 100 pixels high, row 0 of the
                // result comes from row 99 of the bytes.
                const uint8_t* p = &bytes[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
                pixels[size_t(y) * size_t(width) + size_t(x)] = Pixel{p[0], p[1], p[2], p[3]};
            }
        }
        return pixels;
    }
    // Coordinates count from the top left. The row length comes from the window as it is now, so a
    // frame must be examined before the window is resized.
    Pixel At(const std::vector<Pixel>& frame, int x, int y) {
        int32_t width = 0;
        int32_t height = 0;
        window->GetPixelSize(width, height);
        return frame[size_t(y) * size_t(width) + size_t(x)];
    }
    // The box of the pixels that are not the cleared black: where the
    // background was drawn.
    IntRect PaintedBox(const std::vector<Pixel>& frame) {
        int32_t width = 0;
        int32_t height = 0;
        window->GetPixelSize(width, height);
        // Starts with an inverted box that any painted pixel corrects. If x1 is still -1 at the
        // end, nothing was painted and the result is an empty rectangle.
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Pixel p = At(frame, x, y);
                // Alpha counts too, so an opaque black pixel is still seen as painted.
                if (p.r + p.g + p.b + p.a == 0) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
        // Both edges are part of the box, hence the added one: columns 61 to 237 make a width of
        // 177.
        return x1 < 0 ? IntRect{0, 0, 0, 0} : IntRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    TestFolder folder;
    Journal journal;
    EngineInitParams params;
    ContextApplication app;
    std::unique_ptr<platform::HeadlessWindow> window;
    // Belongs to the engine and is noted during a frame; it is not to be used after the engine has
    // shut down.
    render::RendererInterface* renderer_ = nullptr;
    test::SessionDocument opened;
    std::unique_ptr<Scene> scene;
    test::RecordingNavigationSystem navigation;
    std::unique_ptr<PresentationContext> context;
};

void ExpectRect(const IntRect& actual, const IntRect& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

TEST_F(PresentationContextTest, TheViewportIsTheLargestRectangleOfTheDocumentsProportionsCentredInTheWindow) {
    // The fitted side is rounded down and the rest is halved. 16:9 in 1000 x 500 allows a width of
    // 888.9, kept as 888, and (1000 - 888) / 2 puts it at x 56. "off", "custom" and no ratio take
    // the whole window.
    const struct {
        const char* aspect;
        int width, height;
        IntRect viewport;
    } cases[] = {
        {"16:9", 1000, 500, {56, 0, 888, 500}},  {"4:3", 800, 1200, {0, 300, 800, 600}},
        {"16:9", 1600, 900, {0, 0, 1600, 900}},  {"4:3", 1000, 500, {167, 0, 666, 500}},
        {"16:9", 640, 640, {0, 140, 640, 360}},  {"off", 1000, 500, {0, 0, 1000, 500}},
        {"custom", 300, 700, {0, 0, 300, 700}},  {"", 300, 700, {0, 0, 300, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.aspect) + " in " + std::to_string(c.width) + " x " + std::to_string(c.height));
        // Both are cleared so that the single call expected below can only come from this row's
        // Init; a context without a document does not notify the navigation.
        navigation.calls.clear();
        context.reset();
        Open(Document(c.aspect, Solid("#336699")), c.width, c.height);
        ExpectRect(context->GetViewport(), c.viewport);
        // The navigation refits its camera to the new viewport.
        EXPECT_EQ(navigation.calls, std::vector<std::string>{"OnViewportChanged"});
    }
}

TEST_F(PresentationContextTest, WindowSizesBeforeADocumentAreStoredAndTouchNothingElse) {
    context = MakeContext();
    // 120 x 80 pixels seen at scale 2 are 60 x 40 points; the context keeps both sizes and their
    // ratio as content scale.
    window->Resize(120, 80);
    context->OnWindowResized(ScaledWindow(*window, 2));
    EXPECT_EQ(context->GetWindowSize(), (Vector2<int>{60, 40}));
    EXPECT_EQ(context->GetFramebufferSize(), (Vector2<int>{120, 80}));
    EXPECT_EQ(context->GetContentScale(), (Vector2f{2.0f, 2.0f}));
    // Until a document is set up the viewport is a placeholder of one by one, not the window's
    // size.
    ExpectRect(context->GetViewport(), {0, 0, 1, 1});
    EXPECT_TRUE(navigation.calls.empty());
    // Nothing is drawn and no input is taken before a document.
    ASSERT_TRUE(Frame());
    ExpectRect(PaintedBox(ReadFrame()), {0, 0, 0, 0});
    platform::Event click{};
    click.type = platform::EventType::MouseDown;
    EXPECT_FALSE(context->HandleEvent(click));
    // Not even the views were touched: neither the resize, the frame nor the click left a line.
    EXPECT_TRUE(journal.empty());
}

TEST_F(PresentationContextTest, TheBackgroundFillsTheLetterboxedViewportAtEachSizeAndScale) {
    // The fit is made in points and then scaled to pixels. The tall window is 80 x 120 points, its
    // viewport is 80 x 45 at y 37 after rounding down, and twice that gives the 74, 160 and 90
    // expected here.
    const struct {
        const char* name;
        int width, height, scale;
        IntRect painted;  // in pixels
    } cases[] = {
        {"a square window: bars above and below", 200, 200, 1, {0, 44, 200, 112}},
        {"a tall window at content scale 2", 160, 240, 2, {0, 74, 160, 90}},
        {"a wide window: bars left and right", 300, 100, 1, {61, 0, 177, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context.reset();
        Open(Document("16:9", Solid("#3366cc")), c.width, c.height, c.scale);
        ASSERT_TRUE(Frame());
        const std::vector<Pixel> frame = ReadFrame();
        ExpectRect(PaintedBox(frame), c.painted);
        // The middle of the painted box, well away from the edges.
        const Pixel inside = At(frame, c.painted.x + c.painted.width / 2, c.painted.y + c.painted.height / 2);
        EXPECT_EQ(inside.r, 0x33);
        EXPECT_EQ(inside.g, 0x66);
        EXPECT_EQ(inside.b, 0xcc);
    }
    // A resize of the open document fits the viewport again.
    Resize(300, 100, 1);
    ASSERT_TRUE(Frame());
    ExpectRect(PaintedBox(ReadFrame()), {61, 0, 177, 100});
}

TEST_F(PresentationContextTest, ARadialBackgroundRunsFromTheViewportCentreToItsCorners) {
    const std::string radial = Prop("fillType", "<fillType value=\"radial\"/>") +
                               Prop("gradStartColor", "<color value=\"#ff0000\"/>") +
                               Prop("gradStartAlpha", "<double value=\"1\"/>") +
                               Prop("gradEndColor", "<color value=\"#0000ff\"/>") +
                               Prop("gradEndAlpha", "<double value=\"1\"/>");
    // With no ratio stated the viewport is the whole 200 x 100 window, which puts the gradient's
    // centre at (100, 50).
    Open(Document("", radial), 200, 100);
    ASSERT_TRUE(Frame());
    const std::vector<Pixel> frame = ReadFrame();
    // The gradient's own definition: the colour at distance d from the
    // centre (100, 50) is the blend d / r of the two stops, r the distance
    // to a corner (about 111.8).
    const double r = std::sqrt(100.0 * 100.0 + 50.0 * 50.0);
    const struct {
        int x, y;
    } points[] = {{100, 50}, {130, 50}, {100, 90}, {160, 20}, {10, 80}, {0, 0}, {199, 99}, {40, 50}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        // Half a pixel is added because a pixel's colour belongs to its middle. For (130, 50) the
        // distance is about 30.5 and the blend about 0.27, so red should be near 185 and blue near
        // 70.
        const double d = std::hypot(p.x + 0.5 - 100.0, p.y + 0.5 - 50.0);
        const double t = std::min(d / r, 1.0);
        const Pixel pixel = At(frame, p.x, p.y);
        // Four levels of tolerance allow for rounding on the way to eight bits. Green needs none,
        // as neither stop contains it.
        EXPECT_NEAR(pixel.r, 255.0 * (1.0 - t), 4.0);
        EXPECT_EQ(pixel.g, 0);
        EXPECT_NEAR(pixel.b, 255.0 * t, 4.0);
    }
}

TEST_F(PresentationContextTest, ADocumentsLifeDrivesTheViewsTheLogoAndTheInteraction) {
    const std::string logo = Prop("logo", "<logo>" + Prop("onlineAssetUrl", Str("https://media.example/logo.png")) +
                                              Prop("onlineAssetId", Str("logo-1")) + "</logo>");
    const std::string square = "<zObjects><array><zSquare>" + Prop("id", Str("a")) + "</zSquare></array></zObjects>";
    const std::string xml = Document("4:3", Solid("#102030"), logo + square);
    // Made ahead of Open, so the context is told its size before any document; that leaves no line
    // in the journal.
    context = MakeContext();
    Open(xml, 200, 100, 2);
    // Old content is cleared first, and the interaction exists before the views are built. The
    // logo's view comes last and gets the whole window of 100 x 50 points, not the fitted
    // viewport.
    EXPECT_EQ(journal, (Journal{"views.Clear", "interaction made over the scene with the controller and the navigation",
                                "views.Build 1", "logo view made in the logo scene", "logo.SetViewport 100x50 x2"}));
    // 4:3 at a height of 50 allows 66 whole points, and half of the remaining 34 is the offset of
    // 17.
    ExpectRect(context->GetViewport(), {17, 0, 66, 50});
    ASSERT_NE(context->GetLogo(), nullptr);
    EXPECT_EQ(context->GetLogo()->onlineAssetId, "logo-1");
    ASSERT_NE(context->GetLogoScene(), nullptr);
    EXPECT_TRUE(dynamic_cast<render::SceneLocal&>(*context->GetLogoScene()).cullingDisabled);

    journal.clear();
    // Changing the visibility writes the logo's alpha and then updates its view, which is why the
    // journal shows alpha 0 followed by alpha 1.
    context->SetLogoVisible(false);
    EXPECT_EQ(context->GetLogo()->alpha, 0.0f);
    context->SetLogoVisible(true);
    AssetManager assets;
    context->LoadLogo(assets);
    platform::Event key{};
    key.type = platform::EventType::KeyDown;
    EXPECT_TRUE(context->HandleEvent(key));
    context->Update(16.0);
    ASSERT_TRUE(Frame());
    Resize(300, 120, 2);
    // The camera's 1320 x 1000 has the proportions of the rounded viewport, 66 to 50, not exactly
    // 4 to 3. The final resize reaches the logo's view with the new window size in points.
    EXPECT_EQ(journal, (Journal{"logo.Update alpha 0", "logo.Update alpha 1", "logo.Load",
                                "interaction.HandleEvent 512", "views.Update", "views.Render 17,0,66,50 x2 camera 1320x1000",
                                "logo.SetViewport 150x60 x2"}));
    ExpectRect(context->GetViewport(), {35, 0, 80, 60});

    // After a reset nothing is drawn and no input reaches the interaction,
    // whose scene may be gone; the sizes and the controller stay.
    journal.clear();
    context->Reset();
    // There is no "interaction gone" here: the context holds on to the old interaction after a
    // reset and merely stops passing events to it.
    EXPECT_EQ(journal, (Journal{"views.Clear"}));
    EXPECT_EQ(context->GetLogo(), nullptr);
    EXPECT_EQ(context->GetLogoScene(), nullptr);
    EXPECT_FALSE(context->HandleEvent(key));
    ASSERT_TRUE(Frame());
    ExpectRect(PaintedBox(ReadFrame()), {0, 0, 0, 0});
    EXPECT_EQ(context->GetWindowSize(), (Vector2<int>{150, 60}));
    // The viewport is still the one fitted to the last document, not the placeholder of a new
    // context.
    ExpectRect(context->GetViewport(), {35, 0, 80, 60});
    // With no logo left, both calls must do nothing, so the journal stays as it was after the
    // reset.
    context->SetLogoVisible(false);
    context->LoadLogo(assets);
    EXPECT_EQ(journal, (Journal{"views.Clear"}));

    // The next document replaces the interaction; one without a logo still
    // gets its logo scene, and showing its logo does nothing.
    journal.clear();
    Open(Document("", Solid("#102030"), square), 300, 120, 1);
    // The old interaction goes before its successor is made, so the two never exist together. No
    // logo lines follow, since this document states none.
    EXPECT_EQ(journal, (Journal{"views.Clear", "interaction gone",
                                "interaction made over the scene with the controller and the navigation",
                                "views.Build 1"}));
    EXPECT_EQ(context->GetLogo(), nullptr);
    ASSERT_NE(context->GetLogoScene(), nullptr);
    EXPECT_TRUE(dynamic_cast<render::SceneLocal&>(*context->GetLogoScene()).cullingDisabled);
    journal.clear();
    context->SetLogoVisible(false);
    EXPECT_TRUE(journal.empty());
}

TEST_F(PresentationContextTest, TheViewersCanvasInteractionTakesTheInputWhileADocumentIsSetUp) {
    // An empty logo view factory: the context must manage with a logo that has no view.
    context = std::make_unique<PresentationContext>(std::make_unique<RecordingViews>(journal),
                                                    PresentationContext::LogoViewFactory(),
                                                    PresentationContext::ViewerCanvasInteraction());
    const std::string logo = Prop("logo", "<logo>" + Prop("onlineAssetUrl", Str("https://media.example/l.png")) + "</logo>");
    Open(Document("", Solid("#102030"), logo), 200, 100);
    ASSERT_NE(context->GetLogo(), nullptr);
    // The logo record exists, but without a view the call leaves its alpha at 1.
    context->SetLogoVisible(false);
    EXPECT_EQ(context->GetLogo()->alpha, 1.0f);
    // Drops the viewport notice that Init sent, so that only what the wheel causes is counted.
    navigation.calls.clear();
    platform::Event wheel{};
    wheel.type = platform::EventType::MouseWheel;
    wheel.mouse.x = 100;
    wheel.mouse.y = 50;
    wheel.mouse.wheelY = 1;
    EXPECT_TRUE(context->HandleEvent(wheel));
    // One turn of the wheel over the canvas becomes one zoom. After the reset the same event adds
    // no second one.
    EXPECT_EQ(navigation.calls, std::vector<std::string>{"Zoom"});
    context->Reset();
    EXPECT_FALSE(context->HandleEvent(wheel));
    EXPECT_EQ(navigation.calls, std::vector<std::string>{"Zoom"});
    // Without a navigation system there is nothing to drive.
    Open(Document("", Solid("#102030")), 200, 100);
    // Sets the same document and scene up again, this time with no navigation, on a context
    // already in use.
    context->Init(opened.document.get(), scene.get(), nullptr, *renderer_);
    EXPECT_FALSE(context->HandleEvent(wheel));
}

TEST_F(PresentationContextTest, TheViewersOwnViewsDrawTheDocumentsObjects) {
    context = std::make_unique<PresentationContext>(PresentationContext::ViewerViews(),
                                                    PresentationContext::ViewerLogoView(),
                                                    PresentationContext::ViewerCanvasInteraction());
    // Only the square is styled. The background states no fill, and the checks at the end rely on
    // it coming out white.
    const std::string style =
        "<styleDeclaration><styleBlock><styleBlock>" + Solid("#ff0000") +
        "</styleBlock></styleBlock><styleSelector><simpleSelector value=\"zSquare\"/></styleSelector>"
        "</styleDeclaration>";
    const std::string xml =
        "<zavra>" + Prop("aspectRatio", "<aspectRatio value=\"16:9\"/>") + Prop("background", "<background/>") +
        Prop("documentStyle", "<documentStyle><styleDeclarations><array>" + style +
                                  "</array></styleDeclarations></documentStyle>") +
        Prop("zObjects", "<array><zSquare>" + Prop("id", "<string value=\"sq\"/>") +
                             Prop("width", "<double value=\"100\"/>") + Prop("height", "<double value=\"100\"/>") +
                             "</zSquare></array>") +
        "</zavra>";
    // The window is 16:9 like the document, so the viewport fills it and window pixels can be used
    // directly.
    Open(xml, 320, 180);
    // The camera shows 400 x 225 canvas units around the square.
    context->GetCameraController().SetCamera(Camera({0.0, 0.0}, 0.0f, 400.0, 225.0));
    context->Update(16.0);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    const std::vector<Pixel> frame = ReadFrame();
    // 100 units of 400 across 320 pixels: the square covers x 120..200.
    for (const auto& [x, y] : {std::pair{160, 90}, std::pair{125, 55}, std::pair{195, 125}}) {
        const Pixel inside = At(frame, x, y);
        EXPECT_EQ(inside.r, 255) << x << "," << y;
        EXPECT_EQ(inside.g, 0) << x << "," << y;
        EXPECT_EQ(inside.b, 0) << x << "," << y;
    }
    // Green tells the two apart: it is 0 in the red square and 255 in white, while red is 255 in
    // both. The square spans y 50 to 130, so these points lie to its left, above it, and beyond
    // its lower right corner.
    for (const auto& [x, y] : {std::pair{110, 90}, std::pair{160, 30}, std::pair{210, 150}}) {
        // The document's white background.
        EXPECT_EQ(At(frame, x, y).g, 255) << x << "," << y << " lies outside the square";
    }
}

}  // namespace presentation_context_test
}  // namespace zavra::viewer
