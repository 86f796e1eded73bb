#pragma once
// Collects log lines as "LEVEL|tag|message" while a test runs, then restores
// the standard-output sink. Lines may come from any thread (a download
// finishing on the HTTP client's thread logs there): each is added under a
// lock. The test reads them once the work it waits for is done.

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

    bool Contains(const std::string& line) const {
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
        static std::mutex adding;
        const std::lock_guard<std::mutex> held(adding);
        Lines().push_back(std::move(line));
    }
};

}  // namespace zavra::test
