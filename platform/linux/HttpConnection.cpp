/*
 * Runs one HTTP exchange on a thread of its own and turns what libcurl reports into calls posted
 * through the caller's delivery function. The constructor fills a shared Transfer and starts the
 * thread, which enters Run and blocks in curl_easy_perform until the exchange ends. Meanwhile
 * libcurl calls back into the static functions of Transfer on that same thread. The atomic
 * `cancelled` flag is how the destructor reaches a running transfer: the callbacks poll it and
 * make libcurl give up.
 */
#include "platform/linux/HttpConnection.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>

namespace zavra::platform {

namespace {

// curl_global_init must not race with other libcurl start-up, so call_once makes connections built
// on several threads wait for a single initialisation.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Shared by the HttpConnection and its thread. Once the thread runs, the owner touches nothing
// here but `cancelled`; the other fields belong to the transfer thread and need no lock.
struct HttpConnection::Transfer {
    HttpConnectionRequest request;
    HttpConnectionEvents events;
    Deliver deliver;
    HttpConnectionOptions options;
    std::atomic<bool> cancelled{false};
    bool headDelivered = false;
    CURL* curl = nullptr;
    std::FILE* bodyFile = nullptr;
    size_t bodyOffset = 0;

    void Post(std::function<void()> call) { deliver(std::move(call)); }

    // Posts the response event at most once. Several paths lead here, and the flag lets each call
    // it blindly to keep the response ahead of data and finished.
    void DeliverHead() {
        if (headDelivered) return;
        headDelivered = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 0) return;  // no reply head at all
        // The closure copies the event instead of capturing `this`, because it may run after the
        // Transfer is gone.
        Post([response = events.response, status] {
            if (response) response(status);
        });
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::string line(data, size * count);
        // The blank line ends a head; a 1xx head is followed by the real one.
        if (line == "\r\n" || line == "\n") {
            // With a 100 followed by a 200, the first blank line finds status 100 and posts
            // nothing; the second finds 200 and delivers the head.
            long status = 0;
            curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200) t->DeliverHead();
        }
        // Returning a count other than the one offered makes libcurl abort the transfer.
        return t->cancelled ? 0 : size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (t->cancelled) return 0;
        t->DeliverHead();
        // The bytes are copied because libcurl's buffer is valid only during this callback.
        t->Post([dataEvent = t->events.data, bytes = std::string(data, size * count)] {
            if (dataEvent) dataEvent(bytes);
        });
        return size * count;
    }

    static size_t OnRead(char* buffer, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        if (t->cancelled) return CURL_READFUNC_ABORT;
        if (t->bodyFile != nullptr) {
            const size_t read = std::fread(buffer, 1, size * count, t->bodyFile);
            if (read == 0 && std::ferror(t->bodyFile)) return CURL_READFUNC_ABORT;
            return read;
        }
        const size_t left = t->request.body.size() - t->bodyOffset;
        // A 100000-byte body read through a 65536-byte buffer goes out as 65536, then 34464 bytes;
        // a further call would return 0, which means end of body.
        const size_t take = std::min(left, size * count);
        std::copy_n(t->request.body.data() + t->bodyOffset, take, buffer);
        t->bodyOffset += take;
        return take;
    }

    // libcurl calls this even while no data moves, so a cancel is noticed on an idle connection
    // too. A non-zero result aborts.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(self)->cancelled ? 1 : 0;
    }

    // The body's size, or -1 when it cannot be sent.
    long long OpenBody(std::string& error) {
        if (request.bodyPath.empty()) return static_cast<long long>(request.body.size());
        bodyFile = std::fopen(request.bodyPath.c_str(), "rb");
        if (bodyFile == nullptr || std::fseek(bodyFile, 0, SEEK_END) != 0) {
            error = "cannot read the body file " + request.bodyPath;
            return -1;
        }
        const long size = std::ftell(bodyFile);
        std::rewind(bodyFile);
        return size;
    }

    void Run();
};

void HttpConnection::Transfer::Run() {
    std::string error;
    curl = curl_easy_init();
    curl_slist* headers = nullptr;
    const long long bodySize = curl != nullptr ? OpenBody(error) : -1;
    if (curl == nullptr && error.empty()) error = "cannot start a transfer";
    CURLcode result = CURLE_OK;
    char curlError[CURL_ERROR_SIZE] = {};
    if (error.empty()) {
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps libcurl from using signals for time-outs, which is unfit for a process with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
        // libcurl writes into this local array, so it has to stay alive for as long as the handle
        // may use it.
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // Progress reports are off by default; without this OnProgress would not be called.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        if (bodySize > 0) {
            // POST mode without POSTFIELDS makes libcurl fetch the body through OnRead, and the
            // size set below announces its length.
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
            curl_easy_setopt(curl, CURLOPT_READDATA, this);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodySize));
        }
        // Replaces only the method word, so it can follow POST mode: a GET with a 5-byte body is
        // still sent as GET, and a PUT with an empty body as a bare PUT.
        if (request.method != "GET" || bodySize > 0) {
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        for (const auto& [name, value] : request.headers) {
            headers = curl_slist_append(headers, (name + ": " + value).c_str());
        }
        // No waiting for a "100 Continue" before the body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        result = curl_easy_perform(curl);
        if (result != CURLE_OK) error = curlError[0] != '\0' ? curlError : curl_easy_strerror(result);
    }
    if (error.empty()) {
        DeliverHead();
        Post([finished = events.finished] {
            if (finished) finished();
        });
    } else if (!cancelled) {
        Post([failed = events.failed, error] {
            if (failed) failed(error);
        });
    }
    // The header list is not copied by libcurl and may be freed only after the transfer is over.
    curl_slist_free_all(headers);
    if (bodyFile != nullptr) std::fclose(bodyFile);
    if (curl != nullptr) curl_easy_cleanup(curl);
}

HttpConnection::HttpConnection(HttpConnectionRequest request, HttpConnectionEvents events, Deliver deliver,
                               HttpConnectionOptions options)
    : transfer_(std::make_shared<Transfer>()) {
    InitCurlOnce();
    transfer_->request = std::move(request);
    transfer_->events = std::move(events);
    transfer_->deliver = std::move(deliver);
    transfer_->options = options;
    // The thread starts last, when all fields are set, and its copy of the pointer keeps the
    // Transfer alive.
    thread_ = std::thread([transfer = transfer_] { transfer->Run(); });
}

HttpConnection::~HttpConnection() {
    // The flag must be set before the join, or the join would wait for the whole exchange. A
    // delivery function that blocks on the destroying thread would deadlock here.
    transfer_->cancelled = true;
    if (thread_.joinable()) thread_.join();
}

}  // namespace zavra::platform
