#pragma once
// Hands web requests to the platform host. The engine opens no connections
// itself: the host performs each request asynchronously and calls the
// request's callback once, on the frame thread, when the frame pump lets it
// deliver finished requests (HostInterface::ProcessCompletedRequests).
//
//   HTTPService::Get()->Send(HTTPRequest(url, HTTPRequest::GET, callback));

#include "foundation/Service.h"

namespace zavra {

struct HTTPRequest;

class HTTPService : public Service<HTTPService, true> {
public:
    ~HTTPService() override = default;

    // Returns at once; the request may be dropped afterwards. Without a
    // registered host the request fails at once: its callback runs here with
    // status 500.
    virtual void Send(const HTTPRequest& request);
};

}  // namespace zavra
