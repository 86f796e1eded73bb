// The asset manager over the real download manager and HTTP host, against a
// server on 127.0.0.1 that counts its GETs and can fail in every way a web
// server does: 404 and 500 with a body, a reply cut half-way, a reply that
// comes late, and video-details replies of every shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AssetTestSupport.h"
#include "foundation/DownloadManager.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/PlatformLifecycle.h"
#include "tests/foundation/MessageCapture.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "text/FontRegistry.h"
#include "viewer/assets/AssetManager.h"

namespace zavra::viewer {
namespace asset_downloads_test {

using namespace std::chrono_literals;
using test::Asset;
using test::Journal;
using test::JournalRequest;

// The server and the expectations build the content with the same function, so comparing bytes
// also proves which address was fetched: the name is part of the body.
std::string Body(const std::string& name) { return "bytes of " + name + std::string(200, '#'); }

class AssetDownloadsTest : public ::testing::Test {
protected:
    // The routes are registered before the server starts, and the replies that quote its addresses
    // are filled in after. Nothing asks for them until a test makes a request, and no test changes
    // the map later, so the details handler reads it without a lock.
    void SetUp() override {
        Serve("/asset/(.+)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(Body(request.matches[1].str()), "application/octet-stream");
        });
        Serve("/missing.png", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("<h1>Not found</h1>", "text/html");
        });
        Serve("/broken.png", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("<h1>Oops</h1>", "text/html");
        });
        // Announces 1000 bytes, writes 500, and returns false when asked for the rest, so the
        // connection ends with half the promised body missing.
        Serve("/cut.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(1000, "image/png", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                sink.write(std::string(500, 'c').data(), 500);
                return true;
            });
        });
        // The reply stays back until the test calls Release. Serve has counted the request by
        // then, so a test can wait for the count and know that the transfer is under way but
        // unanswered.
        Serve("/slow/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
            server.Hold();
            response.set_content(Body(request.matches[1].str()), "application/octet-stream");
        });
        Serve("/api/v2/video/(.+)\\.json", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string id = request.matches[1].str();
            const auto reply = detailsReplies.find(id);
            if (id == "slow") {
                server.Hold();
                // Counted after the hold ends but before the reply is set, so a test that sees the
                // count still has to allow time for the reply to arrive.
                ++slowDetailsServed;
            }
            // An id without an entry, such as "absent", gets a 404 whose body is valid JSON.
            if (reply == detailsReplies.end()) {
                response.status = 404;
                response.set_content("{\"error\": \"no such video\"}", "application/json");
                return;
            }
            response.set_content(reply->second, "application/json");
        });
        server.Start();
        services.videoDetailsBase = server.Url("");
        // The /asset/ prefix sends hosted thumbnails to the first route, so /asset/yt/vi/abc/0.jpg
        // is served and counted like any other asset.
        services.youTubeThumbnailBase = server.Url("/asset/yt");
        detailsReplies = {
            {"good", R"([{"id": 1, "thumbnail_large": ")" + server.Url("/asset/vimeo-thumb.jpg") + R"("}])"},
            {"slow", R"([{"thumbnail_large": ")" + server.Url("/asset/late-thumb.jpg") + R"("}])"},
            {"malformed", R"([{"thumbnail_large": ")"},
            {"object", R"({"thumbnail_large": "https://h.example/t.jpg"})"},
            {"not-an-object", R"(["thumbnail_large"])"},
            {"number", R"([{"thumbnail_large": 7}])"},
            {"no-thumbnail", R"([{"thumbnail_small": "https://h.example/t.jpg"}])"},
            {"to-a-file", R"([{"thumbnail_large": "file:///etc/hostname"}])"},
            {"failing-thumbnail", R"([{"thumbnail_large": ")" + server.Url("/missing.png") + R"("}])"},
        };

        host = std::make_shared<platform::LinuxHost>();
        platform::HttpClientOptions options;
        // Kept far below the 20 seconds RunFramesUntil waits by default, so a stalled transfer can
        // end as a reported failure before the test gives up.
        options.stallTimeoutSeconds = 2;
        host->SetHttpClientOptions(options);
        // The provider captures a second reference to the host. Resetting the member alone does
        // not destroy it; another provider has to be registered first.
        HostInterface::Register([h = host] { return std::shared_ptr<detail::Service>(h); });
        manager.Init(&downloads, fonts);
        OpenDocument();
    }

    void TearDown() override {
        // Lets go of handlers still held, for instance after a failed assertion ended a test
        // early, before the fixture's members are destroyed.
        server.Release();
        HostInterface::Register([] { return std::shared_ptr<detail::Service>(platform::GetHost()); });
    }

    // What the viewer does for every document it opens.
    void OpenDocument(AssetManager& target) {
        // Reset comes first, dropping what the previous document was waiting for, and the folders
        // and addresses are set after it. Assets are looked up in the same folder that downloads
        // are written to, which is why a second opening finds the files of the first.
        target.Reset();
        target.SetAssetFolder(Package());
        target.SetDownloadFolder(Package());
        target.SetServiceAddresses(services);
    }
    void OpenDocument() { OpenDocument(manager); }

    template <typename Handler>
    void Serve(const std::string& pattern, Handler handler) {
        // The count goes up before the handler runs, and the inner block gives the lock back
        // before that. A handler blocked in Hold is therefore already counted and does not block
        // Gets.
        server.server.Get(pattern, [this, handler](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(countMutex);
                ++gets[request.path];
            }
            handler(request, response);
        });
    }
    int Gets(const std::string& path) {
        std::lock_guard lock(countMutex);
        // A path nobody asked for is inserted as 0, so tests can check for zero without a lookup.
        return gets[path];
    }

    // The viewer's frame loop: the host hands out replies, then the download
    // manager its finished downloads, until `done` holds.
    template <typename Predicate>
    bool RunFramesUntil(Predicate done, std::chrono::milliseconds limit = 20s) {
        // Both queues are emptied on the calling thread before the predicate is tried, so answers
        // come on the test's own thread and nothing is delivered while a test is not in here.
        // Details replies go first because they can start downloads. Returns whether the predicate
        // held within the limit.
        return zavra::test::WaitFor(
            [&] {
                host->ProcessCompletedRequests();
                downloads.ProcessCompleted();
                return done();
            },
            limit);
    }

    Path Package() const { return Path(PathRoot::None, folder / "package"); }
    std::string InPackage(const std::string& name) const { return folder / ("package/" + name); }
    std::vector<std::string> PackageFiles() const {
        // The folder need not exist when every download failed, so a missing one counts as holding
        // no files.
        return std::filesystem::exists(folder / "package") ? zavra::test::FilesBelow(folder / "package")
                                                           : std::vector<std::string>{};
    }

    zavra::test::MessageCapture capture;
    zavra::test::HttpTestServer server;
    zavra::test::TestFolder folder;
    // Guards gets, which the server's handlers write while the test reads or clears it.
    std::mutex countMutex;
    std::map<std::string, int> gets;
    std::map<std::string, std::string> detailsReplies;
    std::atomic<int> slowDetailsServed{0};
    AssetServiceAddresses services;
    std::shared_ptr<platform::LinuxHost> host;
    FontRegistry fonts;
    DownloadManager downloads;
    // Declared after the download manager whose address it was given. Members are destroyed in
    // reverse order, so the asset manager goes first.
    AssetManager manager;
    const std::thread::id frameThread = std::this_thread::get_id();
};

