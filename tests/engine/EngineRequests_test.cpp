// Web requests through the running engine: their callbacks run inside the
// engine's update, on the thread that calls it, before the application's own
// update of that step.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "foundation/EngineInitParams.h"
#include "foundation/HTTPRequest.h"
#include "foundation/HTTPService.h"
#include "foundation/platform/EventQueue.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/HttpTestServer.h"

namespace zavra::platform {
namespace engine_requests_test {

// Records its updates among the request callbacks, in call order.
class RecordingApplication final : public Application {
public:
    explicit RecordingApplication(std::vector<std::string>& calls) : calls_(calls) {}
    const char* GetName() override { return "recording"; }
    uint32_t GetFlags() override { return 0; }
    void Update(const std::vector<Event>&) override { calls_.push_back("Update"); }
    void Init() override {}
    void Shutdown() override {}

private:
    std::vector<std::string>& calls_;
};

TEST(EngineRequestsTest, CallbacksRunInsideTheUpdateOnTheCallingThread) {
    test::HttpTestServer server;
    server.server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("hello", "text/plain");
    });
    server.Start();
    test::TestFolder folder;
    EngineInitParams params;
    for (size_t i = 0; i < params.rootPaths.size(); ++i) {
        params.rootPaths[i] = folder / ("root" + std::to_string(i));
    }
    Event event;
    while (PollEvent(event)) {
    }

    std::vector<std::string> calls;
    RecordingApplication app(calls);
    ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
    bool insideUpdate = false;
    int steps = 0;
    long updatesBeforeCallback = -1;
    int stepOfCallback = 0;
    std::vector<std::thread::id> callbackThreads;
    HTTPService::Get()->Send(HTTPRequest(server.Url("/hello"), HTTPRequest::GET, [&](const HTTPResponse& response) {
        EXPECT_TRUE(insideUpdate);
        callbackThreads.push_back(std::this_thread::get_id());
        updatesBeforeCallback = std::count(calls.begin(), calls.end(), "Update");
        stepOfCallback = steps;
        calls.push_back("callback " + std::to_string(response.status) + " " +
                        std::string(response.body.begin(), response.body.end()));
    }));
    // The reply arrives on its own time: the test never waits for it outside
    // the engine's updates.
    const bool delivered = test::WaitFor([&] {
        insideUpdate = true;
        ++steps;
        EXPECT_TRUE(GetEngine().Update());
        insideUpdate = false;
        return !callbackThreads.empty();
    });
    GetEngine().Shutdown();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(callbackThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
    // The callback comes before the application's update of its step.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "callback 200 hello"), 1);
    // Every step updates the application once, so the step that delivered
    // the reply had not yet updated it.
    EXPECT_EQ(updatesBeforeCallback, stepOfCallback - 1);
    const auto callback = std::find(calls.begin(), calls.end(), "callback 200 hello");
    ASSERT_NE(callback, calls.end());
    ASSERT_NE(callback + 1, calls.end());
    EXPECT_EQ(*(callback + 1), "Update");
}

}  // namespace engine_requests_test
}  // namespace zavra::platform
