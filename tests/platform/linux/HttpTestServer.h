#pragma once
// An HTTP server on 127.0.0.1 (or another loopback address) for the request
// tests, on a free port, with
// enough threads to hold more requests open than the client may run at once.
// Handlers that must hang wait on Hold(), which the server's end releases.
// Start returns once those threads are made: under ThreadSanitizer on a busy
// machine making forty threads takes a second or more, and a test that
// timed its first request from Start measured that instead of the client.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zavra::test {

class HttpTestServer {
public:
    explicit HttpTestServer(std::string address = "127.0.0.1") : address_(std::move(address)) {
        server.new_task_queue = [this] {
            auto* pool = new httplib::ThreadPool(40);
            {
                std::lock_guard lock(startMutex_);
                serving_ = true;
            }
            started_.notify_all();
            return pool;
        };
        // One request per connection, so no server thread waits on an idle
        // client connection when the server stops.
        server.set_keep_alive_max_count(1);
    }
    ~HttpTestServer() {
        Release();
        server.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Call after the handlers are set. Returns once the server is accepting
    // with its threads made: a stop() that came before the listen loop
    // started would be lost and leave the destructor waiting on the listen
    // thread for ever.
    void Start() {
        port_ = server.bind_to_any_port(address_);
        thread_ = std::thread([this] { server.listen_after_bind(); });
        std::unique_lock lock(startMutex_);
        started_.wait_for(lock, std::chrono::seconds(10), [this] { return serving_; });
    }

    std::string Url(const std::string& path) const { return UrlVia(address_, path); }
    // The URL through another name of the server's address.
    std::string UrlVia(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }

    // Blocks a handler until Release() or the time-out.
    void Hold(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(holdMutex_);
        holdReleased_.wait_for(lock, limit, [this] { return released_; });
    }
    void Release() {
        {
            std::lock_guard lock(holdMutex_);
            released_ = true;
        }
        holdReleased_.notify_all();
    }

    httplib::Server server;

private:
    std::string address_;
    int port_ = 0;
    std::thread thread_;
    std::mutex holdMutex_;
    std::condition_variable holdReleased_;
    bool released_ = false;
    std::mutex startMutex_;
    std::condition_variable started_;
    bool serving_ = false;  // the listen loop has made its threads
};

// Polls until `done` holds or the limit passes; the final answer of `done`.
template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The frame loop of a test: lets the host deliver finished requests on the
// calling thread until `done` holds or the limit passes.
template <typename Host, typename Predicate>
bool DeliverUntil(Host& host, Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return WaitFor(
        [&] {
            host.ProcessCompletedRequests();
            return done();
        },
        limit);
}

// A URL on 127.0.0.1 where nothing listens: the port of a socket that was
// bound and closed again.
inline std::string RefusingUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/file";
}

}  // namespace zavra::test
