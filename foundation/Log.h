#pragma once
// The process-wide log: every message goes to every registered sink, in
// registration order. At program load the only sink prints to standard output
// as "LEVEL\ttag\tmessage\n". Messages carry text from packages and servers
// (names, ids, URLs, replies), so the sinks that write lines escape it: each
// message is one line whatever it holds.
//
// Usage: Log(kLogError, kLogTagCore, StringFormat("FileSystem::Open: cannot open %s", path));

#include <string>
#include <string_view>

#include "foundation/StringFormat.h"

namespace zavra {

enum LogLevel : unsigned {
    kLogTrace = 0,
    kLogDebug = 1,
    kLogInfo = 2,
    kLogWarn = 3,
    kLogError = 4,
};

// The tag of the foundation, engine, streams and file system; other areas use
// "zavra_log:" followed by their own word.
inline constexpr const char* kLogTagCore = "zavra_log:core";

using LogSink = void (*)(unsigned level, const char* tag, const std::string& message);

// No lock: register sinks before other threads exist. Sinks must be safe to
// call from any thread.
void Log(unsigned level, const char* tag, const std::string& message);
void AddLogSink(LogSink sink);
// Removes every sink, then adds this one.
void SetLogSink(LogSink sink);

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR"; "UNKNOWN" for any other level.
const char* LogLevelName(unsigned level);

// `text` as it may stand inside one log line: a backslash is doubled, and
// control characters are written visibly, "\n", "\r" and "\t" for line
// feed, carriage return and tab, "\xNN" for the other C0 bytes and DEL, and
// "\u00NN" for the C1 controls (U+0080 to U+009F, as UTF-8). Every other byte
// is copied, so UTF-8 text reads as it was.
std::string EscapeLogText(std::string_view text);

// The sink registered at program load; it prints StandardOutputLogLine.
void StandardOutputLogSink(unsigned level, const char* tag, const std::string& message);
// "LEVEL\ttag\tmessage\n", tag and message passed through EscapeLogText.
std::string StandardOutputLogLine(unsigned level, const char* tag, const std::string& message);

}  // namespace zavra