// Answers that record the thread they arrive on.
class ThreadJournalRequest : public JournalRequest {
public:
    ThreadJournalRequest(Journal& journal, const std::string& name, std::vector<std::thread::id>& threads)
        : JournalRequest(journal, name) {
        // The capture copies the base callback before the assignment replaces it, so the journal
        // still gets its line after the thread is noted. The thread list is held by reference and
        // has to outlive the request.
        callback = [inner = callback, &threads](const AssetInfo& info, bool ok) {
            threads.push_back(std::this_thread::get_id());
            inner(info, ok);
        };
    }
};

TEST_F(AssetDownloadsTest, OneGetPerKeyAndEveryWaiterAnsweredOnTheFrameThread) {
    const std::string url = server.Url("/asset/pic.png");
    std::vector<std::thread::id> threads;
    Journal answers;
    ThreadJournalRequest a(answers, "a", threads), b(answers, "b", threads), c(answers, "c", threads);
    manager.RequestImage(Asset("pic", url), &a);
    manager.RequestImage(Asset("pic", url), &b);
    // A different id with the same address still ends up at images/pic.png, so all three requests
    // wait for one transfer.
    manager.RequestImage(Asset("other", url), &c);
    ASSERT_TRUE(RunFramesUntil([&] { return answers.lines.size() == 3; }));
    const std::string stored = InPackage("images/pic.png");
    EXPECT_EQ(answers.lines, (std::vector<std::string>{"a ok " + stored, "b ok " + stored, "c ok " + stored}));
    ThreadJournalRequest late(answers, "late", threads);
    manager.RequestImage(Asset("pic", url), &late);
    // Checked without running a frame: the file is already there, so the request is answered
    // inside the call.
    EXPECT_EQ(answers.lines.back(), "late ok " + stored);
    EXPECT_EQ(Gets("/asset/pic.png"), 1);
    EXPECT_EQ(zavra::test::ReadBytes(stored), Body("pic.png"));
    EXPECT_EQ(PackageFiles(), std::vector<std::string>{"images/pic.png"});
    // Four answers: the three waiters and the late one.
    EXPECT_EQ(threads, std::vector<std::thread::id>(4, frameThread));

    // The next opening of a package that holds the file fetches nothing.
    OpenDocument();
    JournalRequest again(answers, "again");
    manager.RequestImage(Asset("pic", url), &again);
    // The reset manager has forgotten the download, so this immediate answer comes from the file
    // in the package.
    EXPECT_EQ(answers.lines.back(), "again ok " + stored);
    EXPECT_EQ(Gets("/asset/pic.png"), 1);
}

