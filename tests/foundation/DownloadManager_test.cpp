/*
 * Drives DownloadManager without a network by registering a host that stores requests until the
 * test answers them. A download goes from DownloadFile to the host's SendHTTPRequest, then Answer
 * writes the body and runs the request's callback, and ProcessCompleted finally hands the finished
 * item to its own callback, which appends it to delivered. Tests therefore control the order of
 * replies and can look at files, counts and log lines between these steps. The fixture registers a
 * fresh host before a test and removes it afterwards.
 */
#include "foundation/DownloadManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/HTTPRequest.h"
#include "foundation/HostInterface.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"

namespace zavra {
namespace download_manager_test {

// Keeps the requests it is sent; the test answers them, standing in for the
// host's request thread. Like the real host it saves only 2xx bodies.
class RecordingHost : public HostInterface {
public:
    void ReportStatistics(const std::string&, const std::map<std::string, std::string>&) override {}
    // Keeps a copy, so the stored callback can still be run after the manager that sent it is
    // gone.
    void SendHTTPRequest(const HTTPRequest& request) override { requests.push_back(request); }
    void OpenURL(const std::string&) override {}
    float GetBatteryLevel() override { return 1.0f; }
    const char* GetDeviceName() override { return "test"; }
    std::unique_ptr<MediaPlayer> CreateMediaPlayer(int32_t) override { return nullptr; }
    void OnTotalDownloadsChanged(unsigned) override {}
    void OnCompletedDownloadsChanged(unsigned) override {}
    void SetClipboardText(const std::string&) override {}
    std::string GetClipboardText() override { return {}; }

    // Plays the host's part on the test's own thread. The body is written before the callback
    // runs, because the file is moved to its target during that callback. Outside 200 to 299 no
    // file is written and the path in the response is empty. An index without a request makes at()
    // throw.
    void Answer(size_t index, int status, const std::string& body) {
        const HTTPRequest& request = requests.at(index);
        if (status >= 200 && status <= 299) {
            test::WriteBytes(request.downloadPath, body);
            request.callback(HTTPResponse(status, request.downloadPath));
        } else {
            request.callback(HTTPResponse(status, std::string()));
        }
    }

    std::vector<HTTPRequest> requests;
};

class DownloadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<RecordingHost>();
        // The factory holds its own shared pointer to the same object, so what a manager sends can
        // be read through the fixture's host.
        HostInterface::Register([h = host] { return std::shared_ptr<detail::Service>(h); });
    }
    void TearDown() override {
        // Back to no host, as in a program that registered no platform.
        HostInterface::Register([] { return std::shared_ptr<detail::Service>(); });
    }

    Path Target(const std::string& name) const { return Path(PathRoot::None, folder / name); }

    // The flag is set to true so that a test can see it carried through to the delivered copy. The
    // callback captures the fixture, so it must not run after the test has ended.
    DownloadItem Item(const std::string& key, const std::string& name) {
        DownloadItem item;
        item.key = key;
        item.url = "http://127.0.0.1:1/" + name;
        item.target = Target(name);
        item.requesterFlag = true;
        item.callback = [this](const DownloadItem& done) { delivered.push_back(done); };
        return item;
    }

    // Lists files but not the folders holding them; a leftover temporary file would show up here
    // under its _tmp name.
    std::vector<std::string> Files() const { return test::FilesBelow(folder.Path()); }

    test::TestFolder folder;
    std::shared_ptr<RecordingHost> host;
    std::vector<DownloadItem> delivered;
};

TEST_F(DownloadManagerTest, TemporaryNames) {
    struct Case {
        Path target;
        Path temporary;
    };
    // The suffix is appended to the last extension, so a.png gives a.png_tmp. A name without an
    // extension gets a dot as well: images/a becomes images/a._tmp. Root and folder are kept,
    // which leaves the temporary file beside its target.
    const Case cases[] = {
        {Path(PathRoot::Cache, "images/a.png"), Path(PathRoot::Cache, "images/a.png_tmp")},
        {Path(PathRoot::Documents, "images/a"), Path(PathRoot::Documents, "images/a._tmp")},
        {Path(PathRoot::None, "/x/archive.tar.gz"), Path(PathRoot::None, "/x/archive.tar.gz_tmp")},
    };
    for (const Case& c : cases) {
        const Path temporary = DownloadManager::TemporaryPath(c.target);
        EXPECT_EQ(temporary.GetRoot(), c.temporary.GetRoot());
        EXPECT_EQ(temporary.GetString(), c.temporary.GetString());
    }
}

