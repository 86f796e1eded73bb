// The viewer bridge headless: the classic sample package opens on the first
// frame drawn through the canvas view; the delegate hears every change of
// the path position once, the start of every flight and none of its ends,
// and the loading statuses; navigation moves along the path the document
// describes (read by Python's XML parser, not by our model); Stop ends the
// engine; the open options and the failures.

#include "ZavraViewerFixture.h"

#include "foundation/HostInterface.h"
#include "foundation/MediaPlayer.h"
#include "foundation/platform/EventQueue.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/HeadlessWindow.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/DocumentText.h"
#include "viewer/ViewerApp.h"

#include <algorithm>
#include <atomic>
#include <json/json.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

namespace zavra::viewer {
// Failure messages name positions.
inline std::ostream& operator<<(std::ostream& out, const std::vector<PathPosition>& positions) {
    for (const PathPosition& p : positions) out << "(" << p.step << ", " << p.action << ") ";
    return out;
}
}  // namespace zavra::viewer

namespace zavra::shell {
namespace zavra_viewer_test {

using viewer::PathPosition;

// The number of actions of each path step, as Python's XML parser reads the
// document.
std::vector<int> ActionsPerStep(const std::string& document) {
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "steps = E.parse(sys.argv[1]).getroot().find('path/array')\n"
        "print(' '.join(str(len(s.findall('actions/array/*'))) for s in steps))\n";
    std::istringstream counts(test::CommandOutput("/usr/bin/python3 -c \"" + script + "\" '" + document + "'"));
    std::vector<int> actions;
    for (int n = 0; counts >> n;) actions.push_back(n);
    return actions;
}

// Every value published by an observable, kept beside the bridge's reports.
template <typename T>
std::vector<T>* Follow(Observable<T>& observable) {
    auto kept = std::make_shared<std::vector<T>>();
    observable.AddObserver(MakeObserver<T>([kept](const T& value) { kept->push_back(value); }));
    return kept.get();  // owned by the observer, which the observable owns
}

class ZavraViewerBridge : public test::ZavraViewerFixture {
protected:
    viewer::ViewerApp& App() { return *dynamic_cast<viewer::ViewerApp*>(bridge->Viewer()); }

    // The camera's width in canvas units, from a snapshot served by the
    // frame thread (this one) to another thread.
    double CameraWidth() {
        const std::string name = folder / ("snapshot" + std::to_string(++snapshots) + ".png");
        std::atomic<bool> done{false};
        std::thread requester([&] {
            App().SaveSnapshot(name);
            done = true;
        });
        for (int i = 0; i < 600 && !done; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        requester.join();
        Json::Value state;
        std::ifstream in(name + ".json");
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &state, &errors)) << errors;
        return state["camera_width"].asDouble();
    }

