// Downloads and JSON requests end to end: the engine's download manager and
// JSON requests, through the registered Linux host, against a local server.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DownloadManager.h"
#include "foundation/HTTPService.h"
#include "foundation/JSONRequest.h"
#include "foundation/Log.h"
#include "platform/linux/PlatformLifecycle.h"
#include "platform/linux/LinuxHost.h"
#include "tests/foundation/Sanitized.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::platform {
namespace downloads_over_http_test {

using namespace std::chrono_literals;

std::string Content(const std::string& name) { return "content of " + name + std::string(100, '.'); }

class DownloadsOverHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/file/(.+)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(Content(request.matches[1].str()), "application/octet-stream");
        });
        server.server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("<h1>Not found</h1>", "text/html");
        });
        server.server.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("<h1>Oops</h1>", "text/html");
        });
        server.server.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            server.Hold();
            response.set_content("late", "text/plain");
        });
        server.server.Get("/truncated", [](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(1000, "application/octet-stream",
                                          [](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0) {
                                                  return false;
                                              }
                                              sink.write(std::string(500, 't').data(), 500);
                                              return true;
                                          });
        });
        server.server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(10000, 'b'), "application/octet-stream");
        });
        server.server.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "file:///etc/hostname");
        });
        server.server.Get("/json/(.+)", [](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1].str();
            if (name == "good") {
                response.set_content("{\"title\": \"Deck\", \"slides\": [1, 2, 3]}", "application/json");
            } else if (name == "malformed") {
                response.set_content("{\"title\": ", "application/json");
            } else {
                response.status = 404;
                response.set_content("{\"error\": \"none\"}", "application/json");
            }
        });
        server.Start();

        host = std::make_shared<LinuxHost>();
        HttpClientOptions options;
        options.stallTimeoutSeconds = 1;
        options.maxFileBytes = 4096;
        host->SetHttpClientOptions(options);
        HostInterface::Register([h = host] { return std::shared_ptr<detail::Service>(h); });
    }

    void TearDown() override {
        HostInterface::Register([] { return std::shared_ptr<detail::Service>(platform::GetHost()); });
    }

    DownloadItem Item(const std::string& path, const std::string& target) {
        DownloadItem item;
        item.key = path;
        item.url = server.Url(path);
        item.target = Path(PathRoot::None, folder / target);
        item.callback = [this](const DownloadItem& done) {
            EXPECT_EQ(std::this_thread::get_id(), frameThread);
            delivered.push_back(done);
        };
        return item;
    }

    // The frame loop: the host delivers finished requests, then the manager
    // runs finished callbacks, until `count` have run.
    bool RunFramesUntil(DownloadManager& manager, int count) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (manager.GetCompletedCount() < count && std::chrono::steady_clock::now() < until) {
            host->ProcessCompletedRequests();
            manager.ProcessCompleted();
            std::this_thread::sleep_for(5ms);
        }
        return manager.GetCompletedCount() >= count;
    }

    std::vector<std::string> Files() const { return test::FilesBelow(folder.Path()); }

    // A stall window that a trickle passes; the share of one address.
    int LetTricklesPass() {
        HttpClientOptions options;
        options.stallTimeoutSeconds = 10;
        host->SetHttpClientOptions(options);
        return options.maxTransfersPerAddress;
    }

    // Pictures with a deadline into the folder `into`: `count` from
    // urlOf(i, "/trickle/<i>"), then "normal" from `normalUrl`. The time
    // the first was asked for.
    template <typename UrlOf>
    std::chrono::steady_clock::time_point QueuePictures(DownloadManager& manager, int64_t deadlineMs,
                                                        const std::string& into, int count, UrlOf urlOf,
                                                        const std::string& normalUrl) {
        DownloadLimits limits = DownloadLimits::Defaults();
        limits.kinds[static_cast<size_t>(DownloadKind::Picture)].deadlineMs = deadlineMs;
        manager.SetLimits(limits);
        std::filesystem::remove_all(folder / into);
        delivered.clear();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            const std::string path = "/trickle/" + std::to_string(i);
            DownloadItem item = Item(path, into + "/t" + std::to_string(i) + ".png");
            item.url = urlOf(i, path);
            item.kind = DownloadKind::Picture;
            manager.DownloadFile(item);
        }
        DownloadItem normal = Item("normal", into + "/normal.png");
        normal.url = normalUrl;
        normal.kind = DownloadKind::Picture;
        manager.DownloadFile(normal);
        return start;
    }

    test::MessageCapture capture;
    test::HttpTestServer server;
    test::TestFolder folder;
    std::shared_ptr<LinuxHost> host;
    std::vector<DownloadItem> delivered;
    const std::thread::id frameThread = std::this_thread::get_id();
};

