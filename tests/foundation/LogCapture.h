#pragma once
// Collects log lines as "LEVEL|tag|message" while a test runs, then restores
// the standard-output sink.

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
        Lines().push_back(std::string(LogLevelName(level)) + "|" + tag + "|" + message);
    }
};

}  // namespace zavra::test
