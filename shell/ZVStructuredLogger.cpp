/*
 * Keeps log records in a file on disk and uploads them in batches as one JSON array. WriteRecord
 * appends to the current file, which holds objects joined by commas without the enclosing
 * brackets. SendLogsNow, run by a timer or on demand, renames that file to a numbered archive,
 * joins the archives into an upload file and hands it to the service; UploadFinished then deletes
 * the archives or sets a longer wait. All of this runs on the serial queue of Core, which owns the
 * state. Damaged text is cut down to its whole records before it is extended or sent.
 */
#include "shell/ZVStructuredLogger.h"

#include <fcntl.h>
#include <json/value.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

#include "foundation/JsonParse.h"
#include "foundation/Log.h"
#include "shell/JsonText.h"
#include "shell/ShellLog.h"

namespace zavra::shell {

namespace fs = std::filesystem;

namespace {

// Opens a log file for writing ("ab" appends, "wb" starts it afresh),
// readable and writable by the user alone: the records carry the device id.
// A file left by an earlier run is made private as well.
std::FILE* OpenPrivateFile(const fs::path& path, const char* mode) {
    const bool append = mode[0] == 'a';
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    const int descriptor = ::open(path.c_str(), flags, 0600);
    if (descriptor < 0) return nullptr;
    // The mode given to open applies just to a file it creates, so the permissions of an existing
    // one are set here.
    if (::fchmod(descriptor, 0600) != 0) {
        ::close(descriptor);
        return nullptr;
    }
    // fdopen does not truncate, even with "wb"; O_TRUNC above has done that. On success the stream
    // owns the descriptor and fclose closes it.
    std::FILE* file = ::fdopen(descriptor, mode);
    if (file == nullptr) ::close(descriptor);
    return file;
}

// Appends to a file, flushing every write so a record is on disk, whole or
// not at all, when the process ends.
class FileOutputStream final : public ZVOutputStream {
public:
    // The file may fail to open, so callers test IsOpen before the first Write.
    FileOutputStream(const fs::path& path, const char* mode) : file_(OpenPrivateFile(path, mode)) {}
    ~FileOutputStream() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    bool IsOpen() const { return file_ != nullptr; }
    int64_t Write(const char* data, int64_t length) override {
        const size_t written = std::fwrite(data, 1, size_t(length), file_);
        // fwrite may merely fill the buffer, so the flush decides whether the bytes were taken; -1
        // makes WriteBytes give up.
        if (std::fflush(file_) != 0 || std::ferror(file_)) return -1;
        return int64_t(written);
    }

private:
    std::FILE* file_;
};

std::string ErrorText(const std::error_code& error) { return error ? error.message() : std::string("(null)"); }

// Reads the sequence length from the lead byte and then requires continuation bytes of the form
// 10xxxxxx. For 0xC3 0xA9, 0xC3 >> 5 is 6, so the length is 2 and 0xA9 fits; 0xC3 at the end of
// the text fails.
bool IsValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The record as compact JSON; empty when a text is not UTF-8.
std::string Serialise(const LogRecord& record, std::string& error) {
    // Made as an object from the start, so a record without entries gives "{}" and not "null". An
    // empty result therefore means failure.
    Json::Value object(Json::objectValue);
    for (const auto& [key, value] : record) {
        if (!IsValidUtf8(key) || (value && !IsValidUtf8(*value))) {
            error = "a text is not UTF-8";
            return std::string();
        }
        object[key] = value ? Json::Value(*value) : Json::Value(Json::nullValue);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, object);
}

// A readable form for error messages, such as {a = 1, b = null}. It works without JSON because it
// must also show records that Serialise refused.
std::string Describe(const LogRecord& record) {
    std::string text = "{";
    for (const auto& [key, value] : record) {
        if (text.size() > 1) text += ", ";
        text += key + " = " + value.value_or("null");
    }
    return text + "}";
}

bool ParsesAs(const std::string& json, Json::Value& root) {
    std::string ignored;
    return ParseJsonText(json, root, ignored);
}

// True when `text` (records joined by ",") is a valid list of records.
bool IsRecordList(const std::string& text) {
    Json::Value root;
    // The file holds no brackets, so they are added for the parser. Empty text becomes "[]" and
    // counts as a valid list.
    if (!ParsesAs("[" + text + "]", root)) return false;
    for (const auto& record : root) {
        if (!record.isObject()) return false;
    }
    return true;
}

// The end of the object that starts at `start`: the index after its closing
// brace, or npos when the text ends first. kTooDeep when it nests deeper than
// the parser takes: such an object is no record, and is left after its first
// kJsonMaxDepth levels, so that text of nested braces costs a bounded scan
// from each brace, not one to the end of the text.
constexpr size_t kTooDeep = std::string::npos - 1;

// Expects `start` at an opening brace. Braces inside strings do not count: in {"a":"}"} the one at
// index 6 is skipped, the one at index 8 closes the object, and the result is 9.
size_t ObjectEnd(const std::string& text, size_t start) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') inString = true;
        if ((c == '{' || c == '[') && ++depth > static_cast<int>(zavra::kJsonMaxDepth)) return kTooDeep;
        if (c == '}' || c == ']') {
            // The kind of bracket is not matched here; a mismatch is left for the parser to
            // refuse.
            if (--depth == 0) return i + 1;
        }
    }
    return std::string::npos;
}

