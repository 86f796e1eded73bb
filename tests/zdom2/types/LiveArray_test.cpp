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
namespace live_array_test {

using namespace test_support;

// The fixture holds nothing. Each test builds its own ArrayField, so session time, frames and the
// callback count start afresh for every array type.
template <typename T>
class LiveArrayTest : public ::testing::Test {};

// Registration has to come before the typed tests below. Each test body is compiled once per type
// in AllArrays, so code that only some arrays support must sit behind an if constexpr on a trait
// of the type.
TYPED_TEST_SUITE(LiveArrayTest, AllArrays);

// Checks both kinds of view, the live one and one frozen at the session's present time, since the
// same contents and the same bounds are expected of each.
TYPED_TEST(LiveArrayTest, ReadsListTheMirroredElementsAndRefuseIndicesPastTheEnd)
{
    // The list's element type is deduced from the first entry alone, because bare braces such as
    // {4} give nothing to deduce from. That is why the empty vector is spelled out.
    for (const std::vector<int>& samples : {std::vector<int>{}, {4}, {0, 1, 2, 3}}) {
        ArrayField<TypeParam> field(samples);
        for (const auto& view : {field.Live(), field.At(field.session.GetTime().Value())}) {
            const typename TypeParam::Interface& array = *view;
            EXPECT_EQ(Contents<TypeParam>(array), Expected<TypeParam>(samples));
            EXPECT_EQ(array.Empty(), samples.empty());
            const uint64_t size = samples.size();
            // The size itself is the first bad index: with four elements 3 is read and 4 is
            // refused, and for the empty array even 0 is refused.
            EXPECT_EQ(Outcome([&] { array.Get(size); }), "out_of_range");
            EXPECT_EQ(Outcome([&] { view->GetMutable(size); }), "out_of_range");
            // With size 0 the unsigned size - 1 would wrap round to the largest uint64_t, and
            // back() on an empty vector is undefined.
            if (size > 0) {
                EXPECT_EQ(TypeParam::Describe(view->GetMutable(size - 1)), Expected<TypeParam>(samples).back());
            }
        }
    }
}

// Follows the times by hand: the insert moves the session from 5 to 6 and the remove from 6 to 7,
// each adding one frame to the field.
TYPED_TEST(LiveArrayTest, TheWorkedExampleOfAnInsertThenARemove)
{
    // Session time 5; the field's last frame starts at 2; [a, b].
    ArrayField<TypeParam> field({});
    SessionImpl* const session = &field.session;
    AdvanceTo(*session, 2);
    // Replaces the timeline the support class made, so that the field's first frame starts at 2,
    // before the session time of 5 at which the edits begin. The live view is taken only after
    // this swap.
    field.timeline = MakeTimeline<typename TypeParam::Interface>(
        *session, MirrorFunction<typename TypeParam::Interface>(&TypeParam::Mirror), Time(2),
        *DataOf<TypeParam>({0, 1}));
    AdvanceTo(*session, 5);
    const auto live = field.Live();
    const auto a = field.timeline->Get(Time::NOW);
    // The element's timeline is held from before the edits. Once a is removed the field's list at
    // NOW no longer leads to it, yet its end still has to be checked.
    const auto aTimeline = (*ImplHelper::CheckXArray(*a).elements)[0];

    // Index 1 lies between a and b, so the list becomes [a, v, b].
    live->Insert(1, TypeParam::AsValue(TypeParam::Make(2)));
    EXPECT_EQ(session->GetTime(), Time(6));
    const auto inserted = (*ImplHelper::CheckXArray(*field.timeline->Get(Time::NOW)).elements)[1];
    // A new element has a single frame that starts with the edit, at the same time as the field's
    // frame that first lists it.
    ASSERT_EQ(inserted->frames.size(), 1u);
    EXPECT_EQ(inserted->frames[0].start, Time(6));

    live->Remove(0);
    EXPECT_EQ(session->GetTime(), Time(7));
    // The end is exclusive: a ends at 7 and is still listed and readable at 6, as the view at 6
    // below expects.
    EXPECT_EQ(aTimeline->frames.back().end, Time(7));

    // Views at 5 and 6 are read after both edits, so they show that an edit leaves the earlier
    // states as they were.
    EXPECT_EQ(Contents<TypeParam>(*field.At(5)), Expected<TypeParam>({0, 1}));
    EXPECT_EQ(Contents<TypeParam>(*field.At(6)), Expected<TypeParam>({0, 2, 1}));
    EXPECT_EQ(Contents<TypeParam>(*live), Expected<TypeParam>({2, 1}));
    // The field's frames: [a, b] from 2, [a, v, b] from 6, [v, b] from 7.
    ASSERT_EQ(field.timeline->frames.size(), 3u);
    EXPECT_EQ(field.timeline->frames[0].start, Time(2));
    EXPECT_EQ(field.timeline->frames[1].start, Time(6));
    EXPECT_EQ(field.timeline->frames[2].start, Time(7));
}


// Every element timeline the field lists at NOW.
std::vector<shared_ptr<RecordTimeline>> ElementTimelines(const RecordTimeline& field)
{
    // Returns a copy of the list, so a later edit of the field can't change what a test has saved.
    // The timelines themselves are shared, so their later closing is visible through the copy.
    // Throws if the field doesn't hold an array.
    return *ImplHelper::CheckXArray(*field.Get(Time::NOW)).elements;
}

// True for an empty list. A false answer says that at least one timeline is closed, not that all
// are.
bool AllOpen(const std::vector<shared_ptr<RecordTimeline>>& timelines)
{
    for (const auto& t : timelines)
        if (t->IsFrozen())
            return false;
    return true;
}

// Each step makes the same edit on the array and on a plain list of texts and compares them at
// once. The loop after the steps reads every recorded time again, which would show an edit that
// damaged an older state.
TYPED_TEST(LiveArrayTest, RandomEditsFollowTheReferenceModelAndEveryTimeStaysReadable)
{
    using T = TypeParam;
    ArrayField<T> field({0, 1, 2});
    SessionImpl& session = field.session;
    // A timeline apart from the field. Staging on it leaves the session with a pending stage while
    // the field's own frames stay as they are.
    RecordTimeline scratch(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(0)), -1);
    std::vector<std::string> model = Expected<T>({0, 1, 2});
    // The starting contents are recorded under time 0, so the first restore step already has
    // something to choose.
    std::map<int, std::vector<std::string>> history{{0, model}};
    // The seed is fixed, and the generator's output is set by the C++ standard, so a failing step
    // number means the same edit on each run. Plain remainders keep it so; the standard
    // distributions may differ between libraries.
    std::mt19937 random(20261213);
    const auto live = field.Live();
    // Samples 0 to 2 are already in the array. Counting up from 3 gives every inserted or
    // replacing element a sample number not used before.
    int next = 3;

