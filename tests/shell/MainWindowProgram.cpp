// A program made of the main window controller and the main loop over an
// SDL canvas, for the tests that drive a real window from outside (xdotool)
// and look at it (screenshots): it opens the package at argv[1] with the
// engine's resources at argv[2] and its folders under argv[3], and prints
// one line per shell notification a test waits for, as it happens.
//
//   main_window_program <package folder> <resources folder> <work folder>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "native-viewer/bindings/ZVZavraViewer.h"
#include "platform/linux/LinuxPlatform.h"
#include "shell/RunLoop.h"
#include "shell/ZVActivityMonitorApplication.h"
#include "shell/ZVApplicationMain.h"
#include "shell/ZVMainWindowController.h"
#include "shell/ZVNotifications.h"

namespace {

using namespace zavra;
using namespace zavra::shell;

// Flushes after each line because stdout into a pipe is normally block-buffered: without it a
// waiting test would see a notification only once the buffer filled or the program ended.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The program's own name counts, so three arguments make argc 4. Wrong usage ends with 2, a
    // canvas that can't be created with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <package folder> <resources folder> <work folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path package = argv[1];
    const std::filesystem::path work = argv[3];
    platform::RegisterLinuxPlatform();

    // Documents and temporary files share one folder, so the six entries need just three folders
    // made under the work folder.
    ZVPathTable paths{{kZVZavraViewerPathAppRoot, work.string()},
                      {kZVZavraViewerPathResources, argv[2]},
                      {kZVZavraViewerPathDocuments, (work / "temporary").string()},
                      {kZVZavraViewerPathAppData, (work / "data").string()},
                      {kZVZavraViewerPathCache, (work / "cache").string()},
                      {kZVZavraViewerPathTemporary, (work / "temporary").string()}};
    // Missing parents are made too, and a folder that already exists is no error, so a work folder
    // can be used again. A real failure throws and ends the program.
    for (const char* folder : {"temporary", "data", "cache"}) std::filesystem::create_directories(work / folder);

    std::string error;
    // Metadata is optional here: an empty result goes to the controller as it is, and the program
    // carries on.
    std::optional<ZVPortableZavraMetadata> metadata = LoadMetadataAtPath((package / "zavra.json").string(), error);

    std::shared_ptr<ZVCoreEngineView> canvas = ZVCoreEngineView::Create("Zavra", 800, 600);
    if (!canvas) return 1;
    RunLoop loop;
    platform::NotificationCenter& center = platform::NotificationCenter::Default();
    platform::ZVMuteController mute(center);
    ZVRendererPictureTextures textures;
    ZVActivityMonitorApplication activityMonitor(loop, center);

    std::vector<platform::NotificationCenter::Token> tokens;
    // The inner lambda copies `line`, since the parameter is gone once `say` returns while the
    // observer is called much later.
    auto say = [&](const char* name, std::function<std::string(const platform::Notification&)> line) {
        tokens.push_back(center.AddObserver(name, nullptr, [line](const platform::Notification& n) { Say(line(n)); }));
    };
    // Observers are added before the controller exists, so that nothing posted while it is built
    // or loads its window is missed. A path length of 12 prints "loaded 12".
    say(kZavraLoadingDidEndNotification,
        [](const platform::Notification& n) { return "loaded " + std::to_string(n.IntegerValue(kPathLengthKey)); });
    say(kDidNavigateToPathStepNotification,
        [](const platform::Notification& n) { return "step " + std::to_string(n.IntegerValue(kPathStepKey)); });
    say(kNextButtonDidPressNotification, [](const platform::Notification&) { return "next button"; });
    say(kPreviousButtonDidPressNotification, [](const platform::Notification&) { return "previous button"; });
    say(kWindowDidEnterFullScreenNotification, [](const platform::Notification&) { return "full screen"; });
    say(kWindowDidExitFullScreenNotification, [](const platform::Notification&) { return "windowed"; });
    say(kInteractionDidScrollWheelNotification, [](const platform::Notification&) { return "wheel"; });
    say(kInteractionDidPressRightKeyNotification, [](const platform::Notification&) { return "right key"; });
    say(kInteractionDidPressLeftKeyNotification, [](const platform::Notification&) { return "left key"; });
    say(kApplicationWillTerminateNotification, [](const platform::Notification&) { return "terminating"; });

    {
        // The inner block ends the application first, then the controller, while the loop,
        // textures, canvas and observers they were given still exist.
        ZVMainWindowController controller(paths, std::string("zavra-viewer.json"), (package / "zavra.xml").string(),
                                          metadata, mute, MakeMainWindowEnvironment(canvas, loop, center, textures));
        controller.WindowDidLoad();
        // These are raw pointers: whatever they point to has to outlive the application.
        ZVApplicationMain::Parts parts;
        parts.canvas = canvas.get();
        parts.controller = &controller;
        parts.activityMonitor = &activityMonitor;
        parts.loop = &loop;
        parts.center = &center;
        ZVApplicationMain application(parts);
        // Printed before the loop starts, so a test knows the title to look for.
        Say("window " + controller.Title());
        application.Run();
    }
    // Observers stay registered through the teardown above, so notifications posted during it are
    // still printed. "stopped" comes last: a crash while closing leaves it out.
    tokens.clear();
    canvas.reset();
    Say("stopped");
    return 0;
}
