/*
 * Plays both remote ends of an upload in one HTTP server: a GET hands out a token whose url leads
 * back to this server, and a POST or PUT to that url is recorded. The handlers run on the server's
 * threads while the test looks on, so the recorded lists are guarded by the mutex, and the counter
 * and hold switches are atomic. Set statuses and bodies before the request that should see them.
 */
#pragma once
// A loopback token and upload service for the telemetry tests: the token
// endpoint hands out {"header", "method", "url"} (each can be changed or
// left out), the upload endpoint records what it receives and answers with
// the status the test sets.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/platform/linux/HttpTestServer.h"

namespace zavra::test {

struct ReceivedUpload {
    std::string method;
    std::string body;
    std::string authorization;
    std::string contentLength;
    std::string custom;
};

class TelemetryServer {
public:
    TelemetryServer() {
        http.server.Get("/api/token/log/json/", [this](const httplib::Request& request, httplib::Response& response) {
            ++tokenRequests;
            // The request is counted before it is held, so a test can see it arrive while its
            // answer is still pending. Holding comes before the lock, so a held request does not
            // block Uploads().
            if (holdToken) http.Hold();
            std::lock_guard lock(mutex);
            acceptHeaders.push_back(request.get_header_value("Accept"));
            response.status = tokenStatus;
            response.set_content(tokenBody.empty() ? DefaultToken() : tokenBody, "application/json");
        });
        auto upload = [this](const httplib::Request& request, httplib::Response& response) {
            if (holdUpload) http.Hold();
            std::lock_guard lock(mutex);
            uploads.push_back({request.method, request.body, request.get_header_value("Authorization"),
                               request.get_header_value("Content-Length"), request.get_header_value("X-Custom")});
            response.status = uploadStatus;
            response.set_content(uploadReply, "text/plain");
        };
        http.server.Post("/upload", upload);
        http.server.Put("/upload", upload);
        http.Start();
    }

    std::string TokenEndpoint() const { return http.Url("/api/token/log/json/"); }
    std::string DefaultToken() const {
        // Built anew for each request, so a changed tokenMethod takes effect at once. It is pasted
        // in unescaped and must not contain quotes or backslashes.
        return R"({"header":"Bearer t0ken","method":")" + tokenMethod + R"(","url":")" + http.Url("/upload") +
               R"(","extra":1})";
    }
    // Returns a copy, which stays valid while further uploads arrive.
    std::vector<ReceivedUpload> Uploads() {
        std::lock_guard lock(mutex);
        return uploads;
    }

    HttpTestServer http;
    std::mutex mutex;
    std::atomic<int> tokenRequests{0};
    std::atomic<bool> holdToken{false};
    std::atomic<bool> holdUpload{false};
    int tokenStatus = 200;
    std::string tokenBody;
    std::string tokenMethod = "POST";
    int uploadStatus = 200;
    std::string uploadReply = "ok";
    std::vector<std::string> acceptHeaders;
    std::vector<ReceivedUpload> uploads;
};

}  // namespace zavra::test
