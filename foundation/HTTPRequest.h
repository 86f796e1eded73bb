#pragma once
// A web request as the engine describes it to the platform host, the reply
// the host calls back with, and the text encodings requests need
// (percent-encoding, query strings, a multipart form body with one file).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zavra {

// The status of a request that got no reply at all (refused, silent or
// unverified peer): no server sends it, unlike 401, which is a real answer.
inline constexpr int kNoReplyStatus = 0;

struct HTTPResponse {
    HTTPResponse() = default;
    // A reply whose body is kept in memory.
    HTTPResponse(int status, const void* data, size_t size);
    // A reply saved to a file (`savedPath` empty when nothing was saved).
    HTTPResponse(int status, std::string savedPath);

    // Where the body was saved when the request named a download path.
    std::string filePath;
    std::vector<char> body;
    // The HTTP status, or kNoReplyStatus when no response arrived and 500
    // when the request failed; every status but 200 is a failure to the
    // engine.
    int status = 0;
    // Why the request failed, when the host knows; empty otherwise.
    std::string error;
};

struct HTTPRequest {
    enum Method : int32_t { GET = 0, POST = 1 };
    using Headers = std::unordered_map<std::string, std::string>;
    using Params = std::unordered_map<std::string, std::string>;
    using Callback = std::function<void(const HTTPResponse&)>;

    HTTPRequest(std::string url, Method method, Headers headers, Params params, std::string downloadPath,
                Callback callback);
    HTTPRequest(std::string url, Method method, Headers headers, Params params, Callback callback);
    HTTPRequest(std::string url, Method method, Callback callback);

    // Without the query string of a GET request: the host appends it.
    std::string url;
    // When set, the absolute file path under which the host saves the body.
    std::string downloadPath;
    Method method = GET;
    Headers headers;
    Params params;
    // When set, the complete body of a POST request.
    std::string multipartBody;
    // When set, the folder that downloadPath must stay inside: the host makes
    // and opens the file's folders from it, one at a time, and never follows
    // a symbolic link out of it.
    std::string downloadInside;
    // Largest body accepted, in bytes (0: the host's own cap).
    int64_t maxBytes = 0;
    // The whole request must end within this many milliseconds (0: no
    // deadline but the host's stall check).
    int64_t deadlineMs = 0;
    // When set, the bytes this request and the others sharing the counter may
    // still receive together; each body byte is taken from it, and a request
    // that finds it spent fails.
    std::shared_ptr<std::atomic<int64_t>> sharedBytesLeft;
    // Called exactly once with the reply or the failure.
    Callback callback;

    // Makes multipartBody a multipart/form-data body: one part per parameter,
    // then the file part named "file" holding `size` bytes of `data` under
    // `filename`. Adds the matching Content-Type header unless the request
    // already has one. Part names and the file name have their quote, CR and
    // LF bytes percent-encoded so they cannot end their header line, and the
    // boundary is lengthened when a value or the data contains it.
    void SetMultipartFile(const void* data, size_t size, const std::string& filename);
};

// The boundary of multipart bodies, used unless a part contains it.
inline constexpr const char* kMultipartBoundary = "0xKhTmLbOuNdArY";

// "GET", "POST", or "" for any other value.
const char* MethodToString(HTTPRequest::Method method);

// Letters, digits and "-._~" stay; every other byte becomes "%" and two
// lowercase hexadecimal digits.
std::string URLEncode(const std::string& text);
// Decodes "%" escapes of two hexadecimal digits; any other "%" is copied.
std::string URLDecode(const std::string& text);
// key=value pairs joined by "&", each key and value URL-encoded; the order is
// the map's.
std::string EncodeQueryString(const std::unordered_map<std::string, std::string>& params);
// The same pairs without any encoding.
std::string JoinQueryString(const std::unordered_map<std::string, std::string>& params);

}  // namespace zavra
