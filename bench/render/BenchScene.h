#pragma once
// The scenes the renderer benchmarks draw: a grid of small filled rectangles,
// one canvas entity each, on a 1920x1080 headless context. Used by the frame,
// scene-adding and memory benchmarks of this folder; benchmark thread only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "foundation/JobSystem.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/Renderer.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/Shape2D.h"

namespace zavra::render::bench {

inline constexpr int32_t kFrameWidth = 1920;
inline constexpr int32_t kFrameHeight = 1080;

// Where the objects sit: columns and rows of square cells of `cell` pixels,
// rectangles of 80% of a cell.
struct Grid {
    int64_t count = 0;
    int64_t columns = 0;
    double cell = 0.0;

    // All objects inside the 1920x1080 view.
    static Grid Visible(int64_t count) {
        const auto columns = static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(count) * 16.0 / 9.0)));
        const int64_t rows = (count + columns - 1) / columns;
        const double cell = std::min(static_cast<double>(kFrameWidth) / static_cast<double>(columns),
                                     static_cast<double>(kFrameHeight) / static_cast<double>(rows));
        return {count, columns, cell};
    }
    // A square world of 64-pixel cells of which the view shows about 500.
    static Grid Culled(int64_t count) {
        return {count, static_cast<int64_t>(std::ceil(std::sqrt(static_cast<double>(count)))), 64.0};
    }
    double X(int64_t i) const { return static_cast<double>(i % columns) * cell; }
    double Y(int64_t i) const { return static_cast<double>(i / columns) * cell; }
    double Side() const { return cell * 0.8; }
    bool InView(int64_t i) const { return X(i) < kFrameWidth && Y(i) < kFrameHeight; }
};

// The colour of object i: 97 shades between blue and red.
inline Color ShadeOf(int64_t i) {
    const float shade = static_cast<float>(i % 97) / 96.0f;
    return Color(shade, 0.5f, 1.0f - shade, 1.0f);
}

// A canvas entity per object, depth keys in creation order. Not yet added.
inline std::shared_ptr<Scene> MakeGridScene(Renderer& renderer, const Grid& grid) {
    std::shared_ptr<Scene> scene = renderer.CreateScene();
    auto& local = static_cast<SceneLocal&>(*scene);
    for (int64_t i = 0; i < grid.count; ++i) {
        auto* canvas = static_cast<CanvasEntityLocal*>(local.CreateCanvasEntity());
        std::shared_ptr<Shape2D> shape = canvas->CreateShape();
        shape->BeginFill(FillStyle(ShadeOf(i)));
        shape->AddRectangle(0, 0, grid.Side(), grid.Side());
        shape->BeginPath();
        canvas->SetPosition(grid.X(i), grid.Y(i), 0);
        canvas->SetDepth(static_cast<uint64_t>(i));
    }
    return scene;
}

// Pixels map to world units one to one, origin top left.
inline ViewDef FrameView() {
    ViewDef view;
    view.viewport = {0, 0, kFrameWidth, kFrameHeight};
    view.projection.SetOrtho(0, kFrameWidth, kFrameHeight, 0, -1, 1);
    return view;
}

// The process's resident bytes (the kernel's count of resident pages).
inline int64_t ResidentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return 0;
    long total = 0, resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &total, &resident);
    std::fclose(file);
    return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : 0;
}

// A headless context with the job system and the renderer started; the
// destructor stops them in reverse. `ok` is false without a GL context.
class RendererSession {
public:
    RendererSession() : window_(platform::HeadlessWindow::Create(kFrameWidth, kFrameHeight)) {
        ok = window_ && window_->MakeCurrent();
        if (!ok) return;
        GetJobSystem().Start();
        render::Init();
        Renderer::Get()->Init();
    }
    ~RendererSession() {
        if (!ok) return;
        Renderer::Get()->Unload();
        render::Shutdown();
        GetJobSystem().Stop();
        window_->ReleaseCurrent();
    }
    RendererSession(const RendererSession&) = delete;
    RendererSession& operator=(const RendererSession&) = delete;

    Renderer& renderer() { return *Renderer::Get(); }

    bool ok = false;

private:
    std::unique_ptr<platform::HeadlessWindow> window_;
};

}  // namespace zavra::render::bench
