// The live arrays, one typed suite over every generated array of the test
// schema. Expectations come from a reference model: the list of element
// texts each edit should leave, and a snapshot of it per session time.

#include "types/ArrayTestSupport.h"

#include "runtime/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2 {
namespace {

using namespace test_support;

template <typename T>
class LiveArrayTest : public ::testing::Test {};

using Arrays = ::testing::Types<GadgetArray, FigureArray>;
TYPED_TEST_SUITE(LiveArrayTest, Arrays);

// What a call throws: "" when it succeeds, the type's name for the standard
// exceptions whose text is not ours, else the text.
std::string Outcome(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::out_of_range&) {
        return "out_of_range";
    } catch (const std::bad_function_call&) {
        return "bad_function_call";
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TYPED_TEST(LiveArrayTest, ReadsListTheMirroredElementsAndRefuseIndicesPastTheEnd)
{
    for (const std::vector<int>& samples : {std::vector<int>{}, {4}, {0, 1, 2, 3}}) {
        ArrayField<TypeParam> field(samples);
        for (const auto& view : {field.Live(), field.At(field.session.GetTime().Value())}) {
            const typename TypeParam::Interface& array = *view;
            EXPECT_EQ(Contents<TypeParam>(array), Expected<TypeParam>(samples));
            EXPECT_EQ(array.Empty(), samples.empty());
            const uint64_t size = samples.size();
            EXPECT_EQ(Outcome([&] { array.Get(size); }), "out_of_range");
            EXPECT_EQ(Outcome([&] { view->GetMutable(size); }), "out_of_range");
            if (size > 0) {
                EXPECT_EQ(TypeParam::Describe(view->GetMutable(size - 1)), Expected<TypeParam>(samples).back());
            }
        }
    }
}

TYPED_TEST(LiveArrayTest, TheWorkedExampleOfAnInsertThenARemove)
{
    // Session time 5; the field's last frame starts at 2; [a, b].
    ArrayField<TypeParam> field({});
    SessionImpl* const session = &field.session;
    AdvanceTo(*session, 2);
    field.timeline = MakeTimeline<typename TypeParam::Interface>(
        *session, MirrorFunction<typename TypeParam::Interface>(&TypeParam::Mirror), Time(2),
        *DataOf<TypeParam>({0, 1}));
    AdvanceTo(*session, 5);
    const auto live = field.Live();
    const auto a = field.timeline->Get(Time::NOW);
    const auto aTimeline = (*ImplHelper::CheckXArray(*a).elements)[0];

    live->Insert(1, TypeParam::AsValue(TypeParam::Make(2)));
    EXPECT_EQ(session->GetTime(), Time(6));
    const auto inserted = (*ImplHelper::CheckXArray(*field.timeline->Get(Time::NOW)).elements)[1];
    ASSERT_EQ(inserted->frames.size(), 1u);
    EXPECT_EQ(inserted->frames[0].start, Time(6));

    live->Remove(0);
    EXPECT_EQ(session->GetTime(), Time(7));
    EXPECT_EQ(aTimeline->frames.back().end, Time(7));

    EXPECT_EQ(Contents<TypeParam>(*field.At(5)), Expected<TypeParam>({0, 1}));
    EXPECT_EQ(Contents<TypeParam>(*field.At(6)), Expected<TypeParam>({0, 2, 1}));
    EXPECT_EQ(Contents<TypeParam>(*live), Expected<TypeParam>({2, 1}));
    // The field's frames: [a, b] from 2, [a, v, b] from 6, [v, b] from 7.
    ASSERT_EQ(field.timeline->frames.size(), 3u);
    EXPECT_EQ(field.timeline->frames[0].start, Time(2));
    EXPECT_EQ(field.timeline->frames[1].start, Time(6));
    EXPECT_EQ(field.timeline->frames[2].start, Time(7));
}

} // namespace
} // namespace zdom2
