#include "viewer/Viewer.h"

#include <json/json.h>

#include <algorithm>
#include <unordered_map>

#include "foundation/Config.h"
#include "foundation/FileSystem.h"
#include "foundation/HostInterface.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/FrameStats.h"
#include "render/Renderer.h"
#include "render/RendererInterface.h"
#include "text/FontManager.h"
#include "viewer/DocumentText.h"
#include "viewer/SoundManager.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/assets/DocumentFonts.h"
#include "viewer/navigation/classic/NavigationSystem.h"
#include "viewer/navigation/kolvo/NavigationSystem.h"
#include "viewer/views/LoadingIndicator.h"
#include "viewer/views/TextLayoutAhead.h"
#include "zdom2/session/Session.h"
#include "zdom2/types/IMaybeSound.h"
#include "zdom2/types/IMaybeString.h"
#include "zdom2/types/ISound.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {

namespace viewer_detail {

constexpr const char* kTestDocument = "AllTestZavra.xml";
constexpr const char* kTestFolder = "test";
// The longest the background jobs wait for an opened document's first
// frame: well beyond the opening and first frame of the largest documents.
constexpr double kFirstFrameJobHoldMs = 3000.0;

void LogCore(unsigned level, const std::string& message) { Log(level, kLogTagCore, message); }

// The host's download hooks, looked up at each change.
void TellHostTotal(int count) {
    if (std::shared_ptr<HostInterface> host = HostInterface::Get()) host->OnTotalDownloadsChanged(unsigned(count));
}
void TellHostCompleted(int count) {
    if (std::shared_ptr<HostInterface> host = HostInterface::Get()) {
        host->OnCompletedDownloadsChanged(unsigned(count));
    }
}

}  // namespace viewer_detail

using viewer_detail::LogCore;

Viewer::Viewer()
    : context_(PresentationContext::ViewerViews(), PresentationContext::ViewerLogoView(),
               PresentationContext::ViewerCanvasInteraction()),
      config_(std::make_shared<ZavraViewerConfig>()) {}

Viewer::~Viewer() {
    // The navigation system listens to the scene and moves the context's
    // camera; it goes before both. The views hold asset requests; they go
    // before the asset manager.
    DropNavigationSystem();
    context_.Reset();
    scene_.Clear();
    document_.reset();
}

void Viewer::Init(const InitParams& params) {
    // The registry outlives the viewer: it hands out this viewer's settings
    // only while the viewer lives, and nothing afterwards.
    std::weak_ptr<ZavraViewerConfig> config = config_;
    ZavraViewerConfig::Register([config] { return config.lock(); });
    config_->Load(zavra::GetConfig());

    fonts_ = render::GetFontManager();
    if (fonts_ == nullptr) {
        LogCore(kLogError, "ZavraViewer::Init: no renderer font manager; documents cannot be opened");
        return;
    }
    assets_.Init(config_->disableDownload ? nullptr : &downloads_, *fonts_);
    soundManager_ = std::make_unique<SoundManager>();
    downloads_.SetDownloadToTemp(!params.disable_download_to_temp);

    totalDownloads_.AddObserver(MakeObserver<int>(&viewer_detail::TellHostTotal));
    completedDownloads_.AddObserver(MakeObserver<int>(&viewer_detail::TellHostCompleted));
    elapsedTime_ = 0.0;
    initialized_ = true;
}

void Viewer::OpenDocumentFile(const Path& file, const Options& options, const FollowParams& /*follow*/) {
    FileSystem& files = GetFileSystem();
    Path documentPath = file;
    Path folder;
    if (file.IsEmpty()) {
        documentPath = Path(PathRoot::Resources, viewer_detail::kTestDocument);
        folder = Path(PathRoot::AppData, viewer_detail::kTestFolder);
        files.MakeDirectories(folder);
    } else {
        folder = file.GetParent();
    }
    triedToOpen_ = true;
    openFailure_.reset();

    int32_t size = 0;
    std::unique_ptr<char[]> text = files.ReadFile(documentPath, size, FileRole::Document);
    if (text == nullptr || size < 0) {
        // Nothing switched: the open document, if any, keeps its folder.
        RefuseOpening(kPackageUnreadable, StringFormat("Couldn't open document file: %s", documentPath.GetString()));
        return;
    }
    OpenInFolder(folder, [&](const Path& absolute) {
        return Open(std::string(text.get(), size_t(size)), options, absolute);
    });
}

