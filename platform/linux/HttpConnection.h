#pragma once
// One HTTP exchange for the shell's web-service client: a request with any
// method, headers and a body held in memory or streamed from a file, whose
// progress comes back as four events (response head, body bytes, finished,
// failed), each handed to the caller's delivery function so they run on the
// caller's own serial queue, in order. The transfer runs on a thread of its
// own with libcurl.
//
// Only http and https are spoken; redirects are not followed (the request
// carries an authorisation meant for its own address); TLS peers and host
// names are verified. Dropping the connection cancels the transfer and waits
// for its thread: events not yet delivered may still arrive, so the events
// must not outlive what they touch without checking.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zavra::platform {

struct HttpConnectionRequest {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    // The body streams from this file when it is set, else `body` is sent
    // (nothing at all for an empty body).
    std::string bodyPath;
    std::string body;
};

struct HttpConnectionEvents {
    std::function<void(long status)> response;
    std::function<void(std::string bytes)> data;
    std::function<void()> finished;
    std::function<void(std::string error)> failed;
};

struct HttpConnectionOptions {
    long connectTimeoutMs = 30000;
    // A transfer that moves no byte for this many seconds fails.
    long stallTimeoutSeconds = 60;
};

class HttpConnection {
public:
    using Deliver = std::function<void(std::function<void()>)>;

    // Starts the exchange at once.
    HttpConnection(HttpConnectionRequest request, HttpConnectionEvents events, Deliver deliver,
                   HttpConnectionOptions options = {});
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    struct Transfer;

private:
    std::shared_ptr<Transfer> transfer_;
    std::thread thread_;
};

}  // namespace zavra::platform
