#pragma once
// The renderer's debug panel (window "Renderer"): switches for entity kinds
// and rendering options, the frame counters, cache status and image level
// statistics of the renderer that owns it, and the texture-upload benchmark
// that it opens and owns.

#include <array>
#include <cstdint>

#include "render/gui/TexUploadBenchmark.h"
#include "render/gui/UI.h"

namespace zavra::render {

class Renderer;

class RendererUI final : public gui::UI {
public:
    explicit RendererUI(Renderer& renderer) : renderer_(renderer) {}
    void Draw() override;

    TexUploadBenchmark& GetBenchmark() { return benchmark_; }
    // The panels' GPU objects go before the renderer's back end does.
    void ReleaseResources() { benchmark_.ReleaseResources(); }

    static constexpr int32_t kHistory = 100;

    // Largest and truncated average latency of the first min(visibleImages,
    // 512) entries of the frame's image level latencies; 0 and 0 when none.
    static void ImageLatency(const struct FrameStats& stats, int32_t& maxLatency, int32_t& averageLatency);

private:
    void DrawRenderObjects();
    void DrawFrameStatistics();
    void DrawCacheStatus();
    void DrawModes();
    void DrawImageLevels();
    void DrawOptions();
    void DrawBenchmarks();

    Renderer& renderer_;
    // Rings of the image level plot.
    std::array<float, kHistory> averageLatency_{};
    std::array<float, kHistory> maxLatency_{};
    std::array<float, kHistory> totalImages_{};
    std::array<float, kHistory> missingLevels_{};
    int32_t historyOffset_ = 0;
    char label_[256] = {};
    TexUploadBenchmark benchmark_;
};

}  // namespace zavra::render
