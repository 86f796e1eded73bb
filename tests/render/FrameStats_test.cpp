// The frame budget of job completions, the interval figures of the frame
// statistics and the report of the frame-statistics recorder.

#include "render/FrameStats.h"
#include "render/FrameStatsRecorder.h"

#include "foundation/HostInterface.h"
#include "foundation/Service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zavra::render {
namespace frame_stats_test {

// The frame period as a fraction, so that the reference below does not share
// the floating constant of the code.
constexpr double kPeriodNumerator = 203.0;
constexpr double kPeriodDenominator = 12.0;

// Walks the frame boundaries one by one until one lies at or after the
// elapsed time.
double ReferenceBudget(double elapsedMs) {
    int k = 0;
    while (k * kPeriodNumerator / kPeriodDenominator < elapsedMs) ++k;
    return std::floor(k * kPeriodNumerator / kPeriodDenominator) - elapsedMs;
}

TEST(CompletionBudget, FitsJobCompletionsBeforeTheNextFrameBoundary) {
    struct Case {
        double elapsedMs;
        double budgetMs;
    };
    const Case cases[] = {
        {10.0, 6.0},   // the next boundary is 16.9..., truncated to 16
        {20.0, 13.0},  // 33.83... truncated to 33
        {0.0, 0.0},
        {16.5, -0.5},  // between the truncated and the exact boundary
        {16.0, 0.0},
        {33.9, 16.1},  // just past the second boundary: the third, 50.75, truncated to 50
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CompletionBudgetMs(c.elapsedMs), c.budgetMs, 1e-9) << c.elapsedMs;
    }
    for (double e = 0.0; e < 120.0; e += 0.37) {
        EXPECT_NEAR(CompletionBudgetMs(e), ReferenceBudget(e), 1e-9) << e;
    }
}

TEST(FrameStats, IntervalFiguresOverASequenceOfFrames) {
    FrameStats stats;
    stats.AddInterval(0.0);  // the first frame has no interval
    EXPECT_EQ(stats.frames, 1);
    EXPECT_EQ(stats.maxFrameIntervalMs, std::numeric_limits<double>::min());
    EXPECT_EQ(stats.minFrameIntervalMs, 0.0);

    stats.AddInterval(16.916666666666668);  // exactly one period: not slow
    EXPECT_EQ(stats.slowFrames, 0);
    stats.AddInterval(20.0);
    stats.AddInterval(40.0);
    EXPECT_EQ(stats.frames, 4);
    EXPECT_EQ(stats.slowFrames, 2);
    EXPECT_NEAR(stats.sumOvershootMs, (20.0 - 203.0 / 12.0) + (40.0 - 203.0 / 12.0), 1e-9);
    EXPECT_NEAR(stats.sumFrameIntervalMs, 76.916666666666668, 1e-9);
    EXPECT_EQ(stats.maxFrameIntervalMs, 40.0);
    EXPECT_EQ(stats.minFrameIntervalMs, 0.0);
}

TEST(FrameStats, IdleNeedsACompleteFrameWithoutCompletions) {
    struct Case {
        uint32_t FrameStats::*counter;
        int32_t completions;
        bool complete;
        bool idle;
    };
    const Case cases[] = {
        {nullptr, 0, true, true},
        {nullptr, 1, true, false},
        {&FrameStats::imagesNotLoaded, 0, false, false},
        {&FrameStats::missingImageLevels, 0, false, false},
        {&FrameStats::missingTileTextures, 0, false, false},
        {&FrameStats::missingShapeLevels, 0, false, false},
        {&FrameStats::visibleEntities, 0, true, true},
    };
    for (const Case& c : cases) {
        FrameStats stats;
        if (c.counter != nullptr) stats.*c.counter = 2;
        stats.completionsRun = c.completions;
        EXPECT_EQ(stats.IsComplete(), c.complete);
        EXPECT_EQ(stats.IsIdle(), c.idle);
        stats.ResetFrameCounters();
        EXPECT_TRUE(stats.IsComplete());
    }
}

