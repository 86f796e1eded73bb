#pragma once
// The shell's one way into the engine and the viewer. The main window
// controller makes one bridge over its canvas view; the bridge owns the
// viewer application, starts the engine with it, opens the presentation on
// the first frame the engine renders, forwards navigation requests, answers
// path queries, reports path positions, the start of camera flights, the
// loading status and how the opening ended to its delegate, and stops the
// engine. Nothing else in the
// shell starts or stops the engine.
//
// Threads: everything on the main thread, which also draws the canvas's
// frames (ZVCoreEngineView): the ready callback and the observers run inside
// an engine update there and call the delegate right away, and the direct
// navigation calls, the queries and Stop never overlap an engine update.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "viewer/DocumentText.h"
#include "viewer/Observable.h"
#include "viewer/ZavraViewerInterface.h"
#include "viewer/navigation/PathPosition.h"

namespace zavra::shell {

// The keys of the folder table handed to the bridge: the absolute folders
// of the engine's six roots. Each key's text is its own name.
inline constexpr const char* kZVZavraViewerPathAppRoot = "kZVZavraViewerPathAppRoot";
inline constexpr const char* kZVZavraViewerPathResources = "kZVZavraViewerPathResources";
inline constexpr const char* kZVZavraViewerPathDocuments = "kZVZavraViewerPathDocuments";
inline constexpr const char* kZVZavraViewerPathAppData = "kZVZavraViewerPathAppData";
inline constexpr const char* kZVZavraViewerPathCache = "kZVZavraViewerPathCache";
inline constexpr const char* kZVZavraViewerPathTemporary = "kZVZavraViewerPathTemporary";

// The shell's loading status, value for value the viewer's.
enum ZVLoadingStatus : int64_t {
    ZVLoadingStatusNone = 0,
    ZVLoadingStatusDownloading = 1,
    ZVLoadingStatusLoading = 2,
    ZVLoadingStatusProcessing = 3,
    ZVLoadingStatusLoaded = 4,
};

// The viewer's status 0 to 4 as the shell's. Any other value is a fault of
// the caller: logged at ERROR as "Unknown LoadingStatus: %d", and reported
// as none.
ZVLoadingStatus ConvertLoadingStatus(int status);

class ZVZavraViewer;

class ZVZavraViewerDelegate {
public:
    virtual ~ZVZavraViewerDelegate() = default;
    // The path position changed (once per change).
    virtual void ZavraViewerDidNavigateToPathPosition(ZVZavraViewer& viewer, viewer::PathPosition position) = 0;
    // A camera flight began; its end is not reported.
    virtual void TransitionDidBeginForZavraViewer(ZVZavraViewer& viewer) = 0;
    // The loading status changed (once per change).
    virtual void ZavraViewerDidChangeLoadingStatus(ZVZavraViewer& viewer, ZVLoadingStatus status) = 0;
    // The first frame tried to open the document: `refusal` is none when it
    // opened, else why nothing opened (the viewer's words and the status a
    // program ends with). Nothing by default.
    virtual void ZavraViewerDidOpenDocument(ZVZavraViewer& /*viewer*/,
                                            const std::optional<viewer::PackageProblem>& /*refusal*/) {}
};

class ZVZavraViewer {
public:
    using Paths = std::map<std::string, std::string>;

    // `paths` holds the six folder keys above; `configFile` names the
    // configuration file under the resources folder (none when empty);
    // with `useSharedAssets` false a document's assets live in its own
    // folder. No viewer application exists yet.
    ZVZavraViewer(Paths paths, std::optional<std::string> configFile, bool useSharedAssets,
                  std::shared_ptr<ZVCoreEngineView> view);
    // Stops the engine this bridge started, if Stop was not called, and
    // deletes the viewer application.
    ~ZVZavraViewer();

    ZVZavraViewer(const ZVZavraViewer&) = delete;
    ZVZavraViewer& operator=(const ZVZavraViewer&) = delete;

    // Not owned; null sends nothing.
    void SetDelegate(ZVZavraViewerDelegate* delegate) { delegate_ = delegate; }
    ZVZavraViewerDelegate* Delegate() const { return delegate_; }
    const Paths& GetPaths() const { return paths_; }
    const std::optional<std::string>& ConfigFile() const { return configFile_; }
    bool UseSharedAssets() const { return useSharedAssets_; }
    const std::shared_ptr<ZVCoreEngineView>& View() const { return view_; }
    // Null before OpenZavra and after Stop.
    viewer::IViewerApp* Viewer() const { return viewer_.get(); }

    // Starts the engine with a new viewer application over the view's render
    // window; the document at `documentPath` (an absolute file path) opens
    // on the first frame the engine renders. False, with the view left not
    // ready, when a folder key is missing or the engine does not start.
    bool OpenZavra(const std::string& documentPath, const std::string& oid);
    // The document the program read and checked before it started
    // (viewer::CheckPackage): the first frame opens it as it stands instead
    // of reading the file again, when it is of the file OpenZavra names;
    // the file named is read otherwise. Given before OpenZavra.
    void HandOver(viewer::CheckedDocument document);

    // Run at once on the navigation system; nothing happens (a warning is
    // logged) before the document has opened.
    void GoToOverview();
    void ZoomIn();
    void ZoomOut();
    // Queued in the viewer's navigator; they run in the second engine update
    // after the call, also when called before the document has opened.
    void GoToNextPathStep();
    void GoToPreviousPathStep();
    void GoToActionIndexAtPathStep(int32_t actionIndex, int32_t step);

    // Path queries; before the document has opened, no actions, no steps and
    // the position (-1, -1).
    int64_t NumberOfActionsAtPathStep(int32_t step) const;
    int64_t PathLength() const;
    int64_t CurrentPathStep() const;
    int64_t CurrentActionIndex() const;
    // None without a viewer application.
    ZVLoadingStatus LoadingStatus() const;
    // False while no document is open.
    bool HasUnknownElements() const;

    // Stops the engine this bridge started (a quit record, engine updates
    // until it has handled it, shutdown), marks the view not ready and
    // deletes the viewer application.
    void Stop();

private:
    // What the callbacks the engine and the viewer keep see of the bridge:
    // cleared when the bridge goes, so a late call finds nobody.
    struct Anchor {
        ZVZavraViewer* bridge;
    };

    viewer::INavigationSystem* NavigationSystem() const;
    void DocumentReady(const std::string& documentPath, const std::string& oid);
    void Observe(viewer::INavigationSystem& navigation);
    bool StartEngine();

    Paths paths_;
    std::optional<std::string> configFile_;
    bool useSharedAssets_;
    std::shared_ptr<ZVCoreEngineView> view_;
    ZVZavraViewerDelegate* delegate_ = nullptr;
    std::unique_ptr<viewer::IViewerApp> viewer_;
    std::shared_ptr<Anchor> anchor_;
    // The document handed over, until the first frame opens it.
    std::optional<viewer::CheckedDocument> handedOver_;
    // Set while the engine runs because this bridge started it.
    bool engineStarted_ = false;
    // The loading-status observer this bridge added to the viewer, so that
    // a second first frame (an engine restart) does not add another.
    Observer<int>* loadingObserver_ = nullptr;
};

}  // namespace zavra::shell
