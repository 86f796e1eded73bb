#include "zdom2/types/DataHelper.h"

#include "zdom2/runtime/XTypeData.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace data_helper_test {

// Whether a constructor value holds every name, as a present or a phantom
// field, against a search per name in both maps: random name sets and
// field maps over a small alphabet of names (shared prefixes, upper case,
// the empty name, a byte above 127), so that every kind of overlap occurs.
TEST(DataHelperTest, HoldsEveryFieldAgreesWithASearchPerName)
{
    const std::vector<std::string> alphabet = {"", "a", "ab", "abc", "B", "b", "Z", "size", "sizes", "\xff"};
    std::mt19937 random(54);
    int held = 0;
    for (int run = 0; run < 3000; ++run) {
        const auto present = zdom2::make_shared<XFieldsData>();
        const auto phantom = zdom2::make_shared<XFieldsData>();
        std::set<std::string> names;
        for (const std::string& name : alphabet) {
            const unsigned roll = random() % 8;
            if (roll < 3)
                present->Set(name, zdom2::make_shared<XIntData>(1));
            else if (roll < 5)
                phantom->Set(name, zdom2::make_shared<XIntData>(2));
            if (random() % 3 == 0)
                names.insert(name);
        }
        const XConstructorData value("zObject", "zShape", present, phantom);
        bool expected = true;
        for (const std::string& name : names)
            expected = expected && (present->values.count(name) != 0 || phantom->values.count(name) != 0);
        held += expected ? 1 : 0;
        ASSERT_EQ(DataHelper::HoldsEveryField(value, FieldNameList(names)), expected) << "run " << run;
    }
    // Both answers occur often enough to matter.
    EXPECT_GT(held, 300);
    EXPECT_LT(held, 2700);
}

// The present fields outside the withheld names, against a search per
// field in the withheld set: random maps and name sets over the same
// alphabet; null exactly when nothing is left, the values shared.
TEST(DataHelperTest, GetXFieldsAgreesWithASearchPerField)
{
    const std::vector<std::string> alphabet = {"", "a", "ab", "abc", "B", "b", "Z", "size", "sizes", "\xff"};
    std::mt19937 random(51);
    int none = 0;
    for (int run = 0; run < 3000; ++run) {
        XFieldsData present;
        std::set<std::string> withheld;
        for (const std::string& name : alphabet) {
            if (random() % 3 == 0)
                present.Set(name, zdom2::make_shared<XIntData>(run));
            if (random() % 2 == 0)
                withheld.insert(name);
        }
        std::vector<std::string> expected;
        for (const auto& [name, field] : present.values) {
            if (withheld.count(name) == 0)
                expected.push_back(name);
        }
        const shared_ptr<XFieldsData> found = DataHelper::GetXFields(present, FieldNameList(withheld));
        none += found ? 0 : 1;
        ASSERT_EQ(found == nullptr, expected.empty()) << "run " << run;
        if (!found)
            continue;
        std::vector<std::string> names;
        for (const auto& [name, field] : found->values) {
            names.push_back(name);
            ASSERT_EQ(field.get(), present.values.at(name).get()) << "run " << run;
        }
        ASSERT_EQ(names, expected) << "run " << run;
    }
    EXPECT_GT(none, 300);
    EXPECT_LT(none, 2700);
}

} // namespace data_helper_test
} // namespace zdom2
