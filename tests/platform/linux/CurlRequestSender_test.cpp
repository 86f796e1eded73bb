/*
 * Sends real HTTP requests through a LinuxHost to a small local server and checks both ends of
 * each exchange. The fixture registers the server's routes, and handlers note what reached them in
 * a shared, locked list. A request goes through a helper that lets the host deliver on the test's
 * own thread until the callback has run; the test then compares the reply, the noted requests and
 * the captured error log. Limits such as the stall time and body size are set on the host before
 * the requests they apply to. The redirect table and the TLS test do without the fixture, and one
 * test drives libcurl directly.
 */
#include "platform/linux/CurlRequestSender.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/HTTPRequest.h"
#include "foundation/Log.h"
#include "platform/linux/LinuxHost.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/HttpTestServer.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::platform {
namespace curl_request_sender_test {

using namespace std::chrono_literals;

// A reply together with the thread its callback ran on, so that tests can check where delivery
// happens.
struct Reply {
    HTTPResponse response;
    std::thread::id thread;
};

// Sends one request through the host and lets the host deliver finished
// requests on this thread until the request's one callback has run.
Reply Exchange(LinuxHost& host, HTTPRequest request) {
    // The callback shares ownership of the promise, so a reply that comes after this function has
    // given up still has a promise to fulfil.
    auto replied = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = replied->get_future();
    // The request was taken by value, so setting the callback here leaves the caller's own copy as
    // it was. A second call of the callback would make set_value throw.
    request.callback = [replied](const HTTPResponse& response) {
        replied->set_value({response, std::this_thread::get_id()});
    };
    host.SendHTTPRequest(request);
    // The zero wait only polls. Even a request that is refused at once must not call back from
    // inside the send, but wait until the host is asked to deliver.
    EXPECT_NE(reply.wait_for(0s), std::future_status::ready) << "called back during the send: " << request.url;
    if (!test::DeliverUntil(host, [&] { return reply.wait_for(0s) == std::future_status::ready; })) {
        // Waiting on the future here would hang for good. The empty reply lets the caller's own
        // checks go on and fail.
        ADD_FAILURE() << "no reply from " << request.url;
        return {};
    }
    return reply.get();
}

// Copies by range, so zero bytes inside a body are kept and do not end the text.
std::string BodyText(const HTTPResponse& response) { return std::string(response.body.begin(), response.body.end()); }

// What the server saw of each request.
struct Seen {
    // Handlers run on the server's threads, hence the lock. Tests read the list directly once the
    // reply is in, because the handlers that use Add do so before they fill in their response.
    std::mutex mutex;
    std::vector<httplib::Request> requests;
    void Add(const httplib::Request& request) {
        std::lock_guard lock(mutex);
        requests.push_back(request);
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
};

class CurlRequestSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The prefix makes the reply non-empty even when the request had no body, so "echo:" alone
        // means that an empty body arrived.
        auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            seen.Add(request);
            response.set_content("echo:" + request.body, "text/plain");
        };
        server.server.Get("/echo", echo);
        server.server.Post("/echo", echo);
        server.server.Get("/missing", [this](const httplib::Request& request, httplib::Response& response) {
            seen.Add(request);
            response.status = 404;
            response.set_content("no such page", "text/html");
        });
        // Neither redirect route adds to the seen list, so whatever a test finds there after a
        // redirect is the request for the target.
        server.server.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "file:///etc/passwd");
        });
        server.server.Get("/to-echo", [this](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", server.Url("/echo?moved=1"));
        });
        // 5000 bytes, which is above the 4096 byte limits the tests set for bodies in memory and
        // in files.
        server.server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(5000, 'b'), "application/octet-stream");
        });
        // Nothing is sent while the server holds, so the client sees an accepted connection
        // without even a status line, and its stall limit has to end the request.
        server.server.Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
            server.Hold();
            response.set_content("too late", "text/plain");
        });
        server.server.Get("/truncated", [](const httplib::Request&, httplib::Response& response) {
            // Promises 1000 bytes but writes 500: the first call, at offset 0, sends the half, and
            // the next one, at offset 500, returns false. The client thus has a status and part of
            // a body when the connection ends.
            response.set_content_provider(1000, "application/octet-stream",
                                          [](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset > 0) {
                                                  return false;  // hang up after the first half
                                              }
                                              sink.write(std::string(500, 't').data(), 500);
                                              return true;
                                          });
        });
        server.Start();
    }

    // Keeps the messages logged as errors, in the order they came; other levels are left out, so
    // tests can compare exact counts.
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const test::CapturedMessage& message : capture.messages()) {
            if (message.level == kLogError) {
                texts.push_back(message.text);
            }
        }
        return texts;
    }

    test::MessageCapture capture;
    test::HttpTestServer server;
    Seen seen;
    // Declared last and so destroyed first, while the server and the message capture still exist.
    LinuxHost host;
};

