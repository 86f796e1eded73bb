// The viewer through the viewer application on the real engine: opening a
// package, the loading status and download counts it publishes (assets
// present, downloaded from a loopback server that hands them out one by
// one, downloads switched off), what a failed opening leaves open, the
// navigation calls queued before a document, and the frame: the square the
// path's first step frames, where the camera puts it.

#include "viewer/Viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PythonOracle.h"
#include "ViewerWorld.h"
#include "foundation/FileSystem.h"
#include "foundation/HostInterface.h"
#include "platform/linux/LinuxHost.h"
#include "render/Renderer.h"
#include "text/FontManager.h"
#include "tests/foundation/Sanitized.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "viewer/OpenDocument.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/scene/Logo.h"
#include "viewer/navigation/Camera.h"

namespace zavra::viewer {
namespace viewer_test {

using namespace std::chrono_literals;
using test::ClassicDocument;
using test::ThreeSquares;
using test::TypedDocument;
using test::xml::Dbl;
using test::xml::Prop;
using test::xml::Str;

// A picture object showing the file at `url`, centred on (x, y).
std::string PictureWithUrl(const std::string& id, double x, double y, const std::string& url) {
    // The object comes back from Sized as finished XML, so the two asset properties are spliced in
    // just before its closing tag. This holds only while the text ends in exactly "</zImage>": its
    // 9 characters are counted back from the end, and trailing text would put the properties in
    // the wrong place.
    std::string object = test::doc::Sized("zImage", id, x, y, 200, 100);
    const std::string media = Prop("onlineAssetId", Str(id)) + Prop("onlineAssetUrl", Str(url));
    object.insert(object.size() - std::string("</zImage>").size(), media);
    return object;
}

// A classic document of three pictures, each the step of a path.
std::string ThreePictures(const std::string& base) {
    using namespace test::doc;
    // A picture is stored under its online id with the address's extension.
    return ClassicDocument(Objects({PictureWithUrl("one", 0, 0, base + "/images/one.png"),
                                    PictureWithUrl("two", 400, 0, base + "/images/two.png"),
                                    PictureWithUrl("three", 800, 0, base + "/images/three.png")}),
                           PathSteps({FlyTo("one", {}, ""), FlyTo("two", {}, ""), FlyTo("three", {}, "")}));
}

// Three small PNG files made by Pillow; their bytes by file name.
std::map<std::string, std::string> PictureFiles(const std::string& scratch) {
    // The oracle takes one request listing the pictures to make, so a single Python run writes the
    // three files.
    Json::Value make(Json::arrayValue);
    const std::vector<std::string> names = {"one.png", "two.png", "three.png"};
    for (size_t i = 0; i < names.size(); ++i) {
        Json::Value picture;
        picture["path"] = scratch + "/" + names[i];
        picture["width"] = 8;
        picture["height"] = 4;
        picture["color"] = Json::Value(Json::arrayValue);
        // The red channel differs by picture: 0, 40 and 80 for one, two and three. The files
        // therefore differ in content, and a picture saved under another's name shows up when the
        // bytes are compared.
        for (int channel : {int(40 * i), 200, 90}) picture["color"].append(channel);
        make.append(picture);
    }
    // The folder has to exist before the oracle is asked to write into it.
    std::filesystem::create_directories(scratch);
    Json::Value request;
    request["make"] = make;
    test::RunPythonOracle("tests/viewer/image_oracle.py", "viewer-test-pictures", request);
    std::map<std::string, std::string> files;
    // The keys are paths relative to a package, such as "images/one.png". The same map can then
    // fill a package through WritePackage, answer the server's lookups and name the files to
    // compare after a download.
    for (const std::string& name : names) files["images/" + name] = zavra::test::ReadBytes(scratch + "/" + name);
    return files;
}

// Adds to the world a record of the download counts and a bounded wait for loading. A test that
// checks counts calls FollowCounts before Open, because the first counts are published while Open
// runs.
class ViewerOpen : public test::ViewerWorld {
protected:
    // The download counts each time either changes, as (completed, total).
    void FollowCounts() {
        // Each observer pairs the value it is handed with what the other count holds at that
        // moment, so the list shows the order of publication as well as the numbers. A completed
        // count of 0 published before the total changes from -1 to 3 is recorded as (0, -1), then
        // (0, 3).
        Viewer& viewer = app->GetViewer();
        viewer.GetCompletedDownloads().AddObserver(MakeObserver<int>(
            [this, &viewer](int completed) { counts.emplace_back(completed, viewer.GetTotalDownloads().Get()); }));
        viewer.GetTotalDownloads().AddObserver(MakeObserver<int>(
            [this, &viewer](int total) { counts.emplace_back(viewer.GetCompletedDownloads().Get(), total); }));
    }
    // Gives up after 500 frames, which is 8 s on the test's clock (500 x 16 ms). It returns true
    // without a frame if the status is already loaded, so it tells something about a new document
    // only once Open has moved the status on.
    bool FramesUntilLoaded() {
        return FramesUntil([this] { return app->GetLoadingStatus().Get() == kLoadingLoaded; }, 500);
    }

