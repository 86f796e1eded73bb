#include "foundation/Log.h"

#include <cstdio>
#include <iterator>
#include <vector>

namespace zavra {

namespace {

std::vector<LogSink>& Sinks() {
    static std::vector<LogSink> sinks{&StandardOutputLogSink};
    return sinks;
}

}  // namespace

const char* LogLevelName(unsigned level) {
    static constexpr const char* kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    return level < std::size(kNames) ? kNames[level] : "UNKNOWN";
}

void StandardOutputLogSink(unsigned level, const char* tag, const std::string& message) {
    std::printf("%s\t%s\t%s\n", LogLevelName(level), tag != nullptr ? tag : "", message.c_str());
    std::fflush(stdout);
}

void Log(unsigned level, const char* tag, const std::string& message) {
    for (LogSink sink : Sinks()) {
        sink(level, tag, message);
    }
}

void AddLogSink(LogSink sink) {
    if (sink != nullptr) {
        Sinks().push_back(sink);
    }
}

void SetLogSink(LogSink sink) {
    Sinks().clear();
    AddLogSink(sink);
}

}  // namespace zavra
