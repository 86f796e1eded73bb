#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavra {
namespace log_test {

struct Record {
    int sink;
    unsigned level;
    std::string tag;
    std::string message;
    bool operator==(const Record&) const = default;
};

std::vector<Record>& Records() {
    static std::vector<Record> records;
    return records;
}

void SinkA(unsigned level, const char* tag, const std::string& message) {
    Records().push_back({1, level, tag, message});
}

void SinkB(unsigned level, const char* tag, const std::string& message) {
    Records().push_back({2, level, tag, message});
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override { Records().clear(); }
    void TearDown() override { SetLogSink(&StandardOutputLogSink); }
};

TEST_F(LogTest, StandardOutputSinkPrintsLevelTagAndMessageSeparatedByTabs) {
    struct Case {
        unsigned level;
        const char* tag;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {kLogTrace, "zavra_log:core", "t", "TRACE\tzavra_log:core\tt\n"},
        {kLogDebug, "zavra_log:core", "Foundation initialized.", "DEBUG\tzavra_log:core\tFoundation initialized.\n"},
        {kLogInfo, "zavra_log:FileSystemCommon", "a b", "INFO\tzavra_log:FileSystemCommon\ta b\n"},
        {kLogWarn, "x", "", "WARN\tx\t\n"},
        {kLogError, "zavra_log:core", "100% sure %s", "ERROR\tzavra_log:core\t100% sure %s\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        Log(c.level, c.tag, c.message);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
    }
}

TEST_F(LogTest, EverySinkReceivesEachMessageInRegistrationOrder) {
    SetLogSink(&SinkA);
    AddLogSink(&SinkB);
    AddLogSink(&SinkA);  // duplicates are not filtered
    Log(kLogWarn, "zavra_log:core", "first");
    Log(kLogError, "zavra_log:render", "second");
    const std::vector<Record> expected = {
        {1, 3, "zavra_log:core", "first"},  {2, 3, "zavra_log:core", "first"},
        {1, 3, "zavra_log:core", "first"},  {1, 4, "zavra_log:render", "second"},
        {2, 4, "zavra_log:render", "second"}, {1, 4, "zavra_log:render", "second"},
    };
    EXPECT_EQ(Records(), expected);
}

TEST_F(LogTest, SetLogSinkReplacesTheStandardOutputSink) {
    SetLogSink(&SinkB);
    ::testing::internal::CaptureStdout();
    Log(kLogInfo, "zavra_log:core", "quiet");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0], (Record{2, 2, "zavra_log:core", "quiet"}));
}

TEST_F(LogTest, LevelNames) {
    EXPECT_STREQ(LogLevelName(0), "TRACE");
    EXPECT_STREQ(LogLevelName(1), "DEBUG");
    EXPECT_STREQ(LogLevelName(2), "INFO");
    EXPECT_STREQ(LogLevelName(3), "WARN");
    EXPECT_STREQ(LogLevelName(4), "ERROR");
    EXPECT_STREQ(LogLevelName(99), "UNKNOWN");
}

}  // namespace log_test
}  // namespace zavra
