#include "platform/linux/HttpConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/platform/linux/HttpTestServer.h"

namespace zavra::platform {
namespace http_connection_test {

using namespace std::chrono_literals;

// The caller's serial queue: events are posted from the transfer thread and
// run here, on the test's thread, in order.
class Queue {
public:
    HttpConnection::Deliver Deliver() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
            ready_.notify_all();
        };
    }
    // Runs posted events until `done` holds; false after ten seconds.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_until(lock, end, [this] { return !calls_.empty(); })) {
                return false;
            }
            std::function<void()> call = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            call();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> calls_;
};

// A redirect reaches the caller as the reply it is, whatever scheme its
// Location names: the connection never follows it, so a request that went out
// encrypted (with the service's authorisation) is never re-sent in clear text
// or to another place. A local server answers each path with a 302 to another
// scheme or address; the target is never asked for.
TEST(HttpConnectionTest, RedirectsAreHandedBackNeverFollowed) {
    test::HttpTestServer server;
    std::mutex mutex;
    int targetRequests = 0;
    server.server.Get("/target", [&](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex);
        ++targetRequests;
        response.set_content("followed", "text/plain");
    });
    server.server.Get(R"(/moved/(\w+))", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string kind = request.matches[1];
        response.status = kind == "permanent" ? 301 : 302;
        const std::string target = kind == "encrypted" ? "https://127.0.0.1:1/target" : server.Url("/target");
        response.set_header("Location", target);
        response.set_content("moved", "text/plain");
    });
    server.Start();

    struct Case {
        const char* path;
        long status;
    } cases[] = {{"/moved/plain", 302}, {"/moved/permanent", 301}, {"/moved/encrypted", 302}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Queue queue;
        long status = 0;
        std::string body;
        bool finished = false;
        std::string failure;
        HttpConnectionEvents events;
        events.response = [&](long s) { status = s; };
        events.data = [&](std::string bytes) { body += bytes; };
        events.finished = [&] { finished = true; };
        events.failed = [&](std::string error) { failure = error; };
        HttpConnectionRequest request;
        request.url = server.Url(c.path);
        HttpConnection connection(request, events, queue.Deliver());
        ASSERT_TRUE(queue.RunUntil([&] { return finished || !failure.empty(); }));
        EXPECT_TRUE(failure.empty()) << failure;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(body, "moved");
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(targetRequests, 0);
}

}  // namespace http_connection_test
}  // namespace zavra::platform