TEST_F(DownloadManagerTest, RequestsAreGetsToTheTemporaryOrTargetPath) {
    DownloadManager manager;
    manager.DownloadFile(Item("a", "dir/a.png"));
    // Going through a temporary file is the default; downloads started from here on are written
    // straight to the target.
    manager.SetDownloadToTemp(false);
    manager.DownloadFile(Item("b", "b"));
    ASSERT_EQ(host->requests.size(), 2u);
    for (const HTTPRequest& request : host->requests) {
        EXPECT_EQ(request.method, HTTPRequest::GET);
        EXPECT_TRUE(request.headers.empty());
        EXPECT_TRUE(request.params.empty());
    }
    EXPECT_EQ(host->requests[0].url, "http://127.0.0.1:1/dir/a.png");
    EXPECT_EQ(host->requests[0].downloadPath, folder / "dir/a.png_tmp");
    EXPECT_EQ(host->requests[1].downloadPath, folder / "b");
}

// Each outcome, with and without a good file already at the target: only a
// 200 reply replaces it, and no temporary file is left behind.
TEST_F(DownloadManagerTest, OutcomesLeaveOnlyGoodFiles) {
    struct Case {
        const char* name;
        bool viaTemp;
        int status;
        bool failed;
    };
    // A 204 counts as failed even though the host, which saves any 2xx body, has written the
    // temporary file, so that file must be deleted. A status outside 2xx leaves no new file
    // behind.
    const Case cases[] = {
        {"200 via temp", true, 200, false},   {"404 via temp", true, 404, true},
        {"500 via temp", true, 500, true},    {"no response via temp", true, kNoReplyStatus, true},
        {"204 via temp", true, 204, true},    {"200 direct", false, 200, false},
        {"404 direct", false, 404, true},     {"no response direct", false, kNoReplyStatus, true},
    };
    for (const Case& c : cases) {
        for (bool hadGoodFile : {false, true}) {
            // Each of the 16 runs starts without the files, requests and deliveries of the one
            // before.
            std::filesystem::remove_all(folder / "d");
            if (hadGoodFile) {
                test::WriteBytes(folder / "d/a.png", "good");
            }
            host->requests.clear();
            delivered.clear();
            DownloadManager manager;
            manager.SetDownloadToTemp(c.viaTemp);
            manager.DownloadFile(Item("key", "d/a.png"));
            host->Answer(0, c.status, "new");
            // The reply alone does not complete a download: it stays pending until
            // ProcessCompleted has delivered it.
            EXPECT_EQ(manager.GetPendingCount(), 1) << c.name;
            manager.ProcessCompleted();
            ASSERT_EQ(delivered.size(), 1u) << c.name;
            EXPECT_EQ(delivered[0].failed, c.failed) << c.name;
            EXPECT_EQ(delivered[0].key, "key");
            EXPECT_TRUE(delivered[0].requesterFlag);
            EXPECT_EQ(manager.GetRequestedCount(), 1);
            EXPECT_EQ(manager.GetCompletedCount(), 1);
            EXPECT_EQ(manager.GetPendingCount(), 0);
            std::vector<std::string> expectedFiles;
            // The target must exist after a success, or after a failure if a good file was there
            // before. So in direct mode, too, a failed reply must not lead to the target being
            // deleted.
            if (!c.failed || hadGoodFile) {
                expectedFiles.push_back("d/a.png");
            }
            EXPECT_EQ(Files(), expectedFiles) << c.name << " good file " << hadGoodFile;
            if (!expectedFiles.empty()) {
                EXPECT_EQ(test::ReadBytes(folder / "d/a.png"), c.failed ? "good" : "new") << c.name;
            }
        }
    }
}

TEST_F(DownloadManagerTest, CountsAndCompletionOrder) {
    DownloadManager manager;
    manager.ProcessCompleted();
    EXPECT_EQ(manager.GetRequestedCount(), 0);
    EXPECT_EQ(manager.GetCompletedCount(), 0);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        manager.DownloadFile(Item(name, name));
    }
    EXPECT_EQ(manager.GetPendingCount(), 3);
    // The replies come for c and then for a, and delivery follows that order instead of the order
    // of the requests.
    host->Answer(2, 200, "c");
    host->Answer(0, 404, "");
    manager.ProcessCompleted();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].key, "c.png");
    EXPECT_FALSE(delivered[0].failed);
    EXPECT_EQ(delivered[1].key, "a.png");
    EXPECT_TRUE(delivered[1].failed);
    // Failed downloads count as completed, so pending is 3 requested minus 2 completed.
    EXPECT_EQ(manager.GetCompletedCount(), 2);
    EXPECT_EQ(manager.GetPendingCount(), 1);
    // Nothing new has arrived, so no item may be delivered or counted twice.
    manager.ProcessCompleted();
    EXPECT_EQ(manager.GetCompletedCount(), 2);
    host->Answer(1, 200, "b");
    manager.ProcessCompleted();
    EXPECT_EQ(manager.GetRequestedCount(), 3);
    EXPECT_EQ(manager.GetCompletedCount(), 3);
    EXPECT_EQ(manager.GetPendingCount(), 0);
}

