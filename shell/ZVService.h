#pragma once
// The telemetry web-service client. The service accepts only requests that
// carry a short-lived authorisation, which a token endpoint hands out as
// {"header", "method", "url"}. A caller gives the client a request with only
// a body and its headers; the client fetches a token when it holds none that
// is still valid (younger than 1800 seconds), sends the request to the
// token's address with the token's method and "Authorization" value, and
// calls the completion once with the reply bytes, the reply status and a
// transport error, each possibly absent (see Completion). It never looks at
// the service's status: the caller judges the reply.
//
// Credentials travel only over https: a token endpoint or a token address
// that is plain http is refused unless its host is the loopback interface
// (a test server on this machine). A token whose method is not a plain
// method name or whose authorisation holds line breaks is refused too.
//
// Threads: SendRequest may be called from any thread; all the client's state
// lives on its own serial queue, and completions run there. One token
// request at a time; tasks wait for it in the order they came.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/HttpConnection.h"
#include "shell/Clock.h"
#include "shell/SerialQueue.h"

namespace zavra::shell {

inline constexpr const char* kTokenEndpointPath = "/api/token/log/json/";

struct ZVServiceToken {
    static constexpr double kLifetimeSeconds = 1800.0;

    std::optional<std::string> header;
    std::optional<std::string> method;
    std::optional<std::string> url;
    double timestamp = 0.0;  // Clock seconds when it was received

    bool IsValid(double now) const;
};

// A request as the caller gives it: no address and no method.
struct ZVServiceRequest {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, the body streams from this file.
    std::string bodyPath;
};

struct ZVServiceResponse {
    long status = 0;
};

// The handle SendRequest returns; it has no operations of its own.
class ZVServiceTask {
public:
    virtual ~ZVServiceTask() = default;
};

// True for https URLs, and for http URLs whose host is the loopback
// interface (127.0.0.0/8, [::1], localhost).
bool IsAllowedServiceUrl(const std::string& url);

// What a token reply body gives: a valid token received at `now`, or none
// with an error (the body is no JSON, or the token is refused) or without
// one (the body lacks a field or is no object).
struct ZVServiceTokenReply {
    std::optional<ZVServiceToken> token;
    std::optional<std::string> error;
};
ZVServiceTokenReply ParseServiceToken(const std::string& body, double now);

class ZVService {
public:
    // Reply bytes (absent when none came), the reply head (absent when none
    // came), and the error (absent when the exchange completed, and when the
    // token reply had another status than 200 or lacked a field).
    using Completion = std::function<void(std::optional<std::string> data, std::optional<ZVServiceResponse> response,
                                          std::optional<std::string> error)>;

    explicit ZVService(std::string tokenEndpoint, const Clock& clock = SteadyClock::Instance(),
                       platform::HttpConnectionOptions options = {});
    // Waits for the queue; transfers still running are cancelled and their
    // tasks are never completed.
    ~ZVService();
    ZVService(const ZVService&) = delete;
    ZVService& operator=(const ZVService&) = delete;

    std::shared_ptr<ZVServiceTask> SendRequest(ZVServiceRequest request, Completion completion);

    // For tests: waits until the queue has nothing to run.
    void WaitUntilIdle() { queue_.WaitUntilIdle(); }
    // Token requests sent so far (read on the queue or when idle).
    int TokenRequestCount() const { return tokenRequests_; }

    struct Task;

private:
    void StartPendingTasks();
    void FinishOngoingTask(Task* task, std::optional<std::string> error);
    void StartTokenRefresh();
    void FinishTokenRefresh();
    void TokenRefreshFailed(std::optional<std::string> error);
    void Deliver(std::function<void()> call);

    std::string serviceURL_;
    const Clock& clock_;
    platform::HttpConnectionOptions options_;
    std::vector<std::shared_ptr<Task>> pendingTasks_;
    std::vector<std::shared_ptr<Task>> ongoingTasks_;
    ZVServiceToken token_;
    std::unique_ptr<platform::HttpConnection> tokenRefreshConnection_;
    std::optional<std::string> tokenRefreshData_;
    std::optional<long> tokenRefreshStatus_;
    int tokenRequests_ = 0;
    // Set while the client lives; events delivered later find it cleared.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: destroyed first, so its calls finish while the state exists.
    SerialQueue queue_;
};

}  // namespace zavra::shell