// Whatever way a download fails, every waiter hears of it, one warning names
// the file, the objects that want it and why, nothing is stored, and the next
// opening asks the server again instead of finding an error page in the
// package.
TEST_F(AssetDownloadsTest, FailedDownloadsFailEveryWaiterAndStoreNothing) {
    for (const char* path : {"/missing.png", "/broken.png", "/cut.png"}) {
        // The server's count has to equal the opening: 1, then 2. If an error page had been
        // stored, the second opening would find it and the count would stay at 1.
        for (int opening = 1; opening <= 2; ++opening) {
            OpenDocument();
            // Created for each opening, so the count of warnings below covers this one alone.
            zavra::test::MessageCapture lines;
            Journal answers;
            JournalRequest first(answers, "first"), second(answers, "second");
            first.owner = "object 'p1'";
            second.owner = "object 'p2'";
            manager.RequestImage(Asset("pic", server.Url(path)), &first);
            manager.RequestImage(Asset("pic", server.Url(path)), &second);
            ASSERT_TRUE(RunFramesUntil([&] { return answers.lines.size() == 2; })) << path;
            const std::string stored = InPackage("images/pic.png");
            EXPECT_EQ(answers.lines, (std::vector<std::string>{"first failed " + stored, "second failed " + stored}))
                << path;
            std::vector<std::string> warnings;
            for (const auto& message : lines.messages()) {
                if (message.level == kLogWarn) warnings.push_back(message.text);
            }
            ASSERT_EQ(warnings.size(), 1u) << path;
            // A prefix test: rfind from position 0 returns 0 only if the text starts this way.
            // What follows the bracket is the reason, which differs between a 404, a 500 and a cut
            // reply, so it is left open.
            EXPECT_EQ(warnings[0].rfind("AssetManager: the image file " + stored +
                                            ", wanted by object 'p1', object 'p2', is missing from the package and "
                                            "cannot be downloaded: the download from '" +
                                            server.Url(path) + "' failed (",
                                        0),
                      0u)
                << warnings[0];
            EXPECT_EQ(PackageFiles(), std::vector<std::string>{}) << path;
            EXPECT_EQ(Gets(path), opening) << path;
        }
    }
}