void Viewer::OpenCheckedDocument(CheckedDocument document, const Options& options, const FollowParams& /*follow*/) {
    triedToOpen_ = true;
    openFailure_.reset();
    OpenInFolder(Path(PathRoot::None, document.file).GetParent(), [&](const Path& absolute) {
        return Open(std::move(document.text), options, absolute);
    });
}

void Viewer::OpenInFolder(Path folder, const std::function<bool(const Path& folder)>& open) {
    FileSystem& files = GetFileSystem();
    // The folder by its absolute name: it stays the same place when the
    // current root moves to it.
    const std::string absolute = files.GetAbsolutePath(folder);
    if (!absolute.empty()) folder = Path(PathRoot::None, absolute);

    // The current root is the document's folder while it opens ("state.json"
    // and other current-root paths resolve there) and stays so only when it
    // opened.
    const Path previousRoot = files.GetRoot(PathRoot::Current);
    files.SetCurrentRoot(folder);
    picturesOfFolder_ = true;
    if (!open(folder)) {
        files.SetCurrentRoot(previousRoot);
    }
    picturesOfFolder_ = false;
    // A document refused after its read began leaves the read unused.
    earlyPictures_.reset();
}

void Viewer::ReadPictureFolderEarly(const Path& folder) {
    AssetManager::Folders folders;
    folders.assetFolder = folder;
    Path images = folders.GetImageFolder();
    earlyPictures_ = Scene::ReadPictureFolderEarly(images);
    earlyPictureFolder_ = std::move(images);
}

void Viewer::OpenFromMemory(const std::string& xml, const Options& options, const FollowParams& /*follow*/,
                            const Path& folder) {
    triedToOpen_ = true;
    openFailure_.reset();
    Open(xml, options, folder);
}

bool Viewer::CanOpen() {
    if (initialized_ && render::GetRendererInterface() != nullptr) return true;
    RefuseOpening(kPackageNoRenderer,
                  "ZavraViewer: cannot open a document before the viewer and the renderer are initialised");
    return false;
}

bool Viewer::Open(const std::string& xml, const Options& options, const Path& folder) {
    if (!CanOpen()) return false;
    // Everything that can refuse the document comes before anything of the
    // open document is touched.
    DocumentText read;
    if (const std::optional<PackageProblem> refusal = ReadDocumentText(xml, read)) {
        RefuseOpening(refusal->status, refusal->reason);
        return false;
    }
    return Open(std::move(read), options, folder);
}

