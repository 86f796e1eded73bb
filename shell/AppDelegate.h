#pragma once
// The application's delegate: the launch pass that runs once, on the main
// thread, when the main loop has started, and the answers the application
// asks of it later.
//
// The launch pass finds the package (the folder given on the command line,
// else "contents" beside the program), reads its metadata, makes the
// package's folders, takes the package's single-instance lock, reads the
// device id shared by the maker's viewers, builds the six folders the engine
// runs in, starts usage telemetry when the user's settings name a token
// host, and opens the main window: the canvas window, the main window
// controller over it, and the window's set-up, which starts the engine and
// opens the document. Everything after that belongs to the main window
// controller and the main loop (ZVApplicationMain).
//
// Linux forms: the program's folder stands for the application bundle; the
// per-package folders lie under the XDG data and cache homes and under the
// user's private temporary folder (never a shared name under /tmp); the
// engine's resources root is a per-package folder in the package's cache
// folder that holds the program's engine resources plus the package's own
// "zavra-viewer.json" when the package carries one. A start that is refused
// shows its message (a message box, or stderr without a display) and the
// program ends with its status: kRefusedStartStatus when the package runs
// already, else the status of a package that cannot be shown
// (viewer/PackageStatus.h). The package's document is read as the viewer
// reads it, and the window made, before anything is made for the package,
// so a start refused for either leaves nothing in the user's folders. The window stays hidden until the document has
// opened, so a document that does not open never shows an empty window.
//
// A package without a usable export id gets a fresh id at every start, so
// no later start finds its folders: they go when the delegate does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "platform/linux/NotificationCenter.h"
#include "platform/linux/ZVMuteController.h"
#include "shell/RunLoop.h"
#include "shell/ZVAppStartup.h"
#include "shell/ZVApplicationMain.h"
#include "shell/ZVEventLogger.h"
#include "shell/ZVMainWindowController.h"
#include "shell/ZVPortableZavraMetadata.h"
#include "shell/ZVTelemetry.h"
#include "viewer/PackageStatus.h"

namespace zavra::shell {

// The engine's resources beside the program, and its configuration file.
inline constexpr const char* kEngineResourcesFolderName = "engine_resources";
inline constexpr const char* kViewerConfigFileName = "zavra-viewer.json";
inline constexpr const char* kDocumentFileName = "zavra.xml";
inline constexpr const char* kPackageFolderName = "contents";
// The main window's first size, in points (16:9, as most presentations).
inline constexpr int32_t kMainWindowWidth = 1280;
inline constexpr int32_t kMainWindowHeight = 720;
// The exit status of a start that is refused (the package already runs, its
// lock cannot be used) and of a command line that cannot be used; a package
// that cannot be shown ends with the status the headless harness gives it.
inline constexpr int kRefusedStartStatus = 1;
inline constexpr int kUsageStatus = viewer::kPackageUsage;
// The exit status of a program whose display went away while it ran (the X
// server ended, or the connection to it broke): it ends at once, having
// removed what a quit removes (platform/linux/DisplayLoss.h).
inline constexpr int kDisplayLostStatus = 8;

// The command line and the exit statuses, as "--help" prints them.
std::string ProgramHelp();

// How the program was started.
struct ZVLaunchOptions {
    std::string programPath;                   // the executable, absolute
    std::optional<std::string> packageFolder;  // given on the command line
    bool helpAsked = false;                    // "--help" or "-h": print ProgramHelp, start nothing

    // "zavra-viewer [package folder]" or "zavra-viewer --help"; the program
    // path is the running executable's. Empty, with `error` set, for any
    // other command line.
    static std::optional<ZVLaunchOptions> FromCommandLine(int argc, const char* const* argv, std::string& error);
};

// The six folders the engine runs in, all absolute.
struct ZVEngineFolders {
    std::string appRoot;    // the program's folder
    std::string resources;  // the engine's resources root
    std::string documents;  // the same folder as `temporary`
    std::string appData;
    std::string cache;
    std::string temporary;

