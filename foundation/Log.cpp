/*
 * Passes each message to a process-wide list of sink functions, and supplies the sink that prints
 * to standard output. That sink builds its line from the level name and the escaped tag and
 * message, then writes and flushes it. The list is shared without a lock, so changes to it must
 * not overlap with logging.
 */
#include "foundation/Log.h"

#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

namespace zavra {

namespace {

std::vector<LogSink>& Sinks() {
    // Built on first use, so code that logs during static initialisation already finds the
    // standard output sink.
    static std::vector<LogSink> sinks{&StandardOutputLogSink};
    return sinks;
}

}  // namespace

const char* LogLevelName(unsigned level) {
    static constexpr const char* kNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
    return level < std::size(kNames) ? kNames[level] : "UNKNOWN";
}

std::string EscapeLogText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto plain = [&](size_t i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
        return byte >= 0x20 && byte != 0x7f && byte != '\\' && !c1;
    };
    size_t i = 0;
    while (i < text.size() && plain(i)) ++i;
    // Text with nothing to escape is returned here as a plain copy.
    if (i == text.size()) return std::string(text);
    std::string escaped(text.substr(0, i));
    escaped.reserve(text.size() + 16);
    for (; i < text.size(); ++i) {
        if (plain(i)) {
            escaped += text[i];
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        switch (byte) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case 0xc2: {
                const auto control = static_cast<unsigned char>(text[++i]);
                escaped += "\\u00";
                escaped += kHex[control >> 4];
                escaped += kHex[control & 0xf];
                break;
            }
            default:
                escaped += "\\x";
                escaped += kHex[byte >> 4];
                escaped += kHex[byte & 0xf];
        }
    }
    return escaped;
}

std::string StandardOutputLogLine(unsigned level, const char* tag, const std::string& message) {
    std::string line = LogLevelName(level);
    line += '\t';
    line += EscapeLogText(tag != nullptr ? tag : "");
    line += '\t';
    line += EscapeLogText(message);
    line += '\n';
    return line;
}

void StandardOutputLogSink(unsigned level, const char* tag, const std::string& message) {
    const std::string line = StandardOutputLogLine(level, tag, message);
    // The finished line goes out in a single call, so that messages from several threads are not
    // mixed within a line.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void Log(unsigned level, const char* tag, const std::string& message) {
    // A sink must not add or replace sinks while it runs, as that would change the vector under
    // this loop.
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
    // With a null sink the list stays empty, and messages are dropped until another is added.
    Sinks().clear();
    AddLogSink(sink);
}

}  // namespace zavra
