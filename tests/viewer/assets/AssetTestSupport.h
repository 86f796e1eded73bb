#pragma once
// Helpers of the asset manager tests: a download manager that only records
// what it is asked and completes downloads when the test says so, requests
// that write their answers into one shared journal, and media assets built
// from their four strings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/DownloadManager.h"
#include "foundation/FileSystem.h"
#include "tests/foundation/TestFolder.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/MediaAsset.h"

namespace zavra::viewer::test {

inline MediaAsset Asset(const std::string& onlineId, const std::string& url, const std::string& offlineId = "",
                        const std::string& sourceFile = "") {
    MediaAsset asset;
    asset.onlineAssetId = onlineId;
    asset.onlineAssetUrl = url;
    asset.offlineAssetId = offlineId;
    asset.assetSourceFilename = sourceFile;
    return asset;
}

inline std::string AbsolutePath(const Path& path) { return GetFileSystem().GetAbsolutePath(path); }

// Downloads that go nowhere until Complete.
class RecordingDownloads : public DownloadManager {
public:
    void DownloadFile(const DownloadItem& item) override { started.push_back(item); }

    // Finishes the download at `index` as the real manager would: a body is
    // stored only on success.
    void Complete(size_t index, bool ok, const std::string& body = "downloaded") {
        ASSERT_LT(index, started.size());
        DownloadItem done = started[index];
        done.failed = !ok;
        if (ok) zavra::test::WriteBytes(AbsolutePath(done.target), body);
        done.callback(done);
    }

    std::vector<DownloadItem> started;
};

// Answers in the order they arrive, as "<name> ok|failed <path>".
struct Journal {
    std::vector<std::string> lines;
    std::vector<AssetInfo> infos;
};

class JournalRequest : public AssetRequest {
public:
    JournalRequest(Journal& journal, std::string name) {
        callback = [&journal, name](const AssetInfo& info, bool ok) {
            journal.lines.push_back(name + (ok ? " ok " : " failed ") + info.path.GetString());
            journal.infos.push_back(info);
        };
    }
};

}  // namespace zavra::viewer::test
