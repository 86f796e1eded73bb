// Feeds arbitrary bytes to the asset manager's readers of outside text. The
// bytes are the body of a 200 video-details reply, parsed by the JSON layer
// and read for the thumbnail address; and they are each of the four asset
// strings of a document object, from which every kind of local path is made.
// A path that is made must stay a plain file name inside its folder, and an
// address taken from a reply is fetched only when it is a web address.
// The seeds are written by hand.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/HTTPRequest.h"
#include "foundation/JSONRequest.h"
#include "tests/fuzz/FuzzSupport.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/assets/AssetUrls.h"
#include "viewer/scene/MediaAsset.h"

namespace {

using zavra::Path;
using zavra::viewer::AssetManager;
using zavra::viewer::IsSafeFileName;

// The reply reader hands its value on only when it parsed, exactly once;
// reading it for the thumbnail address must not throw whatever its shape.
void ReadAsDetailsReply(const uint8_t* data, size_t size) {
    int calls = 0;
    zavra::JSONRequest request("http://127.0.0.1/", zavra::HTTPRequest::GET,
                               [&calls](const Json::Value& value, bool ok) {
                                   ++calls;
                                   if (!ok) return;
                                   const std::string url = zavra::viewer::ReadVideoThumbnailUrl(value);
                                   if (zavra::viewer::IsFetchableUrl(url) && url.find("://") == std::string::npos) {
                                       std::abort();
                                   }
                               });
    request.callback(zavra::HTTPResponse(200, data, size));
    if (calls != 1) std::abort();
}

// A path below `folder` whose last component is a safe name, or empty.
void CheckInside(const Path& path, const Path& folder) {
    if (path.IsEmpty()) return;
    const std::string prefix = folder.GetString() + "/";
    if (path.GetString().compare(0, prefix.size(), prefix) != 0) std::abort();
    const std::string rest = path.GetString().substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || !IsSafeFileName(rest.substr(slash + 1))) std::abort();
}

void MakePaths(const std::string& text) {
    AssetManager::Folders folders;
    folders.assetFolder = Path(zavra::PathRoot::None, "/package");
    folders.downloadFolder = Path(zavra::PathRoot::None, "/downloads");
    for (int field = 0; field < 4; ++field) {
        zavra::viewer::MediaAsset asset;
        std::string* strings[] = {&asset.onlineAssetId, &asset.onlineAssetUrl, &asset.offlineAssetId,
                                  &asset.assetSourceFilename};
        *strings[field] = text;
        asset.onlineAssetUrl += field == 1 ? "" : ".png";
        CheckInside(folders.GetImagePath(asset), folders.assetFolder);
        CheckInside(folders.GetVideoPath(asset), folders.assetFolder);
        for (int type = 0; type < 5; ++type) CheckInside(folders.GetVideoThumbnailPath(asset, type), folders.assetFolder);
        CheckInside(folders.GetSwfPath(asset, false), folders.assetFolder);
        CheckInside(folders.GetSwfPath(asset, true), folders.downloadFolder);
        CheckInside(folders.GetPdfPagePath(zavra::viewer::GetPdfPageUrl(asset.onlineAssetUrl, 1)),
                    folders.assetFolder);
        CheckInside(folders.GetSoundPath(asset, "audio/mpeg"), folders.assetFolder);
    }
    CheckInside(folders.GetFontPath(text), folders.downloadFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    ReadAsDetailsReply(data, size);
    MakePaths(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
