// The data arrays, one typed suite over every generated array of the test
// schema, against a reference model of element texts.

#include "types/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2 {
namespace data_array_test {

using namespace test_support;

// The fixture holds no state. Each type parameter supplies the array class to test together with
// helpers such as Make and Describe, so one test body serves every array.
template <typename T>
class DataArrayTest : public ::testing::Test {};

TYPED_TEST_SUITE(DataArrayTest, AllArrays);

// Returns a new value on each call, so edits made in one test cannot reach another.
shared_ptr<XTypeData> EmptyArrayValue()
{
    return shared_ptr<XTypeData>(new XArrayData({}));
}

TYPED_TEST(DataArrayTest, EditsFollowTheReferenceModelAndShowInEveryHolderOfTheValue)
{
    using T = TypeParam;
    // The hook captures this counter by reference, so it is declared before the array that keeps
    // the hook.
    int hookRuns = 0;
    const auto array = zdom2::make_shared<typename T::Data>(EmptyArrayValue(), [&] { ++hookRuns; });
    // A second face over the very same value, as a record getter makes.
    const typename T::Data other(array->GetXTypeData(), {});
    std::vector<std::string> model;
    // The fixed seed repeats the same sequence of edits on every run, so a reported step number
    // can be reproduced.
    std::mt19937 random(1213);
    EXPECT_TRUE(array->Empty());
    EXPECT_EQ(Outcome([&] { array->Get(0); }), "out_of_range");

    for (int step = 0; step < 80; ++step) {
        const uint64_t size = model.size();
        // 0 inserts, 1 appends and 2 removes. A 2 drawn while the array is empty falls through to
        // an append, so every step makes exactly one edit.
        const int op = static_cast<int>(random() % 3);
        if (op == 2 && size > 0) {
            const uint64_t at = random() % size;
            array->Remove(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const auto sample = T::Make(step);
            // An insert may also land just past the last element: with 3 elements the positions
            // are 0 to 3, while a removal draws from 0 to 2.
            const uint64_t at = op == 0 ? random() % (size + 1) : size;
            const auto result = op == 0 ? array->Insert(at, sample) : array->PushBack(sample);
            EXPECT_TRUE(result == sample);
            // An append is mirrored as an insert at the old size, so the model needs one path for
            // both.
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), T::Describe(sample));
        }
        // One hook run for each edit so far. Reads add none, including the failed Get above and
        // the content checks of earlier steps.
        ASSERT_EQ(hookRuns, step + 1);
        ASSERT_EQ(Contents<T>(*array), model) << "step " << step;
        // This face was built before any edit and has an empty hook, so it can match only by
        // reading the shared value.
        ASSERT_EQ(Contents<T>(other), model) << "step " << step;
    }
}

TYPED_TEST(DataArrayTest, AReadOnlyViewReadsButRefusesEveryEdit)
{
    using T = TypeParam;
    const auto writable = DataOf<T>({0, 1});
    // The empty braces make an empty std::function as the hook. Calling it throws
    // std::bad_function_call, and because that happens before the value is touched, a refused edit
    // leaves the contents as they were.
    typename T::Data readOnly(writable->GetXTypeData(), {});
    EXPECT_EQ(Contents<T>(readOnly), Expected<T>({0, 1}));
    const auto sample = T::Make(5);
    EXPECT_EQ(Outcome([&] { readOnly.PushBack(sample); }), "bad_function_call");
    EXPECT_EQ(Outcome([&] { readOnly.Insert(0, sample); }), "bad_function_call");
    EXPECT_EQ(Outcome([&] { readOnly.Remove(0); }), "bad_function_call");
    EXPECT_EQ(Contents<T>(readOnly), Expected<T>({0, 1}));
}