bool Viewer::Open(DocumentText read, const Options& options, const Path& folder) {
    if (!CanOpen()) return false;
    if (!read.data || !read.session) {
        // A document handed over that was never read (ReadDocumentText
        // fills both or neither).
        RefuseOpening(kPackageRefused, "Zavra could not loaded : the document has no root");
        return false;
    }
    // The package's pictures are read from here on while the scene is made,
    // on an idle processor. Not while the document is read: on two
    // processors a thread of the idle class, busy as the document's piece
    // readers start, left them sharing the opening thread's processor for
    // whole time slices while the other one idled once it was done.
    if (picturesOfFolder_) ReadPictureFolderEarly(folder);
    render::RendererInterface* renderer = render::GetRendererInterface();
    zdom2::shared_ptr<zdom2::IZavra> data = std::move(read.data);
    zdom2::shared_ptr<zdom2::Session> session = std::move(read.session);
    const bool classic = read.classic;

    // The old system acts on the old scene: it goes before the scene does,
    // and queued calls wait for the new one.
    DropNavigationSystem();
    UnloadDocument();

    // The pictures' decoding (and any other background job) waits until the
    // first frame is drawn: on a machine of few processors it would take one
    // from the building and from that frame, which the user waits for; the
    // frame draws the pictures not yet decoded as placeholders either way.
    // Bounded, for a host that draws no frame.
    GetJobSystem().Hold(viewer_detail::kFirstFrameJobHoldMs);
    jobHold_ = JobHold::kUntilFirstFrame;

    assets_.Reset();
    assets_.SetAssetFolder(folder);
    assets_.SetDownloadFolder(options.assetsInDocumentFolder ? folder : Path(PathRoot::AppData, ""));
    fonts_->SetFontDirectory(assets_.GetFolders().GetFontsFolder().GetString());
    downloadsRequestedBefore_ = downloads_.GetRequestedCount();

    // The session holds copies of everything it needs from the loaded tree,
    // which nothing reads from here on. It is freed on the release thread
    // once the first frame is drawn (Render), not beside the building nor
    // beside that frame.
    ReleaseLoadedTree();
    loadedTree_ = std::move(data);
    firstFrameRendered_ = false;
    document_ = std::make_unique<OpenDocument>(session);
    const zdom2::shared_ptr<zdom2::Zavra>& root = document_->GetRoot();
    SetFontsFromStyle(root->GetDocumentStyle(), *fonts_);
    // Read while the scene is made, which leaves the other processors idle.
    fonts_->ReadSourcesAhead();
    // The texts are laid out on the other processors while the scene is
    // made, for the views made below.
    std::optional<TextLayoutAhead> texts;
    texts.emplace(fonts_);
    texts->Run([&](const Scene::ObjectMade& made) { scene_.Load(*document_, made); });
    if (earlyPictures_ != nullptr && earlyPictureFolder_ == assets_.GetFolders().GetImageFolder()) {
        scene_.ReadPicturesEarly(std::move(earlyPictures_));
    } else {
        scene_.ReadPicturesEarly(assets_);
    }
    std::vector<zdom2::shared_ptr<zdom2::ISound>> stepSounds;
    path_.Build(root->GetPath().get(), scene_, &stepSounds);

    CameraController& camera = context_.GetCameraController();
    if (classic) {
        navigationSystem_ = std::make_unique<core::NavigationSystem>(camera, path_, *soundManager_);
    } else {
        navigationSystem_ = std::make_unique<kolvo::NavigationSystem>(camera, path_);
    }
    // Nothing moves from the views' making until they load their assets,
    // unless a font arrives at once: the scene's index, the navigation's
    // containment and the asset order share each entity's world bounds,
    // worked out once (the views ask for none while they are made).
    std::optional<WorldBoundsBatch> unmoved;
    unmoved.emplace();
    context_.Init(document_.get(), &scene_, navigationSystem_.get(), *renderer);
    texts.reset();
    if (options.hideLogo) context_.SetLogoVisible(false);
    RequestTextFonts();
    if (scene_.HasBoundsChanges()) {
        // A text laid out again moves the groups around it too.
        unmoved.reset();
        unmoved.emplace();
    }
    soundManager_->RegisterSounds(GetSounds(*document_, std::move(stepSounds)), assets_);
    navigationSystem_->Init(scene_);
    navigator_.SetNavigationSystem(navigationSystem_.get());
    FinishLoading(unmoved);
    return true;
}

void Viewer::DropNavigationSystem() {
    navigator_.SetNavigationSystem(nullptr);
    navigationSystem_.reset();
}

void Viewer::UnloadDocument() {
    EndJobHold();
    context_.Reset();
    scene_.Clear();
    document_.reset();
    SetStatus(kLoadingNone);
}

void Viewer::RequestTextFonts() {
    const std::unordered_map<std::string, std::vector<AssetRequest*>> requests = context_.GetViews().GetTextFontRequests();
    if (!requests.empty()) assets_.DownloadFonts(requests);
}

void Viewer::FinishLoading(std::optional<WorldBoundsBatch>& unmoved) {
    context_.LoadLogo(assets_);
    scene_.LoadAssets(path_, assets_, unmoved);
    navigationSystem_->UpdateConstraints();
    StartBackgroundMusic();

    const int total = DocumentDownloadTotal();
    if (total > 0) {
        SetStatus(kLoadingDownloading);
        completedDownloads_.Set(DocumentDownloadsCompleted());
        totalDownloads_.Set(total);
        LogCore(kLogInfo, StringFormat("ZavraViewer::FinishLoading: start downloading %d items", total));
    } else {
        SetStatus(kLoadingAssets);
        completedDownloads_.Set(1);
        totalDownloads_.Set(1);
    }
}

void Viewer::StartBackgroundMusic() {
    const zdom2::shared_ptr<zdom2::IMaybeSound> maybe = document_->GetRoot()->GetBackgroundSound();
    if (!maybe || !maybe->IsJust()) return;
    const zdom2::shared_ptr<zdom2::ISound> sound = maybe->FromJust();
    if (!sound) return;
    const zdom2::shared_ptr<zdom2::IMaybeString> id = sound->GetOnlineAssetId();
    if (!id || !id->IsJust() || id->FromJust().empty()) return;
    soundManager_->Load(SoundManager::kBackgroundMusic, id->FromJust());
    soundManager_->Play(SoundManager::kBackgroundMusic);
}

int Viewer::DocumentDownloadTotal() const {
    return std::max(0, downloads_.GetRequestedCount() - downloadsRequestedBefore_);
}