TEST_F(CurlRequestSenderTest, GetQueryStrings) {
    struct Case {
        std::string url;
        HTTPRequest::Params params;
        std::string target;
    };
    // Keys and values are escaped byte by byte, with lower-case hex: '&' becomes %26, '=' %3d, '/'
    // %2f, a space %20, and the two UTF-8 bytes of the accented letter %c3%a9. A URL that already
    // has a query is continued with '&' instead of a second '?'.
    const Case cases[] = {
        {"/echo", {}, "/echo"},
        {"/echo", {{"q", "x y"}}, "/echo?q=x%20y"},
        {"/echo", {{"a&b", "c=d/\xc3\xa9"}}, "/echo?a%26b=c%3dd%2f%c3%a9"},
        {"/echo?v=1", {{"q", "2"}}, "/echo?v=1&q=2"},
    };
    for (const Case& c : cases) {
        const Reply reply = Exchange(host, HTTPRequest(server.Url(c.url), HTTPRequest::GET, {}, c.params, nullptr));
        EXPECT_EQ(reply.response.status, 200) << c.url;
        EXPECT_EQ(BodyText(reply.response), "echo:");
        EXPECT_TRUE(reply.response.filePath.empty());
        ASSERT_EQ(seen.Count(), 1u);
        EXPECT_EQ(seen.requests[0].method, "GET");
        EXPECT_EQ(seen.requests[0].target, c.target);
        // Emptied after each case, so that a count of one means this case's request arrived
        // exactly once.
        seen.requests.clear();
    }

    // Several parameters: the server's own parser finds each one intact.
    const HTTPRequest::Params params{{"one", "1"}, {"two words", "a+b"}, {"three", "%41&"}};
    Exchange(host, HTTPRequest(server.Url("/echo"), HTTPRequest::GET, {}, params, nullptr));
    ASSERT_EQ(seen.Count(), 1u);
    EXPECT_EQ(seen.requests[0].params.size(), params.size());
    // These values show double or skipped escaping: "%41&" would read back as starting with "A" if
    // its percent sign went out bare, and "a+b" as "a b" if the plus did.
    for (const auto& [key, value] : params) {
        EXPECT_EQ(seen.requests[0].get_param_value(key.c_str()), value) << key;
    }
}

// A POST carries its parameters in the body. The form content type is a default that a caller's
// own header replaces.
TEST_F(CurlRequestSenderTest, PostBodiesAndHeaders) {
    struct Case {
        const char* name;
        HTTPRequest::Headers headers;
        HTTPRequest::Params params;
        std::string contentType;
    };
    const Case cases[] = {
        {"form", {}, {{"name", "a b"}, {"x", "\xc3\xa9&="}}, "application/x-www-form-urlencoded"},
        {"empty form", {}, {}, "application/x-www-form-urlencoded"},
        {"own content type", {{"content-type", "text/plain"}, {"X-Extra", "1"}}, {{"k", "v"}}, "text/plain"},
    };
    for (const Case& c : cases) {
        const Reply reply =
            Exchange(host, HTTPRequest(server.Url("/echo"), HTTPRequest::POST, c.headers, c.params, nullptr));
        // Computed with EncodeQueryString, so what is checked here is that the encoded form
        // reaches the server unchanged.
        const std::string form = EncodeQueryString(c.params);
        EXPECT_EQ(reply.response.status, 200) << c.name;
        EXPECT_EQ(BodyText(reply.response), "echo:" + form) << c.name;
        ASSERT_EQ(seen.Count(), 1u) << c.name;
        const httplib::Request& got = seen.requests[0];
        EXPECT_EQ(got.method, "POST");
        EXPECT_EQ(got.body, form);
        EXPECT_EQ(got.get_header_value("Content-Type"), c.contentType) << c.name;
        // The caller wrote "content-type" in lower case. Header names ignore case, so the default
        // has to give way to it; a sender comparing names exactly would send two.
        EXPECT_EQ(got.get_header_value_count("Content-Type"), 1u) << c.name;
        // For the empty form this asks for an explicit length of 0, not a missing header.
        EXPECT_EQ(got.get_header_value("Content-Length"), std::to_string(form.size())) << c.name;
        for (const auto& [key, value] : c.headers) {
            EXPECT_EQ(got.get_header_value(key.c_str()), value) << c.name;
        }
        seen.requests.clear();
    }
}