    int snapshots = 0;
};

TEST_F(ZavraViewerBridge, OpensOnTheFirstFrameReportsChangesAndMovesAlongThePath) {
    const std::string document = test::SampleDocument("classic");
    const std::vector<int> actions = ActionsPerStep(document);
    ASSERT_EQ(actions.size(), 13u) << "the classic sample's path";

    MakeBridge(platform::HeadlessWindow::Create(640, 360), false);
    EXPECT_EQ(bridge->Viewer(), nullptr);
    ASSERT_TRUE(bridge->OpenZavra(document, "oid-classic"));
    ASSERT_NE(bridge->Viewer(), nullptr);
    EXPECT_TRUE(view->IsEngineReady());
    // Nothing is open before the first frame.
    EXPECT_EQ(bridge->Viewer()->GetNavigationSystem(), nullptr);
    EXPECT_EQ(bridge->PathLength(), 0);
    EXPECT_EQ(Position(), PathPosition(-1, -1));
    EXPECT_EQ(bridge->LoadingStatus(), ZVLoadingStatusNone);

    EXPECT_TRUE(delegate.openings.empty());
    Frame();
    viewer::INavigationSystem* navigation = bridge->Viewer()->GetNavigationSystem();
    ASSERT_NE(navigation, nullptr) << "the document opens on the first rendered frame";
    ASSERT_EQ(delegate.openings.size(), 1u) << "the opening is reported";
    EXPECT_FALSE(delegate.openings[0]) << delegate.openings[0]->reason;
    ASSERT_EQ(bridge->PathLength(), static_cast<int64_t>(actions.size()));
    for (size_t step = 0; step < actions.size(); ++step) {
        EXPECT_EQ(bridge->NumberOfActionsAtPathStep(static_cast<int32_t>(step)), actions[step]) << step;
    }
    EXPECT_EQ(bridge->NumberOfActionsAtPathStep(99), 0);
    EXPECT_FALSE(bridge->HasUnknownElements());
    std::vector<PathPosition>* published = Follow(navigation->GetPathPositionObservable());
    std::vector<bool>* flightFlags = Follow(navigation->GetInFlightObservable());
    const size_t positionsBefore = delegate.positions.size();
    const int flightsBefore = delegate.flights;

    // The assets are in the package: loading, processing, loaded, each
    // reported once (the opening itself set the first).
    ASSERT_TRUE(FramesUntil([&] { return bridge->LoadingStatus() == ZVLoadingStatusLoaded; }));
    EXPECT_EQ(delegate.statuses, (std::vector<int64_t>{ZVLoadingStatusProcessing, ZVLoadingStatusLoaded}));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), PathPosition(0, 0));

    // Next plays the step's next action or moves to the next step; Previous
    // takes one back; a path move lands where asked.
    // A move to another step flies there.
    struct Move {
        const char* name;
        std::function<void()> call;
        PathPosition expected;
        bool flies;
    };
    const Move moves[] = {
        {"next from an empty step", [&] { bridge->GoToNextPathStep(); }, {1, 0}, true},
        {"next plays an action", [&] { bridge->GoToNextPathStep(); }, {1, 1}, false},
        {"next plays another", [&] { bridge->GoToNextPathStep(); }, {1, 2}, false},
        {"previous", [&] { bridge->GoToPreviousPathStep(); }, {1, 1}, false},
        {"to the end of step 3", [&] { bridge->GoToActionIndexAtPathStep(actions[3], 3); }, {3, actions[3]}, true},
        {"next after a step's last action", [&] { bridge->GoToNextPathStep(); }, {4, 0}, true},
        {"previous across steps", [&] { bridge->GoToPreviousPathStep(); }, {3, actions[3]}, true},
        {"to the middle of step 10", [&] { bridge->GoToActionIndexAtPathStep(1, 10); }, {10, 1}, true},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        const size_t reports = delegate.positions.size();
        const int flights = delegate.flights;
        move.call();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Position(), move.expected);
        ASSERT_GT(delegate.positions.size(), reports);
        EXPECT_EQ(delegate.positions.back(), move.expected);
        if (move.flies) {
            EXPECT_GT(delegate.flights, flights);
        }
    }
    // Exactly one report per change: the bridge passes on what the system
    // published, no value twice in a row, none dropped.
    EXPECT_EQ(std::vector<PathPosition>(delegate.positions.begin() + positionsBefore, delegate.positions.end()),
              *published);
    for (size_t i = 1; i < delegate.positions.size(); ++i) {
        EXPECT_NE(delegate.positions[i], delegate.positions[i - 1]) << i;
    }
    // A flight's start is reported, its end is not.
    const auto starts = std::count(flightFlags->begin(), flightFlags->end(), true);
    const auto ends = std::count(flightFlags->begin(), flightFlags->end(), false);
    EXPECT_EQ(delegate.flights - flightsBefore, starts);
    EXPECT_EQ(ends, starts);

    // The overview and the zooms move the camera, not the path position.
    const double atStep = CameraWidth();
    const int flightsAtStep = delegate.flights;
    bridge->GoToOverview();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), PathPosition(10, 1));
    EXPECT_GT(delegate.flights, flightsAtStep);
    const double overview = CameraWidth();
    EXPECT_GT(overview, atStep * 1.5) << "the overview shows the whole canvas";
    bridge->ZoomIn();
    ASSERT_TRUE(Settle());
    const double zoomedIn = CameraWidth();
    EXPECT_LT(zoomedIn, overview * 0.95);
    bridge->ZoomOut();
    ASSERT_TRUE(Settle());
    EXPECT_GT(CameraWidth(), zoomedIn * 1.05);
    EXPECT_EQ(Position(), PathPosition(10, 1));
}

