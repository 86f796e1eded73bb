/*
 * Checks the JSON configuration functions from the outside: texts are parsed, read back with typed
 * readers, merged and loaded from files, and the results are compared with tables of expected
 * values. Input comes through Parsed or from files written into a temporary folder, and the log is
 * seen through a capture that the fixture starts before a test and ends after it. Failures are
 * judged by what stays unchanged, so outputs start from marker values and configurations are
 * compared with a copy made beforehand. One test writes to the process-wide configuration and
 * clears it again at its end.
 */
#include "foundation/Config.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "tests/foundation/MessageCapture.h"
#include "foundation/Path.h"
#include "TestFolder.h"

namespace zavra {
namespace config_test {

// The texts logged at ERROR under the engine's tag since the capture began
// (the file system reports under its own tag as well).
std::vector<std::string> LoggedErrors(const test::MessageCapture& capture) {
    std::vector<std::string> texts;
    for (const test::CapturedMessage& message : capture.messages()) {
        if (message.level == kLogError && message.tag == kLogTagCore) {
            texts.push_back(message.text);
        }
    }
    return texts;
}

// The capture sits in an optional so that a test can call emplace in mid-run: this destroys the
// old capture before building the next one, and the list of messages starts empty again.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.emplace();
    }
    void TearDown() override { capture.reset(); }

    // Dereferences the capture, so it may be called only between SetUp and TearDown.
    std::vector<std::string> Errors() const { return LoggedErrors(*capture); }

    std::optional<test::MessageCapture> capture;
};

// The text must be a JSON object at the top level, as ParseConfig refuses arrays, numbers and
// strings there. A failed parse marks the test as failed but does not stop it.
Json::Value Parsed(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(ParseConfig(value, text)) << text;
    return value;
}

