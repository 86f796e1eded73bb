#include "platform/linux/LinuxHost.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/HTTPRequest.h"
#include "foundation/Log.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "tests/render/image/LogCapture.h"

namespace zavra::platform {
namespace {

// The texts logged at ERROR since the capture began.
std::vector<std::string> LoggedErrors(const test::LogCapture& capture) {
    std::vector<std::string> texts;
    for (const test::CapturedMessage& message : capture.messages()) {
        if (message.level == kLogError) {
            texts.push_back(message.text);
        }
    }
    return texts;
}

class LinuxHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.emplace();
    }
    void TearDown() override { capture.reset(); }

    std::vector<std::string> Errors() const { return LoggedErrors(*capture); }

    std::optional<test::LogCapture> capture;
};

TEST_F(LinuxHostTest, FixedAnswersOfThisPlatform) {
    LinuxHost host;
    EXPECT_STREQ(host.GetDeviceName(), "linux");
    EXPECT_EQ(host.GetBatteryLevel(), 1.0f);
    for (int32_t type : {0, 1, 2, 3, -1, 9}) {
        EXPECT_EQ(host.CreateMediaPlayer(type), nullptr) << type;
    }
}

TEST_F(LinuxHostTest, RefusedConnectionFailsOnceOnTheHostsThreadWithStatus401) {
    struct Case {
        HTTPRequest::Method method;
        bool toFile;
    };
    const Case cases[] = {{HTTPRequest::GET, false}, {HTTPRequest::POST, false}, {HTTPRequest::GET, true}};
    for (const Case& c : cases) {
        capture.emplace();
        test::TestFolder folder;
        const std::string downloadPath = c.toFile ? folder / "never-written" : std::string();
        std::promise<std::pair<HTTPResponse, std::thread::id>> replied;
        std::future<std::pair<HTTPResponse, std::thread::id>> reply = replied.get_future();
        int calls = 0;
        {
            LinuxHost host;
            HTTPRequest request(test::RefusingUrl(), c.method, {}, {{"q", "1"}}, downloadPath,
                                [&](const HTTPResponse& response) {
                                    ++calls;
                                    replied.set_value({response, std::this_thread::get_id()});
                                });
            host.SendHTTPRequest(request);
            ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }
        auto [response, thread] = reply.get();
        EXPECT_EQ(calls, 1);
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(response.status, 401);
        EXPECT_TRUE(response.filePath.empty());
        EXPECT_TRUE(response.body.empty());
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0].rfind("HTTP request failed, response is nil: ", 0), 0u) << Errors()[0];
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
}

TEST_F(LinuxHostTest, RequestWithoutCallbackOnlyLogsAndRequestsEndWithTheHost) {
    test::HttpTestServer server;
    server.server.Get("/hang", [&](const httplib::Request&, httplib::Response& response) {
        server.Hold();
        response.set_content("late", "text/plain");
    });
    server.Start();
    std::vector<int> statuses;
    {
        LinuxHost host;
        host.SendHTTPRequest(HTTPRequest(test::RefusingUrl(), HTTPRequest::GET, nullptr));
        host.SendHTTPRequest(HTTPRequest(server.Url("/hang"), HTTPRequest::GET,
                                         [&](const HTTPResponse& response) { statuses.push_back(response.status); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }  // the hanging request is abandoned and still calls back once
    server.Release();
    EXPECT_EQ(statuses, std::vector<int>{500});
    EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(LinuxHostTest, ClipboardKeepsTextInProcessWithoutSdlVideo) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    LinuxHost host;
    EXPECT_FALSE(host.HasClipboardText());
    EXPECT_EQ(host.GetClipboardText(), "");
    const std::string texts[] = {"plain", "caf\xc3\xa9 \xe2\x86\x92 x", std::string(1000, 'z'), ""};
    for (const std::string& text : texts) {
        host.SetClipboardText(text);
        EXPECT_EQ(host.GetClipboardText(), text);
        EXPECT_EQ(host.HasClipboardText(), !text.empty());
    }
}

TEST_F(LinuxHostTest, ClipboardGoesThroughSdlWhenItsVideoRuns) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GTEST_SKIP() << "no SDL video driver here: " << SDL_GetError();
    }
    LinuxHost host;
    const std::string text = "gr\xc3\xbc\xc3\x9f dich";
    host.SetClipboardText(text);
    char* seen = SDL_GetClipboardText();
    EXPECT_EQ(std::string(seen != nullptr ? seen : ""), text);
    SDL_free(seen);
    SDL_SetClipboardText("from elsewhere");
    EXPECT_EQ(host.GetClipboardText(), "from elsewhere");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace zavra::platform
