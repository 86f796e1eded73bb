#pragma once
// Turns a presentation document into something on screen and keeps it going
// frame by frame: reads the document, builds the scene, the path, the
// navigation system of the document's type and the presentation context
// that draws it, registers the document's sounds and fonts, asks for the
// assets in the order the path shows them and publishes a loading status
// while they arrive and are processed. Each frame it hands the input to the
// canvas interaction, runs the queued navigation calls, advances the
// navigation and the views and moves the loading status on.
//
// The viewer application owns one viewer and forwards the shell's interface
// to it.
//
// Opening is all or nothing: a document that cannot be read, that the
// document model refuses, or whose type has no navigation system changes
// nothing: the document open before stays open and navigable with its
// folders, its navigation system and its loading status, and the current
// root still names its folder.
//
// Threads: the frame thread only, except the navigator's request
// operations (any thread). The tree an opening reads the document into is
// freed on a release thread (ReleaseThread) once the document's first frame
// has been drawn; Shutdown and the destructor wait for that.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/DownloadManager.h"
#include "foundation/Path.h"
#include "foundation/platform/Event.h"
#include "viewer/DocumentText.h"
#include "viewer/ReleaseThread.h"
#include "viewer/Observable.h"
#include "viewer/OpenDocument.h"
#include "viewer/PresentationContext.h"
#include "viewer/ZavraViewerInterface.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/navigation/AsyncNavigator.h"
#include "viewer/navigation/INavigationSystem.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/Scene.h"
#include "zdom2/runtime/SharedPtr.h"

namespace Json {
class Value;
}

namespace zavra {
class FontRegistry;
class ZavraViewerConfig;
namespace platform {
class RenderWindow;
}
namespace render {
class RendererInterface;
}
}  // namespace zavra

namespace zdom2 {
class IZavra;
}  // namespace zdom2

namespace zavra::viewer {

class SoundManager;

// The published loading status.
enum LoadingStatus : int {
    kLoadingNone = 0,         // no document, or its opening has not finished
    kLoadingDownloading = 1,  // missing assets are downloading
    kLoadingAssets = 2,       // assets are being loaded into the renderer
    kLoadingProcessing = 3,   // loaded assets are being processed
    kLoadingLoaded = 4,       // everything is loaded and processed
};

class Viewer final : public ZavraViewerInterface {
public:
    struct InitParams {
        // Carried for the shell; nothing reads it.
        bool enable_follow = false;
        // Downloads write straight onto their target instead of a temporary
        // file renamed on success.
        bool disable_download_to_temp = false;
    };

    Viewer();
    ~Viewer() override;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Once, after the engine made the renderer and before any document:
    // offers the settings as a service, loads them from the engine's
    // configuration, sets up the asset manager (without downloads when
    // "viewer.assets.disable_download" is true) and the sound manager.
    void Init(const InitParams& params);

    // An empty path opens "AllTestZavra.xml" from the resources with the
    // folder "test" under the application data.
    void OpenDocumentFile(const Path& file, const Options& options, const FollowParams& follow) override;
    void OpenCheckedDocument(CheckedDocument document, const Options& options, const FollowParams& follow) override;
    void OpenFromMemory(const std::string& xml, const Options& options, const FollowParams& follow,
                        const Path& folder) override;
    bool HasUnknownElements() const override;
    IAsyncNavigator* GetNavigator() override { return &navigator_; }
    INavigationSystem* GetNavigationSystem() override { return navigationSystem_.get(); }
    void* GetReserved() override { return nullptr; }
    Observable<int>& GetLoadingStatus() override { return loadingStatus_; }
    const std::optional<PackageProblem>& GetOpenFailure() const override { return openFailure_; }

    // Once per frame, in this order; Draw between the renderer's frame begin
    // and end, Render after the end.
    void Update(const std::vector<platform::Event>& input, double deltaMs);
    void Draw(render::RendererInterface& renderer);
    void Render(render::RendererInterface& renderer);

    void OnResize(const platform::RenderWindow& window);
    // Pause and resume both sound channels.
    void OnSuspend();
    void OnResume();
    // The navigation system's presentation state, then the sounds'; nothing
    // while no navigation system exists.
    void SaveState(Json::Value& state) const;
    void RestoreState(const Json::Value& state);
    // Unloads the document and drops the navigation system, the sound
    // manager and the download-count observers.
    void Shutdown();
    // Hands each event to the canvas interaction, as Update does.
    void HandleInput(const std::vector<platform::Event>& input);

