#include "shell/AppDelegate.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/FileAccess.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "native-viewer/bindings/ZVZavraViewer.h"
#include "platform/linux/DisplayLoss.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/PlatformFiles.h"
#include "platform/linux/SDLWindow.h"
#include "shell/ShellLog.h"
#include "shell/ZVActivityMonitorApplication.h"
#include "viewer/DocumentText.h"

namespace zavra::shell {

namespace fs = std::filesystem;

namespace {

// The running executable; argv[0] when /proc is not there.
std::string RunningProgramPath(const char* argv0) {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error && self.is_absolute()) return self.string();
    const fs::path given = fs::absolute(argv0 != nullptr ? argv0 : "", error);
    return error ? std::string(argv0 != nullptr ? argv0 : "") : given.lexically_normal().string();
}

// Replaces `target` with a copy of `source` (files and folders); false, with
// a log line, when that fails.
bool CopyReplacing(const fs::path& source, const fs::path& target) {
    std::error_code error;
    fs::copy(source, target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             error);
    if (error) {
        Log(kLogError, kLogTagShell,
            StringFormat("Failed to copy '%s' to '%s', error: '%s'", source.string(), target.string(),
                         error.message()));
        return false;
    }
    return true;
}

// SDL falls back to a window nobody sees (its offscreen or dummy driver)
// when there is no display: no window for a person to look at.
bool OnADisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::string(driver) != "offscreen" && std::string(driver) != "dummy";
}

SDL_Window* SDLWindowOf(const ZVCoreEngineView& canvas) {
    auto* window = dynamic_cast<platform::SDLWindow*>(canvas.RenderWindow());
    return window == nullptr ? nullptr : SDL_GetWindowFromID(window->GetWindowId());
}

std::string CannotShowMessage(const std::string& reason) { return "The presentation cannot be shown: " + reason + "."; }

}  // namespace

std::string ProgramHelp() {
    return "usage: zavra-viewer [package folder]\n"
           "Shows the presentation in the package folder (the folder \"contents\" beside the program when none is "
           "given).\n"
           "\n"
           "exit status:\n"
           "  0  the window was closed\n"
           "  1  the package is open in another zavra-viewer already, or its lock file cannot be used\n" +
           viewer::PackageStatusHelp() +
           "  8  the display went away while the program ran (its X server ended, or the connection to it "
           "broke)\n";
}

std::optional<ZVLaunchOptions> ZVLaunchOptions::FromCommandLine(int argc, const char* const* argv,
                                                                 std::string& error) {
    error.clear();
    ZVLaunchOptions options;
    options.programPath = RunningProgramPath(argc > 0 ? argv[0] : nullptr);
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        options.helpAsked = true;
        return options;
    }
    if (argc > 2 || (argc == 2 && (argv[1][0] == '\0' || argv[1][0] == '-'))) {
        error = ProgramHelp();
        return std::nullopt;
    }
    if (argc == 2) options.packageFolder = argv[1];
    return options;
}

ZVPathTable ZVEngineFolders::Table() const {
    return {
        {kZVZavraViewerPathAppRoot, appRoot},     {kZVZavraViewerPathResources, resources},
        {kZVZavraViewerPathDocuments, documents}, {kZVZavraViewerPathAppData, appData},
        {kZVZavraViewerPathCache, cache},         {kZVZavraViewerPathTemporary, temporary},
    };
}

AppDelegate::AppDelegate(ZVLaunchOptions options, RunLoop& loop, platform::NotificationCenter& center)
    : options_(std::move(options)), loop_(loop), center_(center) {}

AppDelegate::~AppDelegate() {
    CloseMainWindow();
    // The event logger hands its records to the structured logger.
    eventLogger.reset();
    telemetry_.reset();
    if (lockDescriptor_ >= 0) ::close(lockDescriptor_);
    if (launch_.freshPackageId) RemoveFreshFolders();
}