// A file that cannot be opened reads as empty text.
std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

// Goes on after short writes until all bytes are taken. Writes that take nothing are retried up to
// a limit, and progress resets the count. On failure part of the data may already be written,
// which WriteRecord undoes by truncating.
bool WriteBytes(ZVOutputStream& stream, const char* data, int64_t length) {
    int idle = 0;
    while (length > 0) {
        const int64_t written = stream.Write(data, length);
        if (written < 0) return false;
        if (written == 0) {
            if (++idle >= kMaximumIdleWrites) return false;
            continue;
        }
        idle = 0;
        data += written;
        length -= std::min(written, length);
    }
    return true;
}

// Collects the objects that parse and joins them with commas again. From the 13 bytes
// {"a":1},{"b": the first object ends at 7 and is kept; the second never closes, so the scan stops
// and 6 bytes count as dropped, the comma among them.
std::string SalvageRecords(const std::string& text, size_t* dropped) {
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find('{', at);
        if (start == std::string::npos) break;
        const size_t end = ObjectEnd(text, start);
        if (end == std::string::npos) break;  // torn at the end
        if (end == kTooDeep) {
            // Moves on by one character, so a whole record nested inside the refused text can
            // still be found.
            at = start + 1;
            continue;
        }
        const std::string candidate = text.substr(start, end - start);
        Json::Value record;
        if (ParsesAs(candidate, record) && record.isObject()) {
            if (!kept.empty()) kept += ',';
            kept += candidate;
            at = end;
        } else {
            at = start + 1;  // not a record: look for the next one inside
        }
    }
    // Added commas can make the result longer than the text: {}{} has 4 bytes and gives {},{} with
    // 5. The minimum keeps the unsigned difference at 0 instead of wrapping.
    if (dropped != nullptr) *dropped = text.size() - std::min(text.size(), kept.size());
    return kept;
}

// The logger's state, held by a shared pointer so that an upload's completion can find out through
// a weak one whether it still exists.
struct ZVStructuredLogger::Core {
    Core(ZVService& service, std::string directory, uint64_t maximum, double interval, const Clock& clock)
        : service(service), workingDirectory(std::move(directory)), maximumArchivedBytes(maximum),
          logUploadInterval(interval), clock(clock) {}

    ZVService& service;
    fs::path workingDirectory;
    uint64_t maximumArchivedBytes;
    double logUploadInterval;
    const Clock& clock;

    std::unique_ptr<FileOutputStream> logStream;
    // The length of the current file up to its last whole record. WriteRecord cuts back to it
    // after a failed write, and 0 means that the next record needs no comma.
    uint64_t logStreamBytes = 0;
    // Atomic, like backoff, because the logger's public getters read it without going through the
    // queue.
    std::atomic<bool> logSendInProgress{false};
    int failuresInARow = 0;
    // Minus infinity lies before any clock time, so nothing is held back until an upload fails.
    double nextUploadTime = -std::numeric_limits<double>::infinity();
    std::atomic<double> backoff{0.0};
    // Weak, since a shared pointer to itself would keep the core alive for good.
    std::weak_ptr<Core> self;