TYPED_TEST(DataArrayTest, PositionsOutsideTheArrayAreRefusedBeforeTheHookRuns)
{
    using T = TypeParam;
    int hookRuns = 0;
    const auto array = zdom2::make_shared<typename T::Data>(EmptyArrayValue(), [&] { ++hookRuns; });
    array->PushBack(T::Make(0));
    // The setup append ran the hook once; the cases below must count from zero.
    hookRuns = 0;
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    // With one element, inserts are valid at 0 and 1, removals and reads only at 0. The position 1
    // << 40 has 32 zero low bits, so cutting it to 32 bits would turn it into the valid index 0.
    const std::vector<Case> cases{
        {"insert past the end", [&] { array->Insert(2, T::Make(1)); }},
        {"remove at the end", [&] { array->Remove(1); }},
        {"remove far past the end", [&] { array->Remove(uint64_t(1) << 40); }},
        {"read at the end", [&] { array->Get(1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Outcome(c.edit), "out_of_range") << c.name;
        EXPECT_EQ(hookRuns, 0) << c.name;
        EXPECT_EQ(Contents<T>(*array), Expected<T>({0})) << c.name;
    }
}

TYPED_TEST(DataArrayTest, AValueThatIsNotAnArrayIsReportedByEveryOperation)
{
    using T = TypeParam;
    int hookRuns = 0;
    // Building the array over a token succeeds: the tag is checked when an operation needs the
    // elements, not in the constructor.
    const auto array =
        zdom2::make_shared<typename T::Data>(shared_ptr<XTypeData>(new XTokenData("x")), [&] { ++hookRuns; });
    const std::string text = "DataHelper::CheckXArray: GetTag() != XTypeTag::ARRAY";
    EXPECT_EQ(Outcome([&] { array->Size(); }), text);
    EXPECT_EQ(Outcome([&] { array->Empty(); }), text);
    EXPECT_EQ(Outcome([&] { array->Get(0); }), text);
    // PushBack asks the size first, before the hook.
    EXPECT_EQ(Outcome([&] { array->PushBack(T::Make(0)); }), text);
    EXPECT_EQ(hookRuns, 0);
    // Insert and Remove run the hook first.
    EXPECT_EQ(Outcome([&] { array->Insert(0, T::Make(0)); }), text);
    // The hook has been counted although the insert failed, so a hook run does not prove that the
    // value changed.
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(Outcome([&] { array->Remove(0); }), text);
    EXPECT_EQ(hookRuns, 2);

    // Unlike a wrong tag, a null value is refused on construction.
    EXPECT_EQ(Outcome([] { typename T::Data(nullptr, [] {}); }), "invalid_argument");
}

// Records and sums: the array and the element data object share one
// generic value, and element views carry the array's hook.
TYPED_TEST(DataArrayTest, ElementsAreSharedNotCopied)
{
    using T = TypeParam;
    // For element types without views the branch is discarded at compile time, so those parameters
    // need not supply ValueOf or WriteData, and the test passes for them without checks.
    if constexpr (T::kElementViews) {
        int hookRuns = 0;
        const auto array = zdom2::make_shared<typename T::Data>(EmptyArrayValue(), [&] { ++hookRuns; });
        const auto shared = T::Make(1);
        array->PushBack(T::Make(0));
        array->PushBack(shared);
        // The same object goes in twice, so indexes 1 and 2 hold one generic value.
        array->PushBack(shared);
        EXPECT_EQ(T::ValueOf(array->Get(1)), shared->GetXTypeData());
        EXPECT_EQ(T::ValueOf(array->Get(2)), shared->GetXTypeData());

        hookRuns = 0;
        // Writing through the view at index 1 runs the array's hook once, and the new text shows
        // at index 2 and in the original object, because all three lead to one value.
        T::WriteData(array->Get(1), "renamed");
        EXPECT_EQ(hookRuns, 1);
        EXPECT_EQ(T::Describe(array->Get(2)), T::Describe(array->Get(1)));
        EXPECT_EQ(T::Describe(shared), T::Describe(array->Get(1)));

        // Element views of a read-only view refuse writes as their array does.
        const typename T::Data readOnly(array->GetXTypeData(), {});
        EXPECT_EQ(Outcome([&] { T::WriteData(readOnly.Get(0), "y"); }), "bad_function_call");

        hookRuns = 0;
        EXPECT_EQ(Outcome([&] { array->PushBack(nullptr); }), "invalid_argument");
        EXPECT_EQ(Outcome([&] { array->Insert(0, nullptr); }), "invalid_argument");
        // Null elements are turned away before the hook runs, and the size stays at 3.
        EXPECT_EQ(hookRuns, 0);
        EXPECT_EQ(array->Size(), 3u);
    }
}

TEST(DataSumArrayTest, ElementsComeBackAsTheirKindsDataClass)
{
    const auto array = DataOf<FigureArray>({0, 1, 2});
    // The casts test the dynamic type behind the returned pointer; a wrong class gives null.
    EXPECT_NE(dynamic_cast<const CircleData*>(array->Get(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<const SquareData*>(array->Get(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<const FigureXConstructorData*>(array->Get(2).get()), nullptr);
}

TEST(DataPrimitiveArrayTest, AnElementOfAnotherKindFailsAtItsOwnIndexOnly)
{
    const shared_ptr<XTypeData> value(new XArrayData(
        {shared_ptr<XTypeData>(new XRefData("r")), shared_ptr<XTypeData>(new XTokenData("t")),
         shared_ptr<XTypeData>(new XPointData(glm::dvec2(1.5, -2.0)))}));
    // Three typed faces share one mixed array. Construction accepts it, since each element's kind
    // is checked only when that index is read: refs reads index 0 and fails at index 1, where the
    // token sits.
    const ArrayRefData refs(value, {});
    const ArrayTokenData tokens(value, {});
    const ArrayPointData points(value, {});
    EXPECT_EQ(refs.Get(0), "r");
    EXPECT_EQ(Outcome([&] { refs.Get(1); }), "XConvert::CheckXRef: GetTag() != XTypeTag::REF");
    EXPECT_EQ(tokens.Get(1), "t");
    EXPECT_EQ(Outcome([&] { tokens.Get(2); }), "XConvert::CheckXToken: GetTag() != XTypeTag::TOKEN");
    EXPECT_EQ(points.Get(2), glm::dvec2(1.5, -2.0));
    EXPECT_EQ(Outcome([&] { points.Get(0); }), "XConvert::CheckXPoint: GetTag() != XTypeTag::POINT");
}

// A data array mirrored into a session reads the same through the live
// view; element timelines draw their ids in index order, the array's own
// timeline after all of them.
TYPED_TEST(DataArrayTest, TheMirrorMakesOneTimelinePerElementInOrder)
{
    using T = TypeParam;
    ArrayField<T> field({0, 1, 2, 3});
    EXPECT_EQ(Contents<T>(*field.Live()), Expected<T>({0, 1, 2, 3}));
    const auto elements = *ImplHelper::CheckXArray(*field.timeline->Get(Time::NOW)).elements;
    // Must hold before the loop and back() below, which rely on elements being there.
    ASSERT_EQ(elements.size(), 4u);
    for (size_t i = 1; i < elements.size(); ++i)
        EXPECT_LT(elements[i - 1]->zdomId, elements[i]->zdomId);
    // Ids rise strictly from element to element, so being above the last one puts the array's own
    // id above them all.
    EXPECT_LT(elements.back()->zdomId, field.timeline->zdomId);
    for (const auto& element : elements)
        EXPECT_EQ(element->frames.front().start, Time(0));
}

}  // namespace data_array_test
} // namespace zdom2