std::vector<std::string> AppDelegate::FreshFolders() const {
    std::vector<std::string> folders;
    for (const std::string& folder : {launch_.folders.appData, launch_.folders.cache, launch_.folders.temporary}) {
        if (!folder.empty()) folders.push_back(folder);
    }
    return folders;
}

void AppDelegate::RemoveFreshFolders() {
    // The id is a UUID made for this start: nobody else knows these folders.
    for (const std::string& folder : FreshFolders()) {
        platform::ForgetFolderOnDisplayLoss(folder);
        std::error_code error;
        fs::remove_all(folder, error);
        if (error) {
            Log(kLogWarn, kLogTagShell, StringFormat("Failed to remove '%s', error: '%s'", folder, error.message()));
        }
    }
}

std::optional<ZVPortableZavraMetadata> AppDelegate::LoadMetadataAtPath(const std::string& path,
                                                                       std::string& error) const {
    return shell::LoadMetadataAtPath(path, error);
}

bool AppDelegate::TerminateIfAlreadyRunningWithApplicationSupportURL(const std::string& folder) {
    int error = 0;
    const InstanceLock result = TakeSingleInstanceLock(folder, lockDescriptor_, error);
    if (result == InstanceLock::Taken) return true;
    // No window stands behind the message, and the message box's process
    // shares no display connection with this one.
    CloseMainWindow();
    ShowStartupError(InstanceLockMessage(result, folder, error), {folder + "/" + kLockFileName});
    return false;
}

std::optional<std::string> AppDelegate::LoadDeviceId() const {
    return shell::LoadDeviceId(platform::GetApplicationSupportDirectory());
}

bool AppDelegate::ApplicationDidFinishLaunching() {
    // Whatever can refuse the start comes before anything is made for the
    // package: its document is read as the viewer will read it, and the
    // window it would show in is made (hidden), before the package's
    // folders, lock, device id and resources.
    launch_.packageFolder = PackageFolderFor(options_.programPath, options_.packageFolder);
    return PackageCanBeShown(true) && OpenCanvas() && PrepareLaunch() && OpenMainWindow();
}

bool AppDelegate::PrepareLaunch() {
    launch_ = ZVLaunch{};
    if (!FindPackageAndTakeLock()) return false;

    const std::string programFolder = fs::path(options_.programPath).parent_path().string();
    launch_.paths.appRoot = programFolder;
    launch_.paths.resources = PrepareEngineResources();
    launch_.paths.appData = launch_.folders.appData;
    launch_.paths.cache = launch_.folders.cache;
    launch_.paths.temporary = launch_.folders.temporary;
    launch_.paths.documents = launch_.folders.temporary;
    launch_.configFile = kViewerConfigFileName;
    launch_.zavraXMLPath = launch_.packageFolder + "/" + kDocumentFileName;

    launch_.deviceId = LoadDeviceId();
    launch_.sessionId = NewUuidString();
    StartTelemetry();
    return true;
}

bool AppDelegate::OpenCanvas() {
    // Shown once the document has opened: a document that does not open
    // leaves no empty window behind its message, and nothing shows before
    // the package's folders are made.
    canvas_ = ZVCoreEngineView::Create(ZVMainWindowController::kDefaultTitle, kMainWindowWidth, kMainWindowHeight,
                                       /*hidden=*/true);
    if (canvas_ && !OnADisplay()) {
        canvas_.reset();
        launchStatus_ = viewer::kPackageNoRenderer;
        ShowStartupError(CannotShowMessage("there is no display (DISPLAY or WAYLAND_DISPLAY)"));
        return false;
    }
    if (!canvas_) {
        launchStatus_ = viewer::kPackageNoRenderer;
        ShowStartupError(CannotShowMessage("no window with OpenGL 2.1 can be opened here"));
        return false;
    }
    return true;
}