    // Grows for the whole test; a test that opens a second document clears it first to see that
    // document's counts alone.
    std::vector<std::pair<int, int>> counts;
};

// Before a document there is no navigation system, so the null checks come first and Position,
// which follows that pointer, is called only after Open.
TEST_F(ViewerOpen, ALocalPackageLoadsThroughEveryStatusInOrderAndTheArrowsStepAlongItsPath) {
    EXPECT_FALSE(app->HasUnknownElements());
    EXPECT_EQ(app->GetNavigationSystem(), nullptr);
    EXPECT_EQ(app->GetReserved(), nullptr);
    FollowCounts();
    const std::string package = WritePackage("three", ThreeSquares());
    Open(package);
    // Checked without a frame in between: the document is open, and its first status and counts
    // are published, by the time Open returns.
    ASSERT_TRUE(app->GetViewer().IsDocumentOpen());
    // Nothing to download: straight to loading, both counts 1.
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingAssets}));
    // The completed count is published first, while the total still holds the -1 it has before a
    // document; then the total follows.
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{1, -1}, {1, 1}}));
    ASSERT_TRUE(FramesUntilLoaded());
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingAssets, kLoadingProcessing, kLoadingLoaded}));
    // The document's folder is the current root.
    EXPECT_EQ(GetFileSystem().GetRoot(PathRoot::Current).GetString(), package);

    // Loaded does not mean at rest: the camera may still be flying to the first step, so the
    // position is read after Settle.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{0, 0}));
    Key(platform::EventType::KeyDown, platform::KeyCode::Right);
    Key(platform::EventType::KeyUp, platform::KeyCode::Right);
    // Settle looks at its condition before it runs a frame, and right after the key events are
    // queued nothing flies yet. Without these frames it would return at once and the old position
    // would be read.
    Frames(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{1, 0}));
    Key(platform::EventType::KeyDown, platform::KeyCode::Left);
    Key(platform::EventType::KeyUp, platform::KeyCode::Left);
    Frames(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{0, 0}));
    EXPECT_EQ(statuses.size(), 3u) << "nothing published while the document stays open and loaded";
}

// The second type is opened over the first in the same application, so this also covers the change
// from one navigation system to the other.
TEST_F(ViewerOpen, BothDocumentTypesGetTheirOwnNavigationSystem) {
    for (const char* type : {"converted-from-core", "kolvo"}) {
        SCOPED_TRACE(type);
        Open(WritePackage(type, ThreeSquares(type)));
        ASSERT_NE(app->GetNavigationSystem(), nullptr);
        // The first document's loaded status cannot satisfy this wait in the second round, since
        // opening over a loaded document sets the status back before it moves forward again.
        ASSERT_TRUE(FramesUntilLoaded());
        ASSERT_TRUE(Settle());
        EXPECT_EQ(app->GetNavigationSystem()->GetPathLength(), 3);
        // Goes from step 0 straight to the last of the three, index 2, so the step between is
        // skipped and not walked through.
        app->GetNavigator()->GoToPath(2, 0);
        Frames(3);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Position(), (PathPosition{2, 0}));
    }
}

// Serves the package's pictures from 127.0.0.1, each reply held until the
// test lets one more through.
class PictureServer {
public:
    // The handler is registered before the server starts, so the first request already finds it.
    // Handlers run on the server's threads while the test calls Allow and Requests from its own,
    // hence the lock around the counters.
    explicit PictureServer(std::map<std::string, std::string> files) : files_(std::move(files)) {
        server.server.Get("/images/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            // Counted on arrival, before the wait, so a request that is still held back shows in
            // Requests too. A test expecting 0 therefore proves that none was made, not merely
            // that none was answered.
            ++requests_;
            // The wait lets go of the mutex, so Allow and Requests can take it while replies are
            // held. The condition is tested again on each wake: with allowed_ 1 and served_ 0 one
            // handler goes on and raises served_ to 1, and the others keep waiting.
            if (!changed_.wait_for(lock, 20s, [this] { return stopping_ || served_ < allowed_; })) return;
            if (stopping_) return;
            // The allowance is used up before the file is looked up, so a reply of 404 spends one
            // as well.
            ++served_;
            // The capture is the part after "/images/", for example "two.png"; the prefix is put
            // back to match the map's keys.
            const auto file = files_.find("images/" + std::string(request.matches[1]));
            if (file == files_.end()) {
                response.status = 404;
                return;
            }
            response.set_content(file->second, "image/png");
        });
        server.Start();
    }
    ~PictureServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }
    // Allowances add up over the server's life and are not tied to a particular picture: after
    // three calls of Allow(1), three replies in total may go out, in whatever order the requests
    // get them. One given before a request arrives is kept for it.
    void Allow(int count) {
        {
            std::lock_guard lock(mutex_);
            allowed_ += count;
        }
        changed_.notify_all();
    }
    int Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    zavra::test::HttpTestServer server;

