#pragma once
// Performs the engine's web requests with libcurl's multi interface on one
// transfer thread, at most kMaxTransfers at a time and at most
// maxTransfersPerHost of them to one host (scheme, host and port), so that a
// slow server cannot hold every slot while requests to others wait. A
// request may carry its own deadline, size cap and a byte count shared with
// other requests (HTTPRequest). Finished requests are
// handed to a delivery function (the host's queue of completed requests, which
// the frame thread drains), so no request callback ever runs on the transfer
// thread or during Send.
//
// Only http and https are spoken, also after redirects, and a request that
// started on https is never redirected to http; TLS peers and host names are
// verified. A request that got no reply at all is reported with
// kNoReplyStatus. A reply saved to a file is streamed into a temporary
// file beside the target and moved onto it only when the whole body of a 2xx
// reply arrived; any other outcome leaves the target as it was. A request that
// names a folder to stay inside (HTTPRequest::downloadInside) has its file's
// folders opened and made from there, never through a link that leads out.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/HTTPRequest.h"

namespace zavra::platform {

struct HttpClientOptions {
    // Time allowed to connect, in milliseconds.
    long connectTimeoutMs = 30000;
    // A transfer that moves no byte for this many seconds is abandoned.
    long stallTimeoutSeconds = 60;
    // Largest reply body kept in memory and largest file saved, in bytes.
    int64_t maxMemoryBodyBytes = int64_t{64} << 20;
    int64_t maxFileBytes = int64_t{4} << 30;
    long maxRedirects = 10;
    // Transfers to one host (scheme, host and port) running at once.
    int maxTransfersPerHost = 6;
};

class CurlRequestSender {
public:
    static constexpr int kMaxTransfers = 16;
    using Deliver = std::function<void(std::function<void()>)>;

    explicit CurlRequestSender(Deliver deliver, HttpClientOptions options = {});
    // Abandons the requests still running or queued; each still gets its one
    // failure callback through the delivery function.
    ~CurlRequestSender();

    CurlRequestSender(const CurlRequestSender&) = delete;
    CurlRequestSender& operator=(const CurlRequestSender&) = delete;

    // Copies what it keeps of the request and returns at once.
    void Send(const HTTPRequest& request);
    // Applies to requests sent afterwards.
    void SetOptions(const HttpClientOptions& options);

    struct Transfer;

private:
    void Run();
    void StartQueued();
    void Finish(Transfer& transfer, int result);
    void Fail(std::unique_ptr<Transfer> transfer, const std::string& reason);
    void DeliverResponse(Transfer& transfer, HTTPResponse response);

    Deliver deliver_;
    void* multi_ = nullptr;

    std::mutex mutex_;
    HttpClientOptions options_;
    std::deque<std::unique_ptr<Transfer>> queued_;
    bool stopping_ = false;

    // Owned by the transfer thread.
    std::vector<std::unique_ptr<Transfer>> active_;
    std::thread thread_;
};

// The schemes a request to `url` may be redirected to: "https" only once it
// started on https (no silent downgrade to clear text), else http and https.
const char* RedirectProtocols(const std::string& url);

// "scheme://host:port" of an absolute URL (the scheme's port when the URL
// names none), lower case; empty when the URL cannot be read.
std::string HostKey(const std::string& url);

// True for absolute http and https URLs with a host; `reason` says why not.
bool IsWebUrl(const std::string& url, std::string* reason = nullptr);

}  // namespace zavra::platform
