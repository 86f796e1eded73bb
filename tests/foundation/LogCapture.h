#pragma once
// Collects log lines as "LEVEL|tag|message" while a test runs, then restores
// the standard-output sink. Lines may come from any thread (a download
// finishing on the HTTP client's thread logs there): each is added under a
// lock. The test reads them once the work it waits for is done, or takes a
// Snapshot while it still runs.

#include <mutex>
#include <string>
#include <vector>

#include "foundation/Log.h"

namespace zavra::test {

class LogCapture {
public:
    LogCapture() {
        Lines().clear();
        SetLogSink(&Sink);
    }
    ~LogCapture() { SetLogSink(&StandardOutputLogSink); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }

    // A copy of the lines so far, while other threads may still log.
    static std::vector<std::string> Snapshot() {
        const std::lock_guard<std::mutex> held(Adding());
        return Lines();
    }

    // Safe while other threads still log.
    bool Contains(const std::string& line) const {
        const std::lock_guard<std::mutex> held(Adding());
        for (const std::string& l : Lines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

private:
    static void Sink(unsigned level, const char* tag, const std::string& message) {
        std::string line = std::string(LogLevelName(level)) + "|" + tag + "|" + message;
        const std::lock_guard<std::mutex> held(Adding());
        Lines().push_back(std::move(line));
    }
    static std::mutex& Adding() {
        static std::mutex adding;
        return adding;
    }
};

}  // namespace zavra::test
