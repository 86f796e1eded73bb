// The "Frame times" window: the means and frame rate of its rings against
// hand-computed tables, the rings' wrap-around and pause, the smoothness
// button's colours, and the plot drawn through the renderer with its 60 Hz
// line and the three series at the heights of their times.

#include "render/gui/FrameTimes.h"

#include "tests/render/GuiTestContext.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zavra::render::test {
namespace frame_times_test {

using gui::FrameTimes;

// Each row of the table feeds a fresh FrameTimes, so no sample carries over from one case to the
// next. The expected frame rate is 1000 divided by the mean and truncated: 10 and 20 ms average
// 15, and 1000 / 15 = 66.67 gives 66. With no samples, or with a mean of zero, the rate is 0
// instead of the result of a division by zero.
TEST(FrameTimesFigures, MeansOfTheNewestFifteenSamplesAndTheFrameRate) {
    struct Case {
        const char* what;
        std::vector<float> totals;
        float mean;
        int32_t fps;
    };
    // Averaging all twenty samples would give 650 / 20 = 32.5 ms, so the expected 10 ms holds only
    // if the five slow ones are left out.
    std::vector<float> fiveSlowThenFifteenFast(5, 100.0f);
    fiveSlowThenFifteenFast.insert(fiveSlowThenFifteenFast.end(), 15, 10.0f);
    // One sample more than the mean covers: 2 to 16 add up to 135, and 135 / 15 = 9, while
    // including the 1 would give 8.5.
    std::vector<float> oneToSixteen;
    for (int i = 1; i <= 16; ++i) oneToSixteen.push_back(static_cast<float>(i));
    const Case cases[] = {
        {"no samples", {}, 0.0f, 0},
        {"one sample", {20.0f}, 20.0f, 50},
        {"two samples", {10.0f, 20.0f}, 15.0f, 66},            // 66.67 truncated
        {"fifteen at 16 ms", std::vector<float>(15, 16.0f), 16.0f, 62},  // 62.5
        {"older samples drop out", fiveSlowThenFifteenFast, 10.0f, 100},
        {"1..16: the newest fifteen are 2..16", oneToSixteen, 9.0f, 111},
        {"3 ms", {3.0f}, 3.0f, 333},
        {"zero time", {0.0f, 0.0f}, 0.0f, 0},
    };
    for (const Case& c : cases) {
        FrameTimes times;
        // The renderer takes half of each frame, the job system a constant quarter millisecond.
        for (float total : c.totals) times.AddSample(total, total / 2.0f, 0.25f);
        EXPECT_FLOAT_EQ(times.GetMean(FrameTimes::Total), c.mean) << c.what;
        EXPECT_FLOAT_EQ(times.GetMean(FrameTimes::Renderer), c.mean / 2.0f) << c.what;
        // The job system time does not follow the frame time, so its mean stays 0.25 even in the
        // zero time case and is 0 only when nothing was added.
        EXPECT_FLOAT_EQ(times.GetMean(FrameTimes::JobSystem), c.totals.empty() ? 0.0f : 0.25f) << c.what;
        EXPECT_EQ(times.GetFps(), c.fps) << c.what;
    }
}

TEST(FrameTimesFigures, RingsKeepTheNewestHundredOldestFirstAndPauseStopsSampling) {
    FrameTimes times;
    times.AddSample(7.0f, 1.0f, 2.0f);
    EXPECT_EQ(times.GetSamples(FrameTimes::Total), std::vector<float>{7.0f});
    EXPECT_EQ(times.GetSamples(FrameTimes::Renderer), std::vector<float>{1.0f});
    EXPECT_EQ(times.GetSamples(FrameTimes::JobSystem), std::vector<float>{2.0f});

    // The renderer series gets the negated values, so a mix-up between the two rings would show as
    // a wrong sign.
    FrameTimes wrapped;
    for (int i = 0; i < 130; ++i) wrapped.AddSample(static_cast<float>(i), static_cast<float>(-i), 0.0f);
    // The count is the number of samples ever added, not how many the ring still holds: 130 here,
    // although samples 0 to 29 have been overwritten.
    EXPECT_EQ(wrapped.GetSampleCount(), 130);
    std::vector<float> expected;
    for (int i = 30; i < 130; ++i) expected.push_back(static_cast<float>(i));
    EXPECT_EQ(wrapped.GetSamples(FrameTimes::Total), expected);
    EXPECT_FLOAT_EQ(wrapped.GetMean(FrameTimes::Total), 122.0f);  // mean of 115..129
    EXPECT_FLOAT_EQ(wrapped.GetMean(FrameTimes::Renderer), -122.0f);

    // While paused, a sample changes neither the count nor the ring; the first one after resuming
    // pushes out the oldest, 30, and leaves 31 in front.
    wrapped.paused = true;
    wrapped.AddSample(1000.0f, 1000.0f, 1000.0f);
    EXPECT_EQ(wrapped.GetSampleCount(), 130);
    EXPECT_EQ(wrapped.GetSamples(FrameTimes::Total), expected);
    wrapped.paused = false;
    wrapped.AddSample(1000.0f, 0.0f, 0.0f);
    EXPECT_EQ(wrapped.GetSamples(FrameTimes::Total).front(), 31.0f);
    EXPECT_EQ(wrapped.GetSamples(FrameTimes::Total).back(), 1000.0f);
}

// An even count gives cyan and an odd one red. The case of 101 samples goes past the ring's
// hundred, so the colour has to follow the running count: a count that stopped at 100 would give
// cyan.
TEST(FrameTimesFigures, SmoothnessButtonAlternatesRedAndCyanWithTheSampleCount) {
    struct Case {
        bool smoothness;
        int samples;
        FrameTimes::Colour colour;
    };
    const FrameTimes::Colour grey{0.5f, 0.5f, 0.5f, 1.0f}, red{1, 0, 0, 1}, cyan{0, 1, 1, 1};
    const Case cases[] = {
        {false, 0, grey}, {false, 3, grey}, {true, 0, cyan}, {true, 1, red}, {true, 2, cyan}, {true, 101, red},
    };
    for (const Case& c : cases) {
        FrameTimes times;
        times.smoothness = c.smoothness;
        for (int i = 0; i < c.samples; ++i) times.AddSample(16.0f, 8.0f, 1.0f);
        EXPECT_EQ(times.GetButtonColour(), c.colour) << c.smoothness << " after " << c.samples;
    }
}

// The row within [from, to) of column x whose pixel best matches the test.
template <typename Score>
int BestRow(const std::vector<RGBA>& pixels, int width, int x, int from, int to, Score score) {
    // The comparison below is strict, so the topmost of equally good rows wins. An empty range
    // returns `from` without reading a pixel.
    int best = from;
    for (int y = from; y < to; ++y) {
        if (score(pixels[static_cast<size_t>(y * width + x)]) > score(pixels[static_cast<size_t>(best * width + x)])) best = y;
    }
    return best;
}

TEST_F(GuiRenderTest, FrameTimesPlotsTheSixtyHertzLineAndEachSeriesAtItsHeight) {
    constexpr int kWidth = 560, kHeight = 320;
    UseTarget(kWidth, kHeight);
    FrameTimes* times = gui::GetFrameTimes();
    ASSERT_NE(times, nullptr);
    // A full ring: total 40 ms, renderer 10 ms, job system 25 ms.
    for (int i = 0; i < FrameTimes::kSamples; ++i) times->AddSample(40.0f, 10.0f, 25.0f);
    std::vector<RGBA> pixels;
    for (int frame = 0; frame < 2; ++frame) {
        // The window is given the same times as the ring was filled with, so the three series stay
        // flat whether or not the call adds a sample of its own. The pixels are replaced in each
        // frame, and the checks below see those of the second.
        Frame(
            [] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
                gui::ShowFrameTimes(40.0f, 10.0f, 25.0f);
            },
            [&] { pixels = ReadTarget(kWidth, kHeight); });
    }
    const FrameTimes::Rect plot = times->GetPlotRect();
    EXPECT_EQ(plot.width, 300.0f);
    EXPECT_EQ(plot.height, 200.0f);
    ASSERT_GE(plot.x, 0.0f);
    ASSERT_LE(plot.y + plot.height, static_cast<float>(kHeight));