private:
    std::map<std::string, std::string> files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    int served_ = 0;
    int requests_ = 0;
    bool stopping_ = false;
};

TEST_F(ViewerOpen, MissingPicturesDownloadOneByOneWithTheCountsPublishedAsTheyChangeThenTheStatusMovesOn) {
    const std::map<std::string, std::string> pictures = PictureFiles(folder / "made");
    PictureServer server(pictures);
    FollowCounts();
    // What the host's download hooks hear.
    std::vector<std::string> heard;
    // The count listener belongs to the Linux host and not to the general interface, so the host
    // in use has to be of that type.
    const auto host = std::dynamic_pointer_cast<platform::LinuxHost>(HostInterface::Get());
    ASSERT_NE(host, nullptr);
    host->SetDownloadCountListener([&heard](bool total, unsigned count) {
        heard.push_back((total ? "total " : "completed ") + std::to_string(count));
    });
    // The listener writes to a local vector, while the engine runs on until TearDown. Declared
    // after that vector, this guard is destroyed before it and takes the listener away, also when
    // an ASSERT leaves the test early.
    struct Unlisten {
        platform::LinuxHost& host;
        ~Unlisten() { host.SetDownloadCountListener(nullptr); }
    } unlisten{*host};
    // The package holds none of its pictures.
    const std::string package = WritePackage("remote", ThreePictures(server.server.Url("")));
    Open(package);
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingDownloading}));
    // The total of 3 is known as soon as the document is open, before a single reply has been let
    // through.
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{0, -1}, {0, 3}}));
    for (int done = 1; done <= 3; ++done) {
        server.Allow(1);
        // The replies travel over a real socket, so this wait is bounded by real time, 20 s, and
        // not by a number of frames. Frames are still run inside it so that the engine can take in
        // a finished download.
        ASSERT_TRUE(zavra::test::WaitFor([&] {
            Frame();
            return app->GetViewer().GetCompletedDownloads().Get() >= done;
        }, 20s)) << done;
        // The wait ends on "at least", so a count that jumped too far would end it as well; this
        // exact check is what shows that one allowance completes one download.
        EXPECT_EQ(app->GetViewer().GetCompletedDownloads().Get(), done);
    }
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{0, -1}, {0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    ASSERT_TRUE(FramesUntilLoaded());
    EXPECT_EQ(statuses,
              (std::vector<int>{kLoadingDownloading, kLoadingAssets, kLoadingProcessing, kLoadingLoaded}));
    // One request for each picture: none was asked for twice.
    EXPECT_EQ(server.Requests(), 3);
    // The downloaded files are the served ones, in the package's folder.
    for (const auto& [file, bytes] : pictures) EXPECT_EQ(zavra::test::ReadBytes(package + "/" + file), bytes) << file;

    // A second document, complete: back to 0 first, then its own counts,
    // not the first document's three downloads.
    statuses.clear();
    // Both lists are emptied so that what follows belongs to the second document; the server's
    // request count is left alone and has to stay at 3.
    counts.clear();
    // The pictures have the same ids and addresses as before but lie in this package's own folder,
    // so a request to the server would mean that the local files were overlooked.
    Open(WritePackage("local", ThreePictures(server.server.Url("")), pictures));
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingNone, kLoadingAssets}));
    // The pair (1, 3) mixes two documents: the completed count is already the new one's 1 while
    // the total is still the 3 of the first. The total then becomes 1, as for a package with
    // nothing to download.
    EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{1, 3}, {1, 1}}));
    ASSERT_TRUE(FramesUntilLoaded());
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingNone, kLoadingAssets, kLoadingProcessing, kLoadingLoaded}));
    EXPECT_EQ(server.Requests(), 3);
    // The host hears the same changes in the same order, completed before total for each document,
    // with the three finished downloads in between.
    EXPECT_EQ(heard, (std::vector<std::string>{"completed 0", "total 3", "completed 1", "completed 2", "completed 3",
                                               "completed 1", "total 1"}));
}

class ViewerWithoutDownloads : public test::ViewerWorld {
protected:
    // The switch is part of the configuration the engine starts with, so this case has a fixture
    // of its own instead of changing the setting after the start.
    void SetUp() override { StartEngine(R"({"viewer.assets.disable_download": true})"); }
};

