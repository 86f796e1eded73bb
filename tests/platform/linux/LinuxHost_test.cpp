/*
 * Checks the host's fixed answers, download counts, HTTP callbacks and clipboard. A request's
 * outcome is queued when it finishes, and its callback runs only when ProcessCompletedRequests is
 * called, on the calling thread, or when the host is destroyed. The tests therefore drive delivery
 * themselves, mostly through DeliverUntil, and use the scope of the host to bring about a
 * shutdown. The delivery tests add a local server whose handlers wait at named gates, which lets a
 * test choose the order in which replies finish. Each test captures the log, because failed
 * requests are also judged by the errors they leave there.
 */
#include "platform/linux/LinuxHost.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/HTTPRequest.h"
#include "foundation/Log.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::platform {
namespace linux_host_test {

// The texts logged at ERROR since the capture began.
std::vector<std::string> LoggedErrors(const test::MessageCapture& capture) {
    std::vector<std::string> texts;
    for (const test::CapturedMessage& message : capture.messages()) {
        if (message.level == kLogError) {
            texts.push_back(message.text);
        }
    }
    return texts;
}

// Captures the log for the length of each test. The capture sits in an optional so that it starts
// in SetUp, ends in TearDown and can be started afresh in the middle of a test.
class LinuxHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.emplace();
    }
    void TearDown() override { capture.reset(); }

    std::vector<std::string> Errors() const { return LoggedErrors(*capture); }

    std::optional<test::MessageCapture> capture;
};

TEST_F(LinuxHostTest, FixedAnswersOfThisPlatform) {
    LinuxHost host;
    EXPECT_STREQ(host.GetDeviceName(), "linux");
    EXPECT_EQ(host.GetBatteryLevel(), 1.0f);
}