void AppDelegate::CloseMainWindow() {
    // The controller stands on the canvas, the textures and the mute
    // controller.
    mainWindowController.reset();
    pictureTextures_.reset();
    canvas_.reset();
}

bool AppDelegate::OpenMainWindow() {
    if (!canvas_ && !OpenCanvas()) return false;
    muteController_ = std::make_unique<platform::ZVMuteController>(center_);
    pictureTextures_ = std::make_unique<ZVRendererPictureTextures>();
    mainWindowController = std::make_unique<ZVMainWindowController>(
        launch_.paths.Table(), launch_.configFile, launch_.zavraXMLPath, launch_.metadata, *muteController_,
        MakeMainWindowEnvironment(
            canvas_, loop_, center_, *pictureTextures_,
            [this](const std::optional<viewer::PackageProblem>& refusal) { DocumentDidOpen(refusal); },
            std::move(checkedDocument_)));
    mainWindowController->WindowDidLoad();
    return true;
}

void AppDelegate::DocumentDidOpen(const std::optional<viewer::PackageProblem>& refusal) {
    if (!refusal) {
        if (SDL_Window* window = canvas_ ? SDLWindowOf(*canvas_) : nullptr) SDL_ShowWindow(window);
        return;
    }
    refusal_ = refusal;
    // The viewer's own words follow the document's name.
    if (refusal_->status != viewer::kPackageNoRenderer) {
        refusal_->reason = viewer::DocumentRefusedReason(launch_.zavraXMLPath, refusal_->reason);
    }
}

int AppDelegate::ShowRefusal() {
    if (!refusal_) return 0;
    // The window goes before the message shows (see ShowStartupError).
    CloseMainWindow();
    ShowStartupError(CannotShowMessage(refusal_->reason), PackagePaths());
    return refusal_->status;
}

std::vector<std::string> AppDelegate::PackagePaths() const {
    return {launch_.packageFolder, launch_.packageFolder + "/" + kDocumentFileName};
}

bool AppDelegate::PackageCanBeShown(bool readDocument) {
    viewer::CheckedDocument checked;
    const std::optional<viewer::PackageProblem> problem = readDocument
                                                              ? viewer::CheckPackage(launch_.packageFolder, &checked)
                                                              : viewer::CheckPackageFolder(launch_.packageFolder);
    if (!problem) {
        if (readDocument) checkedDocument_ = std::make_shared<viewer::CheckedDocument>(std::move(checked));
        return true;
    }
    launchStatus_ = problem->status;
    ShowStartupError(CannotShowMessage(problem->reason), PackagePaths());
    return false;
}

bool AppDelegate::FindPackageAndTakeLock() {
    launch_.packageFolder = PackageFolderFor(options_.programPath, options_.packageFolder);
    // Nothing is made for a package that cannot be shown.
    if (!PackageCanBeShown(false)) return false;
    const std::string metadataPath = launch_.packageFolder + "/" + kMetadataFileName;
    std::string error;
    launch_.metadata = LoadMetadataAtPath(metadataPath, error);
    if (!launch_.metadata) {
        // The reader names every fault but a missing file, which is no
        // fault of the file's: the system's words say so.
        Log(kLogError, kLogTagShell,
            StringFormat("Failed to load metadata from '%s', error: '%s'", metadataPath,
                         error.empty() ? std::string(std::strerror(ENOENT)) : error));
    }
    // A fresh id when the metadata is missing or its export id names no
    // single folder: new folders, and a new lock, at every such start.
    launch_.packageId = PackageIdFor(launch_.metadata);
    launch_.freshPackageId = !(launch_.metadata && launch_.metadata->exportID == launch_.packageId);
    launch_.folders = MakePackageFolders(launch_.packageFolder, launch_.packageId);
    if (launch_.freshPackageId) {
        // Also when the process has to leave at once on losing its display.
        for (const std::string& folder : FreshFolders()) platform::RemoveFolderOnDisplayLoss(folder);
    }
    return TerminateIfAlreadyRunningWithApplicationSupportURL(launch_.folders.appData);
}