TEST_F(ViewerWithoutDownloads, MissingPicturesAreNotFetchedAndTheStatusGoesStraightToLoading) {
    // The server has no files and allows no replies; it is there to count, and a request would be
    // counted even though it is never answered.
    PictureServer server({});
    zavra::test::LogCapture log;
    Open(WritePackage("remote", ThreePictures(server.server.Url(""))));
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingAssets}));
    // With downloads off, the total is 1 although three pictures are missing, the same as for a
    // package that has its files.
    EXPECT_EQ(app->GetViewer().GetTotalDownloads().Get(), 1);
    ASSERT_TRUE(FramesUntil([this] { return app->GetLoadingStatus().Get() == kLoadingLoaded; }, 500));
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingAssets, kLoadingProcessing, kLoadingLoaded}));
    EXPECT_EQ(server.Requests(), 0);
    EXPECT_EQ(app->GetViewer().GetDownloadManager().GetRequestedCount(), 0);
}

TEST_F(ViewerOpen, APackageWithoutAssetFoldersOpensLoadsAndSaysWhichAssetsAreMissing) {
    // No folder beside "zavra.xml", and the pictures' address refuses.
    zavra::test::LogCapture log;
    Open(WritePackage("bare", ThreePictures("http://127.0.0.1:1")));
    ASSERT_TRUE(app->GetViewer().IsDocumentOpen());
    // The refusals come back in real time, so the wait is by the clock and not by frames. Failed
    // downloads must still end the downloading status, or loaded would never be reached.
    ASSERT_TRUE(zavra::test::WaitFor([&] {
        Frame();
        return app->GetLoadingStatus().Get() == kLoadingLoaded;
    }, 20s));
    EXPECT_EQ(statuses, (std::vector<int>{kLoadingDownloading, kLoadingAssets, kLoadingProcessing, kLoadingLoaded}));
    int failures = 0;
    for (const std::string& line : log.Lines()) {
        // A line counts when it names one of the refused addresses and does not begin with
        // "INFO|". Searching backwards from position 0 matches at the start of the line only.
        if (line.find("127.0.0.1:1/images/") != std::string::npos && line.rfind("INFO|", 0) != 0) ++failures;
    }
    // At least 3 and not exactly 3, so more than one line about the same picture does no harm.
    EXPECT_GE(failures, 3) << "each missing picture is named";
    // Still navigable.
    ASSERT_TRUE(Settle());
    app->GetNavigator()->Next();
    Frames(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{1, 0}));
}

// What a failed opening must leave as it was.
struct Snapshot {
    // The document and the navigation system are compared by address: an equal document built anew
    // would count as a change.
    const OpenDocument* document;
    INavigationSystem* navigation;
    int status;
    std::string currentRoot;
    Path assetFolder;
    Path downloadFolder;
    size_t sceneObjects;
};

