/*
 * Checks a family of optional-value types twice over: as a live view reading a record timeline in
 * a session, and as a detached data value. A typed test builds a Field, which mirrors a starting
 * value into a timeline at time 0, then reads it through views pinned to a time or open at
 * Time::NOW and replaces it with UpdateSelf. Expected contents are coded as 0, 1 or -1 for
 * Nothing, so one index both builds a value and checks it. Broad suites run over all the types,
 * two narrower ones split them by primitive and non-primitive element, and a few plain tests spell
 * out single cases.
 */
#include "types/MaybeCases.h"

#include "runtime/SessionTestSupport.h"
#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/ImplHelperMaybe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace zdom2 {
namespace maybe_test {

using namespace maybe_cases;
using test_support::AdvanceTo;
using test_support::ErrorOf;

// One optional field of a session, opened at time 0 by the type's mirror
// converter, and the views a getter would hand out over it.
template <typename Case>
struct Field {
    using Live = typename Case::Live;
    using Interface = typename Case::Interface;
    using Patch = typename Case::Patch;

    explicit Field(const Interface& initial)
    {
        const MirrorFunction<Interface> mirror = Case::kMirror;
        timeline = MakeTimeline<Interface>(session, mirror, Time(0), initial);
    }

    // A getter's context: its change callback counts the writes.
    shared_ptr<ImplFields<Patch>> Editable()
    {
        // The context holds the address of session and the callback captures this, so the Field
        // must stay in place and outlive the views made from it.
        return zdom2::make_shared<ImplFields<Patch>>(timeline, &session, [this] { ++changes; },
                                                     CreatePatch<shared_ptr<Patch>>(), false);
    }
    // No change callback is given here. Reads work as usual, while a write through such a context
    // ends in std::bad_function_call.
    shared_ptr<ImplFields<Patch>> ReadOnly() { return zdom2::make_shared<ImplFields<Patch>>(timeline, &session); }

    shared_ptr<Live> LiveView() { return Live::Create(Time::NOW, Editable()); }
    // Pinned views get the editable context on purpose: when one refuses a write, the cause is its
    // fixed time and not a missing callback.
    shared_ptr<Live> ViewAt(int t) { return Live::Create(Time(t), Editable()); }

    // The element timeline of the optional record at t; null for Nothing.
    shared_ptr<RecordTimeline> ElementAt(Time t) const
    {
        // Time::NOW picks the open frame, which may hold a staged value that the session time has
        // not reached yet. The result is the element timeline itself, so tests can overwrite its
        // frames.
        return ImplHelper::CheckXMaybe(*timeline->Get(t)).element;
    }

    // The record the mirror converter makes of value at t.
    shared_ptr<XTypeRecord> Mirror(Time t, const Interface& value) { return Case::kMirror(session, t, value); }

