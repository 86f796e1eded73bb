// Downloads and JSON requests end to end: the engine's download manager and
// JSON requests, through the registered Linux host, against a local server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DownloadManager.h"
#include "foundation/HTTPService.h"
#include "foundation/JSONRequest.h"
#include "foundation/Log.h"
#include "platform/linux/PlatformLifecycle.h"
#include "platform/linux/LinuxHost.h"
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