TEST_F(ZavraViewerBridge, StopHandsTheEngineItsQuitAndLetsGoOfEverything) {
    MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
    ASSERT_TRUE(bridge->OpenZavra(test::SampleDocument("classic"), ""));
    ASSERT_TRUE(FramesUntil([&] { return bridge->LoadingStatus() == ZVLoadingStatusLoaded; }));

    // Input still queued is handled by the last updates, the quit among
    // them: nothing is left for an engine that no longer runs.
    platform::Event key;
    key.type = platform::EventType::KeyDown;
    key.key = platform::Event::Key{platform::KeyCode::Right, 0};
    platform::PushEvent(key);
    ::zavra::test::LogCapture log;
    bridge->Stop();
    EXPECT_FALSE(GetEngine().IsInitialized());
    EXPECT_FALSE(view->IsEngineReady());
    EXPECT_EQ(bridge->Viewer(), nullptr);
    platform::Event left;
    EXPECT_FALSE(platform::PollEvent(left)) << "the quit and the key were handled";
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|Engine shutdown complete."));

    // Frames after the stop only clear; calls find no viewer.
    Frame();
    EXPECT_EQ(bridge->PathLength(), 0);
    EXPECT_EQ(bridge->LoadingStatus(), ZVLoadingStatusNone);
    bridge->GoToNextPathStep();
    bridge->ZoomIn();
    for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("ERROR|"), std::string::npos) << line;
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|ZVZavraViewer::GoToNextPathStep: no document is open"));
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|ZVZavraViewer::ZoomIn: no document is open"));
}

// The engine restarts the application: its first frame opens the document
// again, and the delegate still hears each change once.
TEST_F(ZavraViewerBridge, AfterAnEngineRestartTheDocumentOpensAgainAndEachChangeIsReportedOnce) {
    MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
    ASSERT_TRUE(bridge->OpenZavra(test::SampleDocument("classic"), "oid"));
    ASSERT_TRUE(FramesUntil([&] { return bridge->LoadingStatus() == ZVLoadingStatusLoaded; }));
    ASSERT_EQ(delegate.statuses, (std::vector<int64_t>{ZVLoadingStatusProcessing, ZVLoadingStatusLoaded}));
    const size_t heard = delegate.statuses.size();

    App().RequestRestart();
    // Opened again once the unloading was heard and the status is back at
    // loaded (the old navigation system's address says nothing: the new one
    // may be made where the old one was).
    ASSERT_TRUE(FramesUntil([&] {
        const auto& statuses = delegate.statuses;
        return std::find(statuses.begin() + std::ptrdiff_t(heard), statuses.end(), ZVLoadingStatusNone) !=
                   statuses.end() &&
               bridge->Viewer()->GetNavigationSystem() != nullptr && bridge->LoadingStatus() == ZVLoadingStatusLoaded;
    }));
    // Unloading reports none, the new opening loading, then processing and
    // loaded: each once, though the bridge subscribed a second time.
    EXPECT_EQ(delegate.statuses,
              (std::vector<int64_t>{ZVLoadingStatusProcessing, ZVLoadingStatusLoaded, ZVLoadingStatusNone,
                                    ZVLoadingStatusLoading, ZVLoadingStatusProcessing, ZVLoadingStatusLoaded}));
    ASSERT_TRUE(Settle());
    const size_t reports = delegate.positions.size();
    bridge->GoToNextPathStep();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), PathPosition(1, 0));
    EXPECT_EQ(delegate.positions.size(), reports + 1);
}

