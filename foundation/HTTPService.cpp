/*
 * Forwards a request to the registered host, or logs the failure and answers the request's own
 * callback when there is none.
 */
#include "foundation/HTTPService.h"

#include <exception>
#include <memory>

#include "foundation/HTTPRequest.h"
#include "foundation/HostInterface.h"
#include "foundation/Log.h"

namespace zavra {

namespace {

constexpr int kRequestFailedStatus = 500;

}  // namespace

void HTTPService::Send(const HTTPRequest& request) {
    if (std::shared_ptr<HostInterface> host = HostInterface::Get()) {
        host->SendHTTPRequest(request);
        return;
    }
    Log(kLogError, kLogTagCore, StringFormat("HTTP request (%s) failed: %s", request.url, "no platform host"));
    // Calling an empty std::function throws std::bad_function_call, which would only add a second
    // error line below.
    if (!request.callback) {
        return;
    }
    try {
        // The string argument selects the saved-path constructor, so the body stays empty.
        HTTPResponse response(kRequestFailedStatus, std::string());
        response.error = "no platform host";
        request.callback(response);
    } catch (const std::exception& e) {
        Log(kLogError, kLogTagCore, StringFormat("HTTP request callback failed: %s", e.what()));
    }
}

}  // namespace zavra
