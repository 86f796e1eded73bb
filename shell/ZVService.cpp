/*
 * Sends queued requests with a shared short-lived token, fetching a new token when the held one is
 * missing or too old. A request enters pendingTasks_, and StartPendingTasks either begins a token
 * refresh or moves the whole list to ongoingTasks_ with one connection per task. A finished
 * refresh stores the token and runs StartPendingTasks again, while a failed one completes the
 * waiting tasks with the error. Connection events come back through Deliver as turns of the serial
 * queue, so the lists and the token need no lock.
 */
#include "shell/ZVService.h"

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "shell/JsonText.h"

namespace zavra::shell {

namespace {

constexpr size_t kMaxMethodLength = 16;

// Upper-case ASCII letters only: "POST" passes, while "Post" and an empty name do not.
bool IsMethodName(const std::string& method) {
    return !method.empty() && method.size() <= kMaxMethodLength &&
           std::all_of(method.begin(), method.end(), [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
}

// A line break would end the header and let the rest of the value be read as another one. An empty
// value passes.
bool IsHeaderValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(),
                        [](unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// HTTP header names ignore case, so "authorization" matches "Authorization" too.
bool SameHeaderName(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// The host part of an absolute URL, lower-cased, without port or brackets.
std::string HostOf(const std::string& url) {
    // For the authority "u@LOCALHOST:80" the steps below leave "LOCALHOST:80", then "LOCALHOST",
    // then "localhost". A text without "://" gives an empty host, which IsAllowedServiceUrl
    // refuses.
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    size_t start = scheme + 3;
    // The authority is cut off first, so an '@' or ':' in the path or query cannot shift the host.
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The host follows the last '@'; what stands before it is user information.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    std::string host;
    // An IPv6 address holds colons itself, so it is cut at the bracket: in "[::1]:80" the bracket
    // closes at index 4, and the 3 characters from index 1 are "::1".
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

// Expects the host as HostOf gives it, lower-cased and without brackets, because the comparisons
// are exact.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.0.0.0/8 in dotted form.
    if (host.rfind("127.", 0) != 0) return false;
    // The prefix alone is not enough: a DNS name may begin with "127." and go on with letters.
    return std::all_of(host.begin(), host.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && ::strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

bool IsAllowedServiceUrl(const std::string& url) {
    const std::string host = HostOf(url);
    if (host.empty()) return false;
    if (StartsWithNoCase(url, "https://")) return true;
    return StartsWithNoCase(url, "http://") && IsLoopbackHost(host);
}

// The order of the checks decides the reply: text that is not JSON gives an error, a missing field
// gives neither token nor error, and a complete but unacceptable token gives an error again.
ZVServiceTokenReply ParseServiceToken(const std::string& body, double now) {
    Json::Value root;
    std::string parseError;
    if (!ParseJsonText(body, root, parseError)) {
        return {std::nullopt, "token reply is not JSON: " + parseError};
    }
    ZVServiceToken token;
    token.timestamp = now;
    // Looking up a key in an array or a plain value is an error in jsoncpp, so other roots leave
    // the fields absent.
    if (root.isObject()) {
        if (root["header"].isString()) token.header = root["header"].asString();
        if (root["method"].isString()) token.method = root["method"].asString();
        if (root["url"].isString()) token.url = root["url"].asString();
    }
    // The token's age is 0 here, so this tests just that the three fields are present, which the
    // dereferences below rely on.
    if (!token.IsValid(now)) return {};
    if (!IsAllowedServiceUrl(*token.url) || !IsMethodName(*token.method) || !IsHeaderValue(*token.header)) {
        return {std::nullopt, "token refused: its address must be https, its method a plain name and its "
                              "authorisation one line"};
    }
    return {std::move(token), std::nullopt};
}

// A token received at 100 is valid at 1899 and no longer at 1900. A true result also means that
// the three fields may be dereferenced.
bool ZVServiceToken::IsValid(double now) const {
    return now - timestamp < kLifetimeSeconds && header && method && url;
}

// One request from queueing to completion. The client's lists share ownership, so a caller may
// drop its handle without ending the transfer.
struct ZVService::Task final : ZVServiceTask {
    ZVServiceRequest request;
    Completion completion;
    std::unique_ptr<platform::HttpConnection> connection;
    std::optional<std::string> data;
    std::optional<ZVServiceResponse> response;

    void Complete(std::optional<std::string> error) {
        // Exactly once: the completion goes with its first call.
        Completion call = std::move(completion);
        // A moved-from std::function is in an unspecified state, so it is cleared explicitly.
        completion = nullptr;
        if (call) call(std::move(data), response, std::move(error));
    }
};

ZVService::ZVService(std::string tokenEndpoint, const Clock& clock, platform::HttpConnectionOptions options)
    : serviceURL_(std::move(tokenEndpoint)), clock_(clock), options_(options) {}

ZVService::~ZVService() {
    // The teardown runs as a turn of the queue, so it cannot overlap an event handler; calls
    // delivered after it find the flag cleared and do nothing.
    queue_.Async([this] {
        *alive_ = false;
        // Connections end (and their threads with them) before the state.
        tokenRefreshConnection_.reset();
        for (auto& task : ongoingTasks_) task->connection.reset();
    });
    queue_.WaitUntilIdle();
}

// The closure shares the flag itself, so the test does not touch the client, which may be gone by
// then.
void ZVService::Deliver(std::function<void()> call) {
    queue_.Async([alive = alive_, call = std::move(call)] {
        if (*alive) call();
    });
}

std::shared_ptr<ZVServiceTask> ZVService::SendRequest(ZVServiceRequest request, Completion completion) {
    auto task = std::make_shared<Task>();
    task->request = std::move(request);
    task->completion = std::move(completion);
    queue_.Async([this, task] {
        pendingTasks_.push_back(task);
        StartPendingTasks();
    });
    return task;
}

void ZVService::StartPendingTasks() {
    if (!token_.IsValid(clock_.Now())) {
        // A refresh already under way will start or fail the tasks waiting by then, so a second
        // one is not needed.
        if (!tokenRefreshConnection_) StartTokenRefresh();
        return;
    }
    for (auto& task : pendingTasks_) {
        platform::HttpConnectionRequest request;
        request.url = *token_.url;
        request.method = *token_.method;
        for (const auto& header : task->request.headers) {
            // The token's authorisation replaces the caller's; the length is
            // the body's own, which the transfer states itself.
            if (SameHeaderName(header.first, "Authorization") || SameHeaderName(header.first, "Content-Length")) {
                continue;
            }
            request.headers.push_back(header);
        }
        request.headers.emplace_back("Authorization", *token_.header);
        request.body = task->request.body;
        request.bodyPath = task->request.bodyPath;
        // The events belong to the connection, which the task owns. A shared pointer in them would
        // form a cycle that keeps both alive.
        Task* raw = task.get();
        platform::HttpConnectionEvents events;
        events.response = [raw](long status) { raw->response = ZVServiceResponse{status}; };
        events.data = [raw](std::string bytes) {
            // Created with the first bytes, so that a reply without data stays absent rather than
            // empty.
            if (!raw->data) raw->data.emplace();
            raw->data->append(bytes);
        };
        events.finished = [this, raw] { FinishOngoingTask(raw, std::nullopt); };
        events.failed = [this, raw](std::string error) { FinishOngoingTask(raw, std::move(error)); };
        // FinishOngoingTask looks the task up in this list, so it is entered before its connection
        // exists.
        ongoingTasks_.push_back(task);
        task->connection = std::make_unique<platform::HttpConnection>(
            std::move(request), std::move(events), [this](std::function<void()> call) { Deliver(std::move(call)); },
            options_);
    }
    pendingTasks_.clear();
}

void ZVService::FinishOngoingTask(Task* task, std::optional<std::string> error) {
    const auto found = std::find_if(ongoingTasks_.begin(), ongoingTasks_.end(),
                                    [task](const auto& t) { return t.get() == task; });
    // A task that has already finished is no longer listed, so a further end event is ignored.
    if (found == ongoingTasks_.end()) return;
    // Keeps the task, and with it the connection whose event is running, alive past the erase.
    std::shared_ptr<Task> done = *found;
    ongoingTasks_.erase(found);
    done->Complete(std::move(error));
    // The connection ends on a later turn, not inside its own event.
    Deliver([done] {});
}

void ZVService::StartTokenRefresh() {
    if (!IsAllowedServiceUrl(serviceURL_)) {
        TokenRefreshFailed("the token endpoint must be an https URL: " + serviceURL_);
        return;
    }
    // Counted after the address check, so a refused endpoint does not count as a request.
    ++tokenRequests_;
    tokenRefreshData_.reset();
    tokenRefreshStatus_.reset();
    platform::HttpConnectionRequest request;
    request.url = serviceURL_;
    request.headers.emplace_back("Accept", "application/json");
    platform::HttpConnectionEvents events;
    events.response = [this](long status) { tokenRefreshStatus_ = status; };
    events.data = [this](std::string bytes) {
        if (!tokenRefreshData_) tokenRefreshData_.emplace();
        tokenRefreshData_->append(bytes);
    };
    events.finished = [this] { FinishTokenRefresh(); };
    events.failed = [this](std::string error) {
        // Moving the connection out clears the member at once, which tells StartPendingTasks that
        // no refresh is running. It becomes a shared pointer because std::function needs a
        // copyable closure.
        Deliver([connection = std::shared_ptr<platform::HttpConnection>(std::move(tokenRefreshConnection_))] {});
        tokenRefreshData_.reset();
        tokenRefreshStatus_.reset();
        TokenRefreshFailed(std::move(error));
    };
    tokenRefreshConnection_ = std::make_unique<platform::HttpConnection>(
        std::move(request), std::move(events), [this](std::function<void()> call) { Deliver(std::move(call)); },
        options_);
}

void ZVService::FinishTokenRefresh() {
    // The connection ends on a later turn of the queue, not inside its event.
    Deliver([connection = std::shared_ptr<platform::HttpConnection>(std::move(tokenRefreshConnection_))] {});
    const std::optional<std::string> data = std::move(tokenRefreshData_);
    const std::optional<long> status = tokenRefreshStatus_;
    tokenRefreshData_.reset();
    tokenRefreshStatus_.reset();
    // An absent status differs from 200 as well, so a reply without a head fails here too.
    if (status != 200) {
        TokenRefreshFailed(std::nullopt);
        return;
    }
    ZVServiceTokenReply reply = ParseServiceToken(data.value_or(std::string()), clock_.Now());
    if (!reply.token) {
        TokenRefreshFailed(std::move(reply.error));
        return;
    }
    // Stored first, because StartPendingTasks checks and uses the member.
    token_ = std::move(*reply.token);
    StartPendingTasks();
}

void ZVService::TokenRefreshFailed(std::optional<std::string> error) {
    std::vector<std::shared_ptr<Task>> failed;
    // The list is emptied before the completions run, so each waiting task is failed once and
    // later requests start a fresh list.
    failed.swap(pendingTasks_);
    for (auto& task : failed) task->Complete(error);
}

}  // namespace zavra::shell
