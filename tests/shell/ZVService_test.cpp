// The telemetry client against a loopback token and upload service: tokens
// fetched, reused and renewed; requests rewritten with the token; failures
// of the token request; addresses that would carry credentials in clear.

#include "shell/ZVService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>

#include "tests/shell/FakeClock.h"
#include "tests/shell/TelemetryServer.h"

namespace zavra::shell {
namespace zvservice_test {

// The three arguments of one completion, kept optional because their absence carries meaning: a
// token reply of status 500 leaves them all empty, while a transport failure sets the error
// without a response.
struct Outcome {
    std::optional<std::string> data;
    std::optional<ZVServiceResponse> response;
    std::optional<std::string> error;
};

// Collects completions; Wait blocks until `count` have come.
class Outcomes {
public:
    // The callback holds a bare pointer to this object, so a test has to wait for every completion
    // it has asked for before the object goes out of scope.
    ZVService::Completion Completion() {
        return [this](std::optional<std::string> data, std::optional<ZVServiceResponse> response,
                      std::optional<std::string> error) {
            // Notifying under the lock means that a waiting test can't wake, return and destroy
            // the condition variable while notify_all is still using it.
            std::lock_guard lock(mutex_);
            all_.push_back({std::move(data), response, std::move(error)});
            changed_.notify_all();
        };
    }
    // The count is the total since this object was made, not since the last Wait, so a test that
    // waited for 3 next waits for 4. After 20 seconds it returns whatever has come, which is why
    // callers check the size or use at().
    std::vector<Outcome> Wait(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return all_.size() >= count; });
        return all_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Outcome> all_;
};

ZVServiceRequest Body(const std::string& body) {
    ZVServiceRequest request;
    request.body = body;
    // Authorization and Content-Length are set wrongly on purpose: the service has to replace them
    // with the token's header and the real body length, and pass X-Custom through untouched.
    request.headers = {{"X-Custom", "kept"}, {"Authorization", "Basic callers-own"}, {"Content-Length", "999"}};
    return request;
}

// Each test makes its service as a local, so it is destroyed before the server and the clock it
// works with.
class ServiceTest : public ::testing::Test {
protected:
    test::TelemetryServer server;
    test::FakeClock clock;
};

TEST_F(ServiceTest, FetchesATokenOnceAndSendsEachRequestWithIt) {
    // The token reply also names the method of the upload, so the requests below must arrive as
    // PUT.
    server.tokenMethod = "PUT";
    ZVService service(server.TokenEndpoint(), clock);
    Outcomes outcomes;
    // None of these sends waits for the one before. All three have to share a single token
    // request.
    for (const char* body : {"[1]", "[2]", "[3]"}) service.SendRequest(Body(body), outcomes.Completion());
    const auto results = outcomes.Wait(3);
    ASSERT_EQ(results.size(), 3u);
    for (const Outcome& outcome : results) {
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.response->status, 200);
        EXPECT_EQ(outcome.data, "ok");
        EXPECT_FALSE(outcome.error);
    }
    EXPECT_EQ(server.tokenRequests, 1);
    EXPECT_EQ(server.acceptHeaders, (std::vector<std::string>{"application/json"}));
    // The three transfers run side by side: they may arrive in any order.
    auto uploads = server.Uploads();
    ASSERT_EQ(uploads.size(), 3u);
    // Sorting by body puts "[1]" at index 0, so that the loop can expect i + 1 in each body.
    std::sort(uploads.begin(), uploads.end(), [](const auto& a, const auto& b) { return a.body < b.body; });
    for (size_t i = 0; i < uploads.size(); ++i) {
        EXPECT_EQ(uploads[i].method, "PUT");
        EXPECT_EQ(uploads[i].body, "[" + std::to_string(i + 1) + "]");
        EXPECT_EQ(uploads[i].authorization, "Bearer t0ken");
        EXPECT_EQ(uploads[i].custom, "kept");
        EXPECT_EQ(uploads[i].contentLength, "3");  // the body's own length
    }
}

// The first request fetches a token at age 0 and 1799 reuses it. At exactly 1800 it is renewed. At
// 3599 the second token is 1799 seconds old and still good, and at 3600.5 it is 1800.5 seconds old
// and renewed: three fetches for five uploads.
TEST_F(ServiceTest, ATokenIsUsedUntilItIs1800SecondsOld) {
    ZVService service(server.TokenEndpoint(), clock);
    Outcomes outcomes;
    size_t sent = 0;
    for (double age : {0.0, 1799.0, 1800.0, 1800.0 + 1799.0, 1800.0 + 1800.5}) {
        clock.Set(1000.0 + age);
        service.SendRequest(Body("[]"), outcomes.Completion());
        // Each request must end before the clock moves on, or a token could be dated by the time
        // of a later step.
        outcomes.Wait(++sent);
    }
    // Renewed at 1800 s and again 1800 s after that.
    EXPECT_EQ(server.tokenRequests, 3);
    EXPECT_EQ(server.Uploads().size(), 5u);
}

