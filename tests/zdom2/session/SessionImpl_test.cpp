/*
 * Checks a session built without a document: its clock and zdomId counter begin at 0, the text of
 * an id follows from its eight values, and generated ids stay distinct across many sessions.
 */
#include "zdom2/session/SessionImpl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace session_impl_test {

TEST(SessionImplTest, NewSessionStartsAtZeroAndCountsZdomIdsFromZero)
{
    SessionImpl session;
    EXPECT_EQ(session.GetTime().Value(), 0);
    EXPECT_EQ(session.GetNextTime().Value(), 1);
    EXPECT_FALSE(session.HasTransientStages());
    // With nothing staged, a flush has to leave the clock at 0.
    session.FlushTransientStages();
    EXPECT_EQ(session.GetTime().Value(), 0);
    EXPECT_EQ(session.NextZdomId(), 0);
    EXPECT_EQ(session.NextZdomId(), 1);
    EXPECT_EQ(session.NextZdomId(), 2);
}

TEST(SessionImplTest, IdGroupsAreAtLeastFourLowercaseHexDigits)
{
    struct Case {
        uint32_t value;
        const char* group;
    };
    const std::vector<Case> cases = {
        {0, "0000"}, {26, "001a"}, {0xffff, "ffff"}, {65536, "10000"}, {0x7fffffff, "7fffffff"}};
    for (const Case& c : cases) {
        // Eight equal values give eight equal groups: 26 becomes "001a" eight times, 32 digits,
        // while 65536 needs five digits a group and gives 40.
        const std::string id = SessionImpl::FormatId(std::vector<uint32_t>(8, c.value));
        std::string expected;
        for (int i = 0; i < 8; ++i)
            expected += c.group;
        EXPECT_EQ(id, expected) << c.value;
    }
}

// Sessions made back to back (within one second) draw different ids; every
// id is lowercase hexadecimal of 32 to 64 digits (eight groups of 4 to 8).
TEST(SessionImplTest, GeneratedIdsDoNotRepeatAcrossSessions)
{
    std::set<std::string> seen;
    for (int s = 0; s < 50; ++s) {
        SessionImpl session;
        for (int i = 0; i < 20; ++i) {
            const std::string id = session.GenerateId();
            EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
            EXPECT_GE(id.size(), 32u);
            EXPECT_LE(id.size(), 64u);
            // One set spans 50 sessions of 20 ids, so a repeat is caught within a session as well
            // as between two.
            EXPECT_TRUE(seen.insert(id).second) << "repeated id " << id;
        }
    }
}

}  // namespace session_impl_test
} // namespace zdom2
