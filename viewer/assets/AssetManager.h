#pragma once
// Finds the media files a presentation needs (images, video files and their
// thumbnails, SWF movies, converted PDF pages, sounds, web fonts) in the
// package's asset folders or the download folder, downloads the missing ones
// once and answers every waiting request when its file is ready or has
// failed.
//
// Every asset is known by a key (its URL, or its online id for sounds and
// for the thumbnails the video-details service names). The requests of one
// key and kind share one entry, one local file and at most one download;
// an empty key shares nothing. An entry goes from pending to loaded or
// failed once and keeps its state until Reset; a request for a finished
// entry is answered inside the call.
//
// File names built from document strings and replies are checked before
// they are joined to a folder (IsSafeFileName), and only http and https URLs
// are fetched; a refused name or URL fails the request with a log line.
//
// Owner and threads: the viewer owns one manager for the run, resets it for
// every document and hands it the folders. Everything runs on the frame
// thread: requests from the views' loading steps, answers from the download
// manager's hand-out of finished downloads and from the HTTP service's
// delivery of replies. Answers for a manager that is gone, or for requests
// of a document before the last Reset, are dropped; Reset and the destructor
// detach every waiting request without calling it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Path.h"
#include "viewer/assets/AssetRequest.h"
#include "viewer/assets/AssetUrls.h"

namespace zavra {
struct DownloadItem;
class DownloadManager;
class FontRegistry;
}  // namespace zavra

namespace zavra::viewer {

struct MediaAsset;

// The video types of the video view.
enum class VideoKind : int { YouTube = 0, Vimeo = 1, File = 2, Sound = 3, Other = 4 };

class AssetManager {
public:
    enum class AssetState { Pending = 0, Loaded = 1, Failed = 2 };

    // Where assets live. Both folders start as the application-data root
    // with an empty path. Path getters return an empty path (current root,
    // empty text) when the asset yields no safe file name.
    struct Folders {
        Folders();

        // The package folder holding "images", "videos", "swf" and "sounds".
        Path assetFolder;
        // The root of "fonts" and of the shared "symbols".
        Path downloadFolder;

        // With `logRefusal` false a refused file name is not logged (for a
        // look ahead at the path a request will take).
        Path GetImagePath(const MediaAsset& asset, bool logRefusal = true) const;
        // The folder GetImagePath's files lie in: the path of a file there
        // is Path(GetImageFolder(), its name).
        Path GetImageFolder() const;
        // The file a picture's request looks for, for a look ahead (nothing
        // logged): empty without an address to ask by.
        Path GetImageFileToLoad(const MediaAsset& asset) const;
        Path GetVideoPath(const MediaAsset& asset) const;
        Path GetVideoThumbnailPath(const MediaAsset& asset, int videoType) const;
        // Built-in symbols go to the shared "symbols" folder when downloads
        // are stored apart from the package.
        Path GetSwfPath(const MediaAsset& asset, bool builtInSymbol) const;
        Path GetPdfPagePath(const std::string& pageUrl) const;
        Path GetSoundPath(const MediaAsset& asset, const std::string& audioType) const;
        Path GetFontsFolder() const;
        Path GetFontPath(const std::string& file) const;
    };

    struct Asset {
        AssetInfo info;
        AssetState state = AssetState::Pending;
        // In the order in which they asked; not owned.
        std::vector<AssetRequest*> requests;
    };

    AssetManager();
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    // `downloads` null switches downloads off. Neither is owned; both must
    // outlive the manager's use. Then Reset.
    void Init(DownloadManager* downloads, FontRegistry& fonts);
    // Detaches every waiting request without calling it, forgets every
    // entry and font request, and sets both folders back to their defaults.
    void Reset();
    void SetAssetFolder(const Path& folder) { folders_.assetFolder = folder; }
    void SetDownloadFolder(const Path& folder) { folders_.downloadFolder = folder; }
    const Folders& GetFolders() const { return folders_; }
    Path GetImagePath(const MediaAsset& asset) const { return folders_.GetImagePath(asset); }
    void SetServiceAddresses(const AssetServiceAddresses& services) { services_ = services; }
    const AssetServiceAddresses& GetServiceAddresses() const { return services_; }

    // The requests. Each takes the asker's request, whose callback is set;
    // the answer comes through it, during the call or later. A request that
    // still waits for another asset leaves that wait first.
    void RequestImage(const MediaAsset& asset, AssetRequest* request);
    void RequestVideo(const MediaAsset& asset, AssetRequest* request);
    void RequestVideoThumbnail(const MediaAsset& asset, int videoType, AssetRequest* request);
    void RequestSwf(const MediaAsset& asset, AssetRequest* request);
    void RequestPdfPage(const MediaAsset& asset, int page, AssetRequest* request);
    // Fails at once without an online id or URL.
    void RequestSound(const MediaAsset& asset, const std::string& audioType, AssetRequest* request);

