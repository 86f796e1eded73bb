#pragma once
// Keeps the interval of every frame and, every 2048 frames (and when the
// renderer ends), reduces them to a report of minimum, maximum, median, mean
// and percentiles for the host. No allocation per frame.

#include <cstdint>
#include <map>
#include <string>

namespace zavra::render {

class FrameStatsRecorder {
public:
    static constexpr int32_t kCapacity = 2048;

    // True when the record just stored filled the recorder; the caller then
    // flushes it.
    bool Record(double intervalMs, bool idle);
    void Clear() { count_ = 0; }
    // Reports the held records to the host service (when there is one and
    // anything was recorded) and empties the recorder either way.
    void Flush();

    int32_t GetCount() const { return count_; }

    // The report of the held records, without the host's own entries.
    std::map<std::string, std::string> BuildReport();

private:
    double intervals_[kCapacity] = {};
    uint8_t idle_[kCapacity] = {};
    int32_t count_ = 0;
};

}  // namespace zavra::render
