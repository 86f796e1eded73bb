/*
 * Adapts JSON callbacks to plain HTTP requests. The main constructor wraps the caller's callback
 * in a JsonAdapter and hands it to HTTPRequest as the ordinary callback. When the reply comes, the
 * adapter checks the status, the body and the parse in that order and stops at the first failure.
 * The SetJsonMember overloads are separate helpers that fill JSON objects.
 */
#include "foundation/JSONRequest.h"

#include <utility>

#include "foundation/JsonParse.h"
#include "foundation/Log.h"

namespace zavra {

namespace {

constexpr int kOkStatus = 200;

// Turns the raw reply into the caller's (value, ok) call: exactly one call and,
// on every failure, one warning.
class JsonAdapter {
public:
    // The callback must hold a target: every path through operator() calls it, and an empty
    // std::function would throw.
    explicit JsonAdapter(JSONRequest::JSONCallback callback) : callback_(std::move(callback)) {}

    void operator()(const HTTPResponse& response) const {
        Json::Value root;
        if (response.status != kOkStatus) {
            Log(kLogWarn, kLogTagCore, StringFormat("JSONRequest failed, HTTP error: %i", response.status));
            callback_(root, false);
            return;
        }
        if (response.body.empty()) {
            Log(kLogWarn, kLogTagCore, "JSONRequest contained no data");
            callback_(root, false);
            return;
        }
        // The body is a char vector without a terminator, so the string is built from its range
        // and keeps the exact length.
        const std::string text(response.body.begin(), response.body.end());
        if (!Parse(text, root)) {
            Log(kLogWarn, kLogTagCore, "JSONRequest parser failed");
            callback_(root, false);
            return;
        }
        callback_(root, true);
    }

private:
    // Comments allowed (and collected), any value as the root.
    static bool Parse(const std::string& text, Json::Value& root) {
        // Required by ParseJson but dropped on return, so the warning does not say what the parser
        // objected to.
        std::string errors;
        return ParseJson(text, root, errors, {.allowComments = true, .collectComments = true});
    }

    JSONRequest::JSONCallback callback_;
};

Json::Value Pair(double x, double y) {
    Json::Value array(Json::arrayValue);
    array.append(x);
    array.append(y);
    return array;
}

}  // namespace

JSONRequest::JSONRequest(std::string url, Method method, Headers headers, Params params, std::string downloadPath,
                         JSONCallback jsonCallback)
    : HTTPRequest(std::move(url), method, std::move(headers), std::move(params), std::move(downloadPath),
                  JsonAdapter(std::move(jsonCallback))) {}

// Passes the JSON callback on unwrapped, since the constructor it delegates to does the wrapping.
JSONRequest::JSONRequest(std::string url, Method method, Headers headers, Params params, JSONCallback jsonCallback)
    : JSONRequest(std::move(url), method, std::move(headers), std::move(params), std::string(),
                  std::move(jsonCallback)) {}

JSONRequest::JSONRequest(std::string url, Method method, JSONCallback jsonCallback)
    : JSONRequest(std::move(url), method, Headers(), Params(), std::string(), std::move(jsonCallback)) {}

// In these overloads, object must be a JSON object or null. Indexing a null value by key turns it
// into an object.
void SetJsonMember(Json::Value& object, const std::string& key, bool value) { object[key] = Json::Value(value); }

void SetJsonMember(Json::Value& object, const std::string& key, int value) { object[key] = Json::Value(value); }

// Widening to double is exact but exposes the float's rounding: 0.1f is stored as about
// 0.10000000149.
void SetJsonMember(Json::Value& object, const std::string& key, float value) {
    object[key] = Json::Value(static_cast<double>(value));
}

void SetJsonMember(Json::Value& object, const std::string& key, double value) { object[key] = Json::Value(value); }

void SetJsonMember(Json::Value& object, const std::string& key, const std::string& value) {
    object[key] = Json::Value(value);
}

// Without this overload a string literal would choose the bool one, because pointer to bool is a
// built-in conversion and std::string needs a user-defined one. Null is stored as an empty string.
void SetJsonMember(Json::Value& object, const std::string& key, const char* value) {
    object[key] = Json::Value(value != nullptr ? value : "");
}

void SetJsonMember(Json::Value& object, const std::string& key, const Vector2<float>& value) {
    object[key] = Pair(value.x, value.y);
}

void SetJsonMember(Json::Value& object, const std::string& key, const Vector2<double>& value) {
    object[key] = Pair(value.x, value.y);
}

}  // namespace zavra