    for (int step = 0; step < 120; ++step) {
        // About one step in four starts with a stage pending, which costs the edit one extra time.
        const bool staged = random() % 4 == 0;
        if (staged)
            TransientStage(&session, scratch, shared_ptr<XTypeRecord>(new XIntRecord(step)), {});
        const Time before = session.GetTime();
        const uint64_t size = model.size();
        // 0 inserts, 1 pushes back, 2 removes, 3 replaces the contents with new data and 4
        // restores an earlier state.
        const int op = static_cast<int>(random() % 5);
        // An empty array takes this branch whatever the op, since the remove branch would compute
        // a remainder by zero. An op of 2 to 4 then pushes back, with at equal to 0.
        if (op <= 1 || size == 0) {
            const int sample = next++;
            // Inserting at the size is legal and appends, so there is one more position than there
            // are elements: 0 to 3 for an array of three.
            const uint64_t at = op == 0 ? random() % (size + 1) : size;
            const auto result = op == 0 ? live->Insert(at, T::AsValue(T::Make(sample)))
                                        : live->PushBack(T::AsValue(T::Make(sample)));
            EXPECT_EQ(T::Describe(result), T::Describe(T::Make(sample)));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), T::Describe(T::Make(sample)));
        } else if (op == 2) {
            const uint64_t at = random() % size;
            live->Remove(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op == 3) {
            std::vector<int> samples;
            // Gives no to three new samples, so a replacement sometimes empties the array. The
            // random number is drawn once, in the loop's initialiser.
            for (uint64_t n = random() % 4; n > 0; --n)
                samples.push_back(next++);
            live->UpdateSelf(*DataOf<T>(samples));
            model = Expected<T>(samples);
        } else {
            // An earlier time comes back through a frozen view of it.
            auto earlier = history.begin();
            // Counts recorded entries, not times. If the second step had a stage pending, the keys
            // are 0, 1 and 3, and time 2 can't be chosen. The remainder stays below the size, so
            // the iterator never reaches the end.
            std::advance(earlier, static_cast<std::ptrdiff_t>(random() % history.size()));
            live->UpdateSelf(*field.At(earlier->first));
            model = earlier->second;
        }
        const Time after = session.GetTime();
        // From time 10 a plain edit ends at 11. With a stage pending, the flush takes 11 and the
        // edit 12. These checks are ASSERTs because each later step builds on this state.
        ASSERT_EQ(after, before + (staged ? 2 : 1)) << "step " << step;
        // The field's newest frame belongs to the edit's own time, not to the time the flush used.
        ASSERT_EQ(field.timeline->frames.back().start, after);
        ASSERT_EQ(Contents<T>(*live), model) << "step " << step;
        ASSERT_TRUE(AllOpen(ElementTimelines(*field.timeline)));
        // Session time grows with every step, so an entry is never overwritten.
        history[after.Value()] = model;
    }
    for (const auto& [time, contents] : history)
        EXPECT_EQ(Contents<T>(*field.At(time)), contents) << "time " << time;
}

