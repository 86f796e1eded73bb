/*
 * Collects frame intervals in a fixed window and reduces them to a sorted report for the host;
 * once Record answers true the window is full, and the caller has to call Flush before more frames
 * are kept.
 */
#include "render/FrameStatsRecorder.h"

#include <algorithm>

#include "foundation/HostInterface.h"
#include "foundation/StringUtils.h"
#include "foundation/platform/PlatformInterface.h"

namespace zavra::render {

namespace {

struct Percentile {
    const char* key;
    double q;
};
constexpr Percentile kPercentiles[] = {
    {"p01", 0.001}, {"p1", 0.01},  {"p5", 0.05},  {"p10", 0.1},    {"p90", 0.9},
    {"p95", 0.95},  {"p97", 0.97}, {"p99", 0.99}, {"p999", 0.999},
};

}  // namespace

bool FrameStatsRecorder::Record(double intervalMs, bool idle) {
    // A full recorder that was not flushed keeps its window; the frame is lost
    // rather than written past the end.
    if (count_ >= kCapacity) return true;
    intervals_[count_] = intervalMs;
    idle_[count_] = idle ? 1 : 0;
    count_ += 1;
    return count_ == kCapacity;
}

std::map<std::string, std::string> FrameStatsRecorder::BuildReport() {
    const int32_t n = count_;
    double* s = intervals_;
    // Sorting in place breaks the pairing of intervals_ with idle_. Flush can afford that, as it
    // just adds up the idle flags.
    std::sort(s, s + n);
    double min = 0.0, max = 0.0, sum = 0.0, mean = 0.0, median = 0.0;
    if (n >= 1) {
        min = s[0];
        max = s[n - 1];
        for (int32_t i = 0; i < n; ++i) sum += s[i];
        mean = sum / n;
        // With four records the median is the mean of s[1] and s[2]; with five it is s[2].
        median = (n % 2 == 1) ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2.0;
    }
    std::map<std::string, std::string> report;
    report["frametime_min"] = std::to_string(min);
    report["frametime_max"] = std::to_string(max);
    report["frametime_median"] = std::to_string(median);
    report["frametime_average"] = std::to_string(mean);
    report["frametime_count"] = std::to_string(static_cast<double>(n));
    report["frametime_sum"] = std::to_string(sum);
    for (const Percentile& p : kPercentiles) {
        double value = 0.0;
        if (n >= 1) {
            // The index is rounded down: 0.99 of 2048 records is 2027.52, so p99 reads s[2027].
            // With 10 records it reads s[9], the maximum.
            const auto index = static_cast<int32_t>(p.q * static_cast<double>(n));
            value = s[std::min(index, n - 1)];
        }
        report[p.key] = std::to_string(value);
    }
    return report;
}

void FrameStatsRecorder::Flush() {
    const int32_t n = count_;
    std::map<std::string, std::string> report = BuildReport();
    std::shared_ptr<HostInterface> host = HostInterface::Get();
    if (host) {
        int32_t valid = 0;
        for (int32_t i = 0; i < n; ++i) valid += idle_[i];
        report["frame_valid_count"] = std::to_string(valid);
        report["battery"] = std::to_string(host->GetBatteryLevel());
        std::shared_ptr<PlatformInterface> platform = PlatformInterface::Get();
        if (n >= 1 && platform) {
            host->ReportStatistics(ToLower(std::string(platform->GetPlatformName()) + "_runtime"), report);
        }
    }
    // Emptied without a host or platform too, since Record would otherwise drop the frames that
    // follow.
    count_ = 0;
}

}  // namespace zavra::render