TEST_F(LinuxHostTest, DownloadCountsReachTheListenerAsTheHooksReportThem) {
    LinuxHost host;
    HostInterface& hooks = host;
    // Without a listener the counts are ignored.
    hooks.OnTotalDownloadsChanged(3);
    std::vector<std::string> heard;
    host.SetDownloadCountListener([&heard](bool total, unsigned count) {
        heard.push_back((total ? "total " : "completed ") + std::to_string(count));
    });
    hooks.OnTotalDownloadsChanged(9);
    hooks.OnCompletedDownloadsChanged(0);
    hooks.OnCompletedDownloadsChanged(4);
    hooks.OnTotalDownloadsChanged(10);
    EXPECT_EQ(heard, (std::vector<std::string>{"total 9", "completed 0", "completed 4", "total 10"}));
    // A null listener removes the earlier one, so the next count goes unheard and the list stays
    // at four entries.
    host.SetDownloadCountListener(nullptr);
    hooks.OnCompletedDownloadsChanged(10);
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(LinuxHostTest, RefusedConnectionFailsOnceWithTheNoReplyStatus) {
    struct Case {
        HTTPRequest::Method method;
        bool toFile;
    };
    const Case cases[] = {{HTTPRequest::GET, false}, {HTTPRequest::POST, false}, {HTTPRequest::GET, true}};
    for (const Case& c : cases) {
        // Replaces the capture, so that each case counts only its own errors.
        capture.emplace();
        test::TestFolder folder;
        // An empty path asks for the reply in memory, any other for a download to that file.
        const std::string downloadPath = c.toFile ? folder / "never-written" : std::string();
        std::promise<std::pair<HTTPResponse, std::thread::id>> replied;
        std::future<std::pair<HTTPResponse, std::thread::id>> reply = replied.get_future();
        int calls = 0;
        {
            // The host ends with this block, before the checks, so a second callback made during
            // shutdown would be counted too.
            LinuxHost host;
            HTTPRequest request(test::RefusingUrl(), c.method, {}, {{"q", "1"}}, downloadPath,
                                [&](const HTTPResponse& response) {
                                    ++calls;
                                    // The thread is recorded with the reply to show that the
                                    // callback ran where the delivery was asked for, not on a
                                    // transfer thread.
                                    replied.set_value({response, std::this_thread::get_id()});
                                });
            host.SendHTTPRequest(request);
            ASSERT_TRUE(test::DeliverUntil(host, [&] { return calls > 0; }));
        }
        auto [response, thread] = reply.get();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(thread, std::this_thread::get_id());
        EXPECT_EQ(response.status, kNoReplyStatus);
        EXPECT_TRUE(response.filePath.empty());
        EXPECT_TRUE(response.body.empty());
        ASSERT_EQ(Errors().size(), 1u);
        // Finding the prefix at position 0 means the message starts with it; the rest depends on
        // the error and is only printed.
        EXPECT_EQ(Errors()[0].rfind("HTTP request failed, response is nil: ", 0), 0u) << Errors()[0];
        // A failed download leaves nothing behind, not even an empty or partial file.
        EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    }
}

TEST_F(LinuxHostTest, RequestWithoutCallbackOnlyLogsAndRequestsEndWithTheHost) {
    test::HttpTestServer server;
    server.server.Get("/hang", [&](const httplib::Request&, httplib::Response& response) {
        server.Hold();
        response.set_content("late", "text/plain");
    });
    server.Start();
    std::vector<int> statuses;
    {
        LinuxHost host;
        // With no callback to tell, the failure shows only in the log.
        host.SendHTTPRequest(HTTPRequest(test::RefusingUrl(), HTTPRequest::GET, nullptr));
        host.SendHTTPRequest(HTTPRequest(server.Url("/hang"), HTTPRequest::GET,
                                         [&](const HTTPResponse& response) { statuses.push_back(response.status); }));
        // Gives the refused request time to fail and the other time to reach its handler, without
        // delivering anything.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }  // the hanging request is abandoned and still calls back once
    server.Release();
    EXPECT_EQ(statuses, std::vector<int>{500});
    // One error for the refused request and one for the abandoned one.
    EXPECT_EQ(Errors().size(), 2u);
}

// Gates for requests that the server holds until the test opens them one by
// one, and a count of the handlers that have finished.
class Gates {
public:
    void Wait(const std::string& name) {
        std::unique_lock lock(mutex_);
        // Names are never taken out again, so a gate opened before its handler arrives lets it
        // straight through. The limit keeps a gate that is never opened from holding a server
        // thread for ever.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return open_.count(name) > 0; });
    }
    void Open(const std::string& name) {
        {
            // The name is added under the lock, so a waiter cannot miss it between its check and
            // its sleep. The lock is released before the notification so that woken threads need
            // not wait for it.
            std::lock_guard lock(mutex_);
            open_.insert(name);
        }
        changed_.notify_all();
    }
    void Done() {
        std::lock_guard lock(mutex_);
        ++done_;
    }
    int done() {
        std::lock_guard lock(mutex_);
        return done_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> open_;
    int done_ = 0;
};

// Adds a running server to the log capture. The base SetUp has to be called, or there would be no
// capture to read.
class LinuxHostDeliveryTest : public LinuxHostTest {
protected:
    void SetUp() override {
        LinuxHostTest::SetUp();
        // The name in the path is both the gate to wait at and the body of the reply, so a
        // callback can tell from the body which request it belongs to.
        server.server.Get("/gate/(.+)", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string name = request.matches[1].str();
            gates.Wait(name);
            response.set_content(name, "text/plain");
        });
        server.server.Get("/quick", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("quick", "text/plain");
        });
        // Runs once a handler has produced its reply, for /quick as well as for the gates, but
        // before the reply is sent. The count therefore does not prove that the client has
        // received anything, which is why the tests sleep after waiting for it.
        server.server.set_post_routing_handler([this](const httplib::Request&, httplib::Response&) { gates.Done(); });
        server.Start();
    }

    // Declared before the server and so destroyed after it: handlers still running while the
    // server stops can go on using the gates.
    Gates gates;
    test::HttpTestServer server;
};

// A finished request waits for the delivery, which runs its callback on the
// thread that asks for it: here a frame thread of the test's own, neither the
// test's main thread nor any thread of the host.
TEST_F(LinuxHostDeliveryTest, CallbacksRunOnlyWhenDeliveredOnTheDeliveringThread) {
    struct Case {
        const char* name;
        std::string url;
        int status;
    };
    const Case cases[] = {
        {"reply", server.Url("/quick"), 200},
        {"refused before sending", "file:///etc/hostname", 500},
    };
    for (const Case& c : cases) {
        std::vector<std::thread::id> calls;
        std::vector<int> statuses;
        std::thread::id frameThread;
        // Starts as true, so the check fails unless the frame thread really gets as far as
        // looking.
        bool calledBeforeDelivery = true;
        std::thread frame([&] {
            frameThread = std::this_thread::get_id();
            LinuxHost host;
            // The count runs on through all the cases of the test, so the wait below compares with
            // its value before this request.
            const int handled = gates.done();
            host.SendHTTPRequest(HTTPRequest(c.url, HTTPRequest::GET, [&](const HTTPResponse& response) {
                calls.push_back(std::this_thread::get_id());
                statuses.push_back(response.status);
            }));
            // Long after the server answered, the callback still waits.
            if (c.status == 200) {
                test::WaitFor([&] { return gates.done() > handled; });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            calledBeforeDelivery = !calls.empty();
            test::DeliverUntil(host, [&] { return !calls.empty(); });
            // One more delivery, to show that a callback that has run is not run again.
            host.ProcessCompletedRequests();
        });
        // The frame thread writes these locals without a lock; they may be read only after the
        // join.
        frame.join();
        EXPECT_FALSE(calledBeforeDelivery) << c.name;
        EXPECT_EQ(calls, std::vector<std::thread::id>{frameThread}) << c.name;
        EXPECT_NE(frameThread, std::this_thread::get_id());
        EXPECT_EQ(statuses, std::vector<int>{c.status}) << c.name;
    }
}

// Four requests answered in an order other than the one they were sent in
// are delivered in the order they finished.
TEST_F(LinuxHostDeliveryTest, CallbacksComeInCompletionOrder) {
    // Matches neither the order of sending nor the alphabet, so delivery in either of those orders
    // would fail.
    const std::vector<std::string> finishOrder = {"c", "a", "d", "b"};
    LinuxHost host;
    std::vector<std::string> delivered;
    for (const std::string name : {"a", "b", "c", "d"}) {
        host.SendHTTPRequest(HTTPRequest(server.Url("/gate/" + name), HTTPRequest::GET,
                                         [&delivered](const HTTPResponse& response) {
                                             delivered.emplace_back(response.body.begin(), response.body.end());
                                         }));
    }
    for (size_t i = 0; i < finishOrder.size(); ++i) {
        gates.Open(finishOrder[i]);
        // Opens one gate at a time: after "c" the count must reach 1, after "a" 2, and so on. The
        // next gate stays shut until then, so two replies cannot overtake each other in the
        // server.
        ASSERT_TRUE(test::WaitFor([&] { return gates.done() == static_cast<int>(i + 1); }));
        // Time for the reply to reach the client before the next one goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(test::DeliverUntil(host, [&] { return delivered.size() == finishOrder.size(); }));
    EXPECT_EQ(delivered, finishOrder);
}

// A callback that throws gets its one call; the exception reaches the caller
// of the delivery, and the callbacks queued after it run in the next one.
// Refused requests are queued within the send, so all three wait together.
TEST_F(LinuxHostDeliveryTest, ThrowingCallbackKeepsTheRestForTheNextDelivery) {
    LinuxHost host;
    std::vector<std::string> calls;
    auto send = [&](const std::string& name, bool throws) {
        host.SendHTTPRequest(HTTPRequest("file:///" + name, HTTPRequest::GET, [&calls, name, throws](const HTTPResponse&) {
            calls.push_back(name);
            if (throws) {
                throw std::runtime_error("callback " + name + " broke");
            }
        }));
    };
    send("a", false);
    send("b", true);
    send("c", false);
    send("d", false);
    EXPECT_TRUE(calls.empty());
    try {
        host.ProcessCompletedRequests();
        // Reached only if the delivery returns normally instead of passing the exception on.
        ADD_FAILURE() << "the exception was swallowed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "callback b broke");
    }
    // The delivery stopped at "b", and "c" and "d" are still queued. The second delivery runs just
    // those two without repeating "b", and the third finds nothing left.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    host.ProcessCompletedRequests();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "d"}));
    host.ProcessCompletedRequests();
    EXPECT_EQ(calls.size(), 4u);
}

// Shutting down with requests in flight and callbacks undelivered: every
// request gets exactly one callback, a failure for the unfinished ones, on
// the thread that ends the host, even when one of them throws.
TEST_F(LinuxHostDeliveryTest, ShutdownDeliversEveryOwedCallbackOnTheEndingThread) {
    // Needs no lock: the callbacks run on the frame thread, and the test reads the map after
    // joining it.
    std::map<std::string, std::vector<std::pair<int, std::thread::id>>> calls;
    std::thread::id frameThread;
    std::thread frame([&] {
        frameThread = std::this_thread::get_id();
        LinuxHost host;
        auto send = [&](const std::string& name, const std::string& url, bool throws = false) {
            host.SendHTTPRequest(HTTPRequest(url, HTTPRequest::GET, [&calls, name, throws](const HTTPResponse& r) {
                calls[name].push_back({r.status, std::this_thread::get_id()});
                if (throws) {
                    throw std::runtime_error("callback broke at shutdown");
                }
            }));
        };
        // These gates stay shut until the host is gone, so the three requests cannot finish by
        // themselves. The second one throws, with others still owed their callback.
        send("held 1", server.Url("/gate/never1"));
        send("held 2", server.Url("/gate/never2"), true);
        send("held 3", server.Url("/gate/never3"));
        // This one has already failed when the host ends, but its callback is still waiting for a
        // delivery that never comes.
        send("refused", "file:///etc/hostname");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Nothing has been delivered yet; the host is destroyed when this function returns, and
        // all four callbacks run there.
        EXPECT_TRUE(calls.empty());
    });
    frame.join();
    // Lets the handlers finish now; otherwise stopping the server would have to wait for them
    // until their gates time out.
    gates.Open("never1");
    gates.Open("never2");
    gates.Open("never3");
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& [name, seen] : calls) {
        ASSERT_EQ(seen.size(), 1u) << name;
        EXPECT_EQ(seen[0].first, 500) << name;
        EXPECT_EQ(seen[0].second, frameThread) << name;
    }
    // At shutdown there is no caller to hand an exception to, so it is logged instead of being
    // passed on as in a normal delivery.
    EXPECT_TRUE(capture->Contains("LinuxHost: request callback failed: callback broke at shutdown", kLogError));
}

TEST_F(LinuxHostTest, ClipboardKeepsTextInProcessWithoutSdlVideo) {
    // The test holds only while SDL's video is off, since the host would otherwise use SDL's
    // clipboard.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    LinuxHost host;
    EXPECT_FALSE(host.HasClipboardText());
    EXPECT_EQ(host.GetClipboardText(), "");
    // Covers UTF-8 beyond ASCII, a long text and, last, an empty one, which replaces the long text
    // and makes the clipboard count as empty.
    const std::string texts[] = {"plain", "caf\xc3\xa9 \xe2\x86\x92 x", std::string(1000, 'z'), ""};
    for (const std::string& text : texts) {
        host.SetClipboardText(text);
        EXPECT_EQ(host.GetClipboardText(), text);
        EXPECT_EQ(host.HasClipboardText(), !text.empty());
    }
}

TEST_F(LinuxHostTest, ClipboardGoesThroughSdlWhenItsVideoRuns) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GTEST_SKIP() << "no SDL video driver here: " << SDL_GetError();
    }
    LinuxHost host;
    const std::string text = "gr\xc3\xbc\xc3\x9f dich";
    host.SetClipboardText(text);
    // SDL hands out a copy that the caller must release with SDL_free.
    char* seen = SDL_GetClipboardText();
    EXPECT_EQ(std::string(seen != nullptr ? seen : ""), text);
    SDL_free(seen);
    // A text set by someone else must win over the one the host set before, so the host may not
    // answer from its own copy here.
    SDL_SetClipboardText("from elsewhere");
    EXPECT_EQ(host.GetClipboardText(), "from elsewhere");
    // Balances the initialisation above, so that a test that needs SDL's video switched off can
    // run afterwards in the same process.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace linux_host_test
}  // namespace zavra::platform