TEST_F(ViewerOpen, ABadPackageChangesNothingAndTheOpenDocumentStaysNavigable) {
    using namespace test::doc;
    // Each case is a package that must be refused. The bytes that are not XML are given with their
    // length, 10, because the last two are NULs, at which a string made from the plain literal
    // would end.
    const struct Case {
        const char* name;
        const char* file;  // "" leaves "zavra.xml" out
        std::string xml;
        std::string error;  // the start of the ERROR line
        // Only the case with the file missing sets another status; the rest could be read and were
        // refused for their content.
        PackageStatus status = kPackageRefused;  // what a program ends with for it
    } cases[] = {
        {"no zavra.xml", "", "", "Couldn't open document file: ", kPackageUnreadable},
        {"broken XML", "zavra.xml", "<zavra><zObjects><array>", "Zavra could not loaded : "},
        {"not XML at all", "zavra.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "Zavra could not loaded : "},
        // An element of no kind now costs only itself; child lists that
        // loop leave nothing that can be walked.
        {"a group inside itself", "zavra.xml",
         ClassicDocument(Objects({Square("a", 0, 0, 100),
                                  "<zGroup><id><string value=\"g\"/></id><children><array><ref value=\"g\"/></array>"
                                  "</children></zGroup>"}),
                         PathSteps({FlyTo("a", {}, "")})),
         "Zavra could not loaded : "},
        {"unsupported type", "zavra.xml", ThreeSquares("slideshow"), "Unsupported zavra type slideshow"},
        {"empty type", "zavra.xml", ThreeSquares(""), "Unsupported zavra type "},
    };
    // Six cases, each run on a fresh viewer and again over a good document, make twelve runs. The
    // first kind shows that nothing half-opened is left behind, the second that the open document
    // survives.
    for (const bool withDocument : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (withDocument ? " over an open document" : " first"));
            // SetUp has already started an engine, and each round leaves one running, so it is
            // stopped before the next start. The new application has no document and no failure
            // kept from the round before.
            StopEngine();
            StartEngine(R"({"viewer.assets.disable_download": false})");
            const std::string good = WritePackage("good", ThreeSquares());
            if (withDocument) {
                Open(good);
                ASSERT_TRUE(FramesUntilLoaded());
                ASSERT_TRUE(Settle());
                // Moving to the middle step makes the later check sharper: a document that was
                // quietly reopened would stand at step 0, and from step 1 there is still a step to
                // the right to go to.
                app->GetNavigator()->Next();
                Frames(3);
                ASSERT_TRUE(Settle());
                ASSERT_EQ(Position(), (PathPosition{1, 0}));
                EXPECT_FALSE(app->GetOpenFailure()) << "the good document opened";
            }
            Viewer& viewer = app->GetViewer();
            // Taken after the good document has settled, so that its own loading cannot be
            // mistaken for a change made by the bad one.
            const Snapshot before{viewer.GetOpenDocument(), viewer.GetNavigationSystem(), viewer.GetLoadingStatus().Get(),
                                  GetFileSystem().GetRoot(PathRoot::Current).GetString(),
                                  viewer.GetAssetManager().GetFolders().assetFolder,
                                  viewer.GetAssetManager().GetFolders().downloadFolder,
                                  viewer.GetScene().GetEntities().size()};
            // The list of statuses belongs to the fixture and keeps growing across the restarts,
            // so its length before the opening is compared and not its content.
            const size_t published = statuses.size();

            // The test folder outlives the restarts, so the name carries both the round and the
            // case, such as "bad-1-broken XML". A file left by one case then cannot be found by
            // another.
            const std::string bad = folder / (std::string("bad-") + (withDocument ? "1-" : "0-") + c.name);
            // The folder exists even when "zavra.xml" is left out, so that case fails for the
            // missing file and not for a missing folder.
            std::filesystem::create_directories(bad + "/images");
            if (*c.file != 0) zavra::test::WriteBytes(bad + "/" + c.file, c.xml);
            zavra::test::LogCapture log;
            Open(bad);
            // Gives a change that is put off to a later update the chance to show before the state
            // is compared.
            Frames(3);

            bool logged = false;
            for (const std::string& line : log.Lines()) {
                // Only the start of the line is compared, because what follows, such as the
                // parser's own message, may vary. For the empty type the start is just
                // "Unsupported zavra type ".
                logged = logged || line.rfind("ERROR|zavra_log:core|" + c.error, 0) == 0;
            }
            EXPECT_TRUE(logged) << c.error;
            // Kept for the program that opened it, with its status.
            ASSERT_TRUE(app->GetOpenFailure());
            EXPECT_EQ(app->GetOpenFailure()->status, c.status);
            EXPECT_EQ(app->GetOpenFailure()->reason.rfind(c.error, 0), 0u) << app->GetOpenFailure()->reason;
            EXPECT_EQ(viewer.GetOpenDocument(), before.document);
            EXPECT_EQ(viewer.GetNavigationSystem(), before.navigation);
            EXPECT_EQ(viewer.GetLoadingStatus().Get(), before.status);
            EXPECT_EQ(statuses.size(), published) << "no status published";
            EXPECT_EQ(GetFileSystem().GetRoot(PathRoot::Current).GetString(), before.currentRoot);
            EXPECT_EQ(viewer.GetAssetManager().GetFolders().assetFolder, before.assetFolder);
            EXPECT_EQ(viewer.GetAssetManager().GetFolders().downloadFolder, before.downloadFolder);
            EXPECT_EQ(viewer.GetScene().GetEntities().size(), before.sceneObjects);
            if (!withDocument) {
                EXPECT_FALSE(viewer.IsDocumentOpen());
                EXPECT_EQ(viewer.GetNavigationSystem(), nullptr);
                // With no document there is nothing to navigate, so the key test below is for the
                // second kind of run alone.
                continue;
            }
            // The open document still answers the keys.
            Key(platform::EventType::KeyDown, platform::KeyCode::Right);
            Key(platform::EventType::KeyUp, platform::KeyCode::Right);
            Frames(3);
            ASSERT_TRUE(Settle());
            // One to the right of step 1, where the good document stood before the bad one was
            // tried.
            EXPECT_EQ(Position(), (PathPosition{2, 0}));
        }
    }
}

TEST_F(ViewerOpen, ACanvasObjectOfAnUnknownKindIsSkippedByNameAndTheRestOpens) {
    using namespace test::doc;
    // The unknown kind stands between two known squares, so the objects both before and after it
    // have to come through.
    const std::string spiral =
        "<xConstructor type=\"zObject\" name=\"zSpiral\"><xField name=\"id\"><xString value=\"spiral\"/></xField>"
        "</xConstructor>";
    zavra::test::LogCapture log;
    Open(WritePackage("spiral", ClassicDocument(Objects({Square("a", 0, 0, 100), spiral, Square("b", 400, 0, 100)}),
                                                PathSteps({FlyTo("a", {}, ""), FlyTo("b", {}, "")}))));
    ASSERT_TRUE(app->GetViewer().IsDocumentOpen());
    EXPECT_TRUE(app->HasUnknownElements());
    // Three objects are given and two arrive in the scene.
    EXPECT_EQ(app->GetViewer().GetScene().GetEntities().size(), 2u);
    bool named = false;
    for (const std::string& line : log.Lines()) {
        // The search minds upper and lower case: it matches the id "spiral", while the kind
        // "zSpiral" alone would not do.
        named = named || (line.rfind("ERROR|", 0) == 0 && line.find("spiral") != std::string::npos);
    }
    EXPECT_TRUE(named) << "the skipped object is named";
    ASSERT_TRUE(FramesUntilLoaded());
    ASSERT_TRUE(Settle());
    app->GetNavigator()->Next();
    Frames(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{1, 0}));
}