    // Last: destroyed first, so its operations finish while the rest exists.
    SerialQueue queue;

    fs::path Current() const { return workingDirectory / kLogCurrentName; }
    fs::path Upload() const { return workingDirectory / kLogUploadName; }

    void WriteRecord(const LogRecord& record);
    bool OpenLogStreamIfNeeded();
    void RepairLeftoverLog();
    void CloseStream() { logStream.reset(); }
    void RollFiles();
    fs::path NextArchivePath() const;
    std::vector<fs::path> ArchivedFiles() const;
    void RemoveOldArchivesOverLimit();
    void RemoveItem(const fs::path& path);
    bool ConcatenateLogFiles(const std::vector<fs::path>& archives, const fs::path& target, size_t& nonEmpty);
    void SendLogsNow();
    void UploadFinished(const std::vector<fs::path>& archives, std::optional<ZVServiceResponse> response,
                        std::optional<std::string> error);
};

// Must run on the queue. A record that cannot be stored is logged as an error and given up; it is
// not retried.
void ZVStructuredLogger::Core::WriteRecord(const LogRecord& record) {
    std::string error;
    const std::string json = Serialise(record, error);
    if (json.empty()) {
        zavra::Log(kLogError, kLogTagShell, StringFormat("Failed to log: '%s'; error: '%s'", Describe(record), error));
        return;
    }
    // Opening also sets logStreamBytes from the file found on disk, so it must come before the
    // choice of separator below.
    if (!OpenLogStreamIfNeeded()) {
        zavra::Log(kLogError, kLogTagShell,
            StringFormat("Failed to write: '%s'; error: '%s'", json, "cannot open " + Current().string()));
        return;
    }
    // Separator and record go together, and come off together on failure.
    const std::string line = (logStreamBytes > 0 ? "," : "") + json;
    // The count grows after a complete write and not before, so it stays at a record boundary.
    if (WriteBytes(*logStream, line.data(), int64_t(line.size()))) {
        logStreamBytes += line.size();
        return;
    }
    zavra::Log(kLogError, kLogTagShell, StringFormat("Failed to write: '%s'; error: '%s'", json, "write failed"));
    CloseStream();
    std::error_code ignored;
    // With 100 bytes counted and 12 of a 30-byte line written, the file is cut from 112 back to
    // 100. The next record opens it again.
    fs::resize_file(Current(), logStreamBytes, ignored);
}