TEST_F(DownloadManagerTest, CallbackMayStartAnotherDownload) {
    DownloadManager manager;
    DownloadItem first = Item("first", "first.bin");
    // The second download starts while ProcessCompleted is still running, so the manager has to
    // accept new requests in the middle of a delivery. The new one then stays pending until its
    // own reply comes.
    first.callback = [&](const DownloadItem& done) {
        delivered.push_back(done);
        manager.DownloadFile(Item("second", "second.bin"));
    };
    manager.DownloadFile(first);
    host->Answer(0, 200, "1");
    manager.ProcessCompleted();
    EXPECT_EQ(manager.GetRequestedCount(), 2);
    EXPECT_EQ(manager.GetPendingCount(), 1);
    host->Answer(1, 200, "2");
    manager.ProcessCompleted();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1].key, "second");
    EXPECT_EQ(test::ReadBytes(folder / "second.bin"), "2");
}

TEST_F(DownloadManagerTest, ThrowingCallbackKeepsTheRestOfItsBatch) {
    DownloadManager manager;
    DownloadItem broken = Item("broken", "a.bin");
    // Calling an empty std::function throws std::bad_function_call, which makes this the failing
    // callback of the batch.
    broken.callback = nullptr;
    manager.DownloadFile(broken);
    manager.DownloadFile(Item("fine", "b.bin"));
    host->Answer(0, 200, "a");
    host->Answer(1, 200, "b");
    EXPECT_THROW(manager.ProcessCompleted(), std::bad_function_call);
    // The item whose callback threw is counted and gone from the queue, while the other waits for
    // the next call. If the broken one stayed queued, the next call would throw again.
    EXPECT_EQ(manager.GetCompletedCount(), 1);
    EXPECT_EQ(manager.GetPendingCount(), 1);
    manager.ProcessCompleted();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].key, "fine");
    EXPECT_EQ(manager.GetPendingCount(), 0);
}

TEST_F(DownloadManagerTest, ModeIsFixedWhenTheDownloadStarts) {
    DownloadManager manager;
    manager.DownloadFile(Item("a", "a.png"));
    // The request already points at a.png_tmp. If the mode were read again when the reply comes,
    // the file would not be moved and the listing below would show the temporary name.
    manager.SetDownloadToTemp(false);
    host->Answer(0, 200, "body");
    manager.ProcessCompleted();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(delivered[0].failed);
    EXPECT_EQ(Files(), std::vector<std::string>{"a.png"});
}

TEST_F(DownloadManagerTest, FailedMoveIsReportedAndLogged) {
    // A file cannot be renamed over a folder, so the move fails even though the reply itself is a
    // 200.
    std::filesystem::create_directories(folder / "a.png/occupied");
    // Must exist before the reply is given: the move belongs to the request's callback, not to
    // ProcessCompleted, so an error from it can be logged as early as Answer.
    test::LogCapture capture;
    DownloadManager manager;
    manager.DownloadFile(Item("a", "a.png"));
    host->Answer(0, 200, "body");
    manager.ProcessCompleted();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].failed);
    EXPECT_TRUE(capture.Contains("ERROR|zavra_log:core|Failed to move tmp file to " + folder / "a.png"));
}

TEST_F(DownloadManagerTest, CompletionAfterTheManagerIsGoneIsHarmless) {
    {
        // The inner scope destroys the manager while its request is still unanswered.
        DownloadManager manager;
        manager.DownloadFile(Item("a", "a.png"));
    }
    host->Answer(0, 200, "late");
    EXPECT_TRUE(delivered.empty());
    // The request was sent with the temporary path, yet the body is at the target without any call
    // of ProcessCompleted: the request's callback does the move itself and needs no living manager
    // for it.
    EXPECT_EQ(test::ReadBytes(folder / "a.png"), "late");
}

TEST_F(DownloadManagerTest, WithoutAHostTheDownloadFailsAtOnce) {
    // Replaces the host from SetUp with a factory that returns null.
    HostInterface::Register([] { return std::shared_ptr<detail::Service>(); });
    test::LogCapture capture;
    DownloadManager manager;
    manager.DownloadFile(Item("a", "a.png"));
    // The failure is known at once but still delivered from ProcessCompleted, so callers meet it
    // on the same path as a failed reply.
    manager.ProcessCompleted();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].failed);
    EXPECT_EQ(manager.GetPendingCount(), 0);
    EXPECT_TRUE(capture.Contains("ERROR|zavra_log:core|HTTP request (http://127.0.0.1:1/a.png) failed: no platform host"));
}

}  // namespace download_manager_test
}  // namespace zavra