// A host that keeps the reports it is given.
class RecordingHost final : public HostInterface {
public:
    void ReportStatistics(const std::string& name, const std::map<std::string, std::string>& values) override {
        reports.push_back({name, values});
    }
    void SendHTTPRequest(const HTTPRequest&) override {}
    void OpenURL(const std::string&) override {}
    float GetBatteryLevel() override { return 0.5f; }
    const char* GetDeviceName() override { return "test"; }
    std::unique_ptr<MediaPlayer> CreateMediaPlayer(int32_t) override { return nullptr; }
    void OnTotalDownloadsChanged(unsigned) override {}
    void OnCompletedDownloadsChanged(unsigned) override {}
    void SetClipboardText(const std::string&) override {}
    std::string GetClipboardText() override { return {}; }

    struct Report {
        std::string name;
        std::map<std::string, std::string> values;
    };
    std::vector<Report> reports;
};

// Installs the recording host as the host service for one test.
class HostScope {
public:
    HostScope() : host(std::make_shared<RecordingHost>()) {
        std::shared_ptr<RecordingHost> held = host;
        ServicesImpl::Get().Register(HostInterface::Id(), [held] { return held; });
    }
    ~HostScope() {
        ServicesImpl::Get().Register(HostInterface::Id(), [] { return std::shared_ptr<detail::Service>(); });
    }
    std::shared_ptr<RecordingHost> host;
};

TEST(FrameStatsRecorder, ReportsEveryFullWindowWithItsPercentiles) {
    HostScope scope;
    FrameStatsRecorder recorder;
    // Recorded out of order, so that the report has to sort; every third
    // frame idle.
    bool full = false;
    for (int32_t i = 0; i < FrameStatsRecorder::kCapacity; ++i) {
        const int32_t value = (i * 7) % 2048 + 1;  // 7 is coprime with 2048: a permutation of 1..2048
        full = recorder.Record(value, i % 3 == 0);
        EXPECT_EQ(full, i == FrameStatsRecorder::kCapacity - 1);
    }
    ASSERT_TRUE(full);
    recorder.Flush();
    EXPECT_EQ(recorder.GetCount(), 0);
    ASSERT_EQ(scope.host->reports.size(), 1u);
    const RecordingHost::Report& report = scope.host->reports[0];
    EXPECT_EQ(report.name, "linux_runtime");
    const std::map<std::string, std::string> expected = {
        {"frametime_min", "1.000000"},      {"frametime_max", "2048.000000"},   {"frametime_median", "1024.500000"},
        {"frametime_average", "1024.500000"}, {"frametime_count", "2048.000000"}, {"frametime_sum", "2098176.000000"},
        {"p01", "3.000000"},    {"p1", "21.000000"},    {"p5", "103.000000"},   {"p10", "205.000000"},
        {"p90", "1844.000000"}, {"p95", "1946.000000"}, {"p97", "1987.000000"}, {"p99", "2028.000000"},
        {"p999", "2046.000000"}, {"frame_valid_count", "683"}, {"battery", "0.500000"},
    };
    EXPECT_EQ(report.values, expected);
}

TEST(FrameStatsRecorder, PartialAndEmptyWindows) {
    HostScope scope;
    FrameStatsRecorder recorder;
    recorder.Flush();  // nothing recorded: nothing sent
    EXPECT_TRUE(scope.host->reports.empty());

    for (double v : {5.0, 1.0, 3.0, 2.0}) recorder.Record(v, false);
    recorder.Flush();
    ASSERT_EQ(scope.host->reports.size(), 1u);
    const auto& values = scope.host->reports[0].values;
    EXPECT_EQ(values.at("frametime_median"), "2.500000");
    EXPECT_EQ(values.at("frametime_count"), "4.000000");
    EXPECT_EQ(values.at("p10"), "1.000000");   // index trunc(0.4) = 0
    EXPECT_EQ(values.at("p999"), "5.000000");  // index trunc(3.996) = 3
}

}  // namespace frame_stats_test
}  // namespace zavra::render