    // What the viewer application and tests read.
    bool IsDocumentOpen() const { return document_ != nullptr; }
    // Whether an opening was ever tried (succeeded or not).
    bool HasTriedToOpen() const { return triedToOpen_; }
    AsyncNavigator& GetAsyncNavigator() { return navigator_; }
    PresentationContext& GetPresentationContext() { return context_; }
    const PresentationContext& GetPresentationContext() const { return context_; }
    Scene& GetScene() { return scene_; }
    const PresentationPath& GetPath() const { return path_; }
    AssetManager& GetAssetManager() { return assets_; }
    DownloadManager& GetDownloadManager() { return downloads_; }
    SoundManager* GetSoundManager() const { return soundManager_.get(); }
    const OpenDocument* GetOpenDocument() const { return document_.get(); }
    const std::shared_ptr<ZavraViewerConfig>& GetConfig() const { return config_; }
    // The downloads of the open document: -1 before the first count.
    Observable<int>& GetCompletedDownloads() { return completedDownloads_; }
    Observable<int>& GetTotalDownloads() { return totalDownloads_; }
    double GetElapsedTime() const { return elapsedTime_; }

private:
    // Runs `open` on `folder` by its absolute name with the current root
    // there (so that "state.json" and other current-root paths resolve in
    // it); the root stays there only when `open` opened the document.
    void OpenInFolder(Path folder, const std::function<bool(const Path& folder)>& open);
    // Begins the read of the pictures folder below `folder` for the document
    // opening there (earlyPictures_).
    void ReadPictureFolderEarly(const Path& folder);
    // False, with the opening refused, before the viewer and the renderer
    // are up.
    bool CanOpen();
    // False when nothing changed.
    bool Open(const std::string& xml, const Options& options, const Path& folder);
    bool Open(DocumentText read, const Options& options, const Path& folder);
    void UnloadDocument();
    void DropNavigationSystem();
    void RequestTextFonts();
    // `unmoved`: the batch of world bounds open since the navigation's set-up;
    // it ends once the asset order is worked out.
    void FinishLoading(std::optional<WorldBoundsBatch>& unmoved);
    void StartBackgroundMusic();
    // Hands the loaded tree, if any is left, to the release thread.
    void ReleaseLoadedTree();
    void SetStatus(int status);
    // Lets the background jobs start again, if the opening held them.
    void EndJobHold();
    // Logs why the opening opened nothing, and keeps it for GetOpenFailure.
    void RefuseOpening(PackageStatus status, const std::string& message);
    // This document's downloads: those asked for since it opened.
    int DocumentDownloadTotal() const;
    int DocumentDownloadsCompleted() const;

    AsyncNavigator navigator_;
    std::unique_ptr<INavigationSystem> navigationSystem_;
    std::unique_ptr<SoundManager> soundManager_;
    DownloadManager downloads_;
    AssetManager assets_;
    std::unique_ptr<OpenDocument> document_;
    Scene scene_;
    PresentationPath path_;
    PresentationContext context_;
    Observable<int> loadingStatus_{kLoadingNone};
    std::shared_ptr<ZavraViewerConfig> config_;
    double elapsedTime_ = 0.0;
    Observable<int> completedDownloads_{-1};
    Observable<int> totalDownloads_{-1};

    FontRegistry* fonts_ = nullptr;
    bool initialized_ = false;
    bool triedToOpen_ = false;
    // The read of the pictures folder begun as a document of that folder is
    // opened, for its scene (ReadPictureFolderEarly), and the folder read.
    std::shared_ptr<Scene::EarlyPictures> earlyPictures_;
    Path earlyPictureFolder_;
    // Whether the document being opened lies in the folder it opens in
    // (OpenInFolder): the read above begins once the document is read.
    bool picturesOfFolder_ = false;
    std::optional<PackageProblem> openFailure_;
    // The download manager's counts when the open document opened.
    int downloadsRequestedBefore_ = 0;
    // The tree the open document was read into, until the frame after its
    // first; whether that first frame was rendered.
    zdom2::shared_ptr<zdom2::IZavra> loadedTree_;
    bool firstFrameRendered_ = false;
    // The background jobs wait while a document is made and its first frame
    // drawn (see Open): until the update after that frame.
    enum class JobHold { kNone, kUntilFirstFrame, kFirstFrameDrawn };
    JobHold jobHold_ = JobHold::kNone;
    // Last, so that it is the first to go: the viewer's end waits for the
    // trees handed over to be freed.
    ReleaseThread releases_;
};

}  // namespace zavra::viewer