// The body arrives byte for byte, and the server's multipart parser finds
// each part whole, whatever the names, values and file bytes hold.
TEST_F(CurlRequestSenderTest, MultipartBodies) {
    // 7 shares no factor with 256, so the first 256 steps already produce every byte value once,
    // zero, CR and LF among them.
    std::string binary;
    for (int i = 0; i < 3000; ++i) {
        binary += static_cast<char>(i * 7 % 256);
    }
    struct Case {
        std::string key;
        std::string value;
        std::string filename;
        std::string data;
        std::string partName;
        std::string partFilename;
    };
    const std::string b = kMultipartBoundary;
    // In the second case, quotes and line breaks in a name would end the part's header early, so
    // they arrive as %22 and %0D%0A. The third puts kMultipartBoundary, dressed as a real
    // delimiter, into both the value and the file; the parts can come back whole only if the body
    // is delimited by something else.
    const Case cases[] = {
        {"title", "Deck one", "deck.zip", binary, "title", "deck.zip"},
        {"a\"\r\nX-Evil: 1", "v", "f\"\r\n.bin", "d", "a%22%0D%0AX-Evil: 1", "f%22%0D%0A.bin"},
        {"k", "v\r\n--" + b + "--\r\n", "f", "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"evil\"\r\n\r\nx",
         "k", "f"},
    };
    for (const Case& c : cases) {
        HTTPRequest request(server.Url("/echo"), HTTPRequest::POST, {}, {{c.key, c.value}}, nullptr);
        request.SetMultipartFile(c.data.data(), c.data.size(), c.filename);
        const Reply reply = Exchange(host, request);
        EXPECT_EQ(reply.response.status, 200);
        ASSERT_EQ(seen.Count(), 1u);
        const httplib::Request& got = seen.requests[0];
        EXPECT_EQ(got.get_header_value("Content-Length"), std::to_string(request.multipartBody.size()));
        // Taken from the request, not written out, because the boundary it names can depend on
        // what the body holds, as in the third case.
        EXPECT_EQ(got.get_header_value("Content-Type"), request.headers.at("Content-Type"));
        EXPECT_EQ(got.get_header_value_count("X-Evil"), 0u);
        // One part for the parameter and one for the file. If the third case's data were read as
        // delimiters, its value would be cut short or a part named "evil" would appear.
        ASSERT_EQ(got.files.size(), 2u);
        ASSERT_TRUE(got.has_file(c.partName)) << c.partName;
        EXPECT_EQ(got.get_file_value(c.partName).content, c.value);
        ASSERT_TRUE(got.has_file("file"));
        EXPECT_EQ(got.get_file_value("file").filename, c.partFilename);
        EXPECT_EQ(got.get_file_value("file").content, c.data);
        EXPECT_EQ(got.get_file_value("file").content_type, "application/octet-stream");
        seen.requests.clear();

        // Sent as opaque bytes, the body comes back exactly as it was made.
        HTTPRequest raw = request;
        // With a multipart type the server sorts the body into parts and has no plain body to
        // echo. An opaque type makes it return the raw bytes.
        raw.headers["Content-Type"] = "application/octet-stream";
        const Reply echoed = Exchange(host, raw);
        EXPECT_EQ(BodyText(echoed.response), "echo:" + request.multipartBody);
        seen.requests.clear();
    }
}