    // Heights of a 0..50 ms scale over 200 points, from the plot's top.
    const auto rowOf = [&](double ms) { return plot.y + 200.0 * (1.0 - ms / 50.0); };
    struct Line {
        const char* what;
        double ms;
        int (*score)(const RGBA&);
    };
    // Each score is high only for its own colour: pure cyan scores 0 as white because its red is
    // 0, and white scores 0 as cyan, red or green because its channels cancel out.
    const Line lines[] = {
        {"60 Hz line, white", 16.666666, [](const RGBA& p) { return std::min({p.r, p.g, p.b}); }},
        {"total, cyan", 40.0, [](const RGBA& p) { return std::min(p.g, p.b) - p.r; }},
        {"renderer, red", 10.0, [](const RGBA& p) { return p.r - std::max(p.g, p.b); }},
        {"job system, green", 25.0, [](const RGBA& p) { return p.g - std::max(p.r, p.b); }},
    };
    // A column clear of the vertical grid lines and the title.
    const int x = static_cast<int>(plot.x) + 15;
    // The search skips 20 rows at the top and 2 at the bottom; the highest series, 40 rows down,
    // and the lowest, 160 down, are both well inside.
    const int top = static_cast<int>(plot.y) + 20;
    const int bottom = static_cast<int>(plot.y + plot.height) - 2;
    for (const Line& line : lines) {
        const int row = BestRow(pixels, kWidth, x, top, bottom, line.score);
        EXPECT_NEAR(row, rowOf(line.ms), 1.5) << line.what;
        // BestRow returns a row even when the colour is nowhere in the column, so the score itself
        // must show that the line was really drawn.
        EXPECT_GE(line.score(PixelAt(pixels, x, row, kWidth)), 100) << line.what << " " << PixelAt(pixels, x, row, kWidth);
    }
    // Outside the plot, beside it, no series is drawn.
    const RGBA beside = PixelAt(pixels, static_cast<int>(plot.x + plot.width) + 2, static_cast<int>(rowOf(40.0)), kWidth);
    EXPECT_LT(std::min(beside.g, beside.b) - beside.r, 60) << beside;
}

}  // namespace frame_times_test
}  // namespace zavra::render::test
