/*
 * Registers the fonts of a document style and fetches the font files that are not yet on disk.
 * SetFontsFromStyle walks the style and fills the registry; DownloadFonts then reads its file list
 * from that registry, so registration has to come first. Each finished transfer reaches
 * FontDownloaded, which probes the file, invalidates the registry's source and calls the requests
 * waiting under the families that use it. Waiting requests are held as plain pointers in
 * fontRequests_, and their removers keep that table free of destroyed ones.
 */
#include "viewer/assets/DocumentFonts.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/DownloadManager.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "text/FreetypeFontManager.h"
#include "viewer/assets/AssetManager.h"
#include "zdom2/session/SchemaEnumerations.h"
#include "zdom2/types/IArrayFontClass.h"
#include "zdom2/types/IArrayFontFace.h"
#include "zdom2/types/IArrayFontFamily.h"
#include "zdom2/types/IDocumentStyle.h"
#include "zdom2/types/IFontClass.h"
#include "zdom2/types/IFontFace.h"
#include "zdom2/types/IFontFamily.h"

namespace zavra::viewer {

namespace {

constexpr const char* kProbeFamily = "font file probe";

// Takes a request out of every family's list: one view's request waits for
// every family its text uses.
void EraseEverywhere(std::unordered_map<std::string, std::vector<AssetRequest*>>& table, AssetRequest* request) {
    // A list that becomes empty stays in the table under its family, so erasing requests never
    // disturbs the walk over the map.
    for (auto& [family, requests] : table) {
        requests.erase(std::remove(requests.begin(), requests.end(), request), requests.end());
    }
}

bool Contains(const std::vector<AssetRequest*>& requests, const AssetRequest* request) {
    return std::find(requests.begin(), requests.end(), request) != requests.end();
}

}  // namespace

FontFaceId MakeFontFaceId(const std::string& family, const zdom2::FontWeight& weight, const zdom2::FontStyle& style) {
    const bool bold = weight.GetCode() == zdom2::FontWeight::Bold().GetCode();
    const bool italic = style.GetCode() == zdom2::FontStyle::Italic().GetCode();
    return FontFaceId(family, bold ? FontFaceId::Weight::Bold : FontFaceId::Weight::Normal,
                      italic ? FontFaceId::Style::Italic : FontFaceId::Style::Normal);
}

// Registration and download share this name: SetFontsFromStyle registers a face under it, and
// DownloadFonts takes the registered names for both the URL and the local path.
std::string GetFontFileName(const std::string& fontSrc) {
    Path file(PathRoot::Current, fontSrc);
    file.ChangeExtension(kFontServiceWord);
    return file.GetString();
}

void ForEachStyleFont(const zdom2::shared_ptr<zdom2::IDocumentStyle>& style, const StyleFaceCallback& onFace,
                      const StyleClassCallback& onClass) {
    if (!style) return;
    const zdom2::shared_ptr<zdom2::IArrayFontFamily> families = style->GetFontFamilies();
    for (uint64_t i = 0; i < families->Size(); ++i) {
        const zdom2::shared_ptr<zdom2::IFontFamily> family = families->Get(i);
        const std::string name = family->GetName();
        const zdom2::shared_ptr<zdom2::IArrayFontFace> faces = family->GetFontFaces();
        for (uint64_t j = 0; j < faces->Size(); ++j) {
            const zdom2::shared_ptr<zdom2::IFontFace> face = faces->Get(j);
            const std::string source = face->GetFontSrc();
            // The source goes along twice, once turned into the file name and once as the document
            // spells it, since the registry takes both.
            onFace(GetFontFileName(source), MakeFontFaceId(name, face->GetFontWeight(), face->GetFontStyle()),
                   source);
        }
    }
    const zdom2::shared_ptr<zdom2::IArrayFontClass> classes = style->GetFontClasses();
    for (uint64_t i = 0; i < classes->Size(); ++i) {
        const zdom2::shared_ptr<zdom2::IFontClass> fontClass = classes->Get(i);
        onClass(fontClass->GetName(),
                MakeFontFaceId(fontClass->GetFontFamily(), fontClass->GetFontWeight(), fontClass->GetFontStyle()));
    }
}

void SetFontsFromStyle(const zdom2::shared_ptr<zdom2::IDocumentStyle>& style, FontRegistry& registry) {
    ForEachStyleFont(
        style,
        [&registry](const std::string& file, const FontFaceId& face, const std::string& source) {
            registry.SetFontSource(file, face, source);
        },
        [&registry](const std::string& className, const FontFaceId& face) { registry.SetFontClass(className, face); });
}

// The path is split at its last slash, so "/cache/fonts/a.ttf" is probed as file "a.ttf" in folder
// "/cache/fonts". A path without a slash is refused, as it names no folder to give the probe.
bool IsUsableFontFile(const std::string& absolutePath) {
    const size_t slash = absolutePath.rfind('/');
    if (absolutePath.empty() || slash == std::string::npos) return false;
    // A manager of its own, so that the probe leaves the process's loaded
    // faces alone.
    FreetypeFontManager probe;
    probe.SetFontDirectory(absolutePath.substr(0, slash));
    const FontFaceId face(kProbeFamily, 0);
    probe.SetFontSource(absolutePath.substr(slash + 1), face, "");
    // A face alone proves nothing, because a fallback can stand in for a file that does not open;
    // the fallback count has to be zero as well.
    return probe.GetFace(face) != nullptr && probe.GetFallbackCount() == 0;
}

// ---- The asset manager's web fonts ----

void AssetManager::DownloadFonts(const std::unordered_map<std::string, std::vector<AssetRequest*>>& requestsByFamily) {
    // The folder is made even when there is no download manager or registry and the method stops
    // at the next line.
    GetFileSystem().MakeDirectories(folders_.GetFontsFolder());
    if (downloads_ == nullptr || fonts_ == nullptr) return;
    // The previous waits are replaced as a whole. An empty remover makes each old request idle
    // without calling its callback; a request listed under several families is simply detached
    // several times.
    for (auto& [family, requests] : fontRequests_) {
        for (AssetRequest* request : requests) request->SetRemover(request->GetKey(), nullptr);
    }
    fontRequests_.clear();
    // Requests still waiting for something else leave that wait before any
    // joins a family here.
    for (const auto& [family, requests] : requestsByFamily) {
        for (AssetRequest* request : requests) {
            if (request != nullptr) request->StopWaiting();
        }
    }
    // This needs a loop of its own. For a request listed under families A and B, a StopWaiting
    // between the two joins would run the remover set for A and take the request out of A again.
    for (const auto& [family, requests] : requestsByFamily) {
        std::vector<AssetRequest*>& list = fontRequests_[family];
        for (AssetRequest* request : requests) {
            if (request == nullptr) continue;
            list.push_back(request);
            // Each call overwrites the request's key, so a request in several families keeps just
            // the family visited last. The remover therefore ignores the key and searches every
            // list.
            request->SetRemover(family, [this](const std::string&, AssetRequest* leaving) {
                EraseEverywhere(fontRequests_, leaving);
            });
        }
    }
    // The loop covers every registered file, not just those of the requested families. A file
    // already on disk starts no transfer and so leads to no callback.
    for (const std::string& file : fonts_->GetFontSources()) {
        const Path path = folders_.GetFontPath(file);
        if (path.IsEmpty() || FileExists(path)) continue;
        // One transfer per file, also across documents.
        if (!transfers_.try_emplace(TargetKey(path)).second) continue;
        DownloadItem item;
        item.key = file;
        item.url = services_.fontBase + file;
        item.target = path;
        item.kind = DownloadKind::Font;
        // A fonts folder that links out of the download folder takes nothing.
        item.inside = folders_.downloadFolder;
        // The transfer entry is erased first, on success and failure alike, so that a later
        // DownloadFonts can start the same file again.
        item.callback = Guarded([](AssetManager& manager, bool, const DownloadItem& done) {
            manager.transfers_.erase(TargetKey(done.target));
            manager.FontDownloaded(done);
        });
        downloads_->DownloadFile(item);
    }
}

// Returns a copy, and looks up with find so that asking for an unknown family adds no empty entry
// to the table.
std::vector<AssetRequest*> AssetManager::GetFontRequests(const std::string& family) const {
    const auto found = fontRequests_.find(family);
    return found == fontRequests_.end() ? std::vector<AssetRequest*>() : found->second;
}

// Requests are called only for a file that passed the probe. After a failed or refused download
// they stay listed and hear nothing about that file.
void AssetManager::FontDownloaded(const DownloadItem& item) {
    const std::string target = item.target.GetString();
    if (item.failed) {
        Log(kLogError, kLogTagCore,
            StringFormat("AssetManager: font download id: %s url: %s to path: %s FAILED", item.key, item.url, target));
        return;
    }
    const std::string absolute = GetFileSystem().GetAbsolutePath(item.target);
    if (!IsUsableFontFile(absolute)) {
        // Removed, so that a later opening fetches it again; until then the
        // registry's fallback face stands in.
        GetFileSystem().Remove(item.target);
        Log(kLogError, kLogTagCore,
            StringFormat("AssetManager: font download id: %s url: %s is not a font; removed %s", item.key, item.url,
                         target));
        return;
    }
    if (fonts_ == nullptr) return;
    // This precedes the callbacks, so the registry already knows of the new file when the waiting
    // views are called.
    fonts_->InvalidateFontSource(item.key);
    Log(kLogInfo, kLogTagCore, StringFormat("AssetManager: font %s downloaded to %s successfully", item.key, target));
    const AssetInfo info{item.key, folders_.GetFontPath(item.key), item.url, AssetType::Font};
    // One file can serve several faces of one family, such as normal and bold; collecting distinct
    // names calls a request once per family instead of once per face. A request waiting under two
    // families that share the file is still called for each.
    std::vector<std::string> families;
    for (const FontFaceId& face : fonts_->GetFacesForSource(item.key)) {
        if (std::find(families.begin(), families.end(), face.GetFamily()) == families.end()) {
            families.push_back(face.GetFamily());
        }
    }
    // A callback can change generation_; the loop then stops before it touches the tables again.
    const uint64_t generation = generation_;
    for (const std::string& family : families) {
        const auto found = fontRequests_.find(family);
        if (found == fontRequests_.end()) continue;
        // A callback may destroy other views' requests: each is called only
        // while it is still listed.
        const std::vector<AssetRequest*> requests = found->second;
        for (AssetRequest* request : requests) {
            if (generation != generation_) return;
            // The family is looked up again for each request, since an earlier callback may have
            // replaced the table. Contains compares addresses without following them, so a pointer
            // to a destroyed request is dropped here unread.
            const auto current = fontRequests_.find(family);
            if (current == fontRequests_.end() || !Contains(current->second, request)) continue;
            // The function is copied because the call may destroy the request or assign it another
            // callback while it runs. The request stays listed afterwards and is called again for
            // the next file of its families.
            const AssetRequest::Callback callback = request->callback;
            if (callback) callback(info, true);
        }
    }
}

}  // namespace zavra::viewer