// A package's asset folder that is a symbolic link to a folder outside the
// package takes no download, whatever the server would send: the asset
// counts as missing with one warning, the server is not asked, and nothing
// appears outside. A link that stays inside the package is followed, and a
// name with a newline or longer than a file name may be is refused before
// anything is asked for.
TEST_F(AssetDownloadsTest, DownloadsStayInsideThePackageWhateverItsFoldersAre) {
    using Ask = void (*)(AssetManager&, const MediaAsset&, AssetRequest*);
    // Lambdas without captures convert to the plain function pointer, giving the four kinds of
    // request one signature; the sound one fixes its media type here.
    const Ask image = [](AssetManager& m, const MediaAsset& a, AssetRequest* r) { m.RequestImage(a, r); };
    const Ask swf = [](AssetManager& m, const MediaAsset& a, AssetRequest* r) { m.RequestSwf(a, r); };
    const Ask sound = [](AssetManager& m, const MediaAsset& a, AssetRequest* r) { m.RequestSound(a, "audio/mpeg", r); };
    const Ask video = [](AssetManager& m, const MediaAsset& a, AssetRequest* r) { m.RequestVideo(a, r); };
    struct Case {
        const char* name;
        const char* link;    // a folder of the package made a link, or null
        const char* target;  // where it leads, below the test folder
        Ask ask;
        std::string id;
        const char* file;  // the file that arrives, below the test folder; null: none
    };
    // The link rows cover each asset folder leading outside, a target that does not exist yet, a
    // target above the package and one inside it. The last two rows have no link and test the name
    // alone.
    const Case cases[] = {
        {"images outside", "images", "outside", image, "pic", nullptr},
        {"swf outside", "swf", "outside", swf, "pic", nullptr},
        {"sounds outside", "sounds", "outside", sound, "pic", nullptr},
        {"videos outside", "videos", "outside", video, "pic", nullptr},
        {"images to a missing folder outside", "images", "outside/autostart", image, "pic", nullptr},
        {"images to the package's root", "images", "..", image, "pic", nullptr},
        {"images inside the package", "images", "package/media", image, "pic", "package/media/pic.png"},
        {"a name with a newline", nullptr, nullptr, image, "pic\nx", nullptr},
        {"a name too long for the file system", nullptr, nullptr, image, std::string(300, 'n'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a symbolic link itself without following it, so a link left by the
        // previous row does not take its target along.
        std::filesystem::remove_all(folder / "package");
        std::filesystem::remove_all(folder / "outside");
        std::filesystem::create_directories(folder / "package/media");
        std::filesystem::create_directories(folder / "outside");
        if (c.link != nullptr) {
            // A relative target is resolved from the folder that holds the link, so ".." makes
            // package/images lead to the test folder, the parent of the package. A file written
            // through it would appear as pic.png there, which is checked below.
            std::filesystem::create_directory_symlink(std::string(c.target) == ".." ? std::string("..")
                                                                                    : folder / c.target,
                                                      InPackage(c.link));
        }
        OpenDocument();
        {
            std::lock_guard lock(countMutex);
            // Most rows ask for the same /asset/pic.png, so without this the successful row's GET
            // would count against a later one.
            gets.clear();
        }
        zavra::test::MessageCapture lines;
        Journal answers;
        JournalRequest request(answers, "r");
        request.owner = "object 'o1'";
        // A 300-character id gets the short address /asset/long.png, so what is refused is the
        // length of the name and not that of the address.
        const std::string path = std::string("/asset/") + (c.id.size() < 50 ? c.id : "long") + ".png";
        c.ask(manager, test::Asset(c.id, server.Url(path)), &request);
        ASSERT_TRUE(RunFramesUntil([&] { return !answers.lines.empty(); }));
        EXPECT_EQ(answers.lines[0].rfind(c.file != nullptr ? "r ok " : "r failed ", 0), 0u) << answers.lines[0];
        EXPECT_EQ(zavra::test::FilesBelow(folder / "outside"), std::vector<std::string>{});
        // The dangling link's target is checked separately, since creating it as an empty folder
        // would be a write outside the package even with no file in it.
        EXPECT_FALSE(std::filesystem::exists(folder / "outside/autostart"));
        EXPECT_FALSE(std::filesystem::exists(folder / "pic.png"));
        // The row that succeeds ends here; everything after this block is about refusals.
        if (c.file != nullptr) {
            EXPECT_EQ(zavra::test::ReadBytes(folder / c.file), Body(c.id + ".png"));
            continue;
        }
        EXPECT_EQ(Gets(path), 0);
        // A bad folder is one warning naming the object and the link, while a bad name is logged
        // as an error.
        if (c.link != nullptr) {
            std::vector<std::string> warnings;
            for (const auto& message : lines.messages()) {
                if (message.level == kLogWarn) warnings.push_back(message.text);
            }
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("wanted by object 'o1', is missing from the package"), std::string::npos)
                << warnings[0];
            EXPECT_NE(warnings[0].find(std::string(c.link)), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(lines.Contains("AssetManager: refused file name", kLogError));
        }
    }
}

// A late reply reaches neither a request destroyed meanwhile nor one whose
// document was replaced; a user of the new document that asks for the same
// file waits for that transfer instead of starting a second writer.
TEST_F(AssetDownloadsTest, LateRepliesReachOnlyCurrentRequests) {
    const std::string url = server.Url("/slow/movie.mp4");
    Journal answers;
    auto destroyed = std::make_unique<JournalRequest>(answers, "destroyed");
    JournalRequest replaced(answers, "replaced");
    manager.RequestVideo(Asset("v", url), destroyed.get());
    manager.RequestVideo(Asset("v", url), &replaced);
    // Waits without running frames: the transfer has reached the server, and nothing can be
    // delivered to the two requests yet.
    ASSERT_TRUE(zavra::test::WaitFor([&] { return Gets("/slow/movie.mp4") == 1; }));
    destroyed.reset();
    OpenDocument();
    // Resetting the manager ends the wait without an answer, so "replaced" must not appear in the
    // journal.
    EXPECT_FALSE(replaced.IsWaiting());
    JournalRequest current(answers, "current");
    manager.RequestVideo(Asset("v", url), &current);
    server.Release();
    ASSERT_TRUE(RunFramesUntil([&] { return !answers.lines.empty(); }));
    EXPECT_EQ(answers.lines, std::vector<std::string>{"current ok " + InPackage("videos/movie.mp4")});
    // Still one GET after three requests and two documents: the new document's request was
    // attached to the transfer already running.
    EXPECT_EQ(Gets("/slow/movie.mp4"), 1);
    // The completion that belongs to the replaced document finds no asset there and is logged,
    // while the current request is answered as usual.
    EXPECT_TRUE(capture.Contains("AssetManager::DownloadComplete: couldn't find asset", kLogError));
    EXPECT_EQ(zavra::test::ReadBytes(InPackage("videos/movie.mp4")), Body("movie.mp4"));
}

TEST_F(AssetDownloadsTest, ThumbnailsOfHostedVideosAndVideoFiles) {
    Journal answers;
    JournalRequest hosted(answers, "hosted"), file(answers, "file");
    manager.RequestVideoThumbnail(Asset("abc", ""), 0, &hosted);
    // The number picks the source: 0 uses the hosted thumbnail address, 1 in the tests below asks
    // the details service, and 2 derives the picture from the video's own address, so clip.mp4
    // leads to /asset/clip.jpg.
    manager.RequestVideoThumbnail(Asset("", server.Url("/asset/clip.mp4")), 2, &file);
    ASSERT_TRUE(RunFramesUntil([&] { return answers.lines.size() == 2; }));
    // Two transfers: either may end first.
    std::sort(answers.lines.begin(), answers.lines.end());
    EXPECT_EQ(answers.lines, (std::vector<std::string>{"file ok " + InPackage("videos/thumb_clip.mp4.jpg"),
                                                       "hosted ok " + InPackage("videos/thumb_abc.jpg")}));
    // The hosted service's address ends in "/vi/<id>/0.jpg?<id>"; the
    // server sees the path without the query.
    EXPECT_EQ(Gets("/asset/yt/vi/abc/0.jpg"), 1);
    EXPECT_EQ(zavra::test::ReadBytes(InPackage("videos/thumb_clip.mp4.jpg")), Body("clip.jpg"));
}

// The details service names the thumbnail; every other reply fails the
// waiting requests with the warning, and nothing is fetched from an address
// that is not a web address.
TEST_F(AssetDownloadsTest, VideoDetailsRepliesOfEveryShape) {
    struct Case {
        const char* id;
        bool ok;
        const char* warning;
    };
    // Three stages can fail: the reply does not yield a thumbnail address, the address is not http
    // or https, or the picture's own download ends in a 404. The warning tells which.
    const Case cases[] = {
        {"good", true, nullptr},
        {"malformed", false, "Vimeo detail json request failed"},
        {"object", false, "Vimeo detail json request failed"},
        {"not-an-object", false, "Vimeo detail json request failed"},
        {"number", false, "Vimeo detail json request failed"},
        {"no-thumbnail", false, "Vimeo detail json request failed"},
        {"absent", false, "Vimeo detail json request failed"},
        {"to-a-file", false, "only http and https URLs are fetched"},
        {"failing-thumbnail", false, "is missing from the package and cannot be downloaded: the download from"},
    };
    for (const Case& c : cases) {
        zavra::test::MessageCapture lines;
        std::vector<std::thread::id> threads;
        Journal answers;
        ThreadJournalRequest first(answers, "first", threads), second(answers, "second", threads);
        manager.RequestVideoThumbnail(Asset(c.id, ""), 1, &first);
        // Joins the first request's lookup, so the details address is asked once although two
        // requests are answered.
        manager.RequestVideoThumbnail(Asset(c.id, ""), 1, &second);
        ASSERT_TRUE(RunFramesUntil([&] { return answers.lines.size() == 2; })) << c.id;
        const std::string result = c.ok ? " ok " : " failed ";
        const std::string stored = InPackage(std::string("videos/thumb_") + c.id + ".jpg");
        // The path is reported on failure too, so whether the file exists is checked separately
        // below.
        EXPECT_EQ(answers.lines, (std::vector<std::string>{"first" + result + stored, "second" + result + stored}))
            << c.id;
        EXPECT_EQ(threads, std::vector<std::thread::id>(2, frameThread)) << c.id;
        if (c.warning != nullptr) {
            EXPECT_TRUE(lines.ContainsText(c.warning)) << c.id;
        }
        EXPECT_EQ(Gets(std::string("/api/v2/video/") + c.id + ".json"), 1) << c.id;
        EXPECT_EQ(std::filesystem::exists(stored), c.ok) << c.id;
    }
    EXPECT_EQ(zavra::test::ReadBytes(InPackage("videos/thumb_good.jpg")), Body("vimeo-thumb.jpg"));
    EXPECT_EQ(Gets("/asset/vimeo-thumb.jpg"), 1);
}

// A details reply that arrives after its request, its document or its
// manager is gone touches none of them.
TEST_F(AssetDownloadsTest, DetailsRepliesForUsersThatAreGone) {
    Journal answers;
    auto destroyed = std::make_unique<JournalRequest>(answers, "destroyed");
    JournalRequest replaced(answers, "replaced"), orphan(answers, "orphan");
    manager.RequestVideoThumbnail(Asset("slow", ""), 1, destroyed.get());
    // A second asset manager on the same download manager, so that it can be destroyed while its
    // lookup is running and the first one lives on.
    auto doomed = std::make_unique<AssetManager>();
    doomed->Init(&downloads, fonts);
    OpenDocument(*doomed);
    doomed->RequestVideoThumbnail(Asset("slow", ""), 1, &orphan);
    // Two GETs for one id: a lookup is shared within a manager but not between managers.
    ASSERT_TRUE(zavra::test::WaitFor([&] { return Gets("/api/v2/video/slow.json") == 2; }));
    destroyed.reset();
    manager.RequestVideoThumbnail(Asset("slow", ""), 1, &replaced);
    OpenDocument();
    doomed.reset();
    EXPECT_FALSE(orphan.IsWaiting());
    server.Release();
    ASSERT_TRUE(zavra::test::WaitFor([&] { return slowDetailsServed == 2; }));
    // The predicate never holds, so this runs frames for the whole 300 ms, giving replies the
    // server has just let go time to arrive and be handed out. The false result is expected and
    // ignored.
    RunFramesUntil([] { return false; }, 300ms);
    // The host owes every callback it has not delivered yet and runs them
    // as it goes.
    HostInterface::Register([] { return std::shared_ptr<detail::Service>(platform::GetHost()); });
    // With the provider replaced, this gives up the fixture's own reference. Callbacks run here
    // find one manager reset and the other gone.
    host.reset();
    downloads.ProcessCompleted();
    EXPECT_TRUE(answers.lines.empty());
    // The held reply names this picture, so a fetch would mean that a reply for a departed user
    // was still acted on.
    EXPECT_EQ(Gets("/asset/late-thumb.jpg"), 0);
}

}  // namespace asset_downloads_test
}  // namespace zavra::viewer