// Prepares the folder, repairs the file, measures it and then opens it, in that order. Does
// nothing while a stream is open.
bool ZVStructuredLogger::Core::OpenLogStreamIfNeeded() {
    if (logStream) return true;
    std::error_code error;
    if (!fs::exists(workingDirectory, error)) {
        fs::create_directories(workingDirectory.parent_path(), error);
        // A failure to create the parents is forgotten here, because the mkdir that follows shows
        // whether the folder can be made. A folder that has appeared in the meantime (EEXIST) is
        // no failure.
        error = std::error_code();
        // The user's alone, as the records in it are.
        if (::mkdir(workingDirectory.c_str(), 0700) != 0 && errno != EEXIST) {
            error = std::error_code(errno, std::generic_category());
        }
        if (error) {
            zavra::Log(kLogError, kLogTagShell,
                StringFormat("Failed to create directory at '%s', error: '%s'", workingDirectory.string(),
                             ErrorText(error)));
        }
    }
    // A folder left by an earlier run (or made before the logs were kept
    // private) is closed to others too; a link in its place is left alone.
    struct stat info {};
    if (::lstat(workingDirectory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0) {
        ::chmod(workingDirectory.c_str(), 0700);
    }
    // Comes before the size is taken, because the repair can shorten the file.
    RepairLeftoverLog();
    const uintmax_t size = fs::file_size(Current(), error);
    // A file that does not exist yet gives an error and so starts at 0.
    logStreamBytes = error ? 0 : uint64_t(size);
    auto stream = std::make_unique<FileOutputStream>(Current(), "ab");
    // The member stays null on failure, so the next record tries the whole opening again.
    if (!stream->IsOpen()) return false;
    logStream = std::move(stream);
    return true;
}

// A log left by a run that ended mid-write may end in a torn record; new
// records must not follow it, or the whole log would stop being JSON.
void ZVStructuredLogger::Core::RepairLeftoverLog() {
    std::error_code error;
    // A missing file gives an error and an empty one holds nothing to repair.
    if (fs::file_size(Current(), error) == 0 || error) return;
    const std::string text = ReadWhole(Current());
    if (IsRecordList(text)) return;
    size_t dropped = 0;
    const std::string kept = SalvageRecords(text, &dropped);
    // The temporary stream closes at the end of this statement, so the caller measures the
    // repaired file.
    std::ofstream(Current(), std::ios::binary | std::ios::trunc) << kept;
    zavra::Log(kLogWarn, kLogTagShell,
        StringFormat("Dropped %zu bytes of damaged records from '%s'", dropped, Current().string()));
}

// Takes the lowest number that is free: with 00000000 and 00000001 present, the result ends in
// 00000002.
fs::path ZVStructuredLogger::Core::NextArchivePath() const {
    char name[64];
    for (unsigned n = 0;; ++n) {
        std::snprintf(name, sizeof name, "%s%08u", kLogArchivePrefix, n);
        std::error_code error;
        if (!fs::exists(workingDirectory / name, error)) return workingDirectory / name;
    }
}

void ZVStructuredLogger::Core::RollFiles() {
    // Without this, every send with nothing new would leave an empty archive.
    if (logStreamBytes == 0) return;
    // An open stream would follow the file through the rename and go on writing into the archive.
    CloseStream();
    const fs::path target = NextArchivePath();
    std::error_code error;
    fs::rename(Current(), target, error);
    if (error) {
        zavra::Log(kLogError, kLogTagShell,
            StringFormat("Failed to move '%s' to '%s', error: '%s'", Current().string(), target.string(),
                         ErrorText(error)));
    }
    RemoveOldArchivesOverLimit();
    // After a successful rename this starts an empty log at 0 bytes. After a failed one it reopens
    // the old log at its present size, so later records are appended to it.
    OpenLogStreamIfNeeded();
}

std::vector<fs::path> ZVStructuredLogger::Core::ArchivedFiles() const {
    std::vector<fs::path> archives;
    std::error_code error;
    // Increment reports failure through `error` instead of throwing, and the loop condition checks
    // it before the entry is used.
    for (fs::directory_iterator it(workingDirectory, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind(kLogArchivePrefix, 0) == 0) archives.push_back(it->path());
    }
    if (error) {
        zavra::Log(kLogError, kLogTagShell,
            StringFormat("Failed to enumerate files in '%s', error: '%s'", workingDirectory.string(),
                         ErrorText(error)));
        // A partial listing is not handed out; callers see no archives and try again at a later
        // send.
        return {};
    }
    // Oldest first: the numbers are zero-padded, so names sort as numbers.
    std::sort(archives.begin(), archives.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return archives;
}

void ZVStructuredLogger::Core::RemoveItem(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        zavra::Log(kLogError, kLogTagShell,
            StringFormat("Failed to remove '%s', error: '%s'", path.string(), ErrorText(error)));
    }
}

// Adds up sizes from the highest number down; the archive that passes the limit goes, along with
// all after it. With a limit of 100 and sizes 40, 50 and 30 the sums are 40, 90 and 120, so the
// third is removed. A single archive above the limit is removed too.
void ZVStructuredLogger::Core::RemoveOldArchivesOverLimit() {
    std::vector<fs::path> archives = ArchivedFiles();
    std::reverse(archives.begin(), archives.end());  // newest first
    uint64_t total = 0;
    for (size_t i = 0; i < archives.size(); ++i) {
        std::error_code error;
        const uintmax_t size = fs::file_size(archives[i], error);
        if (error) {
            zavra::Log(kLogError, kLogTagShell,
                StringFormat("Failed to get attributes for '%s', error: '%s'", archives[i].string(),
                             ErrorText(error)));
            // An archive of unknown size is neither counted nor removed by itself.
            continue;
        }
        total += size;
        if (total > maximumArchivedBytes) {
            for (size_t k = i; k < archives.size(); ++k) RemoveItem(archives[k]);
            return;
        }
    }
}

// Writes "[", the records of the archives joined by commas, and "]". `nonEmpty` tells the caller
// how many archives contributed, since the file is valid JSON even when that is 0. The archives
// themselves are not changed.
bool ZVStructuredLogger::Core::ConcatenateLogFiles(const std::vector<fs::path>& archives, const fs::path& target,
                                                   size_t& nonEmpty) {
    FileOutputStream out(target, "wb");
    if (!out.IsOpen()) return false;
    // Holds false from the first failed write on, and the short-circuits below then skip further
    // archive text.
    bool ok = WriteBytes(out, "[", 1);
    bool first = true;
    nonEmpty = 0;
    for (const fs::path& archive : archives) {
        std::string text = ReadWhole(archive);
        if (!IsRecordList(text)) {
            size_t dropped = 0;
            text = SalvageRecords(text, &dropped);
            zavra::Log(kLogWarn, kLogTagShell,
                StringFormat("Dropped %zu bytes of damaged records from '%s'", dropped, archive.string()));
        }
        // An empty part would leave two commas in a row or one at the start, which is not JSON.
        if (text.empty()) continue;
        ++nonEmpty;
        if (!first) ok = ok && WriteBytes(out, ",", 1);
        ok = ok && WriteBytes(out, text.data(), int64_t(text.size()));
        first = false;
    }
    return WriteBytes(out, "]", 1) && ok;
}

// Must run on the queue. Each early return after the flag is set clears it again; otherwise it
// stays set until UploadFinished, so one upload runs at a time.
void ZVStructuredLogger::Core::SendLogsNow() {
    if (logSendInProgress) return;
    if (clock.Now() < nextUploadTime) return;  // backing off after failures
    logSendInProgress = true;
    // Moves the current records into an archive first, so they are part of this upload and new
    // ones go to a fresh file.
    RollFiles();
    // This list travels with the request, so a success deletes exactly the archives that were
    // considered for it and none made later.
    const std::vector<fs::path> archives = ArchivedFiles();
    if (archives.empty()) {
        logSendInProgress = false;
        return;
    }
    size_t nonEmpty = 0;
    if (!ConcatenateLogFiles(archives, Upload(), nonEmpty)) {
        zavra::Log(kLogError, kLogTagShell, StringFormat("Failed to write '%s'", Upload().string()));
        RemoveItem(Upload());
        logSendInProgress = false;
        return;
    }
    if (nonEmpty == 0) {
        // Nothing but damage: there is nothing to send, and never will be.
        for (const fs::path& archive : archives) RemoveItem(archive);
        RemoveItem(Upload());
        logSendInProgress = false;
        return;
    }
    std::error_code error;
    const uintmax_t size = fs::file_size(Upload(), error);
    if (error) {
        zavra::Log(kLogError, kLogTagShell,
            StringFormat("Failed to get attributes for '%s', error: '%s'", Upload().string(), ErrorText(error)));
        logSendInProgress = false;
        return;
    }
    ZVServiceRequest request;
    // The body is streamed from this file, so it has to stay in place until the completion;
    // UploadFinished removes it.
    request.bodyPath = Upload().string();
    request.headers.emplace_back("Content-Length", StringFormat("%llu", (unsigned long long)size));
    // Said outright: a body sent by POST is otherwise labelled a form, which
    // servers may refuse above a few kilobytes.
    request.headers.emplace_back("Content-Type", "application/json");
    zavra::Log(kLogInfo, kLogTagShell, StringFormat("Uploading logs (%llu bytes)...", (unsigned long long)size));
    // The completion runs on the service's queue, so it touches no state there and passes the
    // result on to the core's own queue.
    service.SendRequest(std::move(request), [weak = self, archives](std::optional<std::string>,
                                                                     std::optional<ZVServiceResponse> response,
                                                                     std::optional<std::string> failure) {
        if (auto core = weak.lock()) {
            Core* raw = core.get();
            // A raw pointer is enough, because the queue is the core's last member and finishes
            // its operations before the rest is destroyed.
            raw->queue.Async([raw, archives, response, failure] { raw->UploadFinished(archives, response, failure); });
        }
    });
}

// Handles both outcomes on the core's queue. Anything but status 200 leaves the archives on disk,
// and the next allowed send builds a new upload file from them.
void ZVStructuredLogger::Core::UploadFinished(const std::vector<fs::path>& archives,
                                              std::optional<ZVServiceResponse> response,
                                              std::optional<std::string> error) {
    // Removed in either case, as it is just a joined copy of the archives.
    RemoveItem(Upload());
    if (!response || response->status != 200) {
        std::string reason = error.value_or("(null)");
        if (response) reason += StringFormat(" (HTTP status %ld)", response->status);
        zavra::Log(kLogError, kLogTagShell, StringFormat("Log upload failed with error: '%s'", reason));
        ++failuresInARow;
        // The wait doubles with each failure in a row up to the maximum. With an interval of 60
        // seconds the first failure waits 120, the second 240 and the third 480, as far as the
        // maximum allows.
        const double wait =
            std::min(logUploadInterval * std::pow(2.0, double(failuresInARow)), kMaximumBackoffSeconds);
        backoff = wait;
        // Ticks of the timer go on during the wait; SendLogsNow returns at once until this time is
        // reached.
        nextUploadTime = clock.Now() + wait;
    } else {
        zavra::Log(kLogInfo, kLogTagShell, "Log upload succeeded.");
        failuresInARow = 0;
        backoff = 0.0;
        nextUploadTime = -std::numeric_limits<double>::infinity();
        for (const fs::path& archive : archives) RemoveItem(archive);
    }
    // Cleared last, once the files and the wait are settled for the next send.
    logSendInProgress = false;
}

ZVStructuredLogger::ZVStructuredLogger(ZVService& service, std::string workingDirectory,
                                       uint64_t maximumArchivedBytes, double logUploadInterval, RunLoop& loop)
    : core_(std::make_shared<Core>(service, std::move(workingDirectory), maximumArchivedBytes, logUploadInterval,
                                   loop.GetClock())) {
    // Can be set just now, because the shared pointer does not exist while the core is being
    // constructed.
    core_->self = core_;
    Core* core = core_.get();
    // The handle dies with the logger, before the core.
    logSendTimer_ = loop.ScheduleRepeating(logUploadInterval, [core] {
        core->queue.Async([core] { core->SendLogsNow(); });
    });
}

ZVStructuredLogger::~ZVStructuredLogger() {
    // Stopped before the wait, so the timer adds no operation behind the ones being waited for.
    logSendTimer_.Invalidate();
    core_->queue.WaitUntilIdle();
}

// The record is copied into the operation, so the caller may change or drop its own at once.
// Records reach the file in the order in which they were queued.
void ZVStructuredLogger::Log(const LogRecord& record) {
    Core* core = core_.get();
    core->queue.Async([core, record] { core->WriteRecord(record); });
}

// Obeys the same limits as the timer: it does nothing during a running upload or a wait after
// failures.
void ZVStructuredLogger::SendLogs() {
    Core* core = core_.get();
    core->queue.Async([core] { core->SendLogsNow(); });
}

void ZVStructuredLogger::WaitUntilIdle() { core_->queue.WaitUntilIdle(); }

bool ZVStructuredLogger::IsLogSendInProgress() const { return core_->logSendInProgress; }

// Seconds of the wait set by the last failure, or 0 after a success; it is not the time that
// remains.
double ZVStructuredLogger::CurrentBackoff() const { return core_->backoff; }

}  // namespace zavra::shell
