#pragma once
// Stores telemetry records as compact JSON objects in a log file in its
// working folder ("log_current", records separated by one ","), rolls it into
// numbered archives ("log_archived_%08d", lowest free number first), keeps
// the archives under a size cap (newest first; once the running total passes
// the cap, that archive and every older one go), and every `interval` seconds
// uploads all archives as one JSON array through the web-service client,
// deleting the archives sent once the service answers 200.
//
// The working folder (mode 0700) and every file in it (0600) are the
// user's alone: the records carry the device id.
//
// Damaged records never reach the service: a record whose write fails is
// cut off again, a torn record left by a crashed run is cut off when the log
// is opened, and an archive that is not a valid list of records is sent with
// only its valid records. Failed uploads back off: the wait before the next
// upload doubles with every failure in a row, up to kMaximumBackoffSeconds,
// and a success brings it back to the interval.
//
// Threads: Log may be called from any thread; it copies the record and
// queues it. All file work and uploads run on the logger's serial queue; the
// upload timer runs on the main loop. Failures are logged and the logger
// carries on; none reaches the caller.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/RunLoop.h"
#include "shell/ZVService.h"

namespace zavra::shell {

// A flat record: text keys, each with a text value or null.
using LogRecord = std::map<std::string, std::optional<std::string>>;

inline constexpr const char* kLogCurrentName = "log_current";
inline constexpr const char* kLogArchivePrefix = "log_archived_";
inline constexpr const char* kLogUploadName = "upload";

// Where the logger writes its bytes: Write returns the number of bytes it
// accepted (possibly fewer than offered) or -1 on an error.
class ZVOutputStream {
public:
    virtual ~ZVOutputStream() = default;
    virtual int64_t Write(const char* data, int64_t length) = 0;
};

// Writes all bytes, offering the rest again after a partial write; false on
// an error, and after kMaximumIdleWrites writes in a row that accepted
// nothing (a stream that never moves would loop for ever).
bool WriteBytes(ZVOutputStream& stream, const char* data, int64_t length);
inline constexpr int kMaximumIdleWrites = 8;

// The valid records of a log text (records joined by ","), joined by ","
// again; `dropped` counts the bytes left out.
std::string SalvageRecords(const std::string& text, size_t* dropped = nullptr);

class ZVStructuredLogger {
public:
    static constexpr double kMaximumBackoffSeconds = 3600.0;

    // `service` outlives the logger. Nothing touches the disk here; the
    // first pass runs one interval after creation.
    ZVStructuredLogger(ZVService& service, std::string workingDirectory, uint64_t maximumArchivedBytes,
                       double logUploadInterval, RunLoop& loop);
    // Stops the timer and waits for every queued operation.
    ~ZVStructuredLogger();
    ZVStructuredLogger(const ZVStructuredLogger&) = delete;
    ZVStructuredLogger& operator=(const ZVStructuredLogger&) = delete;

    void Log(const LogRecord& record);
    // Queues one sending pass (the timer's job).
    void SendLogs();

    // For tests: waits until the queue has nothing to run (an upload in
    // flight ends with an operation queued by its completion).
    void WaitUntilIdle();
    // True from the start of a sending pass until its upload has completed.
    bool IsLogSendInProgress() const;
    // The seconds the next pass waits after the last failure (0 after a
    // success).
    double CurrentBackoff() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
    TimerHandle logSendTimer_;
};

}  // namespace zavra::shell