// Runs every refused edit against the same field. After each one the time, the frames, the
// callback count, the element timelines and the contents must be as before.
TYPED_TEST(LiveArrayTest, RefusedEditsChangeNothing)
{
    using T = TypeParam;
    ArrayField<T> field({0, 1});
    const auto live = field.Live();
    const auto frozen = live->InternalFreeze();
    // This view is at NOW and so isn't frozen. Its edits are refused because of its context, with
    // the exception that calling an empty std::function throws.
    const auto readOnly = zdom2::make_shared<typename T::Live>(Time::NOW, field.ReadOnly());
    const auto value = T::Make(7);
    const auto other = DataOf<T>({5});
    // The class names itself: the name is written out here, not taken from it.
    const std::string freezeText = std::string("InternalFreeze() called on frozen ") + T::kName +
                                   " with zdomId " + std::to_string(field.timeline->zdomId);

    // The edits capture the locals above by reference, so those must outlive the table.
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::string outcome;
    };
    // The frozen and read-only cases use valid indices, so only the view's state can refuse them.
    // With two elements, an insert at 2 would append and 3 is the first bad index, while a remove
    // already fails at 2. The index 2^40 would become 0 if cut to 32 bits and would then remove
    // the first element. A frozen PushBack reports Insert's text.
    const std::vector<Case> cases{
        {"frozen insert", [&] { frozen->Insert(0, T::AsValue(value)); }, "Insert called on frozen array"},
        {"frozen push back", [&] { frozen->PushBack(T::AsValue(value)); }, "Insert called on frozen array"},
        {"frozen remove", [&] { frozen->Remove(0); }, "Remove() called on frozen array"},
        {"frozen update", [&] { frozen->UpdateSelf(*other); }, "UpdateSelf called on frozen object"},
        {"frozen freeze", [&] { frozen->InternalFreeze(); }, freezeText},
        {"read-only insert", [&] { readOnly->Insert(0, T::AsValue(value)); }, "bad_function_call"},
        {"read-only push back", [&] { readOnly->PushBack(T::AsValue(value)); }, "bad_function_call"},
        {"read-only remove", [&] { readOnly->Remove(1); }, "bad_function_call"},
        {"read-only update", [&] { readOnly->UpdateSelf(*other); }, "bad_function_call"},
        {"insert past the end", [&] { live->Insert(3, T::AsValue(value)); }, "out_of_range"},
        {"remove at the end", [&] { live->Remove(2); }, "out_of_range"},
        {"remove far past the end", [&] { live->Remove(uint64_t(1) << 40); }, "out_of_range"},
    };
    const auto elements = ElementTimelines(*field.timeline);
    for (const Case& c : cases) {
        // The baseline is taken again for each case, so one case that does move the time or add a
        // frame doesn't make all the later ones fail as well.
        const Time time = field.session.GetTime();
        const size_t frames = field.timeline->frames.size();
        EXPECT_EQ(Outcome(c.edit), c.outcome) << c.name;
        EXPECT_EQ(field.session.GetTime(), time) << c.name;
        EXPECT_EQ(field.timeline->frames.size(), frames) << c.name;
        EXPECT_EQ(field.callbackRuns, 0) << c.name;
        // Compares shared pointers, so the same timelines must be listed in the same order; equal
        // contents in new timelines would not pass.
        EXPECT_EQ(ElementTimelines(*field.timeline), elements) << c.name;
        // A remove or update that closed an element before it was refused would show here, even
        // with the field's list unchanged.
        EXPECT_TRUE(AllOpen(elements)) << c.name;
        EXPECT_EQ(Contents<T>(*live), Expected<T>({0, 1})) << c.name;
    }
}

