#pragma once
// Fetches files over HTTP into the file system and reports each finished
// download back on the frame thread. By default a download is written under a
// temporary name (the target's extension followed by "_tmp": a.png becomes
// a.png_tmp, a becomes a._tmp) and moved onto the target only when the reply
// is 200, so a failed download never replaces a good file.
//
// Threads: DownloadFile, ProcessCompleted and the counters belong to the frame
// thread. A download's reply reaches the manager when the host delivers
// completed requests (also on the frame thread); that step only moves the file
// and appends the item to the finished list under a lock, and callbacks run
// inside ProcessCompleted, so a callback may start another download.
//
// Limits: every download has a size cap and a deadline by its kind (a picture
// or a font is capped far below a video), and the downloads of one opening
// share a total (BeginOpening starts a new one); a download that reaches one
// of them fails and leaves no file. A download may name a folder that its
// target must stay inside: its folders are then made from there and a
// symbolic link that leads out of it fails the download before it starts.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Path.h"

namespace zavra {

// What a download is; sets its size cap and deadline.
enum class DownloadKind : int32_t { Picture = 0, Font = 1, Movie = 2, Sound = 3, Video = 4, Other = 5 };
inline constexpr size_t kDownloadKindCount = 6;

struct DownloadLimits {
    struct Kind {
        // Largest body saved, in bytes.
        int64_t maxBytes = 0;
        // The whole download, from its request to its last byte, in
        // milliseconds; also when the server still trickles.
        int64_t deadlineMs = 0;
    };
    // By DownloadKind.
    std::array<Kind, kDownloadKindCount> kinds{};
    // All the bytes the downloads of one opening may receive together.
    int64_t maxBytesPerOpening = 0;

    // 128 MiB and 5 minutes for a picture or a SWF movie, 32 MiB and 2
    // minutes for a font, 512 MiB and 20 minutes for a sound, 4 GiB and 2
    // hours for a video, 64 MiB and 5 minutes for anything else; 16 GiB for
    // one opening.
    static DownloadLimits Defaults();
};

struct DownloadItem {
    // The requester's name for the download.
    std::string key;
    std::string url;
    Path target;
    // Set by the manager on completion: false on success.
    bool failed = false;
    // Set by the manager on failure, when it knows why.
    std::string failure;
    // The requester's own flag, carried unchanged.
    bool requesterFlag = false;
    DownloadKind kind = DownloadKind::Other;
    // Unless it is the default empty path, the folder the target must stay
    // inside (the package's folder): the target's folders are made from it, and a symbolic link
    // below it that leads outside it fails the download before it starts.
    Path inside;
    // Called once, on the frame thread, with the completed item.
    std::function<void(const DownloadItem&)> callback;
};

class DownloadManager {
public:
    DownloadManager();
    // Downloads still running finish into a list nobody reads; their
    // callbacks never run.
    virtual ~DownloadManager() = default;

    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Applies to downloads started afterwards.
    virtual void SetDownloadToTemp(bool downloadToTemp);
    // Apply to downloads started afterwards.
    void SetLimits(const DownloadLimits& limits) { limits_ = limits; }
    const DownloadLimits& GetLimits() const { return limits_; }
    // Starts a new total for the downloads started afterwards (a new
    // opening); downloads still running keep counting against the old one.
    void BeginOpening();
    // Starts one download and returns at once.
    virtual void DownloadFile(const DownloadItem& item);
    // Runs the callbacks of every download finished so far, in completion
    // order. A callback that throws (an empty one raises
    // std::bad_function_call) ends the call; the items after it stay queued.
    virtual void ProcessCompleted();
    virtual int GetRequestedCount() const { return requestedCount_; }
    virtual int GetCompletedCount() const { return completedCount_; }
    // Downloads whose callback has not run yet, finished ones included.
    virtual int GetPendingCount() const { return requestedCount_ - completedCount_; }

    // Where a target is written while it downloads.
    static Path TemporaryPath(const Path& target);

private:
    // Shared with the completions still in flight, so that they never touch a
    // manager that is gone.
    struct Finished {
        std::recursive_mutex mutex;
        std::vector<DownloadItem> items;
    };

    // Completes an item as failed without sending it.
    void Refuse(const DownloadItem& item, const std::string& reason);

    std::shared_ptr<Finished> finished_;
    DownloadLimits limits_ = DownloadLimits::Defaults();
    std::shared_ptr<std::atomic<int64_t>> openingBytesLeft_;
    bool downloadToTemp_ = true;
    int requestedCount_ = 0;
    int completedCount_ = 0;
};

}  // namespace zavra
