#include "foundation/HTTPRequest.h"

#include <utility>

namespace zavra {

HTTPResponse::HTTPResponse(int status, const void* data, size_t size)
    : body(static_cast<const char*>(data), static_cast<const char*>(data) + (data != nullptr ? size : 0)),
      status(status) {}

HTTPResponse::HTTPResponse(int status, std::string savedPath) : filePath(std::move(savedPath)), status(status) {}

HTTPRequest::HTTPRequest(std::string url, Method method, Headers headers, Params params, std::string downloadPath,
                         Callback callback)
    : url(std::move(url)),
      downloadPath(std::move(downloadPath)),
      method(method),
      headers(std::move(headers)),
      params(std::move(params)),
      callback(std::move(callback)) {}

HTTPRequest::HTTPRequest(std::string url, Method method, Headers headers, Params params, Callback callback)
    : HTTPRequest(std::move(url), method, std::move(headers), std::move(params), std::string(), std::move(callback)) {}

HTTPRequest::HTTPRequest(std::string url, Method method, Callback callback)
    : HTTPRequest(std::move(url), method, Headers(), Params(), std::string(), std::move(callback)) {}

const char* MethodToString(HTTPRequest::Method method) {
    switch (method) {
        case HTTPRequest::GET:
            return "GET";
        case HTTPRequest::POST:
            return "POST";
    }
    return "";
}

}  // namespace zavra
