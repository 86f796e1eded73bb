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

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Path.h"

namespace zavra {

struct DownloadItem {
    // The requester's name for the download.
    std::string key;
    std::string url;
    Path target;
    // Set by the manager on completion: false on success.
    bool failed = false;
    // The requester's own flag, carried unchanged.
    bool requesterFlag = false;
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

    std::shared_ptr<Finished> finished_;
    bool downloadToTemp_ = true;
    int requestedCount_ = 0;
    int completedCount_ = 0;
};

}  // namespace zavra