int Viewer::DocumentDownloadsCompleted() const {
    // Downloads of an earlier document may still run; until they end, this
    // document's are not all counted done.
    const int total = DocumentDownloadTotal();
    return std::max(0, total - std::min(total, downloads_.GetPendingCount()));
}

void Viewer::RefuseOpening(PackageStatus status, const std::string& message) {
    LogCore(kLogError, message);
    openFailure_ = PackageProblem{status, message};
}

void Viewer::SetStatus(int status) {
    if (loadingStatus_.Get() == status) return;
    switch (status) {
        case kLoadingDownloading: LogCore(kLogInfo, "Loading status: downloading assets"); break;
        case kLoadingAssets: LogCore(kLogInfo, "Loading status: loading assets"); break;
        case kLoadingProcessing: LogCore(kLogInfo, "Loading status: processing assets"); break;
        case kLoadingLoaded: LogCore(kLogInfo, "Loading status: loaded"); break;
        default: break;
    }
    loadingStatus_.Set(status);
}

bool Viewer::HasUnknownElements() const { return document_ != nullptr && document_->HasUnknownElements(); }

void Viewer::EndJobHold() {
    if (jobHold_ == JobHold::kNone) return;
    jobHold_ = JobHold::kNone;
    GetJobSystem().Resume();
}

void Viewer::Update(const std::vector<platform::Event>& input, double deltaMs) {
    elapsedTime_ += deltaMs;
    // The first frame is on screen by the next update.
    if (jobHold_ == JobHold::kFirstFrameDrawn) EndJobHold();
    if (navigationSystem_ == nullptr) return;
    HandleInput(input);
    scene_.Update();
    navigator_.Update();
    // A queued call may not remove the system, but stay safe if one did.
    if (navigationSystem_ == nullptr) return;
    navigationSystem_->Update(float(deltaMs));
    context_.Update(deltaMs);
    LoadingIndicator::Spin(int(elapsedTime_));
    downloads_.ProcessCompleted();
    if (loadingStatus_.Get() == kLoadingDownloading) {
        const int total = DocumentDownloadTotal();
        const int completed = DocumentDownloadsCompleted();
        totalDownloads_.Set(total);
        completedDownloads_.Set(completed);
        if (completed == total) SetStatus(kLoadingAssets);
    }
}

void Viewer::HandleInput(const std::vector<platform::Event>& input) {
    for (const platform::Event& event : input) context_.HandleEvent(event);
}

void Viewer::Draw(render::RendererInterface& renderer) { context_.Render(renderer); }

void Viewer::ReleaseLoadedTree() {
    if (loadedTree_) releases_.Release(std::move(loadedTree_));
}

void Viewer::Render(render::RendererInterface& renderer) {
    if (jobHold_ == JobHold::kUntilFirstFrame) jobHold_ = JobHold::kFirstFrameDrawn;
    // The tree goes once the first frame is on screen: freeing it beside
    // that frame would take a processor from the frame the user waits for.
    if (loadedTree_) {
        if (firstFrameRendered_) {
            ReleaseLoadedTree();
        } else {
            firstFrameRendered_ = true;
        }
    }
    if (document_ == nullptr) return;
    const render::FrameStats* stats = renderer.GetStats();
    if (stats == nullptr) return;
    if (loadingStatus_.Get() == kLoadingAssets && stats->pendingLoads == 0) SetStatus(kLoadingProcessing);
    if (loadingStatus_.Get() == kLoadingProcessing && stats->pendingProcessing == 0) SetStatus(kLoadingLoaded);
}

void Viewer::OnResize(const platform::RenderWindow& window) { context_.OnWindowResized(window); }

void Viewer::OnSuspend() {
    if (soundManager_ != nullptr) soundManager_->PauseAll();
}

void Viewer::OnResume() {
    if (soundManager_ != nullptr) soundManager_->ResumePaused();
}

void Viewer::SaveState(Json::Value& state) const {
    if (navigationSystem_ == nullptr) return;
    navigationSystem_->SavePresentationState(state);
    if (soundManager_ != nullptr) soundManager_->SaveState(state);
}

void Viewer::RestoreState(const Json::Value& state) {
    if (navigationSystem_ == nullptr) return;
    navigationSystem_->RestorePresentationState(state);
    if (soundManager_ != nullptr) soundManager_->RestoreState(state);
}

void Viewer::Shutdown() {
    DropNavigationSystem();
    UnloadDocument();
    ReleaseLoadedTree();
    releases_.Stop();
    completedDownloads_.ClearObservers();
    totalDownloads_.ClearObservers();
    soundManager_.reset();
    initialized_ = false;
}

}  // namespace zavra::viewer