// Starts at time 4 with one stage pending. Freezing flushes the stage, which takes the session to
// 5, and the view is pinned to 5 rather than to 4.
TYPED_TEST(LiveArrayTest, FreezingFlushesPendingStagesAndPinsTheViewAfterThem)
{
    using T = TypeParam;
    ArrayField<T> field({0, 1});
    AdvanceTo(field.session, 4);
    RecordTimeline scratch(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(0)), -1);
    TransientStage(&field.session, scratch, shared_ptr<XTypeRecord>(new XIntRecord(1)), {});
    const auto live = field.Live();
    const auto frozen = live->InternalFreeze();
    EXPECT_EQ(field.session.GetTime(), Time(5));
    EXPECT_FALSE(field.session.HasTransientStages());
    EXPECT_EQ(frozen->GetTime(), Time(5));
    // The frozen view shares the live view's context and differs from it in its time.
    EXPECT_EQ(frozen->GetFields(), live->GetFields());

    // This edit lands at a later time, so the pinned view must not show the new element.
    field.Live()->PushBack(T::AsValue(T::Make(2)));
    EXPECT_EQ(Contents<T>(*frozen), Expected<T>({0, 1}));
    EXPECT_EQ(Contents<T>(*field.Live()), Expected<T>({0, 1, 2}));
}

// Order is what matters here: an edit has to find out that the field can't take a new head state
// before it closes any element timeline. Otherwise the field would go on listing closed elements.
TYPED_TEST(LiveArrayTest, AnEditOfAStagedFieldIsRefusedAndLeavesEveryElementAlive)
{
    using T = TypeParam;
    ArrayField<T> field({0, 1, 2});
    // The field itself staged one time ahead: the head frame starts after
    // the session time, so no new head state can follow it.
    TransientStage(&field.session, *field.timeline, field.timeline->Get(Time::NOW), {});
    const auto live = field.Live();
    const auto elements = ElementTimelines(*field.timeline);
    const auto other = DataOf<T>({8});
    // One closure per way of editing. Nothing is reset between them, because a refused edit must
    // leave the staged field as it was for the next one.
    const std::vector<std::function<void()>> edits{
        [&] { live->Insert(1, T::AsValue(T::Make(9))); },
        [&] { live->Remove(1); },
        [&] { live->UpdateSelf(*other); },
        [&] { live->UpdateSelf(*live); },
    };
    for (const auto& edit : edits) {
        const size_t frames = field.timeline->frames.size();
        EXPECT_EQ(Outcome(edit), "NewHeadState() called with out of sync timeline");
        EXPECT_EQ(field.timeline->frames.size(), frames);
        EXPECT_TRUE(AllOpen(elements));
        EXPECT_EQ(Contents<T>(*live), Expected<T>({0, 1, 2}));
    }
}