    SessionImpl session;
    shared_ptr<RecordTimeline> timeline;
    // Counts callback runs from contexts made by Editable; read-only contexts leave it alone.
    int changes = 0;
};

// Which of the two values the optional value holds: 0, 1, or -1 for Nothing.
template <typename Case>
void ExpectHolds(const typename Case::Interface& value, int i, const std::string& nothingText)
{
    // For Nothing both extracting calls must fail with the same text. The caller supplies it
    // because live views and data values word the refusal differently.
    if (i < 0) {
        EXPECT_FALSE(value.IsJust());
        EXPECT_FALSE(value.HasValue());
        EXPECT_TRUE(value.IsNothing());
        EXPECT_TRUE(value.IsEmpty());
        EXPECT_EQ(ErrorOf([&] { value.FromJust(); }), nothingText);
        EXPECT_EQ(ErrorOf([&] { value.GetValue(); }), nothingText);
        return;
    }
    EXPECT_TRUE(value.IsJust());
    EXPECT_TRUE(value.HasValue());
    EXPECT_FALSE(value.IsNothing());
    EXPECT_FALSE(value.IsEmpty());
    Case::Expect(value.FromJust(), i);
    Case::Expect(value.GetValue(), i);
}

// Adds GetMutableElement, which only the live side is asked for, to the checks shared by both
// sides.
template <typename Case>
void ExpectLiveHolds(const typename Case::Live& view, int i)
{
    ExpectHolds<Case>(view, i, Case::kNothingText);
    if (i < 0) {
        EXPECT_EQ(ErrorOf([&] { view.GetMutableElement(); }), Case::kNothingText);
        return;
    }
    // A non-primitive element comes back as a live view of its own and has to be turned into its
    // interface before comparing. With if constexpr the branch not taken is not instantiated, so a
    // primitive case need not support ToInterface.
    if constexpr (Case::kPrimitive)
        Case::Expect(view.GetMutableElement(), i);
    else
        Case::Expect(Case::Live::ToInterface(view.GetMutableElement()), i);
}

template <typename Case>
std::string DataNothingText()
{
    return std::string(Case::kName) + "Data::FromJust called on Nothing";
}

// Takes the same coding as ExpectHolds: 0 and 1 select a value, a negative index gives Nothing.
template <typename Case>
shared_ptr<typename Case::Data> Value(int i)
{
    return i < 0 ? Case::Nothing() : Case::Just(i);
}

// The fixture is empty; each test builds its own session and field, so no state passes from one
// test to the next.
template <typename Case>
class MaybeTest : public ::testing::Test {};

using AllCases = ::testing::Types<StringCase, RefCase, FillTypeCase, DoubleCase, BoolCase, ColorCase, RectangleCase,
                                  Transform2DCase, GadgetCase, FigureCase>;
// Every TYPED_TEST of this suite is compiled and run once for each listed case. A new case must
// provide all the members the bodies use, and belongs in one of the two narrower lists further
// down as well.
TYPED_TEST_SUITE(MaybeTest, AllCases);

TYPED_TEST(MaybeTest, LiveViewsAndDataValuesReadJustAndNothingAlike)
{
    for (int i : {0, 1, -1}) {
        SCOPED_TRACE(i);
        const auto data = Value<TypeParam>(i);
        ExpectHolds<TypeParam>(*data, i, DataNothingText<TypeParam>());
        // The session has not moved from the opening time, so the open view and the one pinned at
        // 0 must agree. The read-only view shows that reading needs no callback.
        Field<TypeParam> field(*data);
        ExpectLiveHolds<TypeParam>(*field.LiveView(), i);
        ExpectLiveHolds<TypeParam>(*field.ViewAt(0), i);
        ExpectHolds<TypeParam>(*TypeParam::Live::Create(Time::NOW, field.ReadOnly()), i, TypeParam::kNothingText);
    }
}

// Overrides IsJust (inverted), IsNothing (left as it is) and FromJust (the
// other value's) of a live view or a data value.
template <typename Case, typename Base>
class Overridden : public Base {
public:
    using Base::Base;

