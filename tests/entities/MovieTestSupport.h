#pragma once
// A renderer with the movie bridge on the headless context, its file system
// rooted in a test folder, a job system running and a stepped clock: what
// the bridge and live-SWF tests share.

#include "tests/foundation/MessageCapture.h"
#include "tests/foundation/TestFolder.h"
#include "tests/render/GLTestContext.h"
#include "tests/swf/MovieFixture.h"

#include "entities/ScaleformPlayer.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "render/Renderer.h"
#include "render/image/ImageBuffer.h"
#include "render/image/PNGLoader.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

namespace zavra::render::test {

// Fixture stage: 64 x 64 pixels (1280 twips), like the test target.
inline swftest::Bytes StageFile(const swftest::Bytes& tags, uint16_t frames, double rate = 20.0) {
    swftest::Movie movie;
    movie.version = 8;
    movie.frame = swftest::Box(0, 1280, 0, 1280);
    movie.frameRate = static_cast<uint16_t>(rate * 256.0);
    movie.frameCount = frames;
    movie.tags = swftest::Concat({tags, swftest::End()});
    return swftest::File(movie);
}

inline const swftest::Color kRed{255, 0, 0, 255};
inline const swftest::Color kBlue{0, 0, 255, 255};
inline const RGBA kClear{0, 0, 0, 0};
inline const RGBA kOpaqueRed{255, 0, 0, 255};
inline const RGBA kOpaqueBlue{0, 0, 255, 255};

// A 20 x 20 pixel red square that steps 20 pixels right each frame, then a
// blue bar across the middle in the last frame; 20 frames per second.
inline swftest::Bytes Walker() {
    using namespace swftest;
    return StageFile(Concat({RectangleShape(1, Box(0, 400, 0, 400), kRed), RectangleShape(2, Box(0, 1280, 0, 200), kBlue),
                             Place(Placement(1).Of(1).At(0, 0)), ShowFrame(),
                             Place(Placement(1).At(400, 0).Moves()), ShowFrame(),
                             Place(Placement(1).At(800, 0).Moves()), ShowFrame(), Remove(1),
                             Place(Placement(2).Of(2).At(0, 540)), ShowFrame()}),
                     4);
}

// One frame: the stage's top half red, its bottom half blue.
inline swftest::Bytes TwoTone() {
    using namespace swftest;
    return StageFile(Concat({RectangleShape(1, Box(0, 1280, 0, 640), kRed), RectangleShape(2, Box(0, 1280, 640, 1280), kBlue),
                             Place(Placement(1).Of(1).At(0, 0)), Place(Placement(2).Of(2).At(0, 0)), ShowFrame()}),
                     1);
}

class MovieTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        const char* names[] = {"app", "resources", "documents", "appdata", "cache", "temp"};
        for (size_t i = 0; i < 6; ++i) {
            params.rootPaths[i] = folder / names[i];
            std::filesystem::create_directories(params.rootPaths[i]);
        }
        GetFileSystem().Init(params);
        GetJobSystem().Start();
        render::Init();
        renderer = Renderer::Get();
        renderer->Init();
        player = ScaleformPlayer::Get();
        ASSERT_NE(player, nullptr);
        player->SetClock([this] { return clockMicros; });
    }
    void TearDown() override {
        if (Renderer::Get() != nullptr) {
            Renderer::Get()->Unload();
            render::Shutdown();
        }
        GetJobSystem().Stop();
        GLTest::TearDown();
    }

    // Writes the file under the Current root; returns its path there.
    Path WriteSwf(const std::string& name, const swftest::Bytes& bytes) {
        const Path path(PathRoot::Current, name);
        const std::string absolute = GetFileSystem().GetAbsolutePath(path);
        std::filesystem::create_directories(std::filesystem::path(absolute).parent_path());
        std::ofstream(absolute, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // One frame of the renderer, `draw` between its brackets.
    void Frame(const std::function<void()>& draw = {}) {
        renderer->BeginFrame(kTargetSize, kTargetSize);
        if (draw) draw();
        renderer->EndFrame();
    }

    // Frames until `done` holds (waiting a little for background work), at
    // most a few seconds' worth.
    bool FramesUntil(const std::function<bool()>& done, const std::function<void()>& draw = {}) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            Frame(draw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    void AdvanceClockMs(uint64_t ms) { clockMicros += ms * 1000; }

    zavra::test::TestFolder folder;
    EngineInitParams params;
    Renderer* renderer = nullptr;
    ScaleformPlayer* player = nullptr;
    uint64_t clockMicros = 1000000;
};


// A MovieTest that loads movies through the bridge and draws them onto the
// whole target: what the bridge and movie content tests share.
class MovieDrawTest : public MovieTest {
protected:
    // Requests the movie and runs frames until its instance exists.
    ScaleformPlayer::MovieEntry* Load(int32_t id, const Path& path) {
        bool done = false;
        player->CreateMovie({id, GetFileSystem().GetAbsolutePath(path), [&done] { done = true; }, nullptr}, false);
        EXPECT_TRUE(FramesUntil([&] { return done; }));
        return player->FindMovie(id);
    }

    // Places the movie's content frame over the whole 64 x 64 target, one
    // pixel per pixel.
    void PlaceOnTarget(ScaleformPlayer::MovieEntry& entry) {
        entry.width = entry.height = 64;
        entry.originX = entry.originY = 0;
        entry.SetViewport(kTargetSize, kTargetSize, 0, 0, kTargetSize, kTargetSize);
        const float identity[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
        entry.SetDisplayMatrix(identity);
    }

    std::vector<RGBA> Draw(ScaleformPlayer::MovieEntry& entry) {
        std::vector<RGBA> pixels;
        Frame([&] {
            player->AdvanceAndDisplay(entry);
            pixels = ReadTarget();
        });
        return pixels;
    }
};

// A MovieTest with a scene seen through a square viewport: what the live and
// converted SWF entity tests share.
class SceneMovieTest : public MovieTest {
protected:
    void SetUp() override {
        MovieTest::SetUp();
        scene = renderer->CreateScene();
        Look(kTargetSize, 64.0);
    }
    void TearDown() override {
        scene.reset();
        MovieTest::TearDown();
    }

    SceneLocal& Local() { return static_cast<SceneLocal&>(*scene); }

    // A viewport of `pixels` square showing `units` world units across.
    void Look(int32_t pixels, double units) {
        view.viewport = {0, 0, pixels, pixels};
        view.view = Matrix4();
        view.projection.SetOrtho(0, units, units, 0, -1, 1);
        view.UpdateMatrices();
    }

    // A frame that renders the scene into the target.
    void Render() { renderer->RenderScene(scene, view); }

    bool Until(const std::function<bool()>& done) { return FramesUntil(done, [this] { Render(); }); }

    std::string CacheFile(const std::string& name) { return folder / ("cache/" + name); }

    ViewDef view;
    std::shared_ptr<Scene> scene;
};

inline ImageBufferPtr ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return PNGLoader::LoadImage(bytes.data(), static_cast<int32_t>(bytes.size()), false);
}

inline RGBA PngPixel(const ImageBuffer& image, int x, int y) {
    const uint8_t* p = image.Row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace zavra::render::test