// Equal contents don't make the update a no-op. Every element gets a new timeline, and the old
// ones are closed at the same time.
TYPED_TEST(LiveArrayTest, UpdateSelfReplacesEveryElementTimelineAndAcceptsTheArrayItself)
{
    using T = TypeParam;
    ArrayField<T> field({0, 1, 2});
    const auto live = field.Live();
    const auto old = ElementTimelines(*field.timeline);

    // A live view of the same array is read before anything is closed.
    live->UpdateSelf(*live);
    const Time t = field.session.GetTime();
    EXPECT_EQ(Contents<T>(*live), Expected<T>({0, 1, 2}));
    const auto fresh = ElementTimelines(*field.timeline);
    // Stops the test before the loop below indexes fresh with positions counted from old.
    ASSERT_EQ(fresh.size(), 3u);
    for (size_t i = 0; i < old.size(); ++i) {
        // The old element ends at the time its replacement starts, so at each time exactly one of
        // the two is alive.
        EXPECT_EQ(old[i]->frames.back().end, t);
        EXPECT_GT(fresh[i]->zdomId, old[i]->zdomId);
        EXPECT_EQ(fresh[i]->frames.front().start, t);
    }
    EXPECT_TRUE(AllOpen(fresh));
    EXPECT_EQ(Contents<T>(*field.At(t.Value() - 1)), Expected<T>({0, 1, 2}));

    // Updating from empty data clears the array; the state before it stays readable at time t.
    live->UpdateSelf(*DataOf<T>({}));
    EXPECT_TRUE(live->Empty());
    EXPECT_FALSE(AllOpen(fresh));
    EXPECT_EQ(Contents<T>(*field.At(t.Value())), Expected<T>({0, 1, 2}));
}

// The view is made while the field still holds an array and is used after its record has changed,
// so each call must check the record's kind again.
TYPED_TEST(LiveArrayTest, ElementsOfAnotherKindAndFieldsThatAreNotArraysAreReported)
{
    using T = TypeParam;
    ArrayField<T> field({0});
    // The field's record replaced by a token: every read and edit refuses.
    const auto live = field.Live();
    NewHeadState(&field.session, *field.timeline, shared_ptr<XTypeRecord>(new XTokenRecord("x")), {});
    const std::string notArray = "ImplHelper::CheckXArray: GetTag() != XTypeTag::ARRAY";
    EXPECT_EQ(Outcome([&] { live->Size(); }), notArray);
    EXPECT_EQ(Outcome([&] { live->Empty(); }), notArray);
    EXPECT_EQ(Outcome([&] { live->Get(0); }), notArray);
    EXPECT_EQ(Outcome([&] { live->GetMutable(0); }), notArray);
    EXPECT_EQ(Outcome([&] { live->Remove(0); }), notArray);
    // Of the five calls only Remove is an edit, so the count is one: the callback has run by the
    // time the kind check throws.
    EXPECT_EQ(field.callbackRuns, 1); // the callback comes before the read
    // The token went into a new head frame, so the array at time 0 can still be read.
    EXPECT_EQ(Contents<T>(*field.At(0)), Expected<T>({0}));
}

// Element views of records and sums: bound to their element's timeline,
// not to a position.
TYPED_TEST(LiveArrayTest, ElementViewsFollowTheirElementAcrossEdits)
{
    using T = TypeParam;
    // Arrays whose elements are plain values have no element views to follow. For them this body
    // is discarded at compile time and the test passes without checking anything.
    if constexpr (T::kElementViews) {
        ArrayField<T> field({0, 1});
        const auto live = field.Live();
        const auto first = live->Get(0);
        const auto second = live->Get(0);
        // Every Get builds a new view object, so identity can't be used to compare elements.
        EXPECT_NE(first.get(), second.get());

        // The element at index 0 moves to index 1. The view taken earlier must follow it rather
        // than show the newcomer.
        live->Insert(0, T::AsValue(T::Make(5)));
        EXPECT_EQ(T::Describe(first), T::Describe(T::Make(0)));
        EXPECT_EQ(T::Describe(live->Get(1)), T::Describe(T::Make(0)));

        const auto frozen = live->InternalFreeze();
        // In the frozen array index 1 is the same element, read at a time before its removal, so
        // this view goes on working after the live one fails.
        const auto frozenElement = frozen->Get(1);
        live->Remove(1);
        const Time removedAt = field.session.GetTime();
        // The removal time is the element's exclusive end, so the last active time in the text is
        // one less.
        EXPECT_EQ(Outcome([&] { T::Describe(first); }),
                  "Queried time was Time::NOW, but object is not alive there. Last active time was " +
                      (removedAt - 1).ToString());
        EXPECT_EQ(T::Describe(frozenElement), T::Describe(T::Make(0)));
        // An element view taken from a frozen array is frozen too.
        EXPECT_EQ(Outcome([&] { T::Write(frozenElement, "x"); }), "SetProductField called on frozen object");
    }
}

