#include "zdom2/types/LiveRecord.h"

#include "types/RandomFieldMaps.h"
#include "zdom2/runtime/ImplHelperRecord.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/runtime/ZavraPatch.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/XConvert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zdom2 {
namespace live_record_test {

using random_fields::kAlphabet;

int ReadInt(const XTypeRecord& record) { return XConvert::CheckXInt(record).value; }

// What a read gives: the value, or the text it throws.
template <typename Read>
std::string Outcome(const Read& read)
{
    try {
        return std::to_string(read());
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

// A random value of the shape: each name of the alphabet declared, present
// or phantom among the extension fields, or absent.
shared_ptr<RecordTimeline> RandomValue(std::mt19937& random, bool constructor)
{
    int id = 0;
    const random_fields::FieldMaps maps = random_fields::RandomFieldMaps(random, 6, id);
    XTypeRecord* record =
        constructor ? static_cast<XTypeRecord*>(new XConstructorRecord("zObject", "zShape", maps.declared, maps.extension))
                    : new XProductRecord("logo", maps.declared, maps.extension);
    return zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(record), ++id);
}

// The engine's getters take a guess at a declared field's place; whatever
// the guess (right, a neighbour's, past the end, none), they read what the
// model's lookup by name reads (ImplHelper's getters, kept as the oracle),
// and fail with its text. Random values of both shapes, and a value of the
// other shape, which both refuse with the shape's check text.
template <typename Shape>
void CheckEveryGuess(bool constructor)
{
    SessionImpl session;
    std::mt19937 random(constructor ? 51 : 54);
    int declaredReads = 0;
    for (int run = 0; run < 300; ++run) {
        const shared_ptr<RecordTimeline> timeline = RandomValue(random, run % 10 == 9 ? !constructor : constructor);
        const LiveValue<ZavraPatch, Shape> value(Time::NOW, zdom2::make_shared<ImplFields<ZavraPatch>>(timeline, &session),
                                                 "LiveRecordTest");
        std::vector<size_t> guesses = {kNoFieldRank};
        for (size_t rank = 0; rank <= kAlphabet.size() + 1; ++rank)
            guesses.push_back(rank);
        for (const std::string& name : kAlphabet) {
            const std::string expected =
                Outcome([&] { return ImplHelper::GetPrimitiveField<Shape, int>(Time::NOW, *timeline, name, &ReadInt); });
            const auto childOf = [&](auto getter) {
                return Outcome([&] {
                    return getter([](Time, const shared_ptr<ImplFields<ZavraPatch>>& fields) {
                        return ReadInt(*fields->timeline->Get(Time::NOW));
                    });
                });
            };
            const std::string expectedChild = childOf([&](auto factory) {
                return ImplHelper::GetNonPrimitiveFieldReadOnly<Shape, ZavraPatch>(Time::NOW, *timeline, &session,
                                                                                   name, factory);
            });
            for (const size_t guess : guesses) {
                SCOPED_TRACE("run " + std::to_string(run) + ", name \"" + name + "\", guess " + std::to_string(guess));
                ASSERT_EQ(Outcome([&] { return value.template Single<int>(name, &ReadInt, guess); }), expected);
                ASSERT_EQ(childOf([&](auto factory) { return value.template ReadOnly<ZavraPatch>(name, factory, guess); }),
                          expectedChild);
                declaredReads += expected.rfind("error", 0) == 0 ? 0 : 1;
            }
        }
    }
    // Reads that succeed and reads that fail both occur often enough.
    EXPECT_GT(declaredReads, 10000);
    EXPECT_LT(declaredReads, 40000);
}

TEST(LiveRecordTest, GettersReadWhatTheLookupByNameReadsWhateverTheGuess)
{
    CheckEveryGuess<ProductShape>(false);
    CheckEveryGuess<ConstructorShape>(true);
}

} // namespace live_record_test
} // namespace zdom2
