#include "foundation/DownloadManager.h"

#include <iterator>
#include <utility>

#include "foundation/FileSystem.h"
#include "foundation/HTTPRequest.h"
#include "foundation/HTTPService.h"
#include "foundation/Log.h"

namespace zavra {

namespace {

constexpr int kOkStatus = 200;

}  // namespace

DownloadManager::DownloadManager() : finished_(std::make_shared<Finished>()) {}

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
    auto complete = [item, viaTemp, written, finished = finished_](const HTTPResponse& response) {
        bool success = response.status == kOkStatus;
        if (viaTemp) {
            if (success && !GetFileSystem().Rename(written, item.target)) {
                Log(kLogError, kLogTagCore, StringFormat("Failed to move tmp file to %s", item.target.GetString()));
                success = false;
            } else if (!success && !response.filePath.empty()) {
                // A body saved under a status other than 200 is nobody's file.
                GetFileSystem().Remove(written);
            }
        }
        DownloadItem done = item;
        done.failed = !success;
        std::lock_guard lock(finished->mutex);
        finished->items.push_back(std::move(done));
    };
    ++requestedCount_;
    HTTPService::Get()->Send(HTTPRequest(item.url, HTTPRequest::GET, {}, {},
                                         GetFileSystem().GetAbsolutePath(written), std::move(complete)));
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