// Each outcome with and without a good file at the target, in both modes:
// only a complete 200 reply lands, nothing else is left behind, and the
// counts are right after every download.
TEST_F(DownloadsOverHttpTest, OutcomesAndCounts) {
    struct Case {
        const char* path;
        bool failed;
    };
    const Case cases[] = {
        {"/file/a.png", false}, {"/missing", true}, {"/broken", true},  {"/silent", true},
        {"/truncated", true},   {"/big", true},     {"/to-file", true},
    };
    DownloadManager manager;
    int requested = 0;
    for (bool viaTemp : {true, false}) {
        manager.SetDownloadToTemp(viaTemp);
        for (const Case& c : cases) {
            for (bool hadGoodFile : {false, true}) {
                std::filesystem::remove_all(folder / "assets");
                if (hadGoodFile) {
                    test::WriteBytes(folder / "assets/a.png", "good");
                }
                delivered.clear();
                manager.DownloadFile(Item(c.path, "assets/a.png"));
                ++requested;
                EXPECT_EQ(manager.GetRequestedCount(), requested);
                EXPECT_EQ(manager.GetPendingCount(), 1);
                ASSERT_TRUE(RunFramesUntil(manager, requested)) << c.path;
                ASSERT_EQ(delivered.size(), 1u) << c.path;
                EXPECT_EQ(delivered[0].failed, c.failed) << c.path << " via temp " << viaTemp;
                EXPECT_EQ(manager.GetCompletedCount(), requested);
                EXPECT_EQ(manager.GetPendingCount(), 0);
                const bool expectFile = !c.failed || hadGoodFile;
                EXPECT_EQ(Files(), expectFile ? std::vector<std::string>{"assets/a.png"} : std::vector<std::string>{})
                    << c.path << " via temp " << viaTemp << " good file " << hadGoodFile;
                if (expectFile) {
                    EXPECT_EQ(test::ReadBytes(folder / "assets/a.png"), c.failed ? "good" : Content("a.png"))
                        << c.path;
                }
            }
        }
    }
}

TEST_F(DownloadsOverHttpTest, SixteenDownloadsAtOnce) {
    DownloadManager manager;
    constexpr int kCount = 16;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        manager.DownloadFile(Item("/file/" + name, "many/" + name));
    }
    EXPECT_EQ(manager.GetPendingCount(), kCount);
    ASSERT_TRUE(RunFramesUntil(manager, kCount));
    EXPECT_EQ(manager.GetRequestedCount(), kCount);
    EXPECT_EQ(manager.GetPendingCount(), 0);
    ASSERT_EQ(delivered.size(), static_cast<size_t>(kCount));
    for (const DownloadItem& item : delivered) {
        EXPECT_FALSE(item.failed) << item.key;
    }
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        EXPECT_EQ(test::ReadBytes(folder / ("many/" + name)), Content(name));
    }
    EXPECT_EQ(Files().size(), static_cast<size_t>(kCount));
}

// A server that trickles: one byte every half second, without end, to every
// GET of "/trickle/<n>"; "/file/<name>" answers at once. Its handlers end
// when the client hangs up or the server stops.
class TricklingServer {
public:
    explicit TricklingServer(std::string address = "127.0.0.1") : server(std::move(address)) {
        server.server.Get("/trickle/(\\d+)", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](size_t, httplib::DataSink& sink) {
                                                      std::this_thread::sleep_for(500ms);
                                                      return !stopping && sink.is_writable() && sink.write("t", 1);
                                                  });
        });
        server.server.Get("/file/(.+)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(Content(request.matches[1].str()), "application/octet-stream");
        });
        server.Start();
    }
    ~TricklingServer() { stopping = true; }

    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
    test::HttpTestServer server;
};

