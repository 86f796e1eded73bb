#pragma once
// The GUI layer's "Frame times" window: rings of the latest 100 frame,
// renderer and job-system times plotted against the 60 Hz frame period,
// their recent means, and a button whose colour alternates every frame so
// that uneven frame pacing shows as flicker. Frame thread only.

#include <array>
#include <cstdint>
#include <vector>

namespace zavra::gui {

class FrameTimes {
public:
    static constexpr int32_t kSamples = 100;
    static constexpr int32_t kMeanWindow = 15;
    static constexpr float kPlotWidth = 300.0f;
    static constexpr float kPlotHeight = 200.0f;
    static constexpr float kPlotMaxMs = 50.0f;
    static constexpr float kFramePeriodMs = 16.666666f;

    enum Series : int32_t { Total = 0, Renderer = 1, JobSystem = 2, SeriesCount = 3 };

    struct Colour {
        float r, g, b, a;
        friend bool operator==(const Colour&, const Colour&) = default;
    };
    struct Rect {
        float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    };

    // One sample of each series, unless paused.
    void AddSample(float totalMs, float rendererMs, float jobSystemMs);
    // Adds the sample and draws the window; inside a GUI frame.
    void Draw(float totalMs, float rendererMs, float jobSystemMs);

    // Samples taken since the start, paused frames not counted.
    int64_t GetSampleCount() const { return count_; }
    // The samples a series still holds, oldest first.
    std::vector<float> GetSamples(Series series) const;
    // Mean of the newest min(samples, 15) of the series; 0 without samples.
    float GetMean(Series series) const;
    // Whole frames per second at the mean total time; 0 while it is 0.
    int32_t GetFps() const;
    // Grey while smoothness is off; red after an odd sample count, cyan
    // after an even one while it is on.
    Colour GetButtonColour() const;
    // Where the latest Draw put the plot, in GUI display points.
    Rect GetPlotRect() const { return plot_; }

    bool paused = false;
    bool smoothness = false;

private:
    void DrawPlot();
    void DrawFigures();

    std::array<std::array<float, kSamples>, SeriesCount> rings_{};
    // Slot of the next sample.
    int32_t next_ = 0;
    int64_t count_ = 0;
    Rect plot_;
};

}  // namespace zavra::gui