// One JSON text read with every typed reader: which ones accept it and what
// they give. The expectations come from what the JSON text says, not from the
// reader's code.
TEST_F(ConfigTest, TypedReadersAcceptOnlyTheirTypes) {
    // An empty optional means that the reader must return false and leave its output alone.
    struct Case {
        std::string json;
        std::optional<bool> asBool;
        std::optional<int> asInt;
        std::optional<double> asDouble;
        std::optional<std::string> asString;
    };
    // In this table true and false also read as the numbers 1 and 0, but no number reads as a
    // bool, and a quoted number is a string and nothing else.
    const Case cases[] = {
        {"450", {}, 450, 450.0, {}},
        {"-7", {}, -7, -7.0, {}},
        {"2.5", {}, {}, 2.5, {}},
        {"2.0", {}, {}, 2.0, {}},  // a real number, even when whole
        {"true", true, 1, 1.0, {}},
        {"false", false, 0, 0.0, {}},
        {"\"12\"", {}, {}, {}, "12"},
        {"2147483647", {}, INT_MAX, 2147483647.0, {}},
        {"-2147483648", {}, INT_MIN, -2147483648.0, {}},
        {"2147483648", {}, {}, 2147483648.0, {}},  // does not fit 32 bits
        {"18446744073709551615", {}, {}, 18446744073709551615.0, {}},
        {"[1, 2]", {}, {}, {}, {}},
        {"{\"a\": 1}", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Bare values are refused at the top level, so 450 is parsed as {"k": 450} and then taken
        // out of the object.
        const Json::Value value = Parsed("{\"k\": " + c.json + "}")["k"];
        // The markers show whether a refused read wrote anything. For the bool the marker equals a
        // possible result, so the row for false is told apart from a refusal by the return value
        // alone.
        bool b = false;
        int i = -99;
        double d = -99.0;
        float f = -99.0f;
        std::string s = "untouched";
        EXPECT_EQ(JsonRead(value, b), c.asBool.has_value());
        EXPECT_EQ(JsonRead(value, i), c.asInt.has_value());
        EXPECT_EQ(JsonRead(value, d), c.asDouble.has_value());
        EXPECT_EQ(JsonRead(value, f), c.asDouble.has_value());
        EXPECT_EQ(JsonRead(value, s), c.asString.has_value());
        EXPECT_EQ(b, c.asBool.value_or(false));
        EXPECT_EQ(i, c.asInt.value_or(-99));
        EXPECT_EQ(d, c.asDouble.value_or(-99.0));
        // A float is accepted just where a double is, and the expected value is narrowed to match:
        // 2147483647.0 becomes 2147483648.0f.
        EXPECT_EQ(f, static_cast<float>(c.asDouble.value_or(-99.0)));
        EXPECT_EQ(s, c.asString.value_or("untouched"));
    }
}

TEST_F(ConfigTest, VectorReaderNeedsExactlyTwoNumbers) {
    struct Case {
        std::string json;
        bool ok;
        Vector2d expected;
    };
    const Case cases[] = {
        {"[1.5, -2]", true, {1.5, -2.0}},
        {"[true, 3]", true, {1.0, 3.0}},
        {"[1, 2, 3]", false, {}},
        {"[1]", false, {}},
        {"[]", false, {}},
        {"[1, \"2\"]", false, {}},
        {"{\"x\": 1, \"y\": 2}", false, {}},
        {"7", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Json::Value value = Parsed("{\"k\": " + c.json + "}")["k"];
        Vector2d d(-9.0, -9.0);
        Vector2f f(-9.0f, -9.0f);
        EXPECT_EQ(JsonRead(value, d), c.ok);
        EXPECT_EQ(JsonRead(value, f), c.ok);
        // A refusal must leave both components alone. In [1, "2"] the first element is a readable
        // number, yet x has to stay -9, so the output may not be touched before both elements are
        // checked.
        const Vector2d expected = c.ok ? c.expected : Vector2d(-9.0, -9.0);
        EXPECT_EQ(d, expected);
        EXPECT_EQ(f, Vector2f(static_cast<float>(expected.x), static_cast<float>(expected.y)));
    }
}

TEST_F(ConfigTest, XYMembersRoundTripAndMissingOnesReadAsZero) {
    Json::Value value;
    JsonWriteXY(value, {0.1, -3e10});
    // The members must be stored as doubles: 0.1 passed through a float would not compare equal
    // below, and -3e10 does not fit a 32-bit integer.
    EXPECT_TRUE(value["x"].isDouble());
    Vector2d read;
    EXPECT_TRUE(JsonReadXY(value, read));
    EXPECT_EQ(read, Vector2d(0.1, -3e10));

    // JsonCpp allows access by member name on null and object values, so the lookup below works
    // only if the write has first turned the text into an object.
    Json::Value notAnObject = Json::Value("text");
    JsonWriteXY(notAnObject, {1.0, 2.0});
    EXPECT_EQ(notAnObject["y"].asDouble(), 2.0);

    struct Case {
        std::string json;
        bool ok;
        Vector2d expected;
    };
    // Unlike the two-element reader, this one writes its output even when it returns false: with
    // {"x": "4", "y": 5} the unreadable x becomes 0 and y is still read as 5. A null value counts
    // as an object without members.
    const Case cases[] = {
        {"{\"x\": 4}", true, {4.0, 0.0}},
        {"{}", true, {0.0, 0.0}},
        {"null", true, {0.0, 0.0}},
        {"{\"x\": \"4\", \"y\": 5}", false, {0.0, 5.0}},
        {"[1, 2]", false, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Starting from -1 shows that the zeros are written by the call and not left over.
        Vector2d out(-1.0, -1.0);
        EXPECT_EQ(JsonReadXY(Parsed("{\"k\": " + c.json + "}")["k"], out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(ConfigTest, DottedKeysAreFlatMembersNotPaths) {
    const Json::Value config = Parsed(R"({
        // comments are allowed
        "viewer.animation.fade_in_duration": 450,
        "viewer": {"animation": {"fade_out_duration": 300}},
        "viewer.navigation.fly_on_single_tap": true,
        "viewer.assets.disable_download": null
    })");
    double fade = 0.0;
    EXPECT_TRUE(ReadConfig(config, "viewer.animation.fade_in_duration", fade));
    EXPECT_EQ(fade, 450.0);
    int fadeInt = 0;
    EXPECT_TRUE(ReadConfig(config, "viewer.animation.fade_in_duration", fadeInt));
    EXPECT_EQ(fadeInt, 450);
    bool wrongType = false;
    EXPECT_FALSE(ReadConfig(config, "viewer.animation.fade_in_duration", wrongType));

    double nested = -1.0;
    // This setting exists only inside the nested viewer object. The lookup takes the dotted key as
    // one member name, finds none at the top level and leaves the -1 in place.
    EXPECT_FALSE(ReadConfig(config, "viewer.animation.fade_out_duration", nested));
    EXPECT_EQ(nested, -1.0);
    bool disabled = true;
    EXPECT_FALSE(ReadConfig(config, "viewer.assets.disable_download", disabled));  // null reads as absent
    EXPECT_TRUE(disabled);
    bool fly = false;
    EXPECT_TRUE(ReadConfig(config, "viewer.navigation.fly_on_single_tap", fly));
    EXPECT_TRUE(fly);
    EXPECT_EQ(config.size(), 4u);  // lookups add nothing
}

TEST_F(ConfigTest, ProcessWideConfigurationGivesDefaultsForMissingOrMistypedKeys) {
    // GetConfig hands out a reference to the shared configuration, so parsing into it changes what
    // the GetConfigValue calls below see.
    ASSERT_TRUE(ParseConfig(GetConfig(), R"({"viewer.camera.pan.spring_factor": 0.2, "viewer.name": 5})"));
    EXPECT_EQ(GetConfigValue("viewer.camera.pan.spring_factor", 0.5), 0.2);
    EXPECT_EQ(GetConfigValue("viewer.camera.zoom.min_spring_factor", 0.5), 0.5);
    // The type is spelled out because a literal default would be deduced as const char*. The
    // stored 5 is not a string, so the default is returned.
    EXPECT_EQ(GetConfigValue<std::string>("viewer.name", "fallback"), "fallback");
    // Clears the shared state for tests that run later in this process, and lets the last check
    // see that a null configuration yields defaults.
    GetConfig() = Json::Value();
    EXPECT_EQ(GetConfigValue("viewer.camera.pan.spring_factor", 0.5f), 0.5f);
}

TEST_F(ConfigTest, MergeReplacesNamedMembersWholeAndKeepsTheRest) {
    Json::Value config = Parsed(R"({"viewer.assets.disable_download": false, "keep": 1, "obj": {"a": 1, "b": 2}})");
    // Merging goes one level deep: obj becomes {"c": 3}, and its former a and b are gone rather
    // than joined with c.
    EXPECT_TRUE(MergeConfigJson(config, R"({"viewer.assets.disable_download": true, "obj": {"c": 3}, "new": "n"})"));
    const Json::Value expected =
        Parsed(R"({"viewer.assets.disable_download": true, "keep": 1, "obj": {"c": 3}, "new": "n"})");
    EXPECT_EQ(config, expected);

    // A text of null is accepted as a merge with nothing to add.
    EXPECT_TRUE(MergeConfigJson(config, "null"));
    EXPECT_EQ(config, expected);

    Json::Value empty;
    EXPECT_TRUE(MergeConfigJson(empty, R"({"a": 1})"));
    EXPECT_EQ(empty, Parsed(R"({"a": 1})"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ConfigTest, BadTextLeavesTheConfigurationAsItWas) {
    // The brackets are balanced, so under the key k only the depth of 5000 can make the parser
    // refuse.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::string cases[] = {
        R"({"a": )", "", "[1, 2]", "\"just text\"", "42", "{\"a\" 1}", "{\"k\": " + deep + "}", deep,
    };
    const Json::Value before = Parsed(R"({"viewer.camera.pan.spring_factor": 0.2})");
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        Json::Value config = before;
        // A fresh capture per step limits the counts below to the messages of one call.
        capture.emplace();
        EXPECT_FALSE(ParseConfig(config, text));
        EXPECT_EQ(config, before);
        // ParseConfig reports a failure in two messages, a general one and one that starts with
        // its own name. Asserting the count first keeps the indexing below within the list.
        ASSERT_EQ(Errors().size(), 2u);
        EXPECT_EQ(Errors()[0], "Config file parsing failed");
        EXPECT_EQ(Errors()[1].rfind("ParseConfig: ", 0), 0u);

        capture.emplace();
        EXPECT_FALSE(MergeConfigJson(config, text));
        EXPECT_EQ(config, before);
        // MergeConfigJson refuses the same texts silently, so reporting is left to whoever gets
        // the false.
        EXPECT_TRUE(Errors().empty());
    }

    Json::Value array = Parsed(R"({"k": [1]})")["k"];
    // Members cannot be merged into an array, so the call is refused although the text is good.
    EXPECT_FALSE(MergeConfigJson(array, R"({"a": 1})"));
    EXPECT_EQ(array, Parsed(R"({"k": [1]})")["k"]);
}

TEST_F(ConfigTest, FileLoadsAndInlineTextMergesOverIt) {
    test::TestFolder folder;
    const std::string file = folder / "zavra-viewer.json";
    test::WriteBytes(file, R"({
        /* the viewer's settings */
        "viewer.animation.fade_in_duration": 450,
        "viewer.assets.disable_download": false,
        "viewer.camera.pan.spring_factor": 0.3
    })");
    Json::Value config = Parsed(R"({"earlier": 1})");
    ASSERT_TRUE(LoadConfigFile(config, Path(PathRoot::None, file)));
    EXPECT_FALSE(config.isMember("earlier"));  // the file replaces what was there
    // Order matters: loading replaces the whole configuration, so the inline text must be merged
    // afterwards to win. Here disable_download goes from false to true and the other two settings
    // keep the file's values.
    ASSERT_TRUE(MergeConfigJson(config, R"({"viewer.assets.disable_download": true})"));

    double fade = 0.0;
    bool disabled = false;
    double spring = 0.0;
    EXPECT_TRUE(ReadConfig(config, "viewer.animation.fade_in_duration", fade));
    EXPECT_TRUE(ReadConfig(config, "viewer.assets.disable_download", disabled));
    EXPECT_TRUE(ReadConfig(config, "viewer.camera.pan.spring_factor", spring));
    EXPECT_EQ(fade, 450.0);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(spring, 0.3);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ConfigTest, TextAfterAZeroByteIsIgnored) {
    test::TestFolder folder;
    const std::string file = folder / "c.json";
    // The length is given because the string would otherwise end at the zero byte. The 20 bytes
    // are 8 of JSON, the zero and 11 of junk, and the load succeeds only if the junk is not
    // parsed.
    test::WriteBytes(file, std::string("{\"a\": 1}\0{{{ not json", 20));
    Json::Value config;
    ASSERT_TRUE(LoadConfigFile(config, Path(PathRoot::None, file)));
    EXPECT_EQ(config, Parsed(R"({"a": 1})"));
}

TEST_F(ConfigTest, BadFilesAreLoggedAndLeaveTheConfigurationAsItWas) {
    test::TestFolder folder;
    test::WriteBytes(folder / "broken.json", R"({"viewer.camera.pan.spring_factor": )");
    test::WriteBytes(folder / "array.json", "[1, 2, 3]");
    test::WriteBytes(folder / "empty.json", "");
    // A directory passes the existence check but yields no contents, which leads to the second
    // kind of message.
    std::filesystem::create_directories(folder / "folder.json");
    struct Case {
        std::string name;
        std::string firstError;
    };
    const Case cases[] = {
        {"missing.json", "Config file doesn't exist (" + (folder / "missing.json") + ")"},
        {"folder.json", "Can't read config file contents (" + (folder / "folder.json") + ")"},
        {"broken.json", "Config file parsing failed"},
        {"array.json", "Config file parsing failed"},
        {"empty.json", "Config file parsing failed"},
    };
    const Json::Value before = Parsed(R"({"viewer.camera.pan.spring_factor": 0.2})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.emplace();
        Json::Value config = before;
        EXPECT_FALSE(LoadConfigFile(config, Path(PathRoot::None, folder / c.name)));
        EXPECT_EQ(config, before);
        // Only the first message is compared; others may follow it, as they do after a parse
        // error.
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors()[0], c.firstError);
    }
}

}  // namespace config_test
}  // namespace zavra
