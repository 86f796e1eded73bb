#include "zdom2/types/LiveSum.h"

#include "types/RandomFieldMaps.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/XTypeRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace live_sum_test {

// Whether a constructor value holds a kind, against a lookup per name in
// the declared, present and phantom fields (the model's own field lookup):
// random field maps and name sets over a small alphabet of names (shared
// prefixes, upper case, the empty name, a byte above 127).
TEST(LiveSumTest, HoldsKindAgreesWithALookupPerName)
{
    std::mt19937 random(54);
    int held = 0;
    for (int run = 0; run < 3000; ++run) {
        int id = 0;
        const random_fields::FieldMaps maps = random_fields::RandomFieldMaps(random, 8, id);
        const auto& fields = maps.declared;
        const auto& extension = maps.extension;
        RecordNameSets names;
        for (const std::string& name : random_fields::kAlphabet) {
            if (random() % 8 == 0)
                names.property.insert(name);
            if (random() % 3 == 0)
                names.schema.insert(name);
        }
        const RecordTimeline timeline(
            Time(0), shared_ptr<XTypeRecord>(new XConstructorRecord("zObject", "zShape", fields, extension)), ++id);
        bool expected = true;
        for (const std::string& name : names.property)
            expected = expected && fields->count(name) != 0;
        for (const std::string& name : names.schema)
            expected = expected && ImplHelper::FindFieldTimeline(Time::NOW, *fields, *extension, name) != nullptr;
        held += expected ? 1 : 0;
        ASSERT_EQ(LiveSum::HoldsKind(Time::NOW, timeline, LiveSum::KindNameLists(names)), expected) << "run " << run;
    }
    // Both answers occur often enough to matter.
    EXPECT_GT(held, 300);
    EXPECT_LT(held, 2700);
}

} // namespace live_sum_test
} // namespace zdom2