TYPED_TEST(LiveArrayTest, WritesThroughGetAreRefusedAndThroughGetMutableRunTheArraysCallback)
{
    using T = TypeParam;
    if constexpr (T::kElementViews) {
        ArrayField<T> field({0, 1});
        const auto live = field.Live();
        const size_t frames = field.timeline->frames.size();
        // A view from Get reads but can't write, and the refused write must not reach the array's
        // callback.
        EXPECT_EQ(Outcome([&] { T::Write(live->Get(1), "renamed"); }), "bad_function_call");
        EXPECT_EQ(field.callbackRuns, 0);

        const auto editable = live->GetMutable(1);
        // Taken before the write, to show that a view reads its element's present state and not a
        // copy from when it was made.
        const auto reader = live->Get(1);
        T::Write(editable, "renamed");
        EXPECT_EQ(field.callbackRuns, 1);
        EXPECT_NE(T::Describe(reader), T::Describe(T::Make(1)));
        EXPECT_EQ(T::Describe(reader), T::Describe(live->Get(1)));
        // The array's own record is untouched by a change inside an element.
        EXPECT_EQ(field.timeline->frames.size(), frames);

        // An array view from a read-only context hands out element views
        // that refuse writes, GetMutable ones included.
        const auto readOnly = zdom2::make_shared<typename T::Live>(Time::NOW, field.ReadOnly());
        EXPECT_EQ(Outcome([&] { T::Write(readOnly->GetMutable(0), "y"); }), "bad_function_call");
    }
}

// Each element kind of the sum comes back as its own class; a constructor
// name the factory does not know gives the generic kind; an element that is
// not a constructor value is refused by the element factory at once.
TEST(LiveSumArrayTest, ElementsComeBackAsTheirKindsClass)
{
    // Samples 0, 1 and 2 give a circle, a square and a kind without a class of its own.
    ArrayField<FigureArray> field({0, 1, 2});
    const auto live = field.Live();
    EXPECT_NE(dynamic_cast<Circle*>(live->GetMutable(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<Square*>(live->GetMutable(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<FigureXConstructor*>(live->GetMutable(2).get()), nullptr);
    // PushBack hands back a live view of the new element, already of the right class.
    EXPECT_NE(dynamic_cast<Square*>(live->PushBack(*FigureData::MakeSquare("s", 2)).get()), nullptr);

    // A record where a constructor value belongs.
    ArrayField<FigureArray> mixed({});
    const auto list = zdom2::make_shared<RecordTimelineVector>();
    list->push_back(MakeTimeline<IGadget>(mixed.session, MirrorFunction<IGadget>(&MirrorGadget), Time(0),
                                          *GadgetData::Create("g", 1)));
    // The list is put into the field directly, bypassing the array's own methods, so that a gadget
    // can stand among figures.
    NewHeadState(&mixed.session, *mixed.timeline, shared_ptr<XTypeRecord>(new XArrayRecord(list)), {});
    const std::string text = "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR";
    EXPECT_EQ(Outcome([&] { mixed.Live()->Get(0); }), text);
    EXPECT_EQ(Outcome([&] { mixed.Live()->GetMutable(0); }), text);
}

// A record element is not read until one of its fields is.
TEST(LiveRecordArrayTest, AnElementOfAnotherKindFailsAtItsFirstFieldRead)
{
    ArrayField<GadgetArray> field({});
    const auto list = zdom2::make_shared<RecordTimelineVector>();
    // The token is a kind that no gadget field can be read from. The id only has to be some number
    // for the hand-made timeline.
    list->push_back(zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XTokenRecord("t")), 99));
    NewHeadState(&field.session, *field.timeline, shared_ptr<XTypeRecord>(new XArrayRecord(list)), {});
    // Called outside Outcome on purpose: an exception here would fail the test, so building the
    // view must not look at the element's record.
    const auto element = field.Live()->Get(0);
    EXPECT_EQ(Outcome([&] { element->GetName(); }),
              "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
}

TEST(LivePrimitiveArrayTest, AnElementOfAnotherKindIsReportedWithItsKindsText)
{
    // One field whose elements are a token and a ref, read as each array.
    ArrayField<TokenArray> field({});
    const auto list = zdom2::make_shared<RecordTimelineVector>();
    list->push_back(zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XTokenRecord("t")), 90));
    list->push_back(zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XRefRecord("r")), 91));
    NewHeadState(&field.session, *field.timeline, shared_ptr<XTypeRecord>(new XArrayRecord(list)), {});
    // Three array classes read one and the same timeline. Each needs a context of its own patch
    // type, and the element's kind is checked only when that element is read.
    const auto tokens = zdom2::make_shared<ArrayToken>(Time::NOW, field.ReadOnly());
    const auto refs = zdom2::make_shared<ArrayRef>(
        Time::NOW, zdom2::make_shared<ImplFields<ArrayRefPatch>>(field.timeline, &field.session));
    const auto points = zdom2::make_shared<ArrayPoint>(
        Time::NOW, zdom2::make_shared<ImplFields<ArrayPointPatch>>(field.timeline, &field.session));
    EXPECT_EQ(tokens->Get(0), "t");
    EXPECT_EQ(Outcome([&] { tokens->Get(1); }), "XConvert::CheckXToken: GetTag() != XTypeTag::TOKEN");
    EXPECT_EQ(refs->Get(1), "r");
    // Uses GetMutable where the neighbours use Get, so both ways of reading a plain element are
    // covered.
    EXPECT_EQ(Outcome([&] { refs->GetMutable(0); }), "XConvert::CheckXRef: GetTag() != XTypeTag::REF");
    EXPECT_EQ(Outcome([&] { points->Get(0); }), "XConvert::CheckXPoint: GetTag() != XTypeTag::POINT");
}