// A caller may name the multipart type itself (before or after the body is
// made, with a boundary of its own in any letter case, or none): the server
// still finds the parts, because the boundary sent is the body's.
TEST_F(CurlRequestSenderTest, CallersMultipartTypeKeepsTheBodysBoundary) {
    struct Case {
        const char* name;
        std::string header;
        std::string value;
        bool beforeBody;
        std::string expectedType;
    };
    const std::string b = kMultipartBoundary;
    // Only the boundary is replaced; other parameters stay. "multipart/form-data; charset=utf-8;
    // BOUNDARY="x y"" keeps its charset and ends in "boundary=" plus the body's own.
    const Case cases[] = {
        {"other boundary first", "Content-Type", "multipart/form-data; boundary=other", true,
         "multipart/form-data; boundary=" + b},
        {"no boundary after", "Content-Type", "multipart/form-data", false, "multipart/form-data; boundary=" + b},
        {"quoted boundary in capitals", "Content-Type", "multipart/form-data; charset=utf-8; BOUNDARY=\"x y\"", false,
         "multipart/form-data; charset=utf-8; boundary=" + b},
    };
    for (const Case& c : cases) {
        HTTPRequest request(server.Url("/echo"), HTTPRequest::POST, {}, {{"k", "v"}}, nullptr);
        if (c.beforeBody) {
            request.headers[c.header] = c.value;
        }
        request.SetMultipartFile("data", 4, "f.bin");
        // Set after the body, the caller's value overwrites the header SetMultipartFile left
        // behind, so the right boundary has to be put back when the request is sent.
        if (!c.beforeBody) {
            request.headers[c.header] = c.value;
        }
        EXPECT_EQ(Exchange(host, request).response.status, 200) << c.name;
        ASSERT_EQ(seen.Count(), 1u) << c.name;
        const httplib::Request& got = seen.requests[0];
        EXPECT_EQ(got.get_header_value("Content-Type"), c.expectedType) << c.name;
        ASSERT_TRUE(got.has_file("k")) << c.name;
        EXPECT_EQ(got.get_file_value("k").content, "v") << c.name;
        ASSERT_TRUE(got.has_file("file")) << c.name;
        EXPECT_EQ(got.get_file_value("file").content, "data") << c.name;
        seen.requests.clear();
    }
}

// Requests the sender must turn down itself: each one gets status 500 and one logged error, and
// none reaches the server.
TEST_F(CurlRequestSenderTest, UnsafeRequestsAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        std::string url;
        HTTPRequest::Headers headers;
        HTTPRequest::Method method;
    };
    const Case cases[] = {
        {"file scheme", "file:///etc/passwd", {}, HTTPRequest::GET},
        {"ftp scheme", "ftp://127.0.0.1/x", {}, HTTPRequest::GET},
        {"no scheme", "127.0.0.1/echo", {}, HTTPRequest::GET},
        {"empty", "", {}, HTTPRequest::GET},
        {"line break in the URL", server.Url("/echo\r\nX-Evil: 1"), {}, HTTPRequest::GET},
        {"line break in a header", server.Url("/echo"), {{"X-A", "1\r\nX-Evil: 1"}}, HTTPRequest::GET},
        {"colon in a header name", server.Url("/echo"), {{"X-A: 1\r\nX-Evil", "1"}}, HTTPRequest::GET},
        {"unknown method", server.Url("/echo"), {}, static_cast<HTTPRequest::Method>(5)},
    };
    for (const Case& c : cases) {
        const Reply reply = Exchange(host, HTTPRequest(c.url, c.method, c.headers, {}, nullptr));
        EXPECT_EQ(reply.response.status, 500) << c.name;
        // A refusal takes the same way back as a real reply: through the host's delivery, on the
        // delivering thread.
        EXPECT_EQ(reply.thread, std::this_thread::get_id()) << c.name;
    }
    // Four of the cases point at the live server, so one that slipped through would be counted
    // here.
    EXPECT_EQ(seen.Count(), 0u);
    EXPECT_EQ(Errors().size(), std::size(cases));
}

