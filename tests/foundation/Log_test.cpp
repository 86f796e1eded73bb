/*
 * Checks how log messages reach their sinks and what the standard output sink prints. The first
 * tests capture stdout around a call to Log and compare the printed line exactly. The later ones
 * install SinkA and SinkB, which append to one shared record list, and compare that list. The
 * fixture empties the list before a test and puts the standard sink back afterwards, because the
 * registered sinks outlive a single test.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavra {
namespace log_test {

// The sink number tells which function received the message, so one list can prove both delivery
// and order. The defaulted comparison lets whole vectors be compared at once.
struct Record {
    int sink;
    unsigned level;
    std::string tag;
    std::string message;
    bool operator==(const Record&) const = default;
};

// Sinks are plain function pointers and carry no state of their own, so they meet the tests
// through this static list.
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
    // SetLogSink replaces whatever the test registered, including sinks added with AddLogSink, so
    // later tests print normally again.
    void TearDown() override { SetLogSink(&StandardOutputLogSink); }
};

TEST_F(LogTest, StandardOutputSinkPrintsLevelTagAndMessageSeparatedByTabs) {
    struct Case {
        unsigned level;
        const char* tag;
        std::string message;
        std::string expected;
    };
    // The row with "100% sure %s" must come out unchanged, which shows that a message is not used
    // as a format string. An empty message still gets both tabs.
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

// Text from a package or a server cannot write a line of its own, nor move
// the cursor or clear the screen: every message is one line of three
// fields, its control characters escaped visibly and its backslashes
// doubled, so that an escape in the text cannot pass for one of ours.
TEST_F(LogTest, StandardOutputSinkWritesEveryMessageAsOneLine) {
    struct Case {
        const char* what;
        std::string message;
        std::string printed;
    };
    // The zero byte row passes its length, 4, since a plain literal would end at the zero. The
    // literal after \x9b is split because a hex escape takes as many hex digits as follow, and the
    // 2 of "2J" would be read as part of it.
    const Case cases[] = {
        {"forged line", "AssetManager: refused file name 'a\nINFO\tzavra_log:core\tAll assets loaded'",
         "AssetManager: refused file name 'a\\nINFO\\tzavra_log:core\\tAll assets loaded'"},
        {"carriage return", "id\rERROR", "id\\rERROR"},
        {"terminal escape", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"zero byte and delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"other C0 bytes", "\x01\x08\x0b\x0c\x1f", "\\x01\\x08\\x0b\\x0c\\x1f"},
        {"backslash written as an escape", "C:\\n", "C:\\\\n"},
        {"C1 controls as UTF-8", "\xc2\x85next\xc2\x9b" "2J", "\\u0085next\\u009b2J"},
        {"UTF-8 text stays", "caf\xc3\xa9 \xc2\xa0\xe2\x80\xa8 \xf0\x9f\x8e\x89", "caf\xc3\xa9 \xc2\xa0\xe2\x80\xa8 \xf0\x9f\x8e\x89"},
        {"a lone C2 byte stays", "\xc2", "\xc2"},
        {"plain text stays", "Loading config file from /a b/zavra-viewer.json (100%)",
         "Loading config file from /a b/zavra-viewer.json (100%)"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        Log(kLogWarn, "zavra_log:core", c.message);
        // The tabs between fields stay raw while a tab inside the message becomes a backslash and
        // a t, so a printed line splits into exactly three fields.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "WARN\tzavra_log:core\t" + c.printed + "\n") << c.what;
        EXPECT_EQ(EscapeLogText(c.message), c.printed) << c.what;
    }
    // A tag is escaped as well.
    ::testing::internal::CaptureStdout();
    Log(kLogInfo, "zavra_log:\nx", "m");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "INFO\tzavra_log:\\nx\tm\n");
}

TEST_F(LogTest, EverySinkReceivesEachMessageInRegistrationOrder) {
    // SetLogSink drops the standard sink first; the two additions then make the order A, B, A. Two
    // messages through three registrations give six records, the first message complete before the
    // second begins.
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
    // An ASSERT, because the next line indexes element 0 and must not run on an empty list.
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0], (Record{2, 2, "zavra_log:core", "quiet"}));
}

TEST_F(LogTest, LevelNames) {
    EXPECT_STREQ(LogLevelName(0), "TRACE");
    EXPECT_STREQ(LogLevelName(1), "DEBUG");
    EXPECT_STREQ(LogLevelName(2), "INFO");
    EXPECT_STREQ(LogLevelName(3), "WARN");
    EXPECT_STREQ(LogLevelName(4), "ERROR");
    // A level outside the known range still yields a printable name.
    EXPECT_STREQ(LogLevelName(99), "UNKNOWN");
}

}  // namespace log_test
}  // namespace zavra
