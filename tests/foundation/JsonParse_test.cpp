/*
 * Runs JSON texts through ParseJson and checks the return value, the parsed root and the error
 * text together. A table drives one loop, in which each row carries its own options, so a default
 * and its stricter setting sit side by side on the same input. Separate checks cover a repeated
 * name and a very long string, both with the options left out.
 */
#include "foundation/JsonParse.h"

#include <gtest/gtest.h>

#include <string>

namespace zavra {
namespace json_parse_test {

// Gives arrays nested exactly depth deep: Nested(3) is "[[[]]]". The text is valid JSON, so a
// refusal can only come from the depth bound.
std::string Nested(unsigned depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Where the bounds lie, and what they leave alone; the reader never throws.
TEST(JsonParseTest, BoundsAndFeatures) {
    struct Case {
        const char* name;
        std::string text;
        JsonParseOptions options;
        bool parses;
        // An empty string is found at position 0 of whatever error comes back, so such a refused
        // row asks only that some message exists.
        const char* error;  // a part of the error, when refused
    } cases[] = {
        {"nesting at the bound", Nested(kJsonMaxDepth), {}, true, ""},
        {"one level past it", Nested(kJsonMaxDepth + 1), {}, false, "stackLimit"},
        {"objects past it", std::string(kJsonMaxDepth + 1, '{') + std::string(kJsonMaxDepth + 1, '}'), {}, false, ""},
        {"1,001 levels", Nested(1001), {}, false, "stackLimit"},
        {"100,000 levels, cut", std::string(100000, '['), {}, false, "stackLimit"},
        {"a number past double's range", "[1e999999]", {}, false, "not a number"},
        {"a long integer (as a real)", "[123456789012345678901234567890]", {}, true, ""},
        {"a lone surrogate escape", R"(["\ud800"])", {}, false, "surrogate"},
        {"an escaped pair", R"(["\ud83d\ude00"])", {}, true, ""},
        {"UTF-8 text", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]", {}, true, ""},
        {"a byte that starts nothing", "[\"\xFF\"]", {}, false, "not UTF-8 (byte 2)"},
        {"a sequence cut short", "[\"\xE2\x82\"]", {}, false, "not UTF-8 (byte 2)"},
        {"an overlong slash", "[\"\xC0\xAF\"]", {}, false, "not UTF-8"},
        {"an encoded surrogate", "[\"\xED\xA0\x80\"]", {}, false, "not UTF-8"},
        {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", {}, false, "not UTF-8"},
        {"comments by default", "// note\n{\"a\": 1}", {}, true, ""},
        {"comments refused", "// note\n{\"a\": 1}", {.allowComments = false}, false, ""},
        {"text after the value by default", "{} x", {}, true, ""},
        {"text after the value refused", "{} x", {.failIfExtra = true}, false, ""},
        {"a name twice by default", R"({"a": 1, "a": 2})", {}, true, ""},
        {"a name twice refused", R"({"a": 1, "a": 2})", {.rejectDupKeys = true}, false, "Duplicate key"},
        {"nothing", "", {}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start out dirty, so the checks below show that a refusal resets root to
        // null and that a success empties the error.
        Json::Value root = "left over";
        std::string error = "left over";
        EXPECT_EQ(ParseJson(c.text, root, error, c.options), c.parses);
        if (c.parses) {
            EXPECT_TRUE(error.empty()) << error;
        } else {
            EXPECT_TRUE(root.isNull());
            EXPECT_FALSE(error.empty());
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    Json::Value root;
    std::string error;
    ASSERT_TRUE(ParseJson(R"({"a": 1, "a": 2})", root, error));
    EXPECT_EQ(root["a"].asInt(), 2);  // the last one, as jsoncpp keeps it
}

TEST(JsonParseTest, TenMegabyteStringParsesWhole) {
    // 10u << 20 is 10,485,760 characters; comparing the size after parsing shows that nothing was
    // cut off.
    const std::string text = "{\"s\": \"" + std::string(10u << 20, 'x') + "\"}";
    Json::Value root;
    std::string error;
    ASSERT_TRUE(ParseJson(text, root, error));
    EXPECT_EQ(root["s"].asString().size(), 10u << 20);
}

}  // namespace json_parse_test
}  // namespace zavra