TEST_F(CurlRequestSenderTest, RedirectsStayOnTheWeb) {
    const Reply followed = Exchange(host, HTTPRequest(server.Url("/to-echo"), HTTPRequest::GET, nullptr));
    EXPECT_EQ(followed.response.status, 200);
    ASSERT_EQ(seen.Count(), 1u);
    EXPECT_EQ(seen.requests[0].target, "/echo?moved=1");

    const Reply refused = Exchange(host, HTTPRequest(server.Url("/to-file"), HTTPRequest::GET, nullptr));
    // The 302 did arrive, so this is a failed reply with status 500. kNoReplyStatus is for
    // requests that got no answer at all.
    EXPECT_EQ(refused.response.status, 500);
    EXPECT_TRUE(refused.response.body.empty());
    ASSERT_EQ(Errors().size(), 1u);
    // rfind from position 0 tests for a prefix. The log names the URL that was asked for, not the
    // redirect's target, and the reason after it is left open.
    EXPECT_EQ(Errors()[0].rfind("HTTP request (" + server.Url("/to-file") + ") failed: ", 0), 0u) << Errors()[0];
}

// Once a request went out encrypted, a redirect may not take it (and the
// cookies or tokens of its headers) to clear text.
TEST(CurlRedirects, HttpsNeverFallsBackToHttp) {
    struct Case {
        std::string url;
        std::string protocols;
    };
    // The scheme is matched in any letter case. A plain http request may move up to https, so its
    // list has both.
    const Case cases[] = {
        {"https://example.org/a", "https"},
        {"HTTPS://example.org/a", "https"},
        {"http://example.org/a", "http,https"},
        {"Http://example.org/a", "http,https"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RedirectProtocols(c.url), c.protocols) << c.url;
    }
}

// The same rule against a live server. No local TLS server can be trusted
// here (peers are verified against the system's authorities and the sender
// takes no other), so the encrypted first leg is left out: a transfer set up
// with the redirect protocols the sender gives an https URL asks a plain
// local server, whose reply redirects to http. libcurl refuses to follow and
// the target is never asked for; with the protocols of an http URL the same
// redirect is followed. What this covers: that the protocol list the sender
// hands libcurl for https requests makes libcurl itself refuse a redirect to
// http (the table above checks which list each URL gets).
TEST_F(CurlRequestSenderTest, LibcurlRefusesRedirectsOutsideTheHttpsList) {
    // The first leg's address is never contacted; it just selects the protocol list that
    // RedirectProtocols returns.
    struct Case {
        const char* firstLeg;
        CURLcode result;
        size_t targetRequests;
    } cases[] = {{"https://example.org/", CURLE_UNSUPPORTED_PROTOCOL, 0}, {"http://example.org/", CURLE_OK, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLeg);
        // The seen list grows over both cases, so each one counts from where it started.
        const size_t before = seen.Count();
        CURL* easy = curl_easy_init();
        ASSERT_NE(easy, nullptr);
        const std::string url = server.Url("/to-echo");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(c.firstLeg));
        // Off by default in libcurl; without it the redirect itself would be the final reply and
        // the protocol list would not matter.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        // Without a write function libcurl prints the body to standard output. Returning the full
        // size says all bytes were taken; less would fail the transfer. The plus turns the lambda
        // into a plain function pointer, which the variadic call needs.
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
        EXPECT_EQ(curl_easy_perform(easy), c.result);
        curl_easy_cleanup(easy);
        EXPECT_EQ(seen.Count() - before, c.targetRequests);
    }
}

