#pragma once

// ScaleformPlayer: the renderer's bridge to the SWF movie player of
// swf/player. It starts and stops the player (its drawer, the loader of
// movie definitions), keeps the playing movies by the integer id their
// client chose, and takes part in every frame: at frame begin it follows
// the bound framebuffer, creates at most one movie whose definition has
// loaded and renders at most one queued 256 x 256 snapshot; at frame end it
// runs the callbacks posted for the end of the frame.
//
// The renderer owns the bridge (registered by the entities layer at start-up,
// see RegisterEntityKinds) and calls Init, BeginFrame, EndFrame and
// UpdateRenderTarget; live SWF entities are its clients. Frame thread only,
// with the GL context current; definitions load on the loader's threads.
//
// Failures are logged and never leave a client waiting: a definition that
// cannot be started or that fails to load, and an instance that cannot be
// made, all end with the request's callback and no movie under its id.
// Snapshot requests end with their callback whether or not a file was
// written. Shutdown drops waiting requests without calling them.

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "entities/MovieDrawer.h"
#include "foundation/Path.h"
#include "foundation/Rectangle.h"
#include "render/MoviePlayerBridge.h"
#include "swf/player/MovieInstance.h"
#include "swf/player/MovieLoader.h"

namespace zavra::render {

class RenderTarget;

class ScaleformPlayer final : public MoviePlayerBridge {
public:
    // Microseconds; only differences matter. Tests pass their own.
    using Clock = std::function<uint64_t()>;

    static constexpr int32_t kSnapshotSize = 256;
    // The content fills 1/1.125 of the snapshot each way, centred.
    static constexpr double kSnapshotMargin = 1.125;

    // A client's request for a movie.
    struct MovieLoadDef {
        int32_t id = 0;
        std::string path;  // absolute path of the SWF file
        std::function<void()> done;
        std::shared_ptr<::xvg::player::MovieDefinition> definition;
    };

    // One playing movie and how it is placed.
    class MovieEntry {
    public:
        MovieEntry() = default;
        bool Attach(std::unique_ptr<::xvg::player::MovieInstance> instance, uint64_t nowMs);
        bool FindRoot();
        // Union of the first-level children's bounds, in pixels: x0, y0, x1, y1.
        std::array<float, 4> MeasureBounds();
        void SetViewport(int bufferWidth, int bufferHeight, int left, int top, int width, int height);
        // Rows (a, b, 0, tx) and (c, d, 0, ty).
        void SetDisplayMatrix(const float matrix[2][4]);
        void SetAlpha(float alpha);
        void SetClipRect(const Rectangle& rect);
        bool IsStatic() const;

        ::xvg::player::MovieInstance* GetMovie() const { return movie.get(); }

        std::unique_ptr<::xvg::player::MovieInstance> movie;
        uint64_t lastAdvanceMs = 0;
        bool root = false;
        float alpha = 1.0f;
        float stageWidth = 0, stageHeight = 0;
        std::array<float, 4> frameRect{};
        float width = 0, height = 0;
        float originX = 0, originY = 0;
        bool dynamicContent = false;
        Rectangle clip;
        MovieDrawer::Target target;
        MovieShapeCache shapes;
    };

    // A snapshot request.
    struct MovieRTTDef {
        int32_t id = 0;
        Path path;
        std::function<void()> done;
    };

    ScaleformPlayer();
    ~ScaleformPlayer() override;
    ScaleformPlayer(const ScaleformPlayer&) = delete;
    ScaleformPlayer& operator=(const ScaleformPlayer&) = delete;

    // The bridge the renderer holds, or null when it has another one.
    static ScaleformPlayer* Get();

    bool Init(bool withRenderer) override;
    bool IsInitialized() const override { return initialized; }
    void Shutdown();
    void BeginFrame(int32_t width, int32_t height) override;
    void EndFrame() override;
    void UpdateRenderTarget(int32_t width, int32_t height) override;
    void DrawMovie(void* movie) override;
    int32_t GetPendingMovies() const override { return static_cast<int32_t>(pending.size()); }
    int32_t GetPendingSnapshots() const override { return static_cast<int32_t>(snapshotQueue.size()); }
    // An empty callback throws std::bad_function_call when EndFrame runs it.
    void PostEndOfFrame(std::function<void()> callback);

    void CreateMovie(const MovieLoadDef& request, bool waitFlag);
    MovieEntry* FindMovie(int32_t id);
    void CreatePendingInstance();
    std::unique_ptr<MovieEntry> CreateInstance(const MovieLoadDef& request);
    void AdvanceAndDisplay(MovieEntry& entry);

    void QueueSnapshot(const MovieRTTDef& request);
    void ProcessSnapshots();
    void RenderSnapshot(MovieEntry& entry);
    void SaveTexture(const MovieRTTDef& request);
    bool CreateSnapshotTarget();

    void SetClock(Clock clock) { clock_ = std::move(clock); }
    uint64_t NowMs() const { return clock_() / 1000; }
    int32_t GetFramebufferId() const { return framebufferId; }
    bool HasSnapshotTarget() const { return snapshotTarget != nullptr; }
    size_t GetMovieCount() const { return movies.size(); }
    bool HasLoader() const { return loader != nullptr; }
    bool HasDrawer() const { return drawer != nullptr; }

private:
    void InitLoader();

    std::unique_ptr<MovieDrawer> drawer;
    std::unique_ptr<::xvg::player::MovieLoader> loader;
    bool initialized = false;
    int32_t framebufferWidth = 0, framebufferHeight = 0, framebufferId = 0;
    std::unique_ptr<RenderTarget> snapshotTarget;
    std::unordered_map<int32_t, std::unique_ptr<MovieEntry>> movies;
    std::list<MovieLoadDef> pending;
    std::list<MovieRTTDef> snapshotQueue;
    std::vector<std::function<void()>> endOfFrame;
    Clock clock_;
};

}  // namespace zavra::render