// Frames until the download `key` has been delivered or the limit passed;
// `watch` runs in every frame. The time from `start` to the delivery.
template <typename Watch>
std::optional<std::chrono::steady_clock::duration> FramesUntilDelivered(
    LinuxHost& host, DownloadManager& manager, const std::vector<DownloadItem>& delivered, const std::string& key,
    std::chrono::steady_clock::time_point start, Watch watch) {
    std::optional<std::chrono::steady_clock::duration> arrival;
    test::WaitFor(
        [&] {
            host.ProcessCompletedRequests();
            manager.ProcessCompleted();
            watch();
            for (const DownloadItem& done : delivered) {
                if (done.key == key) {
                    arrival = std::chrono::steady_clock::now() - start;
                    return true;
                }
            }
            return false;
        },
        40s);
    return arrival;
}

// Sixteen pictures that trickle without end hold no slot past their deadline
// and never more than one address's share: a picture from another address
// arrives at once, and one from the same server as soon as the trickles
// before it have met their deadline. The trickles fail with the reason and
// leave no file.
TEST_F(DownloadsOverHttpTest, TricklingServersCannotStarveTheRest) {
    constexpr int kTrickles = 16;
    constexpr int64_t kDeadlineMs = 1500;
    const int perAddress = LetTricklesPass();
    TricklingServer elsewhere("127.0.0.2");
    struct Case {
        const char* name;
        bool sameServer;
        // From the first request to the normal picture's arrival.
        std::chrono::milliseconds within;
    };
    // The normal picture waits behind the trickles of its host in waves of
    // one address's share, each a deadline long.
    const int waves = (kTrickles + perAddress) / perAddress;
    const Case cases[] = {
        {"another address", false, std::chrono::milliseconds(kDeadlineMs / 2)},
        {"the same server", true, std::chrono::milliseconds(waves * kDeadlineMs + 2000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TricklingServer slow;
        DownloadManager manager;
        const auto start = QueuePictures(
            manager, kDeadlineMs, "trickle", kTrickles, [&](int, const std::string& path) { return slow.server.Url(path); },
            c.sameServer ? slow.server.Url("/file/normal.png") : elsewhere.server.Url("/file/normal.png"));

        const auto arrived = FramesUntilDelivered(*host, manager, delivered, "normal", start, [] {});
        ASSERT_TRUE(arrived);
        const std::chrono::steady_clock::duration arrival = *arrived;
        EXPECT_LT(arrival, c.within);
        RecordProperty(std::string("normal_arrival_ms_from_") + (c.sameServer ? "same" : "other") + "_server",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(arrival).count()));
        EXPECT_EQ(test::ReadBytes(folder / "trickle/normal.png"), Content("normal.png"));
        if (!c.sameServer) {
            // One address's share of the slots, no more, while the others wait.
            EXPECT_LE(slow.requests.load(), perAddress);
        }
        ASSERT_TRUE(RunFramesUntil(manager, kTrickles + 1));
        const auto allDone = std::chrono::steady_clock::now() - start;
        EXPECT_LT(allDone, std::chrono::milliseconds((waves + 1) * kDeadlineMs + 3000));
        for (const DownloadItem& done : delivered) {
            if (done.key == "normal") {
                EXPECT_FALSE(done.failed) << done.failure;
                continue;
            }
            EXPECT_TRUE(done.failed) << done.key;
            EXPECT_NE(done.failure.find("did not end within 1500 ms"), std::string::npos) << done.failure;
        }
        EXPECT_EQ(slow.requests.load(), kTrickles);
        EXPECT_EQ(test::FilesBelow(folder / "trickle"), std::vector<std::string>{"normal.png"});
    }
}

// The slots are shared per server address, not per name and port: trickles
// to three ports of one address, or through two names of it, together
// never run more than one address's share, and a picture from another
// address arrives at once instead of waiting for a slot behind them.
TEST_F(DownloadsOverHttpTest, SlotsAreSharedPerServerAddress) {
    constexpr int kTrickles = 18;  // more than all the slots
    constexpr int64_t kDeadlineMs = 1500;
    const int perAddress = LetTricklesPass();
    TricklingServer elsewhere("127.0.0.2");
    struct Case {
        const char* name;
        int ports;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"three ports of one address", 3, {"127.0.0.1"}},
        {"two names of one address", 1, {"127.0.0.1", "localhost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TricklingServer>> slow;
        for (int i = 0; i < c.ports; ++i) slow.push_back(std::make_unique<TricklingServer>());
        auto running = [&] {
            int sum = 0;
            for (const auto& server : slow) sum += server->requests.load();
            return sum;
        };
        DownloadManager manager;
        const auto start = QueuePictures(
            manager, kDeadlineMs, "shared", kTrickles,
            [&](int i, const std::string& path) {
                return slow[i % slow.size()]->server.UrlVia(c.names[i % c.names.size()], path);
            },
            elsewhere.server.Url("/file/normal.png"));

        const auto arrival = FramesUntilDelivered(*host, manager, delivered, "normal", start, [] {});
        ASSERT_TRUE(arrival);
        // Behind the trickles it would come after their deadline; under a
        // sanitizer "at once" takes longer, still well before it.
        EXPECT_LT(*arrival, std::chrono::milliseconds(test::kSanitized ? kDeadlineMs * 2 / 3 : kDeadlineMs / 3));
        EXPECT_EQ(test::ReadBytes(folder / "shared/normal.png"), Content("normal.png"));
        // Until the first trickles meet their deadline, one address's share
        // of them has reached the servers, and no more.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(kDeadlineMs * 2 / 3));
        EXPECT_EQ(running(), perAddress);
        // Every trickle ends at its deadline, one share after the other.
        ASSERT_TRUE(RunFramesUntil(manager, kTrickles + 1));
        EXPECT_EQ(running(), kTrickles);
        for (const DownloadItem& done : delivered) {
            EXPECT_EQ(done.failed, done.key != "normal") << done.key << ": " << done.failure;
        }
    }
}

// An endless reply stops at the cap of its kind and leaves no file, partial or
// whole; the downloads of one opening together stop at its total, and the
// next opening starts a new one.
TEST_F(DownloadsOverHttpTest, EndlessRepliesStopAtTheirCapsAndLeaveNothing) {
    std::atomic<int64_t> sent{0};
    test::HttpTestServer endless;
    endless.server.Get("/endless", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            static const std::string chunk(16384, 'e');
            sent += static_cast<int64_t>(chunk.size());
            return sink.is_writable() && sink.write(chunk.data(), chunk.size());
        });
    });
    endless.server.Get("/sized/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(std::stoul(request.matches[1].str()), 's'), "application/octet-stream");
    });
    endless.Start();
    host->SetHttpClientOptions(HttpClientOptions{});

    DownloadLimits limits = DownloadLimits::Defaults();
    limits.kinds[static_cast<size_t>(DownloadKind::Picture)].maxBytes = 256 << 10;
    limits.kinds[static_cast<size_t>(DownloadKind::Font)].maxBytes = 64 << 10;
    limits.kinds[static_cast<size_t>(DownloadKind::Video)].maxBytes = 4 << 20;
    limits.maxBytesPerOpening = 6 << 20;
    DownloadManager manager;
    manager.SetLimits(limits);
    manager.BeginOpening();
    int requested = 0;
    struct Case {
        DownloadKind kind;
        int64_t cap;
    };
    for (const Case& c : {Case{DownloadKind::Font, 64 << 10}, Case{DownloadKind::Picture, 256 << 10},
                          Case{DownloadKind::Video, 4 << 20}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        sent = 0;
        delivered.clear();
        DownloadItem item = Item("/endless", "endless/asset.bin");
        item.url = endless.Url("/endless");
        item.kind = c.kind;
        manager.DownloadFile(item);
        ASSERT_TRUE(RunFramesUntil(manager, ++requested));
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_TRUE(delivered[0].failed);
        EXPECT_NE(delivered[0].failure.find("larger than " + std::to_string(c.cap) + " bytes"), std::string::npos)
            << delivered[0].failure;
        // What the server wrote before the client hung up: the cap, plus what
        // the loopback sockets' buffers held (a few MiB).
        EXPECT_LT(sent.load(), c.cap + (32 << 20));
        RecordProperty("server_sent_bytes_for_cap_" + std::to_string(c.cap), static_cast<int>(sent.load()));
        EXPECT_EQ(Files(), std::vector<std::string>{});
    }

    // Two 2.5 MiB videos fit in an opening's 6 MiB, a third does not; the next
    // opening has the whole total again.
    manager.BeginOpening();
    const std::string size = std::to_string(5 << 19);
    std::vector<bool> outcomes;
    for (int i = 0; i < 4; ++i) {
        if (i == 3) manager.BeginOpening();
        delivered.clear();
        DownloadItem item = Item("/sized/" + size, "sized/v" + std::to_string(i) + ".mp4");
        item.url = endless.Url("/sized/" + size);
        item.kind = DownloadKind::Video;
        manager.DownloadFile(item);
        ASSERT_TRUE(RunFramesUntil(manager, ++requested));
        outcomes.push_back(!delivered.at(0).failed);
        if (delivered[0].failed) {
            EXPECT_EQ(delivered[0].failure, "the bytes allowed for this opening's downloads are spent");
        }
    }
    EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(Files(), (std::vector<std::string>{"sized/v0.mp4", "sized/v1.mp4", "sized/v3.mp4"}));
}