// The field is a phantom field of its owner: the first edit makes it
// present (one time), then records the insert (the next time).
TEST(LiveArrayOwnerTest, AnEditOfAPhantomFieldMakesItPresentFirst)
{
    // Here the owner's field maps are built by hand, since ArrayField stands alone and has no
    // owner that could list it as phantom.
    SessionImpl session;
    AdvanceTo(session, 3);
    const shared_ptr<RecordTimeline> field = MakeTimeline<IArrayGadget>(
        session, MirrorFunction<IArrayGadget>(&GadgetArray::Mirror), Time(3), *DataOf<GadgetArray>({0}));
    const auto phantom = zdom2::make_shared<XFieldsRecord>();
    (*phantom)["gadgets"] = field;
    const auto extension = zdom2::make_shared<NonVanillaFieldsTimeline>(
        Time(3), zdom2::make_shared<NonVanillaFields>(zdom2::make_shared<XFieldsRecord>(), phantom), 500);
    const auto declared = zdom2::make_shared<XFieldsRecord>();
    int ownerRuns = 0;
    // The name is in neither the declared nor the present fields, so it is found among the phantom
    // ones. The pair carries the field's timeline and the function that makes it present.
    const FieldTimelinePair pair = ImplHelper::GetXFieldsNonPrimitiveFieldTimeline(
        Time::NOW, declared, extension, "gadgets", &session, {}, [&] { ++ownerRuns; });
    // That function becomes the callback the array runs before an edit. The last argument is the
    // owner's flag checked at the end.
    const auto context = zdom2::make_shared<ImplFields<ArrayGadgetPatch>>(
        pair.timeline, &session, pair.ensurePresent, CreatePatch<shared_ptr<ArrayGadgetPatch>>(), true);
    const auto live = zdom2::make_shared<ArrayGadget>(Time::NOW, context);

    // From time 3, making the field present takes 4 and the insert 5. The owner's extension
    // therefore gets its new frame at 4 and the field its own at 5.
    live->PushBack(*GadgetData::Create("new", 2));
    EXPECT_EQ(ownerRuns, 1);
    EXPECT_EQ(session.GetTime(), Time(5));
    EXPECT_EQ(extension->frames.back().start, Time(4));
    EXPECT_EQ(extension->Get(Time::NOW)->present->count("gadgets"), 1u);
    EXPECT_EQ(field->frames.back().start, Time(5));
    EXPECT_EQ(Contents<GadgetArray>(*live), (std::vector<std::string>{"gadget-0/0.000000", "new/2.000000"}));
    // The owner's flag travels into the editable element views.
    EXPECT_TRUE(live->GetMutable(1)->GetFields()->withVanillaFields);
    // A read-only element view doesn't get the flag. The cast to a reference throws if the element
    // isn't a Gadget.
    EXPECT_FALSE(dynamic_cast<Gadget&>(*live->Get(1)).GetFields()->withVanillaFields);
}

}  // namespace live_array_test
} // namespace zdom2