TEST_F(CurlRequestSenderTest, FailuresAndTheirStatus) {
    // One second keeps the silent case short, and 4096 bytes is less than the 5000 that "/big"
    // sends.
    HttpClientOptions options;
    options.stallTimeoutSeconds = 1;
    options.maxMemoryBodyBytes = 4096;
    host.SetHttpClientOptions(options);
    struct Case {
        const char* name;
        std::string url;
        int status;
        std::string body;
        // The start of the one error expected in the log, or empty when nothing may be logged.
        std::string logged;
    };
    // A 404 is a complete reply: it keeps its status and body and is no error. With no reply at
    // all the status is kNoReplyStatus; a reply that broke off or grew too large becomes 500, and
    // the part that did arrive is dropped.
    const Case cases[] = {
        {"404 keeps its body", server.Url("/missing"), 404, "no such page", ""},
        {"refused", test::RefusingUrl(), kNoReplyStatus, "", "HTTP request failed, response is nil: "},
        {"silent server", server.Url("/silent"), kNoReplyStatus, "", "HTTP request failed, response is nil: "},
        {"truncated body", server.Url("/truncated"), 500, "", "HTTP request (" + server.Url("/truncated") + ") failed: "},
        {"too large", server.Url("/big"), 500, "",
         "HTTP request (" + server.Url("/big") + ") failed: the reply is larger than 4096 bytes"},
    };
    for (const Case& c : cases) {
        test::MessageCapture local;
        const auto start = std::chrono::steady_clock::now();
        const Reply reply = Exchange(host, HTTPRequest(c.url, HTTPRequest::GET, nullptr));
        // Well above the one second stall limit, yet low enough to notice a request that ignored
        // it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s) << c.name;
        EXPECT_EQ(reply.response.status, c.status) << c.name;
        EXPECT_EQ(BodyText(reply.response), c.body) << c.name;
        const std::vector<std::string> errors = Errors();
        if (c.logged.empty()) {
            EXPECT_TRUE(errors.empty()) << c.name;
        } else {
            ASSERT_EQ(errors.size(), 1u) << c.name;
            EXPECT_EQ(errors[0].rfind(c.logged, 0), 0u) << c.name << ": " << errors[0];
        }
    }
}

// A transfer cut because its bytes stopped coming says it stalled; one cut
// at its own deadline says it ran out of time, however early the stall
// rule would have cut it.
TEST_F(CurlRequestSenderTest, AStalledTransferIsToldFromOneOutOfTime) {
    // One byte, then one every three seconds: under a byte a second.
    server.server.Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
            // Up to ten rounds of three seconds. A failed write means the client has hung up and
            // ends the loop sooner.
            for (int i = 0; i < 10; ++i) {
                if (!sink.write("t", 1)) return false;
                server.Hold(3s);
            }
            return false;
        });
    });
    // A byte every 100 ms: never stalled, but slow.
    server.server.Get("/steady", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            // 100 bytes at 100 ms apiece last about ten seconds, far beyond the 1500 ms deadline
            // used with this route.
            for (int i = 0; i < 100; ++i) {
                if (!sink.write("s", 1)) return false;
                std::this_thread::sleep_for(100ms);
            }
            return false;
        });
    });
    test::TestFolder folder;
    struct Case {
        const char* name;
        std::string path;
        long stallSeconds;
        int64_t deadlineMs;
        bool toFile;
        std::string logged;  // before the reason
        std::string reason;
    };
    const std::string stalled = "the reply stalled: less than 1 byte a second arrived for 1 s";
    // The trickle cases have received a reply's beginning, so their log line names the URL; the
    // silent one has not and gets the "response is nil" form. The steady case allows 60 seconds of
    // stalling, so its deadline of 1500 ms is what ends it.
    const Case cases[] = {
        {"trickle", "/trickle", 1, 300000, false, "HTTP request (" + server.Url("/trickle") + ") failed: ", stalled},
        {"trickle into a file", "/trickle", 1, 300000, true, "HTTP request (" + server.Url("/trickle") + ") failed: ",
         stalled},
        {"silent after the request", "/silent", 1, 300000, false, "HTTP request failed, response is nil: ", stalled},
        {"steady past the deadline", "/steady", 60, 1500, false, "HTTP request (" + server.Url("/steady") + ") failed: ",
         "the reply did not end within 1500 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MessageCapture local;
        HttpClientOptions options;
        options.stallTimeoutSeconds = c.stallSeconds;
        host.SetHttpClientOptions(options);
        // An empty path keeps the reply in memory.
        HTTPRequest request(server.Url(c.path), HTTPRequest::GET, {}, {}, c.toFile ? folder / "file.bin" : "", nullptr);
        request.deadlineMs = c.deadlineMs;
        const auto start = std::chrono::steady_clock::now();
        const Reply reply = Exchange(host, request);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
        EXPECT_EQ(reply.response.error, c.reason);
        // Exactly one error, whose reason is the same text the callback received in the response.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.logged + c.reason});
        // Matters for the trickle into a file: bytes had arrived before the cut, but no partial
        // file may stay under the target name.
        EXPECT_FALSE(std::filesystem::exists(folder / "file.bin"));
    }
}

