#pragma once
// What the shell sees of the viewer: the operations that open a presentation
// and follow it (ZavraViewerInterface), the snapshot and performance-log
// output for test harnesses (ZavraViewerTestInterface), and the viewer
// application that the engine runs and the shell's viewer bridge holds
// (IViewerApp, made by CreateViewerApp).
//
// Threads: everything runs on the frame thread (the thread that runs the
// engine's update) except SaveSnapshot, which is called from another thread
// and blocks it until the frame thread has served the request.

#include <array>
#include <map>
#include <optional>
#include <string>

#include "engine/Application.h"
#include "foundation/Path.h"
#include "viewer/Observable.h"
#include "viewer/PackageStatus.h"

namespace zavra::viewer {

class IAsyncNavigator;
class INavigationSystem;
struct CheckedDocument;

class ZavraViewerInterface {
public:
    struct Options {
        bool hideLogo = false;
        // The document's assets live in its own folder (downloads go there
        // too) rather than in the application-data folder.
        bool assetsInDocumentFolder = false;
    };
    // Four texts; the first is the document id ("oid"). The viewer does not
    // read them; the viewer application names its performance log after the
    // first.
    using FollowParams = std::array<std::string, 4>;

    virtual ~ZavraViewerInterface() = default;

    // Reads the file and opens it. An empty path opens the built-in test
    // document.
    virtual void OpenDocumentFile(const Path& file, const Options& options, const FollowParams& follow) = 0;
    // Opens the document a program read and checked before it started the
    // engine (CheckPackage) as it stands, without reading its file again;
    // its folder is the checked file's.
    virtual void OpenCheckedDocument(CheckedDocument document, const Options& options,
                                     const FollowParams& follow) = 0;
    // Opens a document from its XML text; `folder` is where its assets are.
    virtual void OpenFromMemory(const std::string& xml, const Options& options, const FollowParams& follow,
                                const Path& folder) = 0;
    // False while no document is open.
    virtual bool HasUnknownElements() const = 0;
    // Valid for the viewer's whole life; queues calls until a navigation
    // system exists.
    virtual IAsyncNavigator* GetNavigator() = 0;
    // Null before a document of a supported type was opened.
    virtual INavigationSystem* GetNavigationSystem() = 0;
    // Always null: nothing of the viewer stands behind it.
    virtual void* GetReserved() = 0;
    // The loading status (0 none, 1 downloading, 2 loading, 3 processing,
    // 4 loaded); callers append observers.
    virtual Observable<int>& GetLoadingStatus() = 0;
    // Why the last opening opened nothing (the text of its log line, and the
    // status a program ends with for it); none after an opening that opened
    // the document, and before the first.
    virtual const std::optional<PackageProblem>& GetOpenFailure() const = 0;
};

class ZavraViewerTestInterface {
public:
    virtual ~ZavraViewerTestInterface() = default;

    // Writes a screenshot of the next frame rendered with an open document to
    // `name` (PNG; JPEG for the extension "jpg") and the camera state to
    // `name` + ".json"; returns once both are written, true then. Returns
    // false, with a log line, when it cannot be served: no document is open
    // and none is on its way, the engine stopped, or the caller is the frame
    // thread.
    virtual bool SaveSnapshot(const std::string& name) = 0;
    // Writes the performance log of the last opened document as JSON; false
    // (with a log line) when the file could not be written.
    virtual bool WritePerformanceLogJSON(const std::string& file) = 0;
};

class IViewerApp : public Application, public ZavraViewerInterface, public ZavraViewerTestInterface {};

// Makes the viewer application with a copy of the launch options; the caller
// owns it and deletes it after the engine has shut down.
void CreateViewerApp(const std::map<std::string, std::string>& launchOptions, IViewerApp** out);

}  // namespace zavra::viewer
