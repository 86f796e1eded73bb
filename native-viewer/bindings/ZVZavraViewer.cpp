/*
 * Runs one viewer application inside the engine on behalf of the shell. Opening checks the folder
 * table, creates the application, registers a ready callback and starts the engine; the document
 * itself is opened later, when that callback runs DocumentReady, which also attaches the observers
 * that feed the delegate. Callbacks reach the bridge through a weak reference to a shared anchor,
 * so they may outlive it. Navigation calls and queries go straight to the application and fall
 * back to a warning or a neutral value when there is nothing to ask. Stop undoes the start: it
 * drains and shuts down the engine before the application is deleted.
 */
#include "native-viewer/bindings/ZVZavraViewer.h"

#include <array>
#include <utility>

#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/Log.h"
#include "foundation/Path.h"
#include "foundation/platform/EventQueue.h"
#include "viewer/navigation/AsyncNavigator.h"
#include "viewer/navigation/INavigationSystem.h"

namespace zavra::shell {
namespace {

// The folder keys in the order of the engine's roots.
constexpr std::array<const char*, 6> kRootKeys = {
    kZVZavraViewerPathAppRoot, kZVZavraViewerPathResources, kZVZavraViewerPathDocuments,
    kZVZavraViewerPathAppData, kZVZavraViewerPathCache,     kZVZavraViewerPathTemporary};

void Warn(const char* operation) {
    Log(kLogWarn, kLogTagCore, StringFormat("ZVZavraViewer::%s: no document is open", operation));
}

}  // namespace

ZVLoadingStatus ConvertLoadingStatus(int status) {
    switch (status) {
        case 0: return ZVLoadingStatusNone;
        case 1: return ZVLoadingStatusDownloading;
        case 2: return ZVLoadingStatusLoading;
        case 3: return ZVLoadingStatusProcessing;
        case 4: return ZVLoadingStatusLoaded;
        default:
            Log(kLogError, kLogTagCore, StringFormat("Unknown LoadingStatus: %d", status));
            return ZVLoadingStatusNone;
    }
}

// The anchor is owned here alone; callbacks hold only weak references to it. The view must not be
// null, because Stop, and so the destructor, uses it unconditionally.
ZVZavraViewer::ZVZavraViewer(Paths paths, std::optional<std::string> configFile, bool useSharedAssets,
                             std::shared_ptr<ZVCoreEngineView> view)
    : paths_(std::move(paths)),
      configFile_(std::move(configFile)),
      useSharedAssets_(useSharedAssets),
      view_(std::move(view)),
      anchor_(std::make_shared<Anchor>(Anchor{this})) {}

ZVZavraViewer::~ZVZavraViewer() {
    // Cleared before Stop, whose engine updates can still fire callbacks: they then find no bridge
    // and do not call the delegate with an object being destroyed. An explicit Stop leaves the
    // anchor set, so the delegate can still hear of changes during those last updates.
    anchor_->bridge = nullptr;
    // An engine left running would update a deleted application on the
    // view's next frame: whoever forgot Stop gets it here.
    Stop();
}

bool ZVZavraViewer::OpenZavra(const std::string& documentPath, const std::string& oid) {
    // Checked before anything is created, so a missing folder leaves the bridge as it was and the
    // at() lookups in StartEngine cannot throw.
    for (const char* key : kRootKeys) {
        if (paths_.count(key) == 0) {
            Log(kLogError, kLogTagCore, StringFormat("ZVZavraViewer::OpenZavra: the folder table has no %s", key));
            return false;
        }
    }
    viewer::IViewerApp* created = nullptr;
    viewer::CreateViewerApp({}, &created);
    // The pointer refers to an observer held by the previous application. Left set, it would make
    // DocumentReady ask the new application to remove an observer that it never had.
    loadingObserver_ = nullptr;
    viewer_.reset(created);

    // The callback keeps its own copies: the caller's texts may be gone by
    // the first frame.
    platform::SetReadyCallback([anchor = std::weak_ptr<Anchor>(anchor_), documentPath, oid] {
        // Locking keeps the anchor alive, not the bridge, hence the second test.
        if (std::shared_ptr<Anchor> held = anchor.lock(); held && held->bridge) {
            held->bridge->DocumentReady(documentPath, oid);
        }
    });
    if (!StartEngine()) return false;
    ZVCoreEngineView::InstallShellServices();
    GetEngine().SetRenderWindow(view_->RenderWindow());
    // Comes last, once the engine runs and has its render window.
    view_->SetEngineReady(true);
    return true;
}

void ZVZavraViewer::HandOver(viewer::CheckedDocument document) { handedOver_ = std::move(document); }

bool ZVZavraViewer::StartEngine() {
    EngineInitParams params;
    // Position decides the root: kRootKeys[1], the resources folder, fills rootPaths[1].
    // Reordering the keys would silently swap folders.
    for (size_t i = 0; i < kRootKeys.size(); ++i) params.rootPaths[i] = paths_.at(kRootKeys[i]);
    params.configFile = configFile_ ? Path(PathRoot::Resources, *configFile_) : Path(PathRoot::Current, "");
    params.configJson.clear();
    params.foundationInitialized = 0;

    Engine& engine = GetEngine();
    // Read before the start attempt, because afterwards IsInitialized alone cannot tell an engine
    // brought up here from one that was already running.
    const bool runningBefore = engine.IsInitialized();
    if (engine.InitWithApplication(params, viewer_.get())) {
        engineStarted_ = true;
        return true;
    }
    // A start that failed half way (the engine came up, the application
    // did not) is taken down again; an engine someone else runs is left
    // alone.
    if (!runningBefore && engine.IsInitialized()) engine.Shutdown();
    Log(kLogError, kLogTagCore, "ZVZavraViewer::OpenZavra: the engine did not start");
    return false;
}

// Opens first, then attaches observers, then reports the outcome, so the delegate is told about
// the opening when navigation and status reporting are already connected.
void ZVZavraViewer::DocumentReady(const std::string& documentPath, const std::string& oid) {
    if (!viewer_) return;
    viewer::ZavraViewerInterface::Options options;
    options.hideLogo = false;
    // The sense is inverted: useSharedAssets_ false gives assetsInDocumentFolder true.
    options.assetsInDocumentFolder = !useSharedAssets_;
    const viewer::ZavraViewerInterface::FollowParams follow = {oid, "", "", ""};
    // Emptied whether or not it matches the path below, so a handed-over document is used at most
    // once and a later ready callback reads the file.
    std::optional<viewer::CheckedDocument> checked = std::exchange(handedOver_, std::nullopt);
    if (checked && checked->file == documentPath) {
        viewer_->OpenCheckedDocument(std::move(*checked), options, follow);
    } else {
        viewer_->OpenDocumentFile(Path(PathRoot::None, documentPath), options, follow);
    }

    viewer::INavigationSystem* navigation = viewer_->GetNavigationSystem();
    if (navigation != nullptr) Observe(*navigation);
    Observable<int>& loading = viewer_->GetLoadingStatus();
    if (loadingObserver_ != nullptr) loading.RemoveObserver(loadingObserver_);
    // The observable takes ownership of the observer; the raw pointer kept here serves only to
    // remove it later.
    loadingObserver_ = loading.AddObserver(
        std::make_unique<DynamicObserver<int>>([anchor = std::weak_ptr<Anchor>(anchor_)](const int& status) {
            std::shared_ptr<Anchor> held = anchor.lock();
            if (!held || !held->bridge || !held->bridge->delegate_) return;
            held->bridge->delegate_->ZavraViewerDidChangeLoadingStatus(*held->bridge, ConvertLoadingStatus(status));
        }));

    // The observers above are attached even without a delegate, since they look it up on each
    // call. A delegate set later gets subsequent changes, but not this opening report.
    if (delegate_ == nullptr) return;
    std::optional<viewer::PackageProblem> refusal = viewer_->GetOpenFailure();
    // Without a navigation system nothing was opened, even if the viewer gave no reason; a general
    // refusal keeps the delegate from taking that for success.
    if (!refusal && navigation == nullptr) {
        refusal = viewer::PackageProblem{viewer::kPackageRefused, "the viewer opened nothing"};
    }
    delegate_->ZavraViewerDidOpenDocument(*this, refusal);
}

void ZVZavraViewer::Observe(viewer::INavigationSystem& navigation) {
    const std::weak_ptr<Anchor> anchor = anchor_;
    navigation.GetPathPositionObservable().AddObserver(
        std::make_unique<DynamicObserver<viewer::PathPosition>>([anchor](const viewer::PathPosition& position) {
            std::shared_ptr<Anchor> held = anchor.lock();
            if (!held || !held->bridge || !held->bridge->delegate_) return;
            held->bridge->delegate_->ZavraViewerDidNavigateToPathPosition(*held->bridge, position);
        }));
    navigation.GetInFlightObservable().AddObserver(
        std::make_unique<DynamicObserver<bool>>([anchor](const bool& inFlight) {
            if (!inFlight) return;
            std::shared_ptr<Anchor> held = anchor.lock();
            if (!held || !held->bridge || !held->bridge->delegate_) return;
            held->bridge->delegate_->TransitionDidBeginForZavraViewer(*held->bridge);
        }));
}

// Asked for anew on each call rather than stored, so no pointer outlives the application. Null
// means either no application or no navigation system yet.
viewer::INavigationSystem* ZVZavraViewer::NavigationSystem() const {
    return viewer_ ? viewer_->GetNavigationSystem() : nullptr;
}

void ZVZavraViewer::GoToOverview() {
    if (viewer::INavigationSystem* navigation = NavigationSystem()) return navigation->GoToOverview();
    Warn("GoToOverview");
}

void ZVZavraViewer::ZoomIn() {
    if (viewer::INavigationSystem* navigation = NavigationSystem()) return navigation->ZoomIn();
    Warn("ZoomIn");
}

void ZVZavraViewer::ZoomOut() {
    if (viewer::INavigationSystem* navigation = NavigationSystem()) return navigation->ZoomOut();
    Warn("ZoomOut");
}

void ZVZavraViewer::GoToNextPathStep() {
    // Needs only the application, not a navigation system, so a step can be requested before the
    // document has opened.
    if (viewer_) return viewer_->GetNavigator()->Next();
    Warn("GoToNextPathStep");
}

void ZVZavraViewer::GoToPreviousPathStep() {
    if (viewer_) return viewer_->GetNavigator()->Previous();
    Warn("GoToPreviousPathStep");
}

void ZVZavraViewer::GoToActionIndexAtPathStep(int32_t actionIndex, int32_t step) {
    // The order flips here: action 2 at step 5 arrives as (2, 5) and becomes PathPosition(5, 2).
    if (viewer_) return viewer_->GetNavigator()->GoToPath(viewer::PathPosition(step, actionIndex));
    Warn("GoToActionIndexAtPathStep");
}

int64_t ZVZavraViewer::NumberOfActionsAtPathStep(int32_t step) const {
    const viewer::INavigationSystem* navigation = NavigationSystem();
    return navigation ? static_cast<int64_t>(navigation->GetActionCount(step)) : 0;
}

int64_t ZVZavraViewer::PathLength() const {
    const viewer::INavigationSystem* navigation = NavigationSystem();
    return navigation ? navigation->GetPathLength() : 0;
}

int64_t ZVZavraViewer::CurrentPathStep() const {
    const viewer::INavigationSystem* navigation = NavigationSystem();
    return navigation ? navigation->GetPathPosition().step : -1;
}

int64_t ZVZavraViewer::CurrentActionIndex() const {
    const viewer::INavigationSystem* navigation = NavigationSystem();
    return navigation ? navigation->GetPathPosition().action : -1;
}

ZVLoadingStatus ZVZavraViewer::LoadingStatus() const {
    return viewer_ ? ConvertLoadingStatus(viewer_->GetLoadingStatus().Get()) : ZVLoadingStatusNone;
}

bool ZVZavraViewer::HasUnknownElements() const { return viewer_ && viewer_->HasUnknownElements(); }

// May be called repeatedly: once engineStarted_ is false the engine part is skipped, and an engine
// this bridge did not start is left running.
void ZVZavraViewer::Stop() {
    if (engineStarted_) {
        platform::Event quit;
        quit.type = platform::EventType::Quit;
        platform::PushEvent(quit);
        Engine& engine = GetEngine();
        // The work happens in Update itself. The quit event has to be queued first, since the loop
        // ends only when Update returns false.
        while (engine.Update()) {
        }
        engine.Shutdown();
        engineStarted_ = false;
        // The platform keeps the callback; with no viewer it has nothing to
        // open.
        platform::SetReadyCallback(nullptr);
    }
    view_->SetEngineReady(false);
    loadingObserver_ = nullptr;
    // Deleted only after the shutdown above, because the engine was given a plain pointer to the
    // application.
    viewer_.reset();
}

}  // namespace zavra::shell
