#pragma once
// Performs the engine's web requests with libcurl's multi interface on one
// transfer thread, at most kMaxTransfers at a time and at most
// maxTransfersPerAddress of them to one server address, so that a slow
// server cannot hold every slot while requests to others wait. The address
// is the resolved one: the ports of one machine, and the names that lead to
// it, share its slots. A name is looked up before its request takes a slot
// (on resolver threads, never on the transfer thread), and libcurl connects
// only to the addresses found then; a request to a name with several
// addresses counts against each of them. A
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
    // Transfers to one server address (whatever the port or the name that
    // led there) running at once.
    int maxTransfersPerAddress = 6;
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
    struct Resolver;

private:
    void Run();
    void StartQueued();
    void Finish(Transfer& transfer, int result);
    void Fail(std::unique_ptr<Transfer> transfer, const std::string& reason);
    void DeliverResponse(Transfer& transfer, HTTPResponse response);
    // Gives a queued transfer the addresses it will connect to, once known.
    void Resolve(Transfer& transfer);

    Deliver deliver_;
    void* multi_ = nullptr;

    std::mutex mutex_;
    HttpClientOptions options_;
    std::deque<std::unique_ptr<Transfer>> queued_;
    bool stopping_ = false;

    // Owned by the transfer thread.
    std::vector<std::unique_ptr<Transfer>> active_;
    std::thread thread_;
    // Shared with the resolver threads, which may outlive the sender while a
    // look-up of theirs is still waiting for an answer.
    std::shared_ptr<Resolver> resolver_;
};

// The schemes a request to `url` may be redirected to: "https" only once it
// started on https (no silent downgrade to clear text), else http and https.
const char* RedirectProtocols(const std::string& url);

// The host (lower case, an IPv6 address without its brackets) and the port
// (the scheme's when the URL names none) of an absolute URL; false when the
// URL cannot be read.
bool HostAndPort(const std::string& url, std::string& host, std::string& port);

// True for absolute http and https URLs with a host; `reason` says why not.
bool IsWebUrl(const std::string& url, std::string* reason = nullptr);

}  // namespace zavra::platform
