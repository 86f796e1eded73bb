#pragma once
// A web request whose reply is parsed as JSON before the caller sees it: the
// caller's callback receives the parsed value and whether the request and
// the parse succeeded. Sent like any request, through HTTPService.
//
// Threads: the callback runs on the frame thread, when the host delivers the
// finished request (HostInterface::ProcessCompletedRequests).

#include <functional>
#include <string>

#include <json/value.h>

#include "foundation/HTTPRequest.h"
#include "foundation/Vector2.h"

namespace zavra {

struct JSONRequest : HTTPRequest {
    // `ok` is true only for a 200 reply whose body parsed; otherwise `value`
    // must not be used.
    using JSONCallback = std::function<void(const Json::Value& value, bool ok)>;

    JSONRequest(std::string url, Method method, Headers headers, Params params, std::string downloadPath,
                JSONCallback jsonCallback);
    JSONRequest(std::string url, Method method, Headers headers, Params params, JSONCallback jsonCallback);
    JSONRequest(std::string url, Method method, JSONCallback jsonCallback);
};

// object[key] = value, replacing any member of that name. Vectors become
// [x, y] arrays of reals.
void SetJsonMember(Json::Value& object, const std::string& key, bool value);
void SetJsonMember(Json::Value& object, const std::string& key, int value);
void SetJsonMember(Json::Value& object, const std::string& key, float value);
void SetJsonMember(Json::Value& object, const std::string& key, double value);
void SetJsonMember(Json::Value& object, const std::string& key, const std::string& value);
void SetJsonMember(Json::Value& object, const std::string& key, const char* value);
void SetJsonMember(Json::Value& object, const std::string& key, const Vector2<float>& value);
void SetJsonMember(Json::Value& object, const std::string& key, const Vector2<double>& value);

}  // namespace zavra