TEST_F(ServiceTest, RequestsWaitingForATokenAllStartWhenItComes) {
    // With the token reply held back, the requests have to queue up behind one fetch instead of
    // finding a token ready.
    server.holdToken = true;
    ZVService service(server.TokenEndpoint(), clock);
    Outcomes outcomes;
    for (const char* body : {"[\"a\"]", "[\"b\"]", "[\"c\"]"}) service.SendRequest(Body(body), outcomes.Completion());
    server.http.Release();
    outcomes.Wait(3);
    std::vector<std::string> bodies;
    for (const auto& upload : server.Uploads()) bodies.push_back(upload.body);
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"[\"a\"]", "[\"b\"]", "[\"c\"]"}));
    EXPECT_EQ(server.tokenRequests, 1);
}

TEST_F(ServiceTest, TokenRepliesThatGiveNoTokenCompleteEveryWaitingRequest) {
    // The error column separates two kinds of failure. A bad status, or JSON without the expected
    // members, completes with nothing at all; a body that isn't JSON, a URL in clear or a line
    // break in the method or header completes with an error text. A line break there could add
    // header lines of its own to the upload.
    const struct {
        const char* name;
        int status;
        std::string body;
        bool error;
    } cases[] = {
        {"status 500", 500, "", false},
        {"status 401", 401, "", false},
        {"no method", 200, R"({"header":"h","url":"https://127.0.0.1/upload"})", false},
        {"not an object", 200, R"(["header","method","url"])", false},
        {"not JSON", 200, "<html>maintenance</html>", true},
        {"url in clear", 200, R"({"header":"h","method":"POST","url":"http://telemetry.example/upload"})", true},
        {"method with a line break", 200, R"({"header":"h","method":"POST\r\nX-Evil: 1","url":"https://a/"})",
         true},
        {"authorisation with a line break", 200, R"({"header":"h\r\nX-Evil: 1","method":"POST","url":"https://a/"})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.tokenStatus = c.status;
        server.tokenBody = c.body;
        // A new service for each case starts without a token, while the server and its counters
        // carry on through the whole table.
        ZVService service(server.TokenEndpoint(), clock);
        Outcomes outcomes;
        for (int i = 0; i < 3; ++i) service.SendRequest(Body("[]"), outcomes.Completion());
        const auto results = outcomes.Wait(3);
        ASSERT_EQ(results.size(), 3u);
        for (const Outcome& outcome : results) {
            EXPECT_FALSE(outcome.data);
            EXPECT_FALSE(outcome.response);
            EXPECT_EQ(outcome.error.has_value(), c.error);
        }
        EXPECT_TRUE(server.Uploads().empty());
        // The next request asks for a token again.
        const int before = server.tokenRequests;
        service.SendRequest(Body("[]"), outcomes.Completion());
        outcomes.Wait(4);
        // Compared with the count just before, because the server's total grows from case to case.
        // One more request shows that the failure was not remembered.
        EXPECT_EQ(server.tokenRequests, before + 1);
    }
}

// The service doesn't judge the status of an upload: a 500 is a response like a 200, without an
// error, and the caller decides what to do about it.
TEST_F(ServiceTest, AServiceReplyOfAnyStatusIsHandedOverWithItsBytes) {
    server.uploadStatus = 500;
    server.uploadReply = "broken";
    ZVService service(server.TokenEndpoint(), clock);
    Outcomes outcomes;
    service.SendRequest(Body("[]"), outcomes.Completion());
    const Outcome outcome = outcomes.Wait(1).at(0);
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 500);
    EXPECT_EQ(outcome.data, "broken");
    EXPECT_FALSE(outcome.error);
}

// The failure happens while fetching the token, before there is an upload, and still has to reach
// the caller of SendRequest.
TEST_F(ServiceTest, TransportFailuresComeWithTheirError) {
    // A token endpoint where nothing listens.
    ZVService service(test::RefusingUrl(), clock);
    Outcomes outcomes;
    service.SendRequest(Body("[]"), outcomes.Completion());
    const Outcome outcome = outcomes.Wait(1).at(0);
    EXPECT_FALSE(outcome.response);
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.error->empty());
}

TEST_F(ServiceTest, AnEndpointInClearIsNeverAsked) {
    ZVService service("http://telemetry.example/api/token/log/json/", clock);
    Outcomes outcomes;
    service.SendRequest(Body("[]"), outcomes.Completion());
    const Outcome outcome = outcomes.Wait(1).at(0);
    ASSERT_TRUE(outcome.error);
    // The error alone could also come from a failed connection. A count of zero shows that the
    // address was refused before a request was made.
    EXPECT_EQ(service.TokenRequestCount(), 0);
}

TEST(ServiceUrlTest, HttpsOrTheLoopbackInterfaceOnly) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://telemetry.example/api", true},   {"HTTPS://telemetry.example", true},
        {"http://127.0.0.1:8080/upload", true},    {"http://127.9.9.9/", true},
        {"http://localhost/x", true},              {"http://[::1]:99/x", true},
        {"http://telemetry.example/upload", false}, {"http://127.0.0.1.evil.example/", false},
        {"http://user@evil.example/", false},       {"http://127.0.0.1@evil.example/", false},
        {"ftp://127.0.0.1/", false},               {"https://", false},
        {"telemetry.example", false},              {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAllowedServiceUrl(c.url), c.allowed) << c.url;
}

}  // namespace zvservice_test
}  // namespace zavra::shell