    // The document's web fonts (DocumentFonts.h): creates the fonts folder,
    // keeps the text views' requests by font family and downloads every
    // registered font file missing from the folder, once per file.
    void DownloadFonts(const std::unordered_map<std::string, std::vector<AssetRequest*>>& requestsByFamily);

    // The core request: joins the key's entry, or makes it and finds the
    // file, downloads it or fails.
    void DownloadAsset(const std::string& key, const std::string& url, const Path& path, AssetType type,
                       AssetRequest* request);
    // Answers one request with failure; no entry is touched.
    void FailAssetDownload(const std::string& key, const std::string& url, const Path& path, AssetType type,
                           AssetRequest* request);
    // Answers every waiting request of an entry, those that join meanwhile
    // included, in order.
    void NotifyAssetUsers(const std::string& tableKey);
    // The completion of an asset download.
    void DownloadComplete(const DownloadItem& item);
    // The completion of a font download.
    void FontDownloaded(const DownloadItem& item);

    void GetVimeoThumbnail(const MediaAsset& asset, AssetRequest* request);
    void GetYouTubeThumbnail(const MediaAsset& asset, AssetRequest* request);
    void GetVideoFileThumbnail(const MediaAsset& asset, AssetRequest* request);

    // The entry of a key and kind, or null (for tests and the loading
    // status).
    const Asset* FindAsset(const std::string& key, AssetType type) const;
    // The font requests of a family (empty when none).
    std::vector<AssetRequest*> GetFontRequests(const std::string& family) const;

    // The entry key: the kind and the key, so that kinds never share.
    static std::string TableKey(AssetType type, const std::string& key);

private:
    // The transfer table's key of a target: its root and text.
    static std::string TargetKey(const Path& target);
    // False for the empty path, which names no file.
    static bool FileExists(const Path& path);
    void Attach(const std::string& tableKey, AssetRequest* request);
    void RemoveWaiting(const std::string& tableKey, AssetRequest* request);
    void RemoveFontRequest(const std::string& family, AssetRequest* request);
    void DetachAll();
    // Answers one request that joins no entry.
    void AnswerAlone(const AssetInfo& info, bool ok, AssetRequest* request);
    // The one warning of a file that is missing and will not arrive: its
    // kind and path, who wants it, and why.
    void WarnMissing(const AssetInfo& info, const std::vector<AssetRequest*>& requests,
                     const std::string& reason) const;
    // Downloads the entry's file, or fails the entry when there is no
    // download manager or the URL may not be fetched.
    void FetchOrFail(const std::string& tableKey);
    void StartDownload(const std::string& tableKey);
    void TransferEnded(const DownloadItem& item, bool currentDocument);
    void Finish(const std::string& tableKey, AssetState state);
    // NotifyAssetUsers of the entry at hand.
    void NotifyUsers(const std::string& tableKey, Asset& asset);
    void ResumeFollowers(const std::vector<std::string>& followers);
    void VimeoDetailsArrived(const std::string& tableKey, const Json::Value& reply, bool ok);
    // A callback that calls `work` (manager, whether no Reset came between,
    // the callback's arguments) only while this manager exists.
    template <typename Work>
    auto Guarded(Work work);

    DownloadManager* downloads_ = nullptr;
    FontRegistry* fonts_ = nullptr;
    std::unordered_map<std::string, Asset> assets_;
    std::unordered_map<std::string, std::vector<AssetRequest*>> fontRequests_;
    // The downloads in flight by target (root and text), also those of an
    // earlier document: two transfers never write one file at once. Each
    // holds the entries of the current document that wait to fetch the same
    // file.
    std::unordered_map<std::string, std::vector<std::string>> transfers_;
    Folders folders_;
    AssetServiceAddresses services_;
    // Counts the Resets, so that answers to an earlier document are dropped.
    uint64_t generation_ = 0;
    // Held only by the manager; completions keep a weak share and do nothing
    // once it is gone.
    std::shared_ptr<AssetManager*> self_;
};

template <typename Work>
auto AssetManager::Guarded(Work work) {
    return [weak = std::weak_ptr<AssetManager*>(self_), generation = generation_, work](const auto&... arguments) {
        if (const std::shared_ptr<AssetManager*> self = weak.lock()) {
            AssetManager& manager = **self;
            work(manager, manager.generation_ == generation, arguments...);
        }
    };
}

}  // namespace zavra::viewer