TEST_F(ViewerOpen, TheOptionsHideTheLogoAndKeepTheDownloadsInTheDocumentsFolder) {
    using namespace test::doc;
    const std::string logo = Prop("logo", "<logo>" + Prop("onlineAssetId", Str("logo")) +
                                              Prop("onlineAssetUrl", Str("http://127.0.0.1:1/images/logo.png")) +
                                              "</logo>");
    const std::string package = WritePackage(
        "logo", ClassicDocument(Objects({Square("a", 0, 0, 100)}), logo + PathSteps({FlyTo("a", {}, "")})));
    // The rows differ in the options alone; the package is the same one each time. The downloads
    // go to the application data unless the option puts them in the package's folder, and the font
    // folder moves along with them.
    const struct {
        bool hideLogo, inDocumentFolder;
        float alpha;
        Path downloads;
        std::string fonts;
    } cases[] = {
        {false, false, 1.0f, Path(PathRoot::AppData, ""), "fonts/"},
        {true, false, 0.0f, Path(PathRoot::AppData, ""), "fonts/"},
        {false, true, 1.0f, Path(PathRoot::None, package), package + "/fonts/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hideLogo) + std::to_string(c.inDocumentFolder));
        ZavraViewerInterface::Options options;
        options.hideLogo = c.hideLogo;
        options.assetsInDocumentFolder = c.inDocumentFolder;
        // The three openings follow one another in the same application. The last row expects the
        // logo visible again after the second row hid it, so an option that stuck from one opening
        // to the next would fail here.
        app->OpenDocumentFile(Path(PathRoot::None, package + "/zavra.xml"), options, {"", "", "", ""});
        ASSERT_TRUE(app->GetViewer().IsDocumentOpen());
        ASSERT_NE(app->GetViewer().GetPresentationContext().GetLogo(), nullptr);
        // A hidden logo still exists, which the check above relies on; it is made invisible by an
        // alpha of 0.
        EXPECT_EQ(app->GetViewer().GetPresentationContext().GetLogo()->alpha, c.alpha);
        const AssetManager::Folders& folders = app->GetViewer().GetAssetManager().GetFolders();
        // The assets are looked for beside the document whatever the options say; only the place
        // for downloads depends on them.
        EXPECT_EQ(folders.assetFolder, Path(PathRoot::None, package));
        EXPECT_EQ(folders.downloadFolder, c.downloads);
        EXPECT_EQ(render::GetFontManager()->GetFontDirectory(), c.fonts);
    }
}

TEST_F(ViewerOpen, NavigationAskedForBeforeTheDocumentRunsInTheSecondUpdateAfterItOpens) {
    app->GetNavigator()->GoToPath(2, 0);
    // The call made without a document has to outlast these updates: nothing can carry it out yet,
    // and it must not be dropped.
    Frames(5);
    Open(WritePackage("three", ThreeSquares()));
    ASSERT_EQ(Position(), (PathPosition{0, 0}));
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Position(), (PathPosition{0, 0})) << "the first update only swaps the queue";
    ASSERT_TRUE(Frame());
    // Read without Settle, so the position must already be the new one in the very update that
    // carries out the call.
    EXPECT_EQ(Position(), (PathPosition{2, 0}));
}

TEST_F(ViewerOpen, AnEmptyPathOpensTheTestDocumentFromTheResourcesWithItsFolderInTheApplicationData) {
    // StartEngine has filled in the root folders by now; index 1 is where the resources are read
    // from and index 3, used below, holds the application data.
    zavra::test::WriteBytes(params.rootPaths[1] + "/AllTestZavra.xml", ThreeSquares());
    app->OpenDocumentFile(Path(), {}, {"", "", "", ""});
    ASSERT_TRUE(app->GetViewer().IsDocumentOpen());
    const std::string testFolder = params.rootPaths[3] + "/test";
    // The test does not make this folder itself, so its presence shows that the opening did.
    EXPECT_TRUE(std::filesystem::is_directory(testFolder));
    EXPECT_EQ(GetFileSystem().GetRoot(PathRoot::Current).GetString(), testFolder);
    EXPECT_EQ(app->GetViewer().GetAssetManager().GetFolders().assetFolder.GetString(), testFolder);
}