std::string AppDelegate::PrepareEngineResources() const {
    const fs::path programResources = fs::path(options_.programPath).parent_path() / kEngineResourcesFolderName;
    const fs::path root = fs::path(launch_.folders.cache) / kEngineResourcesFolderName;
    std::error_code error;
    // Filled afresh at every start: the program's resources may have changed
    // since the last one, and the package may have dropped its settings.
    fs::remove_all(root, error);
    fs::create_directories(root, error);
    if (fs::is_directory(programResources, error)) {
        CopyReplacing(programResources, root);
    } else {
        Log(kLogError, kLogTagShell,
            StringFormat("The engine's resources are missing: '%s'", programResources.string()));
    }
    const fs::path packageConfig = fs::path(launch_.packageFolder) / kViewerConfigFileName;
    // A package without settings of its own is no fault. Any other file is
    // read as the engine would read it (never blocking on a FIFO, only a
    // regular file within a configuration's size), and a refusal names the
    // file and what it is.
    if (fs::status(packageConfig, error).type() == fs::file_type::not_found) return root.string();
    std::string bytes;
    std::string reason;
    if (!ReadRegularFile(packageConfig.string(), MaxFileBytes(FileRole::Configuration), bytes, reason)) {
        Log(kLogWarn, kLogTagShell, StringFormat("The package's '%s' is not used: %s", packageConfig.string(), reason));
        return root.string();
    }
    const fs::path copy = root / kViewerConfigFileName;
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    if (!(out << bytes) || !out.flush()) {
        Log(kLogError, kLogTagShell,
            StringFormat("Failed to copy '%s' to '%s', error: '%s'", packageConfig.string(), copy.string(),
                         "the copy cannot be written"));
    }
    return root.string();
}

void AppDelegate::StartTelemetry() {
    telemetry_ = ZVTelemetry::Start(ZVTelemetrySettings::Load(ZVTelemetrySettings::DefaultPath()),
                                    launch_.folders.logging, loop_);
    if (!telemetry_) return;
    ZVCommonFieldValues values;
    values.metadata = launch_.metadata;
    values.deviceId = launch_.deviceId;
    values.sessionId = launch_.sessionId;
    eventLogger = std::make_unique<ZVEventLogger>(telemetry_->Logger(), std::move(values), center_);
}

int ApplicationMain(int argc, const char* const* argv) {
    std::string usage;
    const std::optional<ZVLaunchOptions> options = ZVLaunchOptions::FromCommandLine(argc, argv, usage);
    if (!options) {
        std::fprintf(stderr, "%s", usage.c_str());
        return kUsageStatus;
    }
    if (options->helpAsked) {
        std::fputs(ProgramHelp().c_str(), stdout);
        return 0;
    }
    platform::RegisterLinuxPlatform();
    RunLoop loop;
    platform::NotificationCenter& center = platform::NotificationCenter::Default();
    ZVActivityMonitorApplication application(loop, center);
    AppDelegate delegate(*options, loop, center);
    // Losing the display ends the process at once, not through Xlib's exit()
    // (platform/linux/DisplayLoss.h).
    platform::DisplayLossWatch displayLoss(kDisplayLostStatus);
    if (!delegate.ApplicationDidFinishLaunching()) return delegate.LaunchStatus();
    {
        ZVApplicationMain mainLoop({delegate.Canvas().get(), delegate.mainWindowController.get(), &application, &loop,
                                    &center});
        // A document that does not open ends the loop as closing the window
        // would: the viewer stops before the user is told.
        while (mainLoop.RunOnePass()) {
            if (delegate.Refusal()) mainLoop.Terminate();
        }
    }
    delegate.ApplicationWillTerminate();
    return delegate.ShowRefusal();
}

}  // namespace zavra::shell