// A document that does not open is reported on the first frame with the
// viewer's words and the status a program ends with for it; nothing else
// is reported for it.
TEST_F(ZavraViewerBridge, ADocumentThatDoesNotOpenIsReportedWithItsStatus) {
    const std::string sample = ::zavra::test::ReadBytes(test::SampleDocument("classic"));
    std::string slideshow = sample;
    const std::string type = "value=\"converted-from-core\"";
    ASSERT_NE(slideshow.find(type), std::string::npos);
    slideshow.replace(slideshow.find(type), type.size(), "value=\"slideshow\"");
    const struct {
        const char* name;
        std::optional<std::string> xml;  // none: no file
        viewer::PackageStatus status;
        const char* words;  // the start of the viewer's words
    } cases[] = {
        {"no file", std::nullopt, viewer::kPackageUnreadable, "Couldn't open document file: "},
        {"half a document", sample.substr(0, sample.size() / 2), viewer::kPackageRefused,
         "Zavra could not loaded : "},
        {"a type without a navigation system", slideshow, viewer::kPackageRefused,
         "Unsupported zavra type slideshow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = folder / (std::string(c.name) + ".xml");
        if (c.xml) ::zavra::test::WriteBytes(document, *c.xml);
        delegate = test::RecordingDelegate();
        MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
        ASSERT_TRUE(bridge->OpenZavra(document, ""));
        Frame();
        Frame();
        ASSERT_EQ(delegate.openings.size(), 1u);
        ASSERT_TRUE(delegate.openings[0]);
        EXPECT_EQ(delegate.openings[0]->status, c.status);
        EXPECT_EQ(delegate.openings[0]->reason.rfind(c.words, 0), 0u) << delegate.openings[0]->reason;
        EXPECT_TRUE(delegate.statuses.empty());
        EXPECT_TRUE(delegate.positions.empty());
        bridge->Stop();
    }
}

// The document the program checked before it started opens as it was
// checked, also when its file changed since, and only for the file it was
// read from: a bridge asked for another file reads that one.
TEST_F(ZavraViewerBridge, ACheckedDocumentOpensAsCheckedAndOnlyForItsOwnFile) {
    const std::string sample = ::zavra::test::ReadBytes(test::SampleDocument("classic"));
    const std::string half = sample.substr(0, sample.size() / 2);
    const size_t steps = ActionsPerStep(test::SampleDocument("classic")).size();
    const struct {
        const char* name;
        // What the checked file holds when the bridge opens it, and the file
        // the bridge is asked for (the checked one when empty).
        std::string checkedFileThen;
        std::string otherFile;
        bool opens;
    } cases[] = {
        {"the file as checked", sample, "", true},
        {"the file broken after the check", half, "", true},
        {"the file emptied after the check", "", "", true},
        {"another file, broken", sample, half, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path package = std::filesystem::path(folder.Path()) / c.name;
        std::filesystem::create_directories(package);
        ::zavra::test::WriteBytes(package / viewer::kPackageDocumentName, sample);
        viewer::CheckedDocument checked;
        ASSERT_FALSE(viewer::CheckPackage(package.string(), &checked));
        ASSERT_EQ(checked.file, (package / viewer::kPackageDocumentName).string());
        ::zavra::test::WriteBytes(checked.file, c.checkedFileThen);
        std::string asked = checked.file;
        if (!c.otherFile.empty()) {
            asked = (package / "other.xml").string();
            ::zavra::test::WriteBytes(asked, c.otherFile);
        }

        delegate = test::RecordingDelegate();
        MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
        bridge->HandOver(std::move(checked));
        ASSERT_TRUE(bridge->OpenZavra(asked, ""));
        Frame();
        ASSERT_EQ(delegate.openings.size(), 1u);
        EXPECT_EQ(!delegate.openings[0], c.opens) << delegate.openings[0].value_or(viewer::PackageProblem{}).reason;
        EXPECT_EQ(bridge->PathLength(), c.opens ? int64_t(steps) : 0);
        bridge->Stop();
    }
}

// A bridge dropped without Stop takes its engine down with it: the view
// stays, and its next frame must not update an application that is gone.
TEST_F(ZavraViewerBridge, ABridgeDroppedWhileRunningStopsItsEngine) {
    MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
    ASSERT_TRUE(bridge->OpenZavra(test::SampleDocument("classic"), ""));
    Frame();
    ASSERT_NE(bridge->Viewer()->GetNavigationSystem(), nullptr);
    bridge.reset();
    EXPECT_FALSE(GetEngine().IsInitialized());
    EXPECT_FALSE(view->IsEngineReady());
    ::zavra::test::LogCapture log;
    Frame();
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

// Shared assets live in the application-data folder, a package's own in its
// folder; the configuration file comes from the resources folder.
TEST_F(ZavraViewerBridge, OpenOptionsFollowTheSharedAssetsFlag) {
    struct Case {
        bool useSharedAssets;
        PathRoot downloadRoot;
    };
    const std::string document = test::SampleDocument("classic");
    const std::string package = document.substr(0, document.rfind('/'));
    for (const Case& c : {Case{false, PathRoot::None}, Case{true, PathRoot::AppData}}) {
        SCOPED_TRACE(c.useSharedAssets);
        ::zavra::test::LogCapture log;
        MakeBridge(platform::HeadlessWindow::Create(320, 180), c.useSharedAssets, "zavra-viewer.json", package);
        ASSERT_TRUE(bridge->OpenZavra(document, "oid"));
        Frame();
        const viewer::AssetManager::Folders& folders = App().GetViewer().GetAssetManager().GetFolders();
        EXPECT_EQ(folders.downloadFolder.GetRoot(), c.downloadRoot);
        if (!c.useSharedAssets) {
            EXPECT_EQ(folders.downloadFolder.GetString(), package);
        }
        EXPECT_TRUE(log.Contains("INFO|zavra_log:core|Loading config file from " + package + "/zavra-viewer.json"));
        bridge->Stop();
    }
    ::zavra::test::LogCapture log;
    MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
    ASSERT_TRUE(bridge->OpenZavra(document, "oid"));
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|Config file path not configured in EngineInitParams"));
}

TEST_F(ZavraViewerBridge, AnEngineThatDoesNotStartLeavesTheViewNotReady) {
    // The engine already runs for someone else: the bridge's start fails,
    // and its stop leaves that engine alone.
    MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
    EngineInitParams params;
    for (size_t i = 0; i < params.rootPaths.size(); ++i) params.rootPaths[i] = folder / ("other" + std::to_string(i));
    ASSERT_TRUE(GetEngine().Init(params));
    EXPECT_FALSE(bridge->OpenZavra(test::SampleDocument("classic"), ""));
    EXPECT_FALSE(view->IsEngineReady());
    EXPECT_NE(bridge->Viewer(), nullptr) << "kept until Stop";
    Frame();
    EXPECT_EQ(bridge->Viewer()->GetNavigationSystem(), nullptr) << "the document never opens";
    bridge->Stop();
    EXPECT_EQ(bridge->Viewer(), nullptr);
    EXPECT_TRUE(GetEngine().IsInitialized());
    GetEngine().Shutdown();

    // A folder table without one of its six keys: nothing starts.
    ::zavra::test::LogCapture log;
    ZVZavraViewer::Paths paths = bridge->GetPaths();
    paths.erase(kZVZavraViewerPathCache);
    ZVZavraViewer partial(paths, std::nullopt, false, view);
    EXPECT_FALSE(partial.OpenZavra(test::SampleDocument("classic"), ""));
    EXPECT_EQ(partial.Viewer(), nullptr);
    EXPECT_FALSE(GetEngine().IsInitialized());
    EXPECT_TRUE(log.Contains(
        "ERROR|zavra_log:core|ZVZavraViewer::OpenZavra: the folder table has no kZVZavraViewerPathCache"));
}

class RecordingFactory final : public platform::ZVMediaPlayerFactory {
public:
    std::unique_ptr<platform::ZVMediaPlayer> CreateMediaPlayer(int64_t kind) override {
        kinds.push_back(kind);
        return nullptr;
    }
    std::vector<int64_t> kinds;
};

class RecordingHandler final : public platform::ZVURLHandler {
public:
    void OpenURL(const std::string& url) override { urls.push_back(url); }
    std::vector<std::string> urls;
};

// The window controller registers its services on the canvas class before
// or after the engine starts; the host of the running engine uses them.
TEST_F(ZavraViewerBridge, TheShellsPlayerFactoryAndLinkHandlerReachTheHost) {
    auto factory = std::make_shared<RecordingFactory>();
    RecordingHandler first, second;
    ZVCoreEngineView::SetMediaPlayerFactory(factory);
    ZVCoreEngineView::SetURLHandler(&first);
    MakeBridge(platform::HeadlessWindow::Create(320, 180), false);
    ASSERT_TRUE(bridge->OpenZavra(test::SampleDocument("classic"), ""));
    auto host = std::dynamic_pointer_cast<platform::LinuxHost>(HostInterface::Get());
    ASSERT_NE(host, nullptr);
    host->SetUrlOpener(platform::UrlOpener("/bin/true"));

    host->CreateMediaPlayer(kMediaLocalVideo);
    host->CreateMediaPlayer(kMediaLocalAudio);
    EXPECT_EQ(factory->kinds, (std::vector<int64_t>{platform::kPlayerMovie, platform::kPlayerAudio}));
    host->OpenURL("https://example.org/a");
    ZVCoreEngineView::SetURLHandler(&second);
    host->OpenURL("https://example.org/b");
    ZVCoreEngineView::SetURLHandler(nullptr);
    host->OpenURL("https://example.org/c");
    EXPECT_EQ(first.urls, (std::vector<std::string>{"https://example.org/a"}));
    EXPECT_EQ(second.urls, (std::vector<std::string>{"https://example.org/b"}));
    EXPECT_EQ(ZVCoreEngineView::URLHandler(), nullptr);
    EXPECT_EQ(ZVCoreEngineView::MediaPlayerFactory(), factory);
    ZVCoreEngineView::SetMediaPlayerFactory(nullptr);
}

TEST(ZavraViewerValues, LoadingStatusesAndFolderKeys) {
    struct Case {
        int viewer;
        ZVLoadingStatus shell;
        bool error;
    };
    const Case cases[] = {{0, ZVLoadingStatusNone, false},     {1, ZVLoadingStatusDownloading, false},
                          {2, ZVLoadingStatusLoading, false},  {3, ZVLoadingStatusProcessing, false},
                          {4, ZVLoadingStatusLoaded, false},   {5, ZVLoadingStatusNone, true},
                          {-1, ZVLoadingStatusNone, true}};
    for (const Case& c : cases) {
        ::zavra::test::LogCapture log;
        EXPECT_EQ(ConvertLoadingStatus(c.viewer), c.shell) << c.viewer;
        EXPECT_EQ(static_cast<int64_t>(ConvertLoadingStatus(c.viewer)), c.error ? 0 : c.viewer);
        EXPECT_EQ(log.Contains("ERROR|zavra_log:core|Unknown LoadingStatus: " + std::to_string(c.viewer)), c.error);
    }
    // Each key's text is its own name.
#define ZV_KEY_AND_NAME(key) std::make_pair(std::string(key), std::string(#key))
    for (const auto& [text, name] :
         {ZV_KEY_AND_NAME(kZVZavraViewerPathAppRoot), ZV_KEY_AND_NAME(kZVZavraViewerPathResources),
          ZV_KEY_AND_NAME(kZVZavraViewerPathDocuments), ZV_KEY_AND_NAME(kZVZavraViewerPathAppData),
          ZV_KEY_AND_NAME(kZVZavraViewerPathCache), ZV_KEY_AND_NAME(kZVZavraViewerPathTemporary)}) {
        EXPECT_EQ(text, name);
    }
#undef ZV_KEY_AND_NAME
}

}  // namespace zavra_viewer_test
}  // namespace zavra::shell
