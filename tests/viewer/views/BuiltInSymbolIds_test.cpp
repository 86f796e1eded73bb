// The built-in symbol table and the test by which the asset manager sends a
// SWF asset to the shared "symbols" folder: the table's order and ends, and
// how an id text is read, with the standard stream's unsigned reading as the
// outside oracle wherever that reading is defined.
#include "viewer/views/BuiltInSymbolIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>
#include <vector>

#include "viewer/scene/MediaAsset.h"

namespace zavra::viewer {
namespace built_in_symbol_ids_test {

MediaAsset WithId(const std::string& id) {
    MediaAsset asset;
    asset.onlineAssetId = id;
    return asset;
}

TEST(BuiltInSymbolIds, TableIsSortedDistinctAndKeepsItsKnownEnds) {
    const std::vector<uint32_t>& table = GetBuiltInSymbolIds();
    ASSERT_GE(table.size(), 12u);
    EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(), std::greater_equal<uint32_t>()) == table.end())
        << "ascending, each id once";
    const std::vector<uint32_t> first(table.begin(), table.begin() + 6);
    const std::vector<uint32_t> last(table.end() - 6, table.end());
    EXPECT_EQ(first, (std::vector<uint32_t>{112094864, 112094865, 112094867, 112094868, 112094869, 112094870}));
    EXPECT_EQ(last, (std::vector<uint32_t>{2545385065u, 2545385074u, 2545385077u, 2545385092u, 2545385104u,
                                           2545385113u}));
}

TEST(BuiltInSymbolIds, TheTableIsBuiltOnceForEveryThread) {
    std::vector<const std::vector<uint32_t>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &GetBuiltInSymbolIds(); });
    }
    for (std::thread& t : threads) t.join();
    for (const auto* table : seen) EXPECT_EQ(table, &GetBuiltInSymbolIds());
}

TEST(BuiltInSymbolIds, IdTextsNameSymbolsAsTheyReadAsNumbers) {
    struct Case {
        const char* text;
        bool builtIn;
    };
    const Case cases[] = {
        {"112094864", true},
        {"112094866", false},  // between two ids of the table
        {"  2545385113", true},
        {"2545385113a", true},  // reading stops at the letter
        {"\t\n112094870 trailing", true},
        {"+112094865", true},
        {"", false},
        {"abc", false},
        {"x112094864", false},
        {"-112094864", false},
        {"0", false},
        {"2545385114", false},  // one past the last id
        {"112094863", false},   // one before the first id
        // Past 32 bits: must not wrap onto an id (2^32 + 112094864).
        {"4407062160", false},
        {"99999999999999999999112094864", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("id text '") + c.text + "'");
        EXPECT_EQ(IsBuiltInSymbol(GetBuiltInSymbolIds(), WithId(c.text)), c.builtIn);
    }
}

TEST(BuiltInSymbolIds, IdTextsReadAsTheStandardStreamReadsAnUnsignedNumber) {
    const char* texts[] = {"112094864", "  2545385113", "2545385113a", "7", "007", "+12", " \t42x", "4294967295",
                           "12 34", "1.5", "0x10"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::istringstream in(text);
        uint32_t expected = 0;
        in >> expected;
        ASSERT_FALSE(in.fail());
        EXPECT_EQ(ReadSymbolId(text), expected);
    }
    // No number, a number past 32 bits (the stream fails) and a negative one
    // (the stream would wrap it round onto a large id) read as 0, the value
    // of "no number".
    for (const char* text : {"", "   ", "abc", "+", "4294967296", "-5"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadSymbolId(text), 0u);
    }
}

}  // namespace built_in_symbol_ids_test
}  // namespace zavra::viewer