struct JsonOutcome {
    bool ok = false;
    Json::Value value;
    std::thread::id thread;
};

// Sends a JSON request and lets the host deliver on this thread until its
// callback has run.
JsonOutcome SendJson(LinuxHost& host, const std::string& url) {
    auto result = std::make_shared<std::promise<JsonOutcome>>();
    std::future<JsonOutcome> outcome = result->get_future();
    HTTPService::Get()->Send(JSONRequest(url, HTTPRequest::GET, [result](const Json::Value& value, bool ok) {
        result->set_value({ok, value, std::this_thread::get_id()});
    }));
    if (!test::DeliverUntil(host, [&] { return outcome.wait_for(0s) == std::future_status::ready; })) {
        ADD_FAILURE() << "no reply from " << url;
        return {};
    }
    return outcome.get();
}

TEST_F(DownloadsOverHttpTest, JsonRepliesAreParsedForTheirCallbacks) {
    const JsonOutcome good = SendJson(*host, server.Url("/json/good"));
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.value["title"].asString(), "Deck");
    EXPECT_EQ(good.value["slides"].size(), 3u);
    EXPECT_EQ(good.thread, frameThread);

    struct Case {
        std::string url;
        std::string warning;
    };
    const Case cases[] = {
        {server.Url("/json/malformed"), "JSONRequest parser failed"},
        {server.Url("/json/absent"), "JSONRequest failed, HTTP error: 404"},
        {test::RefusingUrl(), "JSONRequest failed, HTTP error: 0"},
    };
    for (const Case& c : cases) {
        test::MessageCapture local;
        const JsonOutcome outcome = SendJson(*host, c.url);
        EXPECT_FALSE(outcome.ok) << c.url;
        EXPECT_TRUE(local.Contains(c.warning, kLogWarn)) << c.url;
    }
}

// A callback that reads a member as the wrong type throws in the frame loop's
// delivery with the JSON library's own message; the host goes on serving
// requests.
TEST_F(DownloadsOverHttpTest, WronglyTypedReplyGivesAClearError) {
    HTTPService::Get()->Send(JSONRequest(server.Url("/json/good"), HTTPRequest::GET,
                                         [](const Json::Value& value, bool) { (void)value["slides"].asInt(); }));
    std::string error;
    ASSERT_TRUE(test::WaitFor([&] {
        try {
            host->ProcessCompletedRequests();
        } catch (const Json::LogicError& e) {
            error = e.what();
        }
        return !error.empty();
    }));
    EXPECT_NE(error.find("to Int"), std::string::npos) << error;
    const JsonOutcome next = SendJson(*host, server.Url("/json/good"));
    EXPECT_TRUE(next.ok);
}

}  // namespace downloads_over_http_test
}  // namespace zavra::platform