TEST_F(ViewerOpen, TheFirstStepFramesItsSquareInTheMiddleOfTheFrame) {
    using namespace test::doc;
    // A red square on the document's white background, the path's one step.
    const std::string style =
        "<styleDeclaration><styleBlock><styleBlock>" + Prop("fillType", "<fillType value=\"solid\"/>") +
        Prop("color", "<color value=\"#ff0000\"/>") + Prop("alpha", Dbl(1)) +
        "</styleBlock></styleBlock><styleSelector><simpleSelector value=\"zSquare\"/></styleSelector>"
        "</styleDeclaration>";
    const std::string xml = ClassicDocument(
        Objects({Square("a", 500, 300, 90)}),
        Prop("background", "<background/>") +
            Prop("documentStyle", "<documentStyle><styleDeclarations><array>" + style +
                                  "</array></styleDeclarations></documentStyle>") +
            PathSteps({FlyTo("a", {}, "")}));
    Open(WritePackage("red", xml));
    ASSERT_TRUE(FramesUntilLoaded());
    ASSERT_TRUE(Settle());
    Frames(2);
    const std::string shot = folder / "red.png";
    ASSERT_TRUE(std::filesystem::exists(folder.Path()));
    // The camera the path chose, and the square's corners through it.
    const PresentationContext& context = app->GetViewer().GetPresentationContext();
    const Camera camera = context.GetCameraController().GetCamera();
    const IntRect viewport = context.GetViewport();
    EXPECT_NEAR(camera.x, 500.0, 1.0);
    EXPECT_NEAR(camera.y, 300.0, 1.0);
    // The square, taller than the viewport's proportions, fills its height.
    EXPECT_NEAR(camera.height, 90.0, 1.0);
    // Pixels per canvas unit: the camera's whole height fills the viewport's.
    const double scale = viewport.height / camera.height;
    // Half the square's side of 90, in pixels. If the viewport is the whole window of 320 by 180,
    // the scale is 180 / 90 = 2 and this is 90; with the centre at (160, 90) the square then
    // covers x from 70 to 250.
    const double half = 45.0 * scale;
    const double cx = viewport.x + viewport.width / 2.0;
    const double cy = viewport.y + viewport.height / 2.0;
    // The points below lie 2 pixels inside the square's edges, so a square drawn only a few pixels
    // wide would make them meaningless.
    ASSERT_GT(half, 4.0);

    Json::Value read;
    // The snapshot is asked for on a second thread so that this one can go on stepping the engine
    // while the call is under way.
    std::thread requester([&] { EXPECT_TRUE(app->SaveSnapshot(shot)); });
    ASSERT_TRUE(zavra::test::WaitFor([&] {
        Frame();
        return std::filesystem::exists(shot + ".json");
    }, 20s));
    // The picture is read only after the call has returned.
    requester.join();
    Json::Value request;
    request["read"] = shot;
    Json::Value points(Json::arrayValue);
    const std::vector<std::pair<double, double>> inside = {
        {cx, cy}, {cx - half + 2, cy - half + 2}, {cx + half - 2, cy + half - 2}};
    // The camera fits the square to the viewport's height, so only its
    // sides have background beside them.
    const std::vector<std::pair<double, double>> outside = {{cx - half - 3, cy}, {cx + half + 3, cy}};
    // The order matters: the red points go in first and the white ones after them, and the check
    // at the end tells them apart by index alone, 0 to 2 inside and 3 and 4 outside.
    for (const auto& list : {inside, outside}) {
        for (const auto& [x, y] : list) {
            Json::Value p(Json::arrayValue);
            p.append(int(x));
            p.append(int(y));
            points.append(p);
        }
    }
    request["points"] = points;
    read = test::RunPythonOracle("tests/viewer/image_oracle.py", "viewer-test-frame", request);
    ASSERT_FALSE(read.isMember("error")) << read["error"].asString();
    EXPECT_EQ(read["format"].asString(), "PNG");
    EXPECT_EQ(read["width"].asInt(), kWidth);
    EXPECT_EQ(read["height"].asInt(), kHeight);
    for (Json::ArrayIndex i = 0; i < points.size(); ++i) {
        const Json::Value& p = read["pixels"][i];
        SCOPED_TRACE(points[i].toStyledString());
        if (i < inside.size()) {
            // Nearly pure red is enough; the margin of 5 leaves room for small rounding in the
            // channels.
            EXPECT_GE(p[0].asInt(), 250);
            EXPECT_LE(p[1].asInt(), 5);
            EXPECT_LE(p[2].asInt(), 5);
        } else {
            // Green alone tells the two apart: it is near 255 on white and near 0 on the red
            // square.
            EXPECT_GE(p[1].asInt(), 250) << "the white background beside the square";
        }
    }
}

