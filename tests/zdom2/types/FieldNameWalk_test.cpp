#include "zdom2/types/FieldNameWalk.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace field_name_walk_test {

// Random names of every length up to 40 (so every word path of the
// comparison runs: single bytes, the overlapping 4- and 8-byte words,
// whole words then a tail), made from a few bytes, the high ones included,
// and often a copy of another name with one byte changed at any place.
std::vector<std::string> RandomNames(std::mt19937& random, int count)
{
    const std::string bytes = std::string("aAz_\x7f\x80\xff", 7) + std::string(1, '\0');
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        if (!names.empty() && random() % 2 == 0) {
            std::string near = names[random() % names.size()];
            if (!near.empty())
                near[random() % near.size()] = bytes[random() % bytes.size()];
            names.push_back(near);
            continue;
        }
        std::string name(random() % 41, 'a');
        for (char& byte : name)
            byte = bytes[random() % bytes.size()];
        names.push_back(name);
    }
    return names;
}

// The inline comparisons against std::string's own == and <.
TEST(FieldNameWalkTest, ComparisonsAgreeWithTheStringOperators)
{
    std::mt19937 random(54);
    int same = 0;
    for (int run = 0; run < 200; ++run) {
        const std::vector<std::string> names = RandomNames(random, 60);
        for (const std::string& a : names) {
            for (const std::string& b : names) {
                ASSERT_EQ(SameFieldName(a, b), a == b) << run;
                ASSERT_EQ(FieldNameBefore(a, b), a < b) << run;
                same += a == b ? 1 : 0;
            }
        }
    }
    EXPECT_GT(same, 200 * 60);
}

// A walk asked names in rising order answers as a search per name in the
// map would.
TEST(FieldNameWalkTest, WalkAgreesWithASearchPerName)
{
    std::mt19937 random(51);
    int held = 0;
    int asked = 0;
    for (int run = 0; run < 500; ++run) {
        const std::vector<std::string> names = RandomNames(random, 30);
        std::map<std::string, int> map;
        std::set<std::string> questions;
        for (const std::string& name : names) {
            if (random() % 2 == 0)
                map[name] = 1;
            if (random() % 2 == 0)
                questions.insert(name);
        }
        auto walk = WalkOf(map);
        for (const std::string& name : FieldNameList(questions)) {
            const bool expected = map.count(name) != 0;
            ASSERT_EQ(walk.Holds(name), expected) << run;
            held += expected ? 1 : 0;
            ++asked;
        }
    }
    EXPECT_GT(held, asked / 4);
    EXPECT_LT(held, asked * 3 / 4);
}

} // namespace field_name_walk_test
} // namespace zdom2
