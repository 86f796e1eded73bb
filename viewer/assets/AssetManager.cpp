/*
 * Turns media assets into file paths below the package or download folder, looks for each file
 * there and fetches it when it is missing. A request method picks a key and a path and usually
 * goes through DownloadAsset, which keeps one entry per kind and key. A missing file leads through
 * FetchOrFail and StartDownload to the download manager, whose completion returns through
 * TransferEnded to set the entry's state and call the waiting requests. The asset table, the table
 * of running transfers and the generation count are shared by these steps. Callbacks can re-enter
 * the manager or reset it, so state is updated before they run and the generation is compared
 * after them. Folders must be set after Init or Reset, since both put the defaults back.
 */
#include "viewer/assets/AssetManager.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundation/DownloadManager.h"
#include "foundation/FileSystem.h"
#include "foundation/HTTPService.h"
#include "foundation/JSONRequest.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/image/ImageManager.h"
#include "viewer/scene/MediaAsset.h"
#include "viewer/views/BuiltInSymbolIds.h"

namespace zavra::viewer {

namespace {

constexpr const char* kImagesFolder = "images";
constexpr const char* kVideosFolder = "videos";
constexpr const char* kSwfFolder = "swf";
constexpr const char* kSymbolsFolder = "symbols";
constexpr const char* kSoundsFolder = "sounds";
constexpr const char* kFontsFolder = "fonts";

Path EmptyPath() { return Path(PathRoot::Current, ""); }

// Room left in a file name for what the downloads add to it ("_tmp") and for
// the extension a sound's type sets.
constexpr size_t kFileNameReserve = 8;

// Supplies the word for the kind in WarnMissing's log line. The return after the switch serves a
// value outside the enumerators.
const char* KindName(AssetType type) {
    switch (type) {
        case AssetType::Image: return "image";
        case AssetType::Video: return "video";
        case AssetType::VideoThumbnail: return "video thumbnail";
        case AssetType::Swf: return "SWF";
        case AssetType::Sound: return "sound";
        case AssetType::Font: return "font";
    }
    return "media";
}

// Thumbnails count as pictures. Converted PDF pages are requested as Swf assets, so they travel as
// movies.
DownloadKind DownloadKindOf(AssetType type) {
    switch (type) {
        case AssetType::Image:
        case AssetType::VideoThumbnail: return DownloadKind::Picture;
        case AssetType::Video: return DownloadKind::Video;
        case AssetType::Swf: return DownloadKind::Movie;
        case AssetType::Sound: return DownloadKind::Sound;
        case AssetType::Font: return DownloadKind::Font;
    }
    return DownloadKind::Other;
}

// Whether `path` lies below `folder` (same root, and the folder's text a
// leading run of whole components).
bool IsBelow(const Path& path, const Path& folder) {
    if (path.GetRoot() != folder.GetRoot()) return false;
    const std::string& text = path.GetString();
    const std::string& base = folder.GetString();
    // The "/" test keeps sibling folders apart: below "docs/a", "docs/a/x.png" matches, while
    // "docs/ab/x.png" has "b" at index 6 and does not. The folder itself does not count as below,
    // but an empty folder text takes in everything under the same root.
    return base.empty() || (text.size() > base.size() && text.compare(0, base.size(), base) == 0 &&
                            text[base.size()] == '/');
}

// The text after the last "." when no "/" follows it.
std::string_view ExtensionOf(const std::string& text) {
    const size_t dot = text.rfind('.');
    // A dot in a folder name is no extension: "x/photo.png" gives "png", "a.b/c" gives nothing.
    // The result is a view into `text`, so it must not outlive that string.
    if (dot == std::string::npos || text.find('/', dot) != std::string::npos) return {};
    return std::string_view(text).substr(dot + 1);
}

// The stored name of an image, SWF movie or sound.
std::string AssetFileName(const MediaAsset& asset) {
    // The online id wins over the offline one. Only an asset with neither is named after its URL,
    // and one without a URL either gets an empty name, which JoinChecked turns into the empty
    // path.
    const std::string& id = !asset.onlineAssetId.empty() ? asset.onlineAssetId : asset.offlineAssetId;
    if (id.empty()) return asset.onlineAssetUrl.empty() ? std::string() : UrlFileName(asset.onlineAssetUrl);
    // The source file name is consulted only when there is no URL, even if the URL has no
    // extension. Id "42" with a URL ending in "a.png" becomes "42.png"; with no extension found
    // the dot still stands, as "42.".
    const std::string_view extension = !asset.onlineAssetUrl.empty() ? ExtensionOf(asset.onlineAssetUrl)
                                       : !asset.assetSourceFilename.empty() ? ExtensionOf(asset.assetSourceFilename)
                                                                            : std::string_view();
    std::string name;
    name.reserve(id.size() + 1 + extension.size());
    name.append(id).append(".").append(extension);
    return name;
}

// folder/subfolder/name, or the empty path when the name is empty or could
// leave the folder (logged unless `logRefusal` is false).
Path JoinChecked(const Path& folder, const char* subfolder, const std::string& name, bool logRefusal = true) {
    // An empty name means that the asset has no file, which is no refusal, so nothing is logged.
    if (name.empty()) return EmptyPath();
    if (!IsSafeFileName(name)) {
        if (!logRefusal) return EmptyPath();
        Log(kLogError, kLogTagCore, StringFormat("AssetManager: refused file name '%s' below '%s'", name, subfolder));
        return EmptyPath();
    }
    // The reserve counts against the limit in bytes, not characters. If the limit were 255, a name
    // of 247 bytes would pass and one of 248 would be refused.
    if (name.size() + kFileNameReserve > kMaxFileNameBytes) {
        if (!logRefusal) return EmptyPath();
        Log(kLogError, kLogTagCore,
            StringFormat("AssetManager: refused file name '%s...' below '%s': it is %i bytes, longer than the file "
                         "system allows",
                         name.substr(0, 32), subfolder, name.size()));
        return EmptyPath();
    }
    return Path(Path(folder, subfolder), name);
}

}  // namespace

// The colon ends the root's digits, so root 1 with text "2/a" cannot give the same key as root 12
// with text "/a".
std::string AssetManager::TargetKey(const Path& target) {
    return std::to_string(static_cast<int>(target.GetRoot())) + ":" + target.GetString();
}

// A file that a read-ahead of pictures opened is there.
bool AssetManager::FileExists(const Path& path) {
    // The read-ahead's record is asked first, which spares the file system query for pictures it
    // has already opened.
    return !path.IsEmpty() && (render::ImageReadAhead::WasOpened(path) || GetFileSystem().Exists(path));
}

// ---- Folders ----

AssetManager::Folders::Folders() : assetFolder(PathRoot::AppData, ""), downloadFolder(PathRoot::AppData, "") {}

Path AssetManager::Folders::GetImagePath(const MediaAsset& asset, bool logRefusal) const {
    return JoinChecked(assetFolder, kImagesFolder, AssetFileName(asset), logRefusal);
}

Path AssetManager::Folders::GetImageFolder() const { return Path(assetFolder, kImagesFolder); }

// Mirrors RequestImage, which fails an image without a URL before looking for its file, so a look
// ahead must not name one either.
Path AssetManager::Folders::GetImageFileToLoad(const MediaAsset& asset) const {
    if (asset.onlineAssetUrl.empty()) return EmptyPath();
    return GetImagePath(asset, /*logRefusal=*/false);
}

// Videos are named after their URL alone; the asset's ids play no part here.
Path AssetManager::Folders::GetVideoPath(const MediaAsset& asset) const {
    if (asset.onlineAssetUrl.empty()) return EmptyPath();
    return JoinChecked(assetFolder, kVideosFolder, UrlFileName(asset.onlineAssetUrl));
}

Path AssetManager::Folders::GetVideoThumbnailPath(const MediaAsset& asset, int videoType) const {
    std::string name;
    // `videoType` is a plain number, and Sound, Other and numbers outside the enumeration all take
    // the default branch.
    switch (static_cast<VideoKind>(videoType)) {
        case VideoKind::YouTube:
        case VideoKind::Vimeo: name = asset.onlineAssetId; break;
        case VideoKind::File: name = UrlFileName(asset.onlineAssetUrl); break;
        default: return EmptyPath();
    }
    // Tested before the prefix and extension are added, because "thumb_.jpg" would no longer look
    // empty and all assets without a name would share it. An id "abc" gives "thumb_abc.jpg".
    if (name.empty()) return EmptyPath();
    return JoinChecked(assetFolder, kVideosFolder, "thumb_" + name + ".jpg");
}

Path AssetManager::Folders::GetSwfPath(const MediaAsset& asset, bool builtInSymbol) const {
    const std::string name = AssetFileName(asset);
    // With both folders equal there is no shared store, and a built-in symbol lies in "swf" like
    // any other movie.
    if (builtInSymbol && downloadFolder != assetFolder) return JoinChecked(downloadFolder, kSymbolsFolder, name);
    return JoinChecked(assetFolder, kSwfFolder, name);
}

Path AssetManager::Folders::GetPdfPagePath(const std::string& pageUrl) const {
    const std::string name = UrlFileName(pageUrl);
    // JoinChecked gives the empty path for both cases and logs the unsafe name. Testing first
    // keeps such a name from being rewritten by the extension step below.
    if (name.empty() || !IsSafeFileName(name)) return JoinChecked(assetFolder, kSwfFolder, name);
    // The page's extension set again: drops trailing dots.
    Path page(PathRoot::Current, name);
    page.ChangeExtension(page.GetExtension());
    return JoinChecked(assetFolder, kSwfFolder, page.GetString());
}

Path AssetManager::Folders::GetSoundPath(const MediaAsset& asset, const std::string& audioType) const {
    Path path = JoinChecked(assetFolder, kSoundsFolder, AssetFileName(asset));
    // Leaves a refused path untouched, so that callers still recognise it by its being empty.
    if (path.IsEmpty()) return path;
    // The audio type overrides the extension taken from the URL: id "7" with a ".wav" URL and
    // "audio/mpeg" is stored as "7.mp3". Other types keep the extension they have.
    if (audioType == "audio/mpeg") {
        path.ChangeExtension("mp3");
    } else if (audioType == "audio/mp4a-latm") {
        path.ChangeExtension("m4a");
    }
    return path;
}

Path AssetManager::Folders::GetFontsFolder() const { return Path(downloadFolder, kFontsFolder); }

Path AssetManager::Folders::GetFontPath(const std::string& file) const {
    return JoinChecked(downloadFolder, kFontsFolder, file);
}

// ---- Lifecycle ----

AssetManager::AssetManager() : self_(std::make_shared<AssetManager*>(this)) {}

// Waiting requests may outlive the manager, and their removers hold a plain pointer to it, so they
// are cut loose here.
AssetManager::~AssetManager() { DetachAll(); }

// The pointers are stored before Reset, because Reset already tells the new download manager that
// an opening begins.
void AssetManager::Init(DownloadManager* downloads, FontRegistry& fonts) {
    downloads_ = downloads;
    fonts_ = &fonts;
    Reset();
}

void AssetManager::Reset() {
    // Must come before the tables are cleared, since the waiting requests are found only through
    // them.
    DetachAll();
    assets_.clear();
    fontRequests_.clear();
    // Each opening has its own total of downloaded bytes.
    if (downloads_ != nullptr) downloads_->BeginOpening();
    // The transfers run on; only the entries that waited for them go.
    for (auto& [target, followers] : transfers_) followers.clear();
    folders_ = Folders();
    // Marks callbacks handed out earlier as stale, and stops the loops in NotifyUsers and
    // ResumeFollowers when one of their callbacks caused this Reset.
    ++generation_;
}

// Only the link from each request back to the manager is cut. The lists keep their pointers, so
// the caller must drop the tables right after.
void AssetManager::DetachAll() {
    for (auto& [key, asset] : assets_) {
        for (AssetRequest* request : asset.requests) request->SetRemover(request->GetKey(), nullptr);
    }
    for (auto& [family, requests] : fontRequests_) {
        for (AssetRequest* request : requests) request->SetRemover(request->GetKey(), nullptr);
    }
}

std::string AssetManager::TableKey(AssetType type, const std::string& key) {
    // The colon keeps the kind's digits apart from a key that itself starts with digits.
    return std::to_string(static_cast<int>(type)) + ":" + key;
}

// Looks up without creating an entry. The pointer stays good until Reset clears the table.
const AssetManager::Asset* AssetManager::FindAsset(const std::string& key, AssetType type) const {
    const auto found = assets_.find(TableKey(type, key));
    return found == assets_.end() ? nullptr : &found->second;
}

// ---- Waiting lists ----

void AssetManager::Attach(const std::string& tableKey, AssetRequest* request) {
    // The remover captures `this` directly, unlike the weak share in Guarded, so it has to be
    // cleared before the manager goes.
    request->SetRemover(tableKey, [this](const std::string& key, AssetRequest* leaving) { RemoveWaiting(key, leaving); });
}

void AssetManager::RemoveWaiting(const std::string& tableKey, AssetRequest* request) {
    const auto found = assets_.find(tableKey);
    if (found == assets_.end()) return;
    std::vector<AssetRequest*>& requests = found->second.requests;
    // The others keep their order, in which they will be answered. A request that is not in the
    // list changes nothing.
    requests.erase(std::remove(requests.begin(), requests.end(), request), requests.end());
}

void AssetManager::AnswerAlone(const AssetInfo& info, bool ok, AssetRequest* request) {
    request->StopWaiting();
    // The request keeps the asset's table key but gets no remover, as no entry lists it.
    request->SetRemover(TableKey(info.type, info.id), nullptr);
    // A copy: the callback may destroy its request.
    const AssetRequest::Callback callback = request->callback;
    if (!callback) {
        Log(kLogError, kLogTagCore, StringFormat("AssetManager: a request for '%s' has no callback", info.id));
        return;
    }
    callback(info, ok);
}

void AssetManager::NotifyAssetUsers(const std::string& tableKey) {
    const auto found = assets_.find(tableKey);
    if (found == assets_.end()) {
        Log(kLogError, kLogTagCore, StringFormat("AssetManager::NotifyAssetUsers: couldn't find asset '%s'", tableKey));
        return;
    }
    NotifyUsers(tableKey, found->second);
}

// An entry stays where it is until Reset, which the generation tells: it is
// not looked up again after a callback.
void AssetManager::NotifyUsers(const std::string& tableKey, Asset& asset) {
    // Any state but Loaded is reported as failure, so the state must be final before this is
    // called.
    const bool ok = asset.state == AssetState::Loaded;
    // A copy, because a callback that resets the manager destroys the entry while `info` is still
    // in use.
    const AssetInfo info = asset.info;
    const uint64_t generation = generation_;
    // A callback may ask for more assets, destroy other waiting requests or
    // reset the manager.
    while (generation == generation_ && !asset.requests.empty()) {
        AssetRequest* request = asset.requests.front();
        // Taken off the list before the call. A callback that asks for the same key again starts a
        // nested run which answers the rest, and this loop then finds the list empty, so nobody is
        // answered twice.
        asset.requests.erase(asset.requests.begin());
        // Detached before the call, so a callback may destroy or reuse it.
        request->SetRemover(tableKey, nullptr);
        const AssetRequest::Callback callback = request->callback;
        if (!callback) {
            Log(kLogError, kLogTagCore, StringFormat("AssetManager: a request for '%s' has no callback", info.id));
            continue;
        }
        callback(info, ok);
    }
}

// ---- The core request ----

void AssetManager::DownloadAsset(const std::string& key, const std::string& url, const Path& path, AssetType type,
                                 AssetRequest* request) {
    if (request == nullptr) return;
    // A request has a single remover, so it must leave its old list before Attach ties it to a new
    // one.
    request->StopWaiting();
    const AssetInfo info{key, path, url, type};
    // Without a file name there is nothing to find; without a key there is
    // nothing to share or download, only the package's file to find.
    if (path.IsEmpty()) {
        AnswerAlone(info, false, request);
        return;
    }
    if (key.empty()) {
        const bool found = FileExists(path);
        // Warned before the answer, because the callback may destroy the request whose owner the
        // warning names.
        if (!found) WarnMissing(info, {request}, "it names no address to download it from");
        AnswerAlone(info, found, request);
        return;
    }
    const std::string tableKey = TableKey(type, key);
    // `added` is true for the first asker of this kind and key only; that call alone looks for the
    // file and starts the download.
    const auto [found, added] = assets_.try_emplace(tableKey);
    Asset& asset = found->second;
    // Listed before the outcome is known, so an answer inside this call takes the same way as a
    // later one, and a warning can name this request's owner.
    asset.requests.push_back(request);
    Attach(tableKey, request);
    if (!added) {
        // A finished entry answers at once from its stored state without looking at the disk
        // again. A pending one leaves the request in the list.
        if (asset.state != AssetState::Pending) NotifyUsers(tableKey, asset);
        return;
    }
    // The first asker's path and URL stand for the entry; those passed by requests that join later
    // are not used.
    asset.info = info;
    if (FileExists(path)) {
        asset.state = AssetState::Loaded;
        NotifyUsers(tableKey, asset);
    } else {
        FetchOrFail(tableKey);
    }
}

void AssetManager::FailAssetDownload(const std::string& key, const std::string& url, const Path& path, AssetType type,
                                     AssetRequest* request) {
    if (request == nullptr) return;
    // A missing entry only adds a log line; the request is answered with failure either way.
    if (assets_.find(TableKey(type, key)) == assets_.end()) {
        Log(kLogError, kLogTagCore, StringFormat("AssetManager::FailAssetDownload: couldn't find asset '%s'", key));
    }
    AnswerAlone(AssetInfo{key, path, url, type}, false, request);
}

// Overwrites the state without a check, so callers must know that the entry is still pending. The
// state is set first because NotifyUsers derives its answer from it.
void AssetManager::Finish(const std::string& tableKey, AssetState state) {
    const auto found = assets_.find(tableKey);
    if (found == assets_.end()) return;
    found->second.state = state;
    NotifyAssetUsers(tableKey);
}

void AssetManager::FetchOrFail(const std::string& tableKey) {
    // The entry must exist with its path and URL filled in; `at` throws for an unknown key.
    const Asset& asset = assets_.at(tableKey);
    if (downloads_ == nullptr) {
        // The warning has to come before Finish, which empties the list that the owners' names are
        // read from.
        WarnMissing(asset.info, asset.requests, "downloads are switched off");
        Finish(tableKey, AssetState::Failed);
        return;
    }
    if (!IsFetchableUrl(asset.info.url)) {
        WarnMissing(asset.info, asset.requests,
                    StringFormat("refused to fetch '%s': only http and https URLs are fetched", asset.info.url));
        Finish(tableKey, AssetState::Failed);
        return;
    }
    StartDownload(tableKey);
}

void AssetManager::WarnMissing(const AssetInfo& info, const std::vector<AssetRequest*>& requests,
                               const std::string& reason) const {
    std::vector<std::string> owners;
    for (const AssetRequest* request : requests) {
        // Requests without an owner are passed over and each name is listed once, in asking order.
        // If none has a name, the text says "an unnamed user".
        if (request == nullptr || request->owner.empty()) continue;
        if (std::find(owners.begin(), owners.end(), request->owner) == owners.end()) owners.push_back(request->owner);
    }
    std::string wantedBy = owners.empty() ? std::string("an unnamed user") : owners.front();
    // At most four names are written. With six different owners the loop adds the second to fourth
    // to the first, and the next line appends "and 2 more".
    for (size_t i = 1; i < owners.size() && i < 4; ++i) wantedBy += ", " + owners[i];
    if (owners.size() > 4) wantedBy += StringFormat(" and %i more", owners.size() - 4);
    Log(kLogWarn, kLogTagCore,
        StringFormat("AssetManager: the %s file %s, wanted by %s, is missing from the package and cannot be "
                     "downloaded: %s",
                     KindName(info.type), info.path.GetString(), wantedBy, reason));
}

void AssetManager::StartDownload(const std::string& tableKey) {
    const Asset& asset = assets_.at(tableKey);
    // Keyed by the file and not by the asset, because different URLs can end in the same file
    // name. A transfer left from before a Reset also holds its place here, so a new entry waits
    // for it too.
    const auto [transfer, started] = transfers_.try_emplace(TargetKey(asset.info.path));
    if (!started) {
        // Another entry is writing the same file: wait for it, then look
        // again.
        transfer->second.push_back(tableKey);
        return;
    }
    DownloadItem item;
    // The table key is what DownloadComplete uses to find the entry again.
    item.key = tableKey;
    item.url = asset.info.url;
    item.target = asset.info.path;
    item.kind = DownloadKindOf(asset.info.type);
    // The file stays inside the folder it belongs to, whatever links its
    // subfolders are.
    item.inside = IsBelow(asset.info.path, folders_.assetFolder) ? folders_.assetFolder : folders_.downloadFolder;
    // TransferEnded runs for an earlier document's download as well, since its place in the
    // transfer table must be freed in any case.
    item.callback = Guarded([](AssetManager& manager, bool currentDocument, const DownloadItem& done) {
        manager.TransferEnded(done, currentDocument);
    });
    downloads_->DownloadFile(item);
}

void AssetManager::TransferEnded(const DownloadItem& item, bool currentDocument) {
    std::vector<std::string> followers;
    const auto transfer = transfers_.find(TargetKey(item.target));
    if (transfer != transfers_.end()) {
        // The list is taken out and the file released before anyone is answered, so that a
        // callback or a resumed follower can start a new transfer to the same file.
        followers = std::move(transfer->second);
        transfers_.erase(transfer);
    }
    // DownloadComplete runs callbacks that may reset the manager, after which the saved followers
    // name entries that are gone.
    const uint64_t generation = generation_;
    if (currentDocument) {
        DownloadComplete(item);
    } else {
        Log(kLogError, kLogTagCore, StringFormat("AssetManager::DownloadComplete: couldn't find asset '%s'", item.key));
    }
    // Also reached after a transfer of an earlier document. Reset emptied that transfer's list, so
    // the followers here joined afterwards and belong to the current one.
    if (generation == generation_) ResumeFollowers(followers);
}

void AssetManager::DownloadComplete(const DownloadItem& item) {
    const auto found = assets_.find(item.key);
    if (found == assets_.end()) {
        Log(kLogError, kLogTagCore, StringFormat("AssetManager::DownloadComplete: couldn't find asset '%s'", item.key));
        return;
    }
    Asset& asset = found->second;
    asset.info.path = item.target;
    // Warned while the waiting requests are still listed, as the notification below removes them.
    if (item.failed && asset.state == AssetState::Pending) {
        WarnMissing(asset.info, asset.requests,
                    StringFormat("the download from '%s' failed (%s); nothing was stored", item.url,
                                 item.failure.empty() ? std::string("no reason given") : item.failure));
    }
    // A finished entry never changes state again.
    if (asset.state == AssetState::Pending) asset.state = item.failed ? AssetState::Failed : AssetState::Loaded;
    NotifyAssetUsers(item.key);
}

// Each follower first looks for the file the ended transfer may have left, then tries its own URL.
// If that transfer failed with B and C waiting, B starts a download and C, having the same target,
// queues behind B.
void AssetManager::ResumeFollowers(const std::vector<std::string>& followers) {
    const uint64_t generation = generation_;
    for (const std::string& tableKey : followers) {
        // Both calls below can run callbacks, and one of those may have reset the manager.
        if (generation != generation_) return;
        const auto found = assets_.find(tableKey);
        if (found == assets_.end() || found->second.state != AssetState::Pending) continue;
        if (FileExists(found->second.info.path)) {
            Finish(tableKey, AssetState::Loaded);
        } else {
            FetchOrFail(tableKey);
        }
    }
}

// ---- Request entry points ----

void AssetManager::RequestImage(const MediaAsset& asset, AssetRequest* request) {
    const std::string& url = asset.onlineAssetUrl;
    const Path path = folders_.GetImagePath(asset);
    // An image without a URL fails without a look at the disk, even when its ids yield a path.
    // RequestSwf instead passes the empty key on, and DownloadAsset then checks for the package's
    // file.
    if (url.empty()) {
        FailAssetDownload(url, url, path, AssetType::Image, request);
        return;
    }
    DownloadAsset(url, url, path, AssetType::Image, request);
}

void AssetManager::RequestVideo(const MediaAsset& asset, AssetRequest* request) {
    const std::string& url = asset.onlineAssetUrl;
    // Without a URL the path is empty too, so DownloadAsset answers with failure.
    DownloadAsset(url, url, folders_.GetVideoPath(asset), AssetType::Video, request);
}

void AssetManager::RequestSwf(const MediaAsset& asset, AssetRequest* request) {
    const std::string& url = asset.onlineAssetUrl;
    const bool builtInSymbol = IsBuiltInSymbol(GetBuiltInSymbolIds(), asset);
    DownloadAsset(url, url, folders_.GetSwfPath(asset, builtInSymbol), AssetType::Swf, request);
}

void AssetManager::RequestPdfPage(const MediaAsset& asset, int page, AssetRequest* request) {
    // The page's own URL is the key, so every page has its own entry and file.
    const std::string pageUrl = GetPdfPageUrl(asset.onlineAssetUrl, page);
    DownloadAsset(pageUrl, pageUrl, folders_.GetPdfPagePath(pageUrl), AssetType::Swf, request);
}

void AssetManager::RequestSound(const MediaAsset& asset, const std::string& audioType, AssetRequest* request) {
    const Path path = folders_.GetSoundPath(asset, audioType);
    // Sounds are shared by online id, so two assets with the same id use the file and URL of
    // whichever asked first.
    if (asset.onlineAssetUrl.empty() || asset.onlineAssetId.empty()) {
        FailAssetDownload(asset.onlineAssetId, asset.onlineAssetUrl, path, AssetType::Sound, request);
        return;
    }
    DownloadAsset(asset.onlineAssetId, asset.onlineAssetUrl, path, AssetType::Sound, request);
}

void AssetManager::RequestVideoThumbnail(const MediaAsset& asset, int videoType, AssetRequest* request) {
    const Path path = folders_.GetVideoThumbnailPath(asset, videoType);
    // Catches refused and empty names, and the Sound, Other and unknown types, for which
    // GetVideoThumbnailPath returns the empty path.
    if (path.GetFileName().empty()) {
        FailAssetDownload(asset.onlineAssetId, asset.onlineAssetUrl, path, AssetType::VideoThumbnail, request);
        return;
    }
    switch (static_cast<VideoKind>(videoType)) {
        case VideoKind::YouTube: GetYouTubeThumbnail(asset, request); break;
        case VideoKind::Vimeo: GetVimeoThumbnail(asset, request); break;
        case VideoKind::File: GetVideoFileThumbnail(asset, request); break;
        default:
            FailAssetDownload(asset.onlineAssetId, asset.onlineAssetUrl, path, AssetType::VideoThumbnail, request);
            break;
    }
}

void AssetManager::GetYouTubeThumbnail(const MediaAsset& asset, AssetRequest* request) {
    // The key is the thumbnail's address, while the file is named after the video's id.
    const std::string url = GetYouTubeThumbnailUrl(asset.onlineAssetId, services_);
    DownloadAsset(url, url, folders_.GetVideoThumbnailPath(asset, static_cast<int>(VideoKind::YouTube)),
                  AssetType::VideoThumbnail, request);
}

void AssetManager::GetVideoFileThumbnail(const MediaAsset& asset, AssetRequest* request) {
    const std::string url = GetVideoFileThumbnailUrl(asset.onlineAssetUrl, services_);
    DownloadAsset(url, url, folders_.GetVideoThumbnailPath(asset, static_cast<int>(VideoKind::File)),
                  AssetType::VideoThumbnail, request);
}

void AssetManager::GetVimeoThumbnail(const MediaAsset& asset, AssetRequest* request) {
    // Checked here because the code below uses the request itself before any call to
    // DownloadAsset.
    if (request == nullptr) return;
    // The id serves as key because the thumbnail's address is unknown until the details arrive.
    const std::string& key = asset.onlineAssetId;
    const Path path = folders_.GetVideoThumbnailPath(asset, static_cast<int>(VideoKind::Vimeo));
    const std::string tableKey = TableKey(AssetType::VideoThumbnail, key);
    std::shared_ptr<HTTPService> http = HTTPService::Get();
    // Joining an entry, a file in the package, and no way to ask: the core
    // request answers all three (the last with failure).
    if (path.IsEmpty() || key.empty() || assets_.count(tableKey) != 0 || FileExists(path) || downloads_ == nullptr ||
        !http) {
        DownloadAsset(key, std::string(), path, AssetType::VideoThumbnail, request);
        return;
    }
    // The entry waits, with its request attached, while the details service
    // is asked for the thumbnail's address.
    request->StopWaiting();
    // Creates the entry, which the count above showed to be absent. From now on other requests for
    // the same id join it, so the details are asked for only once.
    Asset& entry = assets_[tableKey];
    entry.info = AssetInfo{key, path, std::string(), AssetType::VideoThumbnail};
    entry.requests.push_back(request);
    Attach(tableKey, request);
    // Sent last, when the entry is complete, so the reply finds it however early it comes.
    http->Send(JSONRequest(GetVimeoDetailsUrl(key, services_), HTTPRequest::GET,
                           Guarded([tableKey](AssetManager& manager, bool currentDocument, const Json::Value& reply,
                                              bool ok) {
                               // A reply from before a Reset is dropped, since the new document
                               // may have an entry under the same table key.
                               if (currentDocument) manager.VimeoDetailsArrived(tableKey, reply, ok);
                           })));
}

void AssetManager::VimeoDetailsArrived(const std::string& tableKey, const Json::Value& reply, bool ok) {
    const auto found = assets_.find(tableKey);
    if (found == assets_.end() || found->second.state != AssetState::Pending) return;
    // A failed call and a reply without a thumbnail both end as an empty address and share the
    // failure below.
    const std::string url = ok ? ReadVideoThumbnailUrl(reply) : std::string();
    if (url.empty()) {
        Log(kLogWarn, kLogTagCore, "Vimeo detail json request failed");
        WarnMissing(found->second.info, found->second.requests, "the video details name no thumbnail");
        Finish(tableKey, AssetState::Failed);
        return;
    }
    // Fills in the URL left empty at the start; FetchOrFail checks its scheme before anything is
    // downloaded.
    found->second.info.url = url;
    FetchOrFail(tableKey);
}

}  // namespace zavra::viewer
