/*
 * Checks how a JSONRequest turns an HTTP reply into a JSON value and a success flag, and how
 * SetJsonMember stores values of different kinds. Reply builds a request, hands a finished
 * response straight to its callback and returns what the handler received. In the reply table,
 * success needs status 200 and an in-memory body that parses; each other case still reaches the
 * handler once, with false, and logs one warning.
 */
#include "foundation/JSONRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/foundation/LogCapture.h"

namespace zavra {
namespace jsonrequest_test {

// The call counter is needed because ok starts as false: without it, a handler that was not called
// would look like a reported failure.
struct Outcome {
    int calls = 0;
    bool ok = false;
    Json::Value value;
};

// Feeds one reply through the request's callback, as the host would.
Outcome Reply(const HTTPResponse& response) {
    Outcome outcome;
    // The handler writes to a local by reference, so it has to run before Reply returns.
    JSONRequest request("http://h/q", HTTPRequest::GET, [&](const Json::Value& value, bool ok) {
        ++outcome.calls;
        outcome.ok = ok;
        outcome.value = value;
    });
    request.callback(response);
    return outcome;
}

// Passing pointer and size picks the in-memory constructor and keeps zero bytes; a plain string
// would be taken as a file path.
HTTPResponse Body(int status, const std::string& text) { return HTTPResponse(status, text.data(), text.size()); }

TEST(JSONRequestTest, RepliesAndTheirOutcome) {
    struct Case {
        const char* name;
        HTTPResponse response;
        bool ok;
        std::vector<std::string> logged;
    };
    const std::string failedHttp = "WARN|zavra_log:core|JSONRequest failed, HTTP error: ";
    // The status is judged before the body, so valid JSON under 404 or 201 still fails. A reply
    // saved to a file has an empty body and therefore counts as having no data.
    const std::vector<Case> cases = {
        {"empty object", Body(200, "{}"), true, {}},
        {"comments allowed", Body(200, "// note\n{\"a\": [1, 2.5, \"x\"] /* c */}"), true, {}},
        {"scalar root", Body(200, "42"), true, {}},
        {"empty body", Body(200, ""), false, {"WARN|zavra_log:core|JSONRequest contained no data"}},
        {"404 with valid json", Body(404, "{\"a\":1}"), false, {failedHttp + "404"}},
        {"transport failure", HTTPResponse(kNoReplyStatus, std::string()), false, {failedHttp + "0"}},
        {"request error", HTTPResponse(500, std::string()), false, {failedHttp + "500"}},
        {"201 is not 200", Body(201, "{}"), false, {failedHttp + "201"}},
        {"unterminated array", Body(200, "[1, 2"), false, {"WARN|zavra_log:core|JSONRequest parser failed"}},
        {"binary garbage", Body(200, std::string("\0\xff{", 3)), false,
         {"WARN|zavra_log:core|JSONRequest parser failed"}},
        // The JSON reader throws rather than fails past its nesting limit.
        {"nested too deeply", Body(200, std::string(5000, '[')), false,
         {"WARN|zavra_log:core|JSONRequest parser failed"}},
        {"saved to a file", HTTPResponse(200, std::string("/tmp/saved.json")), false,
         {"WARN|zavra_log:core|JSONRequest contained no data"}},
    };
    for (const Case& c : cases) {
        // One capture per case, because each expected list holds just the lines of its own reply.
        test::LogCapture capture;
        const Outcome outcome = Reply(c.response);
        EXPECT_EQ(outcome.calls, 1) << c.name;
        EXPECT_EQ(outcome.ok, c.ok) << c.name;
        EXPECT_EQ(test::LogCapture::Lines(), c.logged) << c.name;
        // Only the HTTP failures promise a null value; after a parse failure the table leaves the
        // value open.
        if (c.response.status != 200) {
            EXPECT_TRUE(outcome.value.isNull()) << c.name;
        }
    }
}

TEST(JSONRequestTest, ParsedValuesMatchTheText) {
    const Outcome outcome = Reply(Body(200, "{\"name\": \"d\\u00e9ck\", \"n\": -3, \"v\": [1.5, true, null]}"));
    ASSERT_TRUE(outcome.ok);
    // The literal is split because c is a hex digit: written in one piece, the escape \xa9 would
    // run on into "ck".
    EXPECT_EQ(outcome.value["name"].asString(), "d\xc3\xa9" "ck");
    EXPECT_EQ(outcome.value["n"].asInt(), -3);
    ASSERT_EQ(outcome.value["v"].size(), 3u);
    EXPECT_EQ(outcome.value["v"][0].asDouble(), 1.5);
    EXPECT_TRUE(outcome.value["v"][1].asBool());
    EXPECT_TRUE(outcome.value["v"][2].isNull());
}

TEST(JSONRequestTest, FieldsOfTheConstructorsAndAnEmptyCallback) {
    JSONRequest full("http://h/a", HTTPRequest::POST, {{"Accept", "application/json"}}, {{"k", "v"}}, "",
                     [](const Json::Value&, bool) {});
    EXPECT_EQ(full.method, HTTPRequest::POST);
    EXPECT_EQ(full.headers.at("Accept"), "application/json");
    EXPECT_EQ(full.params.at("k"), "v");
    EXPECT_TRUE(static_cast<bool>(full.callback));

    // An empty handler is accepted by the constructor, and the throw comes only when a reply is
    // delivered.
    JSONRequest empty("http://h/a", HTTPRequest::GET, nullptr);
    EXPECT_THROW(empty.callback(Body(200, "{}")), std::bad_function_call);
}

TEST(SetJsonMemberTest, ValuesOfEachKind) {
    Json::Value object(Json::objectValue);
    SetJsonMember(object, "b", true);
    SetJsonMember(object, "i", -7);
    SetJsonMember(object, "f", 0.1f);
    SetJsonMember(object, "d", 2.25);
    SetJsonMember(object, "s", std::string("text"));
    // A string literal could also convert to bool as a pointer, so the check on "c" makes sure it
    // is stored as text.
    SetJsonMember(object, "c", "chars");
    SetJsonMember(object, "vf", Vector2<float>(0.5f, 3.0f));
    SetJsonMember(object, "vd", Vector2<double>(1.5, -2.0));

    EXPECT_TRUE(object["b"].isBool() && object["b"].asBool());
    EXPECT_TRUE(object["i"].isInt());
    EXPECT_EQ(object["i"].asInt(), -7);
    EXPECT_TRUE(object["f"].isDouble());
    // The float is widened, not rounded to the nearest decimal, so the stored number is 0.1f as a
    // double and differs from 0.1.
    EXPECT_EQ(object["f"].asDouble(), static_cast<double>(0.1f));
    EXPECT_EQ(object["d"].asDouble(), 2.25);
    EXPECT_EQ(object["s"].asString(), "text");
    EXPECT_EQ(object["c"].asString(), "chars");
    ASSERT_EQ(object["vf"].size(), 2u);
    EXPECT_EQ(object["vf"][0].asDouble(), 0.5);
    EXPECT_EQ(object["vf"][1].asDouble(), 3.0);
    ASSERT_TRUE(object["vd"].isArray());
    EXPECT_TRUE(object["vd"][0].isDouble());
    EXPECT_EQ(object["vd"][0].asDouble(), 1.5);
    EXPECT_EQ(object["vd"][1].asDouble(), -2.0);

    // Setting an existing key replaces its value even when the kind changes, so the object still
    // has 8 members.
    SetJsonMember(object, "i", std::string("replaced"));
    EXPECT_EQ(object["i"].asString(), "replaced");
    EXPECT_EQ(object.size(), 8u);
}

}  // namespace jsonrequest_test
}  // namespace zavra