    bool IsJust() const override { return !Base::IsJust(); }
    // The return type differs with the element, so it is taken from the base's own FromJust; a
    // fixed type would not match the function being overridden.
    decltype(std::declval<const Base&>().FromJust()) FromJust() const override { return Case::Just(1)->FromJust(); }
};

TYPED_TEST(MaybeTest, ForwardersFollowOverridesThroughTheVirtualTable)
{
    using Live = typename TypeParam::Live;
    using Data = typename TypeParam::Data;
    const auto just = TypeParam::Just(0);
    Field<TypeParam> field(*just);

    // Both objects hold value 0. If HasValue or GetValue looked at the stored value directly they
    // would give true and 0, so false and 1 can only come from the overrides.
    const Overridden<TypeParam, Live> live(Time::NOW, field.Editable());
    const Overridden<TypeParam, Data> data(just->GetXTypeData(), [] {});
    const typename TypeParam::Interface* values[] = {&live, &data};
    for (const auto* value : values) {
        EXPECT_FALSE(value->HasValue());
        TypeParam::Expect(value->GetValue(), 1);
    }
    // A live view's IsNothing negates IsJust through the table; a data
    // value answers it from its value.
    EXPECT_TRUE(live.IsEmpty());
    EXPECT_FALSE(data.IsEmpty());
}

TYPED_TEST(MaybeTest, ReadsRefuseAValueThatIsNotOptional)
{
    const auto just = TypeParam::Just(0);
    Field<TypeParam> field(*just);
    // Replaces the optional record inside the open frame with a string record. The views below are
    // still created without complaint, because the tag is checked on reading.
    field.timeline->frames[0].value = zdom2::make_shared<XStringRecord>("not optional");
    const shared_ptr<XTypeData> notOptional(new XStringData("not optional"));
    const typename TypeParam::Data data(notOptional, [] {});
    const auto live = field.LiveView();

    struct Face {
        const typename TypeParam::Interface* value;
        const char* text;
    };
    const Face faces[] = {{live.get(), "ImplHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE"},
                          {&data, "DataHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE"}};
    for (const Face& face : faces) {
        // Each getter is tried by itself, since they do not all go through IsJust: a data value's
        // IsNothing, for one, has its own path to the value and needs its own tag check.
        const std::function<void()> reads[] = {
            [&] { face.value->IsJust(); },   [&] { face.value->IsNothing(); }, [&] { face.value->FromJust(); },
            [&] { face.value->HasValue(); }, [&] { face.value->IsEmpty(); },   [&] { face.value->GetValue(); }};
        for (const auto& read : reads)
            EXPECT_EQ(ErrorOf(read), face.text);
    }
    EXPECT_EQ(ErrorOf([&] { live->GetMutableElement(); }), "ImplHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE");
}

TYPED_TEST(MaybeTest, InternalFreezePinsTheCurrentSessionTime)
{
    const auto just = TypeParam::Just(0);
    Field<TypeParam> field(*just);
    AdvanceTo(field.session, 3);
    const auto live = field.LiveView();
    // The view is open at Time::NOW and the session stands at 3 with nothing staged, so freezing
    // yields a view at 3 over the same context and does not move the session.
    const shared_ptr<typename TypeParam::Interface> frozen = live->InternalFreeze();
    EXPECT_EQ(dynamic_cast<const typename TypeParam::Live&>(*frozen).GetTime(), Time(3));
    EXPECT_EQ(dynamic_cast<const typename TypeParam::Live&>(*frozen).GetFields(), live->GetFields());
    EXPECT_EQ(field.session.GetTime(), Time(3));

    // This write starts a new frame after time 3. The open view follows it to value 1, while the
    // frozen one keeps reading the earlier frame with value 0.
    live->UpdateSelf(*TypeParam::Just(1));
    ExpectLiveHolds<TypeParam>(*live, 1);
    ExpectHolds<TypeParam>(*frozen, 0, TypeParam::kNothingText);

    // The id in the message is that of the field's timeline, not of the element inside it.
    const std::string text = std::string("InternalFreeze() called on frozen ") + TypeParam::kName + " with zdomId " +
                             std::to_string(field.timeline->zdomId);
    // A view counts as frozen because its time is fixed, whether ViewAt pinned it or an earlier
    // InternalFreeze did; both give the same text.
    EXPECT_EQ(ErrorOf([&] { field.ViewAt(3)->InternalFreeze(); }), text);
    EXPECT_EQ(ErrorOf([&] { dynamic_cast<const typename TypeParam::Live&>(*frozen).InternalFreeze(); }), text);
}

TYPED_TEST(MaybeTest, InternalFreezeFlushesAPendingStageFirst)
{
    const auto just = TypeParam::Just(0);
    Field<TypeParam> field(*just);
    AdvanceTo(field.session, 2);
    // Stages value 1 at time 3 while the session is still at 2. The open view sees it at once, and
    // a view pinned at 2 still reads 0.
    TransientStage(&field.session, *field.timeline, field.Mirror(Time(3), *TypeParam::Just(1)), {});
    const auto live = field.LiveView();
    ExpectLiveHolds<TypeParam>(*live, 1);
    ExpectLiveHolds<TypeParam>(*field.ViewAt(2), 0);

    // The stage has to be flushed before the time is taken. Pinning at 2 would give a frozen view
    // holding 0 although the live view it came from already reads 1; after the flush the session
    // is at 3 and both read 1.
    const auto frozen = live->InternalFreeze();
    EXPECT_EQ(field.session.GetTime(), Time(3));
    EXPECT_FALSE(field.session.HasTransientStages());
    ExpectHolds<TypeParam>(*frozen, 1, TypeParam::kNothingText);
}

TYPED_TEST(MaybeTest, UpdateSelfGivesEveryNewValueANewElementTimeline)
{
    struct Case {
        int from;
        int to;
    };
    // Equal values too: a replacement never reuses the element timeline.
    const Case cases[] = {{0, -1}, {-1, 1}, {0, 1}, {0, 0}, {-1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        Field<TypeParam> field(*Value<TypeParam>(c.from));
        AdvanceTo(field.session, 4);
        const auto live = field.LiveView();
        const shared_ptr<RecordTimeline> oldElement = field.ElementAt(Time::NOW);
        // NextZdomId uses up the id it returns, so an id drawn later must be strictly greater. The
        // comparison below relies on that.
        const int nextZdomIdBefore = field.session.NextZdomId();

        live->UpdateSelf(*Value<TypeParam>(c.to));

        EXPECT_EQ(field.session.GetTime(), Time(5));
        // One callback and one new frame are expected for every pair, including 0 to 0 and Nothing
        // to Nothing: UpdateSelf does not skip a replacement that changes nothing.
        EXPECT_EQ(field.changes, 1);
        ASSERT_EQ(field.timeline->frames.size(), 2u);
        // Frames include their start and exclude their end. With the session at 4 the write lands
        // at 5, so the old frame covers 0 to 4, a view at 4 reads the old value and a view at 5
        // the new one.
        EXPECT_EQ(field.timeline->frames[0].end, Time(5));
        EXPECT_EQ(field.timeline->frames[1].start, Time(5));
        EXPECT_EQ(field.timeline->frames[1].end, Time::NOW);
        // There is no old element when the case starts from Nothing. Otherwise its own timeline
        // must be closed at the same time as the field's frame.
        if (oldElement) {
            EXPECT_EQ(oldElement->frames.back().end, Time(5));
        }
        const shared_ptr<RecordTimeline> newElement = field.ElementAt(Time::NOW);
        EXPECT_EQ(newElement == nullptr, c.to < 0);
        if (newElement) {
            EXPECT_NE(newElement, oldElement);
            EXPECT_GT(newElement->zdomId, nextZdomIdBefore);
            EXPECT_EQ(newElement->frames.front().start, Time(5));
            EXPECT_FALSE(newElement->IsFrozen());
        }

        ExpectLiveHolds<TypeParam>(*live, c.to);
        ExpectLiveHolds<TypeParam>(*field.ViewAt(5), c.to);
        ExpectLiveHolds<TypeParam>(*field.ViewAt(4), c.from);
    }
}

TYPED_TEST(MaybeTest, UpdateSelfAfterAPendingStageLandsTwoTimesLater)
{
    Field<TypeParam> field(*TypeParam::Just(0));
    AdvanceTo(field.session, 1);
    // The stage sits on a timeline unrelated to the field, so the field's own timeline stays in
    // step with the session and the update is accepted.
    RecordTimeline other(Time(0), zdom2::make_shared<XIntRecord>(0), 99);
    TransientStage(&field.session, other, zdom2::make_shared<XIntRecord>(1), {});

    field.LiveView()->UpdateSelf(*TypeParam::Just(1));
    // From time 1 the pending stage takes time 2 and the new value starts at 3. A view at 2
    // therefore still reads the old value.
    EXPECT_EQ(field.session.GetTime(), Time(3));
    EXPECT_EQ(field.timeline->frames.back().start, Time(3));
    ExpectLiveHolds<TypeParam>(*field.ViewAt(2), 0);
    ExpectLiveHolds<TypeParam>(*field.ViewAt(3), 1);
}

TYPED_TEST(MaybeTest, UpdateSelfOfItsOwnValueKeepsTheValueUnderANewTimeline)
{
    Field<TypeParam> field(*TypeParam::Just(1));
    const auto live = field.LiveView();
    const shared_ptr<RecordTimeline> oldElement = field.ElementAt(Time::NOW);
    // The argument is the very view being overwritten, so its value must survive the closing of
    // the element it is read from. The result is an equal value in a different element timeline.
    live->UpdateSelf(*live);
    EXPECT_NE(field.ElementAt(Time::NOW), oldElement);
    EXPECT_TRUE(oldElement->IsFrozen());
    ExpectLiveHolds<TypeParam>(*live, 1);
}

TYPED_TEST(MaybeTest, FrozenAndReadOnlyViewsRefuseUpdateSelfAndChangeNothing)
{
    Field<TypeParam> field(*TypeParam::Just(0));
    AdvanceTo(field.session, 2);
    const auto readOnly = TypeParam::Live::Create(Time::NOW, field.ReadOnly());
    // Time 1 lies behind the session's 2, and the context is editable, so the refusal comes from
    // the pinned time alone.
    const auto pinned = field.ViewAt(1);
    EXPECT_EQ(ErrorOf([&] { pinned->UpdateSelf(*TypeParam::Nothing()); }), "UpdateSelf called on frozen object");
    // This view is open, so it passes the frozen check and fails on the missing callback instead.
    EXPECT_THROW(readOnly->UpdateSelf(*TypeParam::Nothing()), std::bad_function_call);

    // Both refusals must come before any state is touched: the session time, the single frame and
    // the open element are all as they were.
    EXPECT_EQ(field.session.GetTime(), Time(2));
    EXPECT_EQ(field.changes, 0);
    EXPECT_EQ(field.timeline->frames.size(), 1u);
    EXPECT_FALSE(field.ElementAt(Time::NOW)->IsFrozen());
    ExpectLiveHolds<TypeParam>(*field.LiveView(), 0);
}

// A refused head state (the field holds a staged value one time ahead of
// the session) leaves the old value whole: it is closed only once the new
// one is accepted.
TYPED_TEST(MaybeTest, UpdateSelfRefusedByTheTimelineLeavesTheOldValueReadable)
{
    Field<TypeParam> field(*TypeParam::Just(0));
    AdvanceTo(field.session, 2);
    TransientStage(&field.session, *field.timeline, field.Mirror(Time(3), *TypeParam::Just(1)), {});
    // Time::NOW reaches the staged frame, so this is the element of value 1, not of the value the
    // session shows at time 2.
    const shared_ptr<RecordTimeline> staged = field.ElementAt(Time::NOW);

    // The field's newest frame starts at 3 while the session is at 2. Unlike a stage on some other
    // timeline, which is flushed first, this one makes the update fail and stays pending.
    EXPECT_EQ(ErrorOf([&] { field.LiveView()->UpdateSelf(*TypeParam::Nothing()); }),
              "NewHeadState() called with out of sync timeline");
    EXPECT_FALSE(staged->IsFrozen());
    ExpectLiveHolds<TypeParam>(*field.LiveView(), 1);
    ExpectLiveHolds<TypeParam>(*field.ViewAt(2), 0);
    EXPECT_EQ(field.session.GetTime(), Time(2));
}

TYPED_TEST(MaybeTest, MirrorDrawsZdomIdsOnlyForAValue)
{
    SessionImpl session;
    const shared_ptr<XTypeRecord> nothing = TypeParam::kMirror(session, Time(6), *TypeParam::Nothing());
    EXPECT_EQ(ImplHelper::CheckXMaybe(*nothing).element, nullptr);
    // Drawing the first id and getting 0 proves that mirroring Nothing took none. The draw itself
    // uses up 0.
    EXPECT_EQ(session.NextZdomId(), 0);

    const shared_ptr<XTypeRecord> just = TypeParam::kMirror(session, Time(6), *TypeParam::Just(0));
    const shared_ptr<RecordTimeline> element = ImplHelper::CheckXMaybe(*just).element;
    ASSERT_TRUE(element);
    // The element's timeline is made after everything inside it.
    const int next = session.NextZdomId();
    // For a primitive the ids run 0 for the check above, 1 for the element and 2 for this draw. A
    // non-primitive may use further ids for its inner parts, so there only the last one is pinned
    // down.
    EXPECT_EQ(element->zdomId, next - 1);
    if (TypeParam::kPrimitive) {
        EXPECT_EQ(next, 2);
    }
    ASSERT_EQ(element->frames.size(), 1u);
    // The frame starts at the time handed to the converter, not at the session's own time, which
    // this test does not advance.
    EXPECT_EQ(element->frames[0].start, Time(6));
    EXPECT_EQ(element->frames[0].end, Time::NOW);
}

TYPED_TEST(MaybeTest, DataFormIsRequiredWhereTheGenericValueIsTaken)
{
    using Data = typename TypeParam::Data;
    const auto just = TypeParam::Just(0);
    // XTypeDataOf accepts a reference or a shared pointer and hands back the same underlying
    // value, not a copy.
    EXPECT_EQ(Data::XTypeDataOf(*just), just->GetXTypeData());
    const shared_ptr<typename TypeParam::Interface> asInterface = just;
    EXPECT_EQ(Data::XTypeDataOf(asInterface), just->GetXTypeData());

    Field<TypeParam> field(*just);
    // A live view implements the same interface but has no generic value behind it, so it is
    // refused just as a null pointer is.
    EXPECT_THROW(Data::XTypeDataOf(*field.LiveView()), std::invalid_argument);
    EXPECT_THROW(Data::XTypeDataOf(shared_ptr<typename TypeParam::Interface>()), std::invalid_argument);
    EXPECT_THROW(Data(shared_ptr<XTypeData>(), [] {}), std::invalid_argument);
}

TYPED_TEST(MaybeTest, LiveViewNeedsAContextWithTimelineAndSession)
{
    using Patch = typename TypeParam::Patch;
    // An unusable context is refused when the view is created, so the failure does not wait for
    // the first read.
    EXPECT_THROW(TypeParam::Live::Create(Time::NOW, shared_ptr<ImplFields<Patch>>()), std::invalid_argument);
    SessionImpl session;
    const auto noTimeline = zdom2::make_shared<ImplFields<Patch>>(shared_ptr<RecordTimeline>(), &session);
    EXPECT_THROW(TypeParam::Live::Create(Time::NOW, noTimeline), std::invalid_argument);
}

template <typename Case>
class MaybePrimitiveTest : public ::testing::Test {};

using PrimitiveCases = ::testing::Types<StringCase, RefCase, FillTypeCase, DoubleCase, BoolCase, ColorCase,
                                        RectangleCase, Transform2DCase>;
// Kept apart because a typed test body must compile for every listed case, and the wrong-kind
// records and texts used below are asked of these cases alone.
TYPED_TEST_SUITE(MaybePrimitiveTest, PrimitiveCases);

TYPED_TEST(MaybePrimitiveTest, ElementOfAnotherKindIsRefusedWithItsKindsText)
{
    Field<TypeParam> field(*TypeParam::Just(0));
    // The outer record is still a valid optional; only the value inside its element is of the
    // wrong kind. IsJust therefore answers true and the refusal comes when the element is
    // extracted.
    field.ElementAt(Time::NOW)->frames[0].value = TypeParam::OtherKindRecord();
    const auto live = field.LiveView();
    EXPECT_TRUE(live->IsJust());
    EXPECT_EQ(ErrorOf([&] { live->FromJust(); }), TypeParam::kLiveKindText);
    EXPECT_EQ(ErrorOf([&] { live->GetMutableElement(); }), TypeParam::kLiveKindText);

    // The same situation for the data side: a well-formed optional wrapped around an element of
    // another kind.
    const typename TypeParam::Data data(shared_ptr<XTypeData>(new XMaybeData(TypeParam::OtherKindData())), [] {});
    EXPECT_TRUE(data.IsJust());
    EXPECT_EQ(ErrorOf([&] { data.FromJust(); }), TypeParam::kDataKindText);
}

template <typename Case>
class MaybeNonPrimitiveTest : public ::testing::Test {};

using NonPrimitiveCases = ::testing::Types<GadgetCase, FigureCase>;
// These cases also supply the element's view and data types and the Read and Write helpers, which
// the primitive ones are not asked for.
TYPED_TEST_SUITE(MaybeNonPrimitiveTest, NonPrimitiveCases);

TYPED_TEST(MaybeNonPrimitiveTest, EveryReadMakesANewElementViewAtTheViewsTime)
{
    Field<TypeParam> field(*TypeParam::Just(0));
    AdvanceTo(field.session, 1);
    const auto pinned = field.ViewAt(1);
    const auto a = pinned->FromJust();
    const auto b = pinned->FromJust();
    // Element views are not cached, so two reads of an unchanged field differ by pointer. Compare
    // their contents, not their identity.
    EXPECT_NE(a, b);
    const auto mutableElement = pinned->GetMutableElement();
    // The element view takes over its parent's time: 1 from the pinned view, Time::NOW from the
    // open one.
    EXPECT_EQ(mutableElement->GetTime(), Time(1));
    EXPECT_EQ(field.LiveView()->GetMutableElement()->GetTime(), Time::NOW);
}

TYPED_TEST(MaybeNonPrimitiveTest, MutableElementWritesRunTheFieldsChangeCallback)
{
    using ELive = typename TypeParam::ELive;
    Field<TypeParam> field(*TypeParam::Just(0));
    const auto live = field.LiveView();
    const shared_ptr<ELive> element = live->GetMutableElement();
    // The write goes to the element, yet it runs the callback of the field's context and moves the
    // session from 0 to 1.
    TypeParam::Write(*element, "renamed");
    EXPECT_EQ(field.changes, 1);
    EXPECT_EQ(TypeParam::Read(*live->FromJust()), "renamed");
    EXPECT_EQ(field.session.GetTime(), Time(1));

    // Elements of a read-only view, and read-only elements, refuse writes.
    const auto readOnly = TypeParam::Live::Create(Time::NOW, field.ReadOnly());
    const shared_ptr<ELive> fromReadOnly = readOnly->GetMutableElement();
    EXPECT_THROW(TypeParam::Write(*fromReadOnly, "again"), std::bad_function_call);
    // FromJust gives a read-only element even when the field's view is editable; GetMutableElement
    // is the way to a writable one.
    const auto read = live->FromJust();
    auto* readElement = dynamic_cast<ELive*>(read.get());
    ASSERT_NE(readElement, nullptr);
    EXPECT_THROW(TypeParam::Write(*readElement, "again"), std::bad_function_call);
    EXPECT_EQ(TypeParam::Read(*live->FromJust()), "renamed");
    // The count and the time still match the first write, so neither refused write left a trace.
    EXPECT_EQ(field.changes, 1);
    EXPECT_EQ(field.session.GetTime(), Time(1));
}

// The field context's flag travels into editable element contexts only;
// read-only ones carry false whatever the field's context says.
TYPED_TEST(MaybeNonPrimitiveTest, OnlyEditableElementsCarryTheFieldsFlag)
{
    using Patch = typename TypeParam::Patch;
    using ELive = typename TypeParam::ELive;
    Field<TypeParam> field(*TypeParam::Just(0));
    for (const bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        // Built by hand because Editable fixes the flag at false, and the test has to see true
        // passed on too.
        const auto context = zdom2::make_shared<ImplFields<Patch>>(field.timeline, &field.session, [] {},
                                                                   CreatePatch<shared_ptr<Patch>>(), flag);
        const auto live = TypeParam::Live::Create(Time::NOW, context);
        EXPECT_EQ(live->GetMutableElement()->GetFields()->withVanillaFields, flag);
        const auto read = live->FromJust();
        const auto* readElement = dynamic_cast<const ELive*>(read.get());
        ASSERT_NE(readElement, nullptr);
        EXPECT_FALSE(readElement->GetFields()->withVanillaFields);
        EXPECT_FALSE(readElement->GetFields()->ensurePresent);
    }
}

TYPED_TEST(MaybeNonPrimitiveTest, DataElementsShareTheValueAndItsHook)
{
    using Data = typename TypeParam::Data;
    const auto just = TypeParam::Just(0);
    const auto a = just->FromJust();
    const auto b = just->FromJust();
    EXPECT_NE(a.get(), b.get());

    using EData = typename TypeParam::EData;
    // The two wrappers are distinct but stand over one value, so an edit through one shows in an
    // element read afterwards.
    TypeParam::Write(dynamic_cast<EData&>(*a), "edited");
    EXPECT_EQ(TypeParam::Read(*just->FromJust()), "edited");

    // A value as an owner's getter hands it out: an empty hook.
    const Data fromGetter(just->GetXTypeData(), std::function<void()>());
    const auto refused = fromGetter.FromJust();
    // The empty hook makes the write throw, and the text must still be "edited" afterwards: the
    // refusal comes before the shared value is changed.
    EXPECT_THROW(TypeParam::Write(dynamic_cast<EData&>(*refused), "refused"), std::bad_function_call);
    EXPECT_EQ(TypeParam::Read(*just->FromJust()), "edited");
}

// The session is at 4 with nothing staged; the field has the single frame
// {R1, 0, open}, R1's element the single frame {"a", 0, open}.
TEST(MaybeStringTest, ReplacingAStringByNothingEndsTheOldElementAtTheNextTime)
{
    Field<StringCase> field(*CreateJustMaybeStringData("a"));
    AdvanceTo(field.session, 4);
    ASSERT_FALSE(field.session.HasTransientStages());
    const shared_ptr<XTypeRecord> r1 = field.timeline->frames[0].value;
    const shared_ptr<RecordTimeline> element = field.ElementAt(Time::NOW);

    field.LiveView()->UpdateSelf(*CreateNothingMaybeStringData());

    EXPECT_EQ(field.session.GetTime(), Time(5));
    ASSERT_EQ(field.timeline->frames.size(), 2u);
    // The old record stays in place as the same object. A replacement closes its frame by setting
    // the end, so earlier times remain readable.
    EXPECT_EQ(field.timeline->frames[0].value, r1);
    EXPECT_EQ(field.timeline->frames[0].start, Time(0));
    EXPECT_EQ(field.timeline->frames[0].end, Time(5));
    EXPECT_EQ(field.timeline->frames[1].start, Time(5));
    EXPECT_EQ(field.timeline->frames[1].end, Time::NOW);
    EXPECT_EQ(ImplHelper::CheckXMaybe(*field.timeline->frames[1].value).element, nullptr);
    // The element's timeline gains no frame for Nothing; its single frame is merely closed at 5,
    // together with the field's.
    ASSERT_EQ(element->frames.size(), 1u);
    EXPECT_EQ(element->frames[0].start, Time(0));
    EXPECT_EQ(element->frames[0].end, Time(5));

    EXPECT_EQ(field.ViewAt(4)->FromJust(), "a");
    EXPECT_TRUE(field.ViewAt(5)->IsNothing());
    EXPECT_TRUE(field.LiveView()->IsNothing());
}

// The sum type's own factories read the element; their refusals pass
// through unchanged.
TEST(MaybeFigureTest, ElementThatIsNotAConstructorValueIsRefusedByTheSumTypesFactory)
{
    Field<FigureCase> field(*FigureCase::Just(0));
    // The figure's element should be a constructor record. Putting a string there leaves the
    // optional intact, so IsJust still succeeds.
    field.ElementAt(Time::NOW)->frames[0].value = zdom2::make_shared<XStringRecord>("circle");
    const auto live = field.LiveView();
    EXPECT_TRUE(live->IsJust());
    EXPECT_EQ(ErrorOf([&] { live->FromJust(); }), "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    EXPECT_EQ(ErrorOf([&] { live->GetMutableElement(); }),
              "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");

    const MaybeFigureData data(shared_ptr<XTypeData>(new XMaybeData(shared_ptr<XTypeData>(new XStringData("x")))),
                               [] {});
    EXPECT_EQ(ErrorOf([&] { data.FromJust(); }), "FigureData::Create: GetTag() != XTypeTag::CONSTRUCTOR");
}

TEST(MaybeRefDataTest, EveryNothingIsANewUnsharedValue)
{
    const auto a = CreateNothingMaybeRefData();
    const auto b = CreateNothingMaybeRefData();
    EXPECT_NE(a, b);
    // Identity is checked at both levels: a new wrapper around one shared value would pass the
    // check above and fail here.
    EXPECT_NE(a->GetXTypeData(), b->GetXTypeData());
    EXPECT_TRUE(a->IsNothing());
    EXPECT_TRUE(b->IsNothing());
}

}  // namespace maybe_test
} // namespace zdom2