// Groups nested nearly as deep as a document may nest them (each the one
// child of the one before) around one square, opened at a quarter of that
// depth and then at the whole: the scene asks every object for its bounds,
// and a group's bounds come from its children's, so a walk that redoes the
// levels below each group costs the square of the depth (or worse), which
// the second open would show as sixteen times the first or more instead of
// about four. The whole one then flies to the square and on to the top.
TEST_F(ViewerOpen, GroupsNestedNearlyAsDeepAsADocumentMayNestThemOpenInTimeLinearInTheirDepth) {
    using namespace test::doc;
    // Builds the chain, opens it and returns the seconds of processor time from Open until it is
    // loaded. The objects lie flat in the document and name their child by id: with 3 groups g0
    // holds g1, g1 holds g2 and g2 holds the square s, so each reference points to an object that
    // comes later in the list.
    const auto openChain = [this](int groups) {
        std::string objects;
        for (int i = 0; i < groups; ++i) {
            const std::string child = i + 1 < groups ? "g" + std::to_string(i + 1) : std::string("s");
            objects += Kind("zGroup", "g" + std::to_string(i),
                            Transform(0, 0, 1, 0) + Prop("children", Refs({child})));
        }
        objects += Square("s", 500, 300, 90);
        const std::string package = WritePackage(
            "deep" + std::to_string(groups), ClassicDocument(objects, PathSteps({FlyTo("s", {}, ""), FlyTo("g0", {}, "")})));
        // The clock counts this thread's processor time, so waiting for the disk or a busy machine
        // weighs little. The package is written before the first reading and is not part of the
        // measure.
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        Open(package);
        const bool loaded = app->GetViewer().IsDocumentOpen() && FramesUntilLoaded();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        EXPECT_TRUE(loaded) << groups << " nested groups";
        return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    };
    // A group's bounds walk its children's on the stack, a few frames a
    // level; a sanitizer's frames are several times as large, and its
    // build walks a quarter of the depth (still four times apart).
    const int depth = zavra::test::kSanitized ? 9990 / 4 : 9990;
    // The smaller chain, 2497 groups deep in a plain build (9990 / 4), goes first because the
    // document opened last stays open, and the navigation checks below are meant for the deep one.
    const double quarter = openChain(depth / 4);
    const double whole = openChain(depth);
    // The limit of 10 lies between the 4 of linear growth and the 16 of quadratic growth, which
    // leaves room for noise on both sides.
    EXPECT_LT(whole, 10 * quarter) << "four times the depth took " << whole / quarter << " times as long (" << quarter
                                   << " s, then " << whole << " s)";

    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{0, 0}));
    const Camera camera = app->GetViewer().GetPresentationContext().GetCameraController().GetCamera();
    // The camera ends on the square's own centre and height, so the groups around it neither moved
    // nor scaled it.
    EXPECT_NEAR(camera.x, 500.0, 1.0);
    EXPECT_NEAR(camera.y, 300.0, 1.0);
    EXPECT_NEAR(camera.height, 90.0, 1.0);
    // The second step is g0, the outermost group, so framing it needs bounds that come up through
    // the whole chain.
    Key(platform::EventType::KeyDown, platform::KeyCode::Right);
    Key(platform::EventType::KeyUp, platform::KeyCode::Right);
    Frames(3);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Position(), (PathPosition{1, 0}));
}

}  // namespace viewer_test

namespace viewer_config_test {

// Starts the engine with values whose JSON types do not all match the settings they are for: a
// whole number for a speed, a real number for a distance kept as a count, and a boolean for a
// duration.
class ViewerSettings : public test::ViewerWorld {
protected:
    void SetUp() override {
        StartEngine(R"({"viewer.assets.disable_download": false, "viewer.navigation.fly_to_speed": 2,
                        "viewer.gestures.drag.minimum_distance": 20.0, "viewer.animation.fade_in_duration": true})");
    }
};

TEST_F(ViewerSettings, TheReadersOfTheSettingsFindTheViewersOwnLoadedFromTheEngineConfiguration) {
    std::shared_ptr<ZavraViewerConfig> service = ZavraViewerConfig::Get();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service.get(), app->GetViewer().GetConfig().get());
    EXPECT_EQ(service->flyToSpeed, 2.0f);
    // The 20.0 given is not rounded or cut to 20; the setting keeps 15.
    EXPECT_EQ(service->dragMinimumDistance, 15) << "a real number is no count";
    EXPECT_EQ(service->fadeInDuration, 1.0f) << "true reads as 1";
    // Not among the settings given above, so this is the value it has without one.
    EXPECT_EQ(service->pathStepSpeed, 1.0f);
    // Gone with the viewer, so that nothing reads a dead viewer's settings.
    const std::weak_ptr<ZavraViewerConfig> held = service;
    // This local pointer would keep the settings alive past the viewer, and the check on the weak
    // pointer below would fail because of the test itself.
    service.reset();
    // TearDown calls this again; the second call finds the engine down and the window gone and has
    // nothing left to do.
    StopEngine();
    EXPECT_EQ(ZavraViewerConfig::Get(), nullptr);
    // Expired means that no owner at all is left, which says more than the null above: Get could
    // return null while something still held the old settings.
    EXPECT_TRUE(held.expired());
}

}  // namespace viewer_config_test
}  // namespace zavra::viewer
