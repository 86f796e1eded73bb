#include "foundation/DownloadManager.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

#include "foundation/FileAccess.h"
#include "foundation/FileSystem.h"
#include "foundation/HTTPRequest.h"
#include "foundation/HTTPService.h"
#include "foundation/Log.h"

namespace zavra {

namespace {

constexpr int kOkStatus = 200;
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kMinuteMs = 60 * 1000;

// Moves the temporary file onto the target inside their folder, opened from
// `inside` as the download's own folder was.
bool MoveInside(const std::string& inside, const std::string& from, const std::string& to, std::string& reason) {
    std::string folder;
    std::string fromName;
    std::string toName;
    std::string toFolder;
    if (!SplitBelow(inside, from, folder, fromName) || !SplitBelow(inside, to, toFolder, toName) ||
        folder != toFolder) {
        reason = "the file is not inside its folder";
        return false;
    }
    const int fd = OpenFolderInside(inside, folder, false, reason);
    if (fd < 0) return false;
    const bool moved = ::renameat(fd, fromName.c_str(), fd, toName.c_str()) == 0;
    if (!moved) reason = std::strerror(errno);
    ::close(fd);
    return moved;
}

}  // namespace

DownloadLimits DownloadLimits::Defaults() {
    DownloadLimits limits;
    auto set = [&](DownloadKind kind, int64_t maxBytes, int64_t deadlineMs) {
        limits.kinds[static_cast<size_t>(kind)] = {maxBytes, deadlineMs};
    };
    set(DownloadKind::Picture, 128 * kMiB, 5 * kMinuteMs);
    set(DownloadKind::Font, 32 * kMiB, 2 * kMinuteMs);
    set(DownloadKind::Movie, 128 * kMiB, 5 * kMinuteMs);
    set(DownloadKind::Sound, 512 * kMiB, 20 * kMinuteMs);
    set(DownloadKind::Video, 4096 * kMiB, 120 * kMinuteMs);
    set(DownloadKind::Other, 64 * kMiB, 5 * kMinuteMs);
    limits.maxBytesPerOpening = 16384 * kMiB;
    return limits;
}

DownloadManager::DownloadManager() : finished_(std::make_shared<Finished>()) { BeginOpening(); }

void DownloadManager::BeginOpening() {
    openingBytesLeft_ = std::make_shared<std::atomic<int64_t>>(limits_.maxBytesPerOpening);
}

void DownloadManager::Refuse(const DownloadItem& item, const std::string& reason) {
    ++requestedCount_;
    DownloadItem done = item;
    done.failed = true;
    done.failure = reason;
    std::lock_guard lock(finished_->mutex);
    finished_->items.push_back(std::move(done));
}

void DownloadManager::SetDownloadToTemp(bool downloadToTemp) { downloadToTemp_ = downloadToTemp; }

Path DownloadManager::TemporaryPath(const Path& target) {
    Path temporary = target;
    temporary.ChangeExtension(target.GetExtension() + "_tmp");
    return temporary;
}

void DownloadManager::DownloadFile(const DownloadItem& item) {
    // Whether to move the file is fixed when the download starts, so a later
    // SetDownloadToTemp cannot make a finished download look failed.
    const bool viaTemp = downloadToTemp_;
    const Path written = viaTemp ? TemporaryPath(item.target) : item.target;
    FileSystem& files = GetFileSystem();
    const std::string writtenPath = files.GetAbsolutePath(written);
    const std::string targetPath = files.GetAbsolutePath(item.target);
    std::string inside;
    if (!item.inside.IsEmpty() || item.inside.GetRoot() != PathRoot::None) {
        inside = files.GetAbsolutePath(item.inside);
        // The target's folders are made now, from the folder it must stay
        // inside: a link that leads out of it fails the download before a
        // byte is asked for.
        std::string folder;
        std::string name;
        std::string reason;
        // The folder itself is ours or the user's choice, and may be missing
        // yet.
        files.MakeDirectories(item.inside);
        if (inside.empty() || !SplitBelow(inside, writtenPath, folder, name)) {
            Refuse(item, StringFormat("%s is not inside %s", item.target.GetString(), item.inside.GetString()));
            return;
        }
        const int fd = OpenFolderInside(inside, folder, true, reason);
        if (fd < 0) {
            Refuse(item, reason);
            return;
        }
        ::close(fd);
    }
    const DownloadLimits::Kind& limits = limits_.kinds[static_cast<size_t>(item.kind) % kDownloadKindCount];
    auto complete = [item, viaTemp, written, writtenPath, targetPath, inside,
                     finished = finished_](const HTTPResponse& response) {
        bool success = response.status == kOkStatus;
        std::string failure;
        if (!success) {
            failure = !response.error.empty() ? response.error
                                              : StringFormat("the server answered with status %i", response.status);
        }
        if (viaTemp) {
            std::string reason;
            const bool moved = success && (inside.empty() ? GetFileSystem().Rename(written, item.target)
                                                          : MoveInside(inside, writtenPath, targetPath, reason));
            if (success && !moved) {
                Log(kLogError, kLogTagCore, StringFormat("Failed to move tmp file to %s", item.target.GetString()));
                success = false;
                failure = "the downloaded file could not be moved into place";
            } else if (!success && !response.filePath.empty()) {
                // A body saved under a status other than 200 is nobody's file.
                GetFileSystem().Remove(written);
            }
        }
        DownloadItem done = item;
        done.failed = !success;
        done.failure = failure;
        std::lock_guard lock(finished->mutex);
        finished->items.push_back(std::move(done));
    };
    ++requestedCount_;
    HTTPRequest request(item.url, HTTPRequest::GET, {}, {}, writtenPath, std::move(complete));
    request.downloadInside = inside;
    request.maxBytes = limits.maxBytes;
    request.deadlineMs = limits.deadlineMs;
    request.sharedBytesLeft = openingBytesLeft_;
    HTTPService::Get()->Send(request);
}

void DownloadManager::ProcessCompleted() {
    std::vector<DownloadItem> batch;
    {
        std::lock_guard lock(finished_->mutex);
        if (finished_->items.empty()) {
            return;
        }
        batch.swap(finished_->items);
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        try {
            batch[i].callback(batch[i]);
        } catch (...) {
            // The throwing callback has had its one call; the items after it
            // go back to the front of the list for the next call instead of
            // being lost with this batch.
            ++completedCount_;
            std::lock_guard lock(finished_->mutex);
            finished_->items.insert(finished_->items.begin(), std::make_move_iterator(batch.begin() + i + 1),
                                    std::make_move_iterator(batch.end()));
            throw;
        }
        ++completedCount_;
    }
}

}  // namespace zavra
