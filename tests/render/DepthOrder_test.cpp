// The draw order of the entities a frame found: by depth key, equal keys in
// the order found, whether the keys span few values (counted value by
// value) or many (sorted byte by byte). Checked against the standard
// library's stable sort on keys of each kind, the working space reused from
// case to case as frames reuse it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "render/DepthOrder.h"

namespace zavra::render::test {
namespace {

struct KeysCase {
    const char* name;
    size_t count;
    uint64_t base;    // the smallest key there may be
    uint64_t spread;  // keys are drawn from base .. base + spread
    bool sortedRuns;  // the keys found row by row: runs in order, rows out of order
};

DepthOrder KeysOf(const KeysCase& c, std::mt19937_64& random) {
    DepthOrder order;
    std::uniform_int_distribution<uint64_t> key(0, c.spread);
    for (size_t i = 0; i < c.count; ++i) order.emplace_back(c.base + key(random), static_cast<uint32_t>(i));
    if (c.sortedRuns) {
        // Runs of 16 consecutive keys, the runs shuffled.
        std::vector<uint64_t> runs(c.count / 16 + 1);
        for (size_t r = 0; r < runs.size(); ++r) runs[r] = c.base + r * 16;
        std::shuffle(runs.begin(), runs.end(), random);
        for (size_t i = 0; i < c.count; ++i) order[i].first = runs[i / 16] + i % 16;
    }
    return order;
}

TEST(DepthOrderTest, DrawsByKeyKeepingEqualKeysInTheOrderFound) {
    const KeysCase cases[] = {
        {"dense, each key once or so", 5000, 0, 4999, false},
        {"dense, many equal keys", 5000, 7, 40, false},
        {"dense, far from zero", 3000, uint64_t(1) << 40, 2999, false},
        {"dense, rows out of order", 4096, 100000, 0, true},
        {"just sparser than dense", 1000, 0, 4000, false},
        {"sparse, three bytes", 2000, 0, 1u << 22, false},
        {"sparse, the full width", 2000, 0, ~uint64_t(0), false},
        {"two entries", 2, 0, 1, false},
        {"one key", 300, 42, 0, false},
    };
    std::mt19937_64 random(20261217);
    DepthOrder scratch;
    std::vector<uint32_t> counts;
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round) {
            DepthOrder order = KeysOf(c, random);
            DepthOrder expected = order;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            SortByDepth(order, scratch, counts);
            EXPECT_EQ(order, expected);
        }
    }
}

TEST(DepthOrderTest, LeavesKeysInOrderAndShortListsAsTheyAre) {
    DepthOrder scratch;
    std::vector<uint32_t> counts;
    const DepthOrder lists[] = {
        {},
        {{9, 0}},
        {{1, 0}, {1, 1}, {2, 2}, {5, 3}, {5, 4}},
    };
    for (const DepthOrder& list : lists) {
        DepthOrder order = list;
        SortByDepth(order, scratch, counts);
        EXPECT_EQ(order, list);
    }
}

}  // namespace
}  // namespace zavra::render::test
