#pragma once
// What an asset user and the asset manager exchange: the kinds of asset, the
// record every answer carries, and the request through which one user (a
// view, the logo view, the sound manager) waits for one asset.
//
// A request is owned by its user; the asset manager only points to it while
// it waits and detaches it before it answers. Destroying a waiting request
// takes it out of the manager's waiting list, so a destroyed request is never
// called. Frame thread only.

#include <functional>
#include <string>

#include "foundation/Path.h"

namespace zavra::viewer {

enum class AssetType : int {
    Image = 0,
    Video = 1,
    VideoThumbnail = 2,
    // SWF movies and the pages of PDF documents, which arrive as SWF movies.
    Swf = 3,
    Sound = 4,
    Font = 5,
};

struct AssetInfo {
    // The asset's key: its URL, or its online id for sounds and for the
    // thumbnails named by the video-details service.
    std::string id;
    // The local file; after a download, where the download was stored.
    Path path;
    // The source URL; may be empty.
    std::string url;
    AssetType type = AssetType::Image;
};

class AssetRequest {
public:
    // `ok` is true when the file is present at the info's path.
    using Callback = std::function<void(const AssetInfo& info, bool ok)>;
    using Remover = std::function<void(const std::string& key, AssetRequest* request)>;

    // A callback that does nothing; owners set their own before they ask.
    AssetRequest();
    explicit AssetRequest(Callback callback);
    // A waiting request leaves its waiting list first.
    ~AssetRequest();

    // The manager keeps this request's address.
    AssetRequest(const AssetRequest&) = delete;
    AssetRequest& operator=(const AssetRequest&) = delete;

    // Called once per answer.
    Callback callback;
    // Who asks, for messages ("object 'a3'", "the logo"); may be empty.
    std::string owner;

    // Set by the manager: the key the request waits under and the function
    // that takes it out of that key's waiting list. An empty remover detaches
    // the request and keeps the key.
    void SetRemover(const std::string& key, Remover remover);
    // The key of the last wait; empty until the manager first attaches it.
    const std::string& GetKey() const { return key_; }
    bool IsWaiting() const { return static_cast<bool>(remover_); }
    // Leaves the waiting list, if any; the request is then idle until it asks
    // again.
    void StopWaiting();

private:
    std::string key_;
    Remover remover_;
};

}  // namespace zavra::viewer