// A file at the target path is replaced by a complete 200 reply and by nothing else; a failure
// leaves an earlier file untouched and no remains beside it.
TEST_F(CurlRequestSenderTest, RepliesSavedToFilesOnlyOnSuccess) {
    HttpClientOptions options;
    options.stallTimeoutSeconds = 1;
    options.maxFileBytes = 4096;
    host.SetHttpClientOptions(options);
    test::TestFolder folder;
    struct Case {
        const char* name;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"200", "/echo?x=1", 200},   {"404", "/missing", 404},  {"truncated", "/truncated", 500},
        {"too large", "/big", 500},  {"stalled", "/silent", kNoReplyStatus},
    };
    for (const Case& c : cases) {
        for (bool hadGoodFile : {false, true}) {
            const std::string target = folder / "new/dir/saved.bin";
            // Removes the directories too, so without an earlier file the sender has to create
            // "new/dir" itself before it can save.
            std::filesystem::remove_all(folder / "new");
            if (hadGoodFile) {
                test::WriteBytes(target, "good");
            }
            const Reply reply =
                Exchange(host, HTTPRequest(server.Url(c.path), HTTPRequest::GET, {}, {}, target, nullptr));
            EXPECT_EQ(reply.response.status, c.status) << c.name;
            EXPECT_TRUE(reply.response.body.empty()) << c.name;
            // Lists the whole directory, not just the target, to catch leftovers under other
            // names. A missing directory counts as empty.
            const std::vector<std::string> files = [&] {
                std::vector<std::string> names;
                if (std::filesystem::exists(folder / "new/dir")) {
                    for (const auto& entry : std::filesystem::directory_iterator(folder / "new/dir")) {
                        names.push_back(entry.path().filename().string());
                    }
                }
                return names;
            }();
            if (c.status == 200) {
                EXPECT_EQ(reply.response.filePath, target);
                EXPECT_EQ(test::ReadBytes(target), "echo:") << c.name;
            } else {
                EXPECT_TRUE(reply.response.filePath.empty()) << c.name;
                if (hadGoodFile) {
                    EXPECT_EQ(test::ReadBytes(target), "good") << c.name;
                }
            }
            // For the 404, for example, an earlier file leaves "saved.bin" still holding "good",
            // and without one the list is empty.
            const bool expectFile = c.status == 200 || hadGoodFile;
            EXPECT_EQ(files, expectFile ? std::vector<std::string>{"saved.bin"} : std::vector<std::string>{})
                << c.name << " good file " << hadGoodFile;
        }
    }
}