    // The folder table under the viewer bridge's six keys.
    ZVPathTable Table() const;
};

// What the launch pass found and made; the main window is opened with it.
struct ZVLaunch {
    std::string packageFolder;
    std::optional<ZVPortableZavraMetadata> metadata;  // none when "zavra.json" could not be read
    std::string packageId;
    // The id was made for this start (no usable export id): its folders are
    // this process's alone and go when the delegate does.
    bool freshPackageId = false;
    ZVPackageFolders folders;
    ZVEngineFolders paths;
    std::optional<std::string> deviceId;  // none when its file cannot be opened
    std::string sessionId;
    std::string configFile;    // the configuration file's name under the resources root
    std::string zavraXMLPath;  // the document
};

class AppDelegate {
public:
    // `loop` runs the telemetry timers; `center` carries the notifications
    // the usage event logger listens to. Both outlive the delegate.
    AppDelegate(ZVLaunchOptions options, RunLoop& loop,
                platform::NotificationCenter& center = platform::NotificationCenter::Default());
    // Releases the single-instance lock (the application's delegate lives
    // until the process ends; a test's may not) and removes the package's
    // folders when its id was fresh.
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch pass: the package's document read as the viewer reads it
    // and the canvas window made (hidden), then PrepareLaunch and
    // OpenMainWindow; a start refused for its document or its display has
    // made nothing for the package. False when the application must end now
    // (the user has been told why; LaunchStatus is the exit status).
    bool ApplicationDidFinishLaunching();
    // The launch pass up to the main window. False when there is no package
    // to show (no folder, no readable document in it) or the package's lock
    // is held by another process or cannot be used.
    bool PrepareLaunch();
    // Makes the canvas window (hidden until the document has opened), unless
    // OpenCanvas made it already, and the main window controller over it,
    // and sets the window up (which starts the engine and opens the
    // document). False when no window can be made (no display, no OpenGL
    // 2.1).
    bool OpenMainWindow();
    // The canvas window alone, hidden; false, with the user told why, when
    // there is no display or no OpenGL 2.1.
    bool OpenCanvas();
    // The exit status after the launch pass returned false.
    int LaunchStatus() const { return launchStatus_; }
    // Why the document is not shown, once the engine did not start or the
    // first frame could not open it; none while it opens or after it opened.
    const std::optional<viewer::PackageProblem>& Refusal() const { return refusal_; }
    // Closes the main window and tells the user why nothing is shown (a
    // message box, or stderr without a display); the exit status. Only
    // after Refusal() was set.
    int ShowRefusal();
    // Closing the main window quits the application.
    bool ApplicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // The main window controller stops the viewer on its own.
    void ApplicationWillTerminate() {}

    // The package metadata; none when the file cannot be read (`error`
    // empty) or parsed (`error` says why).
    std::optional<ZVPortableZavraMetadata> LoadMetadataAtPath(const std::string& path, std::string& error) const;
    // Takes the package's single-instance lock in `folder`; when it cannot,
    // tells the user why and returns false.
    bool TerminateIfAlreadyRunningWithApplicationSupportURL(const std::string& folder);
    // The shared device id; none when its file cannot be opened.
    std::optional<std::string> LoadDeviceId() const;

    // What the last launch pass found (empty before it ran).
    const ZVLaunch& Launch() const { return launch_; }
    // The structured logger, or null while telemetry is off.
    ZVStructuredLogger* StructuredLogger() { return telemetry_ ? &telemetry_->Logger() : nullptr; }

    // The canvas the main window shows; null before OpenMainWindow.
    const std::shared_ptr<ZVCoreEngineView>& Canvas() const { return canvas_; }

    // The usage event logger, or null while telemetry is off.
    std::unique_ptr<ZVEventLogger> eventLogger;
    // Null before OpenMainWindow.
    std::unique_ptr<ZVMainWindowController> mainWindowController;

private:
    // Steps up to the lock: the package, its metadata and id, its folders.
    bool FindPackageAndTakeLock();
    // Whether the package folder holds a document to open (and, with
    // `readDocument`, one the viewer opens, kept for it to open); tells the
    // user why not.
    bool PackageCanBeShown(bool readDocument);
    // The package folder and its document: each on lines of their own in a
    // message box.
    std::vector<std::string> PackagePaths() const;
    // The controller, its textures and the canvas window, in that order.
    void CloseMainWindow();
    void DocumentDidOpen(const std::optional<viewer::PackageProblem>& refusal);
    // The folders of a fresh package id, with everything in them.
    std::vector<std::string> FreshFolders() const;
    void RemoveFreshFolders();
    // The engine's resources root of this package, filled afresh.
    std::string PrepareEngineResources() const;
    void StartTelemetry();

    ZVLaunchOptions options_;
    RunLoop& loop_;
    platform::NotificationCenter& center_;
    ZVLaunch launch_;
    int launchStatus_ = kRefusedStartStatus;
    std::optional<viewer::PackageProblem> refusal_;
    // The document as the launch pass checked it, until the main window's
    // viewer takes it to open.
    std::shared_ptr<viewer::CheckedDocument> checkedDocument_;
    int lockDescriptor_ = -1;
    std::unique_ptr<ZVTelemetry> telemetry_;
    // The window's pieces; the controller holds on to all three.
    std::unique_ptr<platform::ZVMuteController> muteController_;
    std::shared_ptr<ZVCoreEngineView> canvas_;
    std::unique_ptr<ZVRendererPictureTextures> pictureTextures_;
};

// The program's life, standing where the platform's application main
// function would: reads the command line, makes the application object (the
// activity monitor) on the main loop, runs the delegate's launch pass, then
// the main loop until the window closes, or until the document turns out
// not to open (the user is then told why). The exit status: 0 after the
// window closed, the delegate's LaunchStatus when the launch pass ended the
// program, the refusal's status when the document did not open,
// kUsageStatus for a command line it cannot use, kDisplayLostStatus when
// the display went away under the running loop (see ProgramHelp).
int ApplicationMain(int argc, const char* const* argv);

}  // namespace zavra::shell
