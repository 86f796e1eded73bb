#include "foundation/Log.h"

#include <cstdio>
#include <iterator>
#include <string_view>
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

std::string EscapeLogText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    auto plain = [&](size_t i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80;
        return byte >= 0x20 && byte != 0x7f && byte != '\\' && !c1;
    };
    size_t i = 0;
    while (i < text.size() && plain(i)) ++i;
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

void StandardOutputLogSink(unsigned level, const char* tag, const std::string& message) {
    std::printf("%s\t%s\t%s\n", LogLevelName(level), EscapeLogText(tag != nullptr ? tag : "").c_str(),
                EscapeLogText(message).c_str());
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