// Twenty requests held open by the server: sixteen run at once, never more,
// and every one completes once, on the thread that lets the host deliver.
// (One address may take every slot here; the share of one address is the
// downloads' test.)
TEST_F(CurlRequestSenderTest, SixteenTransfersAtOnce) {
    HttpClientOptions options;
    // Lifts the share of a single address to the overall limit, since all twenty requests go to
    // one server.
    options.maxTransfersPerAddress = CurlRequestSender::kMaxTransfers;
    host.SetHttpClientOptions(options);
    test::HttpTestServer busy;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    busy.server.Get("/slow/(\\d+)", [&](const httplib::Request& request, httplib::Response& response) {
        const int now = ++running;
        int seenMost = most.load();
        // Raises the maximum without losing a larger one. A failed exchange reloads seenMost: with
        // now at 5 and most at 3 it writes 5, but if another handler stored 7 in between, the loop
        // ends and 7 stays.
        while (now > seenMost && !most.compare_exchange_weak(seenMost, now)) {
        }
        const auto until = std::chrono::steady_clock::now() + 3s;
        // Holds each request open until the full number has been seen together. The time limit
        // turns a sender that never gets there into a failed check, not a hang.
        while (most.load() < CurlRequestSender::kMaxTransfers && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        // Keeps the slots taken a little longer, so that a transfer started beyond the limit would
        // still overlap and raise the maximum.
        std::this_thread::sleep_for(50ms);
        --running;
        response.set_content("n" + request.matches[1].str(), "text/plain");
    });
    busy.Start();

    constexpr int kRequests = 20;
    std::mutex mutex;
    std::set<std::string> bodies;
    std::set<std::thread::id> threads;
    int done = 0;
    for (int i = 0; i < kRequests; ++i) {
        host.SendHTTPRequest(HTTPRequest(busy.Url("/slow/" + std::to_string(i)), HTTPRequest::GET,
                                         [&](const HTTPResponse& response) {
                                             // The callbacks should all run on this thread, but
                                             // the lock keeps the bookkeeping sound even when that
                                             // is what fails.
                                             std::lock_guard lock(mutex);
                                             if (response.status == 200) {
                                                 bodies.insert(BodyText(response));
                                             }
                                             threads.insert(std::this_thread::get_id());
                                             ++done;
                                         }));
    }
    ASSERT_TRUE(test::DeliverUntil(host, [&] {
        std::lock_guard lock(mutex);
        return done == kRequests;
    }));
    EXPECT_EQ(most.load(), CurlRequestSender::kMaxTransfers);
    // The bodies run from "n0" to "n19". A request called back twice would bring the count to
    // twenty with a body still missing.
    EXPECT_EQ(bodies.size(), static_cast<size_t>(kRequests));
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A callback's exception reaches the caller of the delivery; the host goes on
// serving requests and delivers the rest.
TEST_F(CurlRequestSenderTest, CallbackExceptionsReachTheDeliveringCaller) {
    host.SendHTTPRequest(HTTPRequest(server.Url("/echo"), HTTPRequest::GET,
                                     [](const HTTPResponse&) { throw std::runtime_error("callback broke"); }));
    bool thrown = false;
    ASSERT_TRUE(test::WaitFor([&] {
        try {
            // Called over and over, since the reply may not be in yet; a pass with nothing
            // finished simply returns and the wait goes on.
            host.ProcessCompletedRequests();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "callback broke");
            thrown = true;
        }
        return thrown;
    }));
    const Reply next = Exchange(host, HTTPRequest(server.Url("/echo"), HTTPRequest::GET, nullptr));
    EXPECT_EQ(next.response.status, 200);
}

// A TLS server with a self-signed certificate (made by the openssl tool at
// test time): the handshake works, and the unknown issuer ends the request.
TEST(CurlTlsTest, UnverifiedPeersAreRefused) {
    test::TestFolder folder;
    ASSERT_EQ(test::Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1"
                        " -subj /CN=127.0.0.1 -keyout " + test::Quote(folder / "key.pem") + " -out " +
                        test::Quote(folder / "cert.pem") + " >/dev/null 2>&1"),
              0);
    std::string url = test::RefusingUrl();
    const std::string port = url.substr(url.rfind(':') + 1, url.rfind('/') - url.rfind(':') - 1);
    std::vector<std::string> args = {"openssl", "s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + port,
                                     "-cert", folder / "cert.pem", "-key", folder / "key.pem"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        // The pointers lead into the strings of args, which must therefore stay unchanged until
        // the process has been started.
        argv.push_back(arg.data());
    }
    // posix_spawnp finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    pid_t server = 0;
    ASSERT_EQ(::posix_spawnp(&server, "openssl", nullptr, nullptr, argv.data(), environ), 0);
    const std::string httpsUrl = "https://127.0.0.1:" + port + "/";
    test::MessageCapture capture;
    LinuxHost host;
    Reply reply;
    // The server needs a moment before it listens; until then the
    // connection is refused.
    test::WaitFor([&] {
        // Repeated until the log mentions a certificate, so the reply kept is that of the last
        // attempt.
        reply = Exchange(host, HTTPRequest(httpsUrl, HTTPRequest::GET, nullptr));
        return capture.ContainsText("certificate");
    });
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // A refused connection has this status as well, so the logged reason below is what shows that
    // the certificate ended the request.
    EXPECT_EQ(reply.response.status, kNoReplyStatus);
    EXPECT_TRUE(reply.response.body.empty());
    EXPECT_TRUE(capture.Contains("HTTP request failed, response is nil: SSL certificate problem", kLogError));
}

}  // namespace curl_request_sender_test
}  // namespace zavra::platform
