/*
 * Drives views over record timelines: a view made for Time::NOW follows the latest frame and takes
 * patches, while one made for a fixed time keeps reading the frame of that time and refuses
 * replaces, inserts and removes. A typical test mirrors a value into a timeline, moves the session
 * clock, creates a view through the factory, applies a patch and compares clock, frames and values
 * at old and new times. Replaces add a frame to the value's own timeline, inserts and removes add
 * one to the array's, and element patches pass down to the element's timeline. Patch callbacks
 * carry a change the other way, wrapped in the parent's element patch.
 */
#include "zdom2/runtime/XArrayImpl.h"
#include "zdom2/runtime/XEnumImpl.h"
#include "zdom2/runtime/XLeafImpl.h"
#include "zdom2/runtime/XMaybeImpl.h"
#include "zdom2/runtime/XTypeImplFactory.h"

#include "zdom2/mirror/MirrorXType.h"
#include "zdom2/runtime/XTypeData.h"

#include "tests/zdom2/runtime/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2 {
namespace xtype_impl_test {

using test_support::AdvanceTo;
using test_support::ErrorOf;

using Data = shared_ptr<XTypeData>;
using Value = shared_ptr<const XType>;

// The face returned by ToXType shares ownership, so the value outlives the temporary pointer made
// here.
Value Int(int v) { return ToXType(Data(new XIntData(v))); }
Value Str(const std::string& v) { return ToXType(Data(new XStringData(v))); }
Value Enum(const std::string& e, const std::string& v) { return ToXType(Data(new XEnumData(e, v))); }

Value IntArray(const std::vector<int>& values)
{
    std::vector<Data> elements;
    for (int v : values)
        elements.push_back(Data(new XIntData(v)));
    return ToXType(Data(new XArrayData(elements)));
}

// When just is false the element pointer is null, which makes a nothing, and v is ignored.
Value MaybeInt(bool just, int v = 0)
{
    return ToXType(Data(new XMaybeData(just ? Data(new XIntData(v)) : Data())));
}

// The before half may be null: many tests below pass nullptr there and the replace still goes
// through.
shared_ptr<const XTypePatch> Replace(const Value& before, const Value& after)
{
    return shared_ptr<const XTypePatch>(
        new XTypePatchReplace(zdom2::make_shared<XTypePatchReplace::Pair>(before, after)));
}

// The cast is unchecked, so the view must have been created as an int view. If its record has
// since become another kind, or its life has ended, GetValue throws, and several tests rely on
// that.
int IntAt(const shared_ptr<XTypeImpl>& view)
{
    return static_cast<const XInt&>(*view->AsXType()).GetValue();
}

// A value that cannot be mirrored: tag 40 matches no kind, so MirrorXType throws on it.
class Bad : public XType {
public:
    XTypeTag GetTag() const override { return static_cast<XTypeTag>(40); }
};

// ---------------------------------------------------------------------------
// Base and leaves

TEST(XTypeImplTest, ReplaceOnALiveLeafRecordsAtTheNextTimeAndFrozenViewsKeepTheOldValue)
{
    // Runs once with nothing staged and once with a change already staged on another timeline of
    // the same session. From clock 4 the replace is recorded at 5 in the first run and at 6 in the
    // second.
    for (const bool staged : {false, true}) {
        SessionImpl session;
        AdvanceTo(session, 3);
        const auto tl = MakeXTypeTimeline(session, Time(3), Int(7));
        AdvanceTo(session, 4);
        // A separate timeline, so the staged change can influence the replace through the session
        // alone and not through tl.
        RecordTimeline other(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(0)), -1);
        if (staged)
            TransientStage(&session, other, shared_ptr<XTypeRecord>(new XIntRecord(1)), {});
        const auto live = XTypeImplFactory::Create(Time::NOW, tl, &session, {});
        // The frame that starts at 3 also covers 4, so this view reads 7, and must go on doing so
        // after the live view is replaced.
        const auto frozen = XTypeImplFactory::Create(Time(4), tl, &session, {});
        live->ApplyPatch(Replace(Int(7), Int(9)));
        const int recorded = staged ? 6 : 5;
        EXPECT_EQ(session.GetTime().Value(), recorded) << staged;
        EXPECT_EQ(tl->frames.back().start, Time(recorded));
        EXPECT_EQ(IntAt(live), 9);
        EXPECT_EQ(IntAt(frozen), 7);
        // A frame holds from its start until the next one starts: the recorded time itself already
        // reads 9, and one tick earlier still reads 7.
        EXPECT_EQ(IntAt(live->CreateView(Time(recorded), tl, &session, {})), 9);
        EXPECT_EQ(IntAt(live->CreateView(Time(recorded - 1), tl, &session, {})), 7);
        // A frozen view refuses to replace and nothing moves.
        EXPECT_EQ(ErrorOf([&] { frozen->ApplyPatch(Replace(Int(7), Int(1))); }), "UpdateSelf() called on frozen XType");
        EXPECT_EQ(session.GetTime().Value(), recorded);
        // One frame comes from the start at 3 and one from the accepted replace; the refused one
        // must leave no trace.
        EXPECT_EQ(tl->frames.size(), 2u);
    }
}

TEST(XTypeImplTest, LeafViewsReadCopiesAndRefuseEveryPatchButReplace)
{
    struct Case {
        Value value;
        const char* name;
        // Error expected from GetValue once the record behind the view has been replaced by one of
        // another kind.
        const char* check;
    };
    const std::vector<Case> cases = {
        {ToXType(Data(new XRefData("a"))), "XRefImpl", "XConvert::CheckXRef: GetTag() != XTypeTag::REF"},
        {ToXType(Data(new XBoolData(true))), "XBoolImpl", "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL"},
        {ToXType(Data(new XColorData(zavra::Color()))), "XColorImpl", "XConvert::CheckXColor: GetTag() != XTypeTag::COLOR"},
        {ToXType(Data(new XDoubleData(1))), "XDoubleImpl", "XConvert::CheckXDouble: GetTag() != XTypeTag::DOUBLE"},
        {Int(1), "XIntImpl", "XConvert::CheckXInt: GetTag() != XTypeTag::INT"},
        {ToXType(Data(new XRectangleData(zavra::Rectangle{}))), "XRectangleImpl", "XConvert::CheckXRectangle: GetTag() != XTypeTag::RECTANGLE"},
        {Str("s"), "XStringImpl", "XConvert::CheckXString: GetTag() != XTypeTag::STRING"},
        {ToXType(Data(new XTokenData("t"))), "XTokenImpl", "XConvert::CheckXToken: GetTag() != XTypeTag::TOKEN"},
        {ToXType(Data(new XTextData(zavra::Text()))), "XTextImpl", "XConvert::CheckXText: GetTag() != XTypeTag::TEXT"},
        {ToXType(Data(new XTransform2DData(zavra::Transform2D{}))), "XTransform2DImpl", "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D"},
        {ToXType(Data(new XSimpleSelectorData(SimpleSelector::CreateIdSelector("i")))), "XSimpleSelectorImpl", "XConvert::CheckXSimpleSelector: GetTag() != XTypeTag::SIMPLESELECTOR"},
        {ToXType(Data(new XPointData(glm::dvec2(1, 2)))), "XPointImpl", "XConvert::CheckXPoint: GetTag() != XTypeTag::POINT"},
    };
    for (const Case& c : cases) {
        SessionImpl session;
        const auto tl = MakeXTypeTimeline(session, Time(0), c.value);
        const auto view = XTypeImplFactory::Create(Time::NOW, tl, &session, {});
        EXPECT_EQ(view->GetImplName(), c.name);
        EXPECT_EQ(view->GetTag(), c.value->GetTag());
        EXPECT_EQ(view->AsXType()->GetTag(), c.value->GetTag());
        // An array element patch fits no leaf, so each row must refuse it under its own class
        // name, and the clock must stay at 0.
        const shared_ptr<const XTypePatch> elem(new XTypePatchArrayElem(0, Replace(Int(1), Int(2))));
        EXPECT_EQ(ErrorOf([&] { view->ApplyPatch(elem); }), std::string("Invalid patch in ") + c.name);
        EXPECT_EQ(session.GetTime().Value(), 0);
        // Replaced by a value of another kind: reads fail the kind's check,
        // the tag stays the view's.
        const Value other = c.value->GetTag() == XTypeTag::STRING ? Int(3) : Str("x");
        // The replacement has to differ in kind from the row: the string row gets the int 3 and
        // the others get a string. The replace itself is accepted; the mismatch shows when the
        // value is read.
        view->ApplyPatch(Replace(c.value, other));
        EXPECT_EQ(view->GetTag(), c.value->GetTag());
        const XType* face = view->AsXType();
        std::string error;
        // GetValue is reached through the interface of each kind, so the face is cast by the row's
        // tag. A tag without a case would leave error empty and fail the comparison below.
        switch (c.value->GetTag()) {
        case XTypeTag::REF: error = ErrorOf([&] { static_cast<const XRef*>(face)->GetValue(); }); break;
        case XTypeTag::BOOL: error = ErrorOf([&] { static_cast<const XBool*>(face)->GetValue(); }); break;
        case XTypeTag::COLOR: error = ErrorOf([&] { static_cast<const XColor*>(face)->GetValue(); }); break;
        case XTypeTag::DOUBLE: error = ErrorOf([&] { static_cast<const XDouble*>(face)->GetValue(); }); break;
        case XTypeTag::INT: error = ErrorOf([&] { static_cast<const XInt*>(face)->GetValue(); }); break;
        case XTypeTag::RECTANGLE: error = ErrorOf([&] { static_cast<const XRectangle*>(face)->GetValue(); }); break;
        case XTypeTag::STRING: error = ErrorOf([&] { static_cast<const XString*>(face)->GetValue(); }); break;
        case XTypeTag::TOKEN: error = ErrorOf([&] { static_cast<const XToken*>(face)->GetValue(); }); break;
        case XTypeTag::TEXT: error = ErrorOf([&] { static_cast<const XText*>(face)->GetValue(); }); break;
        case XTypeTag::TRANSFORM2D: error = ErrorOf([&] { static_cast<const XTransform2D*>(face)->GetValue(); }); break;
        case XTypeTag::SIMPLESELECTOR: error = ErrorOf([&] { static_cast<const XSimpleSelector*>(face)->GetValue(); }); break;
        case XTypeTag::POINT: error = ErrorOf([&] { static_cast<const XPoint*>(face)->GetValue(); }); break;
        default: break;
        }
        EXPECT_EQ(error, c.check);
    }
}

TEST(XTypeImplTest, IdStringsAndDeadReads)
{
    SessionImpl session;
    const auto tl = zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(1)), 42);
    const auto negative = zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(1)), -3);
    // The id string is the timeline's id in decimal, with its sign kept.
    EXPECT_EQ(XTypeImplFactory::Create(Time::NOW, tl, &session, {})->GetIdString(), "42");
    EXPECT_EQ(XTypeImplFactory::Create(Time::NOW, negative, &session, {})->GetIdString(), "-3");
    const auto view = XTypeImplFactory::Create(Time::NOW, tl, &session, {});
    // Close takes the first time at which the value is gone. Closing at 5 therefore leaves 4 as
    // the last active time named in the messages.
    tl->Close(Time(5));
    EXPECT_EQ(ErrorOf([&] { IntAt(view); }),
              "Queried time was Time::NOW, but object is not alive there. Last active time was 4");
    // Creating a view needs a live record too, since the record decides the class, so a closed
    // timeline fails here in the same way as a read.
    EXPECT_EQ(ErrorOf([&] { XTypeImplFactory::Create(Time::NOW, tl, &session, {}); }),
              "Queried time was Time::NOW, but object is not alive there. Last active time was 4");
}

// A value that cannot be mirrored is refused before the old value's parts
// are closed: the old value stays whole.
TEST(XTypeImplTest, AFailedReplaceLeavesTheOldValueReadable)
{
    SessionImpl session;
    const auto tl = MakeXTypeTimeline(session, Time(0), IntArray({1, 2}));
    const auto view = XTypeImplFactory::Create(Time::NOW, tl, &session, {});
    // This view reads the element's own timeline, so it shows whether a replace of the whole array
    // has closed the old parts.
    const auto element = static_cast<XArrayImpl&>(*view).GetMutable(1);
    // The failure comes while the new value is being mirrored, so neither the clock nor the array
    // or its elements may have changed.
    EXPECT_EQ(ErrorOf([&] { view->ApplyPatch(Replace(nullptr, Value(new Bad))); }), "Invalid tag in MirrorXType");
    EXPECT_EQ(session.GetTime().Value(), 0);
    EXPECT_EQ(IntAt(element), 2);
    EXPECT_EQ(static_cast<XArrayImpl&>(*view).GetSize(), 2u);

    // Replacing an array by itself reads the elements before closing them.
    view->ApplyPatch(Replace(nullptr, FaceOf(view)));
    // The elements read from the array must have been copied into new timelines: the size and the
    // value 2 survive although the old element is closed.
    EXPECT_EQ(static_cast<XArrayImpl&>(*view).GetSize(), 2u);
    EXPECT_EQ(IntAt(static_cast<XArrayImpl&>(*view).GetMutable(1)), 2);
    EXPECT_THROW(IntAt(element), std::runtime_error); // the old element's life ended
}

// ---------------------------------------------------------------------------
// Enums

TEST(XEnumImplTest, ReadsTheRecordAtItsTime)
{
    SessionImpl session;
    const auto tl = MakeXTypeTimeline(session, Time(0), Enum("CoverType", "single"));
    const auto live = XTypeImplFactory::Create(Time::NOW, tl, &session, {});
    // A reference into the object owned by live. It stays usable across replaces because the view
    // looks up its record on each read instead of storing the value.
    const auto& view = static_cast<const XEnumImpl&>(*live);
    EXPECT_EQ(view.GetEnumName(), "CoverType");
    EXPECT_EQ(view.GetValue(), "single");
    live->ApplyPatch(Replace(nullptr, Enum("CoverType", "manual")));
    EXPECT_EQ(view.GetValue(), "manual");
    // The replace was recorded after time 0, so the first frame is still there to be read.
    EXPECT_EQ(static_cast<const XEnumImpl&>(*live->CreateView(Time(0), tl, &session, {})).GetValue(), "single");
    const shared_ptr<const XTypePatch> insert(new XTypePatchArrayInsert(0, Int(1)));
    EXPECT_EQ(ErrorOf([&] { live->ApplyPatch(insert); }), "Invalid patch in XEnumImpl");
    // An enum view accepts a replace by an int, but it does not change class: both getters then
    // throw and the tag stays ENUM.
    live->ApplyPatch(Replace(nullptr, Int(3)));
    EXPECT_EQ(ErrorOf([&] { view.GetValue(); }), "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM");
    EXPECT_EQ(ErrorOf([&] { view.GetEnumName(); }), "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM");
    EXPECT_EQ(live->GetTag(), XTypeTag::ENUM);
}

// ---------------------------------------------------------------------------
// Arrays

struct Reported {
    // The numbers stay at -1 until a callback has been received.
    int zdomId = -1;
    int time = -1;
    std::string patch;
};

// Unwraps nested patches from the outside in, so a replace inside an element patch for index 2
// reads "elem 2 replace". Values are left out, so two replaces with different contents look the
// same.
std::string Describe(const XTypePatch& p)
{
    switch (p.GetKind()) {
    case XTypePatchKind::ARRAY_ELEM: {
        const auto& e = static_cast<const XTypePatchArrayElem&>(p);
        return "elem " + std::to_string(e.index) + " " + Describe(*e.patch);
    }
    case XTypePatchKind::MAYBE_ELEM:
        return "maybe " + Describe(*static_cast<const XTypePatchMaybeElem&>(p).patch);
    case XTypePatchKind::REPLACE:
        return "replace";
    default:
        return "kind " + std::to_string(static_cast<int>(p.GetKind()));
    }
}

// The callback keeps a reference to out, which must therefore exist for as long as the callback
// can be called. A later call overwrites what an earlier one stored. It returns null, so no
// ZavraPatch is produced.
PatchCallback Recorder(Reported& out)
{
    return [&out](int zdomId, Time t, shared_ptr<const XTypePatch> p) -> shared_ptr<ZavraPatch> {
        out = {zdomId, t.Value(), Describe(*p)};
        return nullptr;
    };
}

// An int array mirrored at time 0 with the clock moved on to 7. The first accepted patch is then
// recorded at 8, and Time(7) still shows the starting values. The session is declared first so
// that it is destroyed after the timeline and the view, which was given a pointer to it.
struct ArrayFixture {
    SessionImpl session;
    shared_ptr<RecordTimeline> tl;
    shared_ptr<XTypeImpl> view;
    Reported reported;

    explicit ArrayFixture(const std::vector<int>& values)
    {
        tl = MakeXTypeTimeline(session, Time(0), IntArray(values));
        AdvanceTo(session, 7);
        view = XTypeImplFactory::Create(Time::NOW, tl, &session, Recorder(reported));
    }
    // The unchecked cast holds because the constructor creates the view from an array record, and
    // the view keeps its class from then on.
    XArrayImpl& array() { return static_cast<XArrayImpl&>(*view); }
    // Reads the whole array as of time t through a fresh view. That view gets an empty callback,
    // so reading leaves reported alone. If the array is not alive at t, this throws.
    std::vector<int> Values(Time t)
    {
        const auto at = view->CreateView(t, tl, &session, {});
        std::vector<int> out;
        auto& a = static_cast<XArrayImpl&>(*at);
        for (size_t i = 0; i < a.GetSize(); ++i)
            out.push_back(static_cast<const XInt&>(*a.Get(static_cast<int>(i))).GetValue());
        return out;
    }
};

TEST(XArrayImplTest, InsertAndRemoveWithinBoundsOnly)
{
    struct Case {
        const char* name;
        shared_ptr<const XTypePatch> patch;
        // An empty string means that the patch must succeed.
        const char* error;
        std::vector<int> after;
    };
    // With three elements, insert accepts index 3 and appends, while remove and element patches
    // stop at 2. The out-of-range element row expects the text that libstdc++ gives for
    // vector::at, so it is tied to that library.
    const std::vector<Case> cases = {
        {"insert at the end appends", shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(3, Int(4))), "", {1, 2, 3, 4}},
        {"insert at 1", shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(1, Int(9))), "", {1, 9, 2, 3}},
        {"insert past the end", shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(4, Int(4))), "XTypePatchArrayInsert index out of bounds", {1, 2, 3}},
        {"insert at -1", shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(-1, Int(4))), "XTypePatchArrayInsert index out of bounds", {1, 2, 3}},
        {"insert nothing", shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(0, nullptr)), "XTypePatchArrayInsert without a value", {1, 2, 3}},
        {"remove at 0", shared_ptr<const XTypePatch>(new XTypePatchArrayRemove(0, nullptr)), "", {2, 3}},
        {"remove at 3", shared_ptr<const XTypePatch>(new XTypePatchArrayRemove(3, nullptr)), "XTypePatchArrayRemove index out of bounds", {1, 2, 3}},
        {"remove at -1", shared_ptr<const XTypePatch>(new XTypePatchArrayRemove(-1, nullptr)), "XTypePatchArrayRemove index out of bounds", {1, 2, 3}},
        {"element out of range", shared_ptr<const XTypePatch>(new XTypePatchArrayElem(3, Replace(nullptr, Int(0)))), "vector::_M_range_check: __n (which is 3) >= this->size() (which is 3)", {1, 2, 3}},
        {"record patch", shared_ptr<const XTypePatch>(new XTypePatchRecordFieldInsert("r", "f", Int(0))), "Invalid patch in XArrayImpl", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // A new fixture per row, so each patch meets the array 1, 2, 3 at time 7.
        ArrayFixture f({1, 2, 3});
        EXPECT_EQ(ErrorOf([&] { f.view->ApplyPatch(c.patch); }), c.error) << c.name;
        EXPECT_EQ(f.Values(Time::NOW), c.after) << c.name;
        const bool changed = c.error[0] == '\0';
        // An accepted patch costs exactly one tick and one frame; a refused one costs neither.
        EXPECT_EQ(f.session.GetTime().Value(), changed ? 8 : 7) << c.name;
        EXPECT_EQ(f.tl->frames.size(), changed ? 2u : 1u) << c.name;
        // Holds for accepted patches as well: a change adds a frame and must not edit the elements
        // of the earlier one.
        EXPECT_EQ(f.Values(Time(7)), (std::vector<int>{1, 2, 3})) << c.name;
    }
}

TEST(XArrayImplTest, ElementsKeepTheirTimelinesAcrossInsertsAndRemoves)
{
    ArrayFixture f({1, 2, 3});
    // Element views taken before the insert and the remove. They follow the element's timeline and
    // not its position in the array.
    const auto first = f.array().GetMutable(0);
    const auto last = f.array().GetMutable(2);
    const int lastId = std::stoi(last->GetIdString());
    f.view->ApplyPatch(shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(1, Int(9))));
    const auto inserted = f.array().GetMutable(1);
    // The new element gets an id above the existing ones, and its life begins at 8, the time at
    // which the insert was recorded.
    EXPECT_GT(std::stoi(inserted->GetIdString()), lastId);
    EXPECT_EQ(static_cast<const XIntImpl&>(*inserted).timeline->frames[0].start, Time(8));

    f.view->ApplyPatch(shared_ptr<const XTypePatch>(new XTypePatchArrayRemove(0, nullptr)));
    EXPECT_EQ(f.session.GetTime().Value(), 9);
    EXPECT_EQ(f.Values(Time::NOW), (std::vector<int>{9, 2, 3}));
    EXPECT_THROW(IntAt(first), std::runtime_error); // removed at 9
    // The remove closes the element's timeline at 9 but keeps its history, so a view at 8 still
    // reads 1.
    EXPECT_EQ(IntAt(first->CreateView(Time(8), static_cast<const XIntImpl&>(*first).timeline, &f.session, {})), 1);

    // A change through the view of the last element reports it at its index
    // of the time of the change (2), whatever index it was taken at.
    last->ApplyPatch(Replace(nullptr, Int(30)));
    EXPECT_EQ(IntAt(last), 30);
    // The three frames are the start, the insert and the remove. Replacing an element's value
    // writes to the element's timeline alone.
    EXPECT_EQ(f.tl->frames.size(), 3u); // the array's own timeline has no frame for it
    // Calls the element's callback by hand. The array finds the id among its elements and reports
    // under its own id. The element sat at 2, moved to 3 with the insert and came back to 2 with
    // the remove, hence "elem 2".
    static_cast<const XIntImpl&>(*last).patchCallback(lastId, f.session.GetTime(), Replace(nullptr, Int(30)));
    EXPECT_EQ(f.reported.zdomId, f.tl->zdomId);
    EXPECT_EQ(f.reported.time, 10);
    EXPECT_EQ(f.reported.patch, "elem 2 replace");
    // An id that belongs to no element must raise an error rather than report some wrong index.
    EXPECT_EQ(ErrorOf([&] {
                  static_cast<const XIntImpl&>(*last).patchCallback(9999, f.session.GetTime(), Replace(nullptr, Int(0)));
              }),
              "XArray element's zdomId not found when creating patch");
}

TEST(XArrayImplTest, FrozenViewsRefuseInsertsAndRemovesAndDeadViewsSaySo)
{
    ArrayFixture f({1, 2});
    f.view->ApplyPatch(shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(2, Int(3))));
    // Frozen at 7, one tick before the insert is recorded at 8, so this view stands for the array
    // 1, 2.
    const auto frozen = f.view->CreateView(Time(7), f.tl, &f.session, {});
    // Index 0 is valid for both patches, so the refusal can come from the frozen view alone and
    // not from a bounds check.
    for (const auto& patch : {shared_ptr<const XTypePatch>(new XTypePatchArrayInsert(0, Int(0))),
                              shared_ptr<const XTypePatch>(new XTypePatchArrayRemove(0, nullptr))}) {
        EXPECT_EQ(ErrorOf([&] { frozen->ApplyPatch(patch); }), "XArrayImpl: insert or remove on a frozen view");
        EXPECT_EQ(f.Values(Time::NOW), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(f.session.GetTime().Value(), 8);
    }
    // Closing at 9 leaves the array alive from 0 to 8. The checks below probe both sides of that
    // life: -5 and 9 are dead, and 8 still reads three elements.
    f.tl->Close(Time(9));
    EXPECT_EQ(ErrorOf([&] { f.array().GetSize(); }), "XArrayImpl is dead");
    EXPECT_EQ(ErrorOf([&] { f.array().GetMutable(0); }), "XArrayImpl is dead");
    EXPECT_EQ(ErrorOf([&] { static_cast<XArrayImpl&>(*f.view->CreateView(Time(-5), f.tl, &f.session, {})).GetSize(); }),
              "XArrayImpl is dead");
    EXPECT_EQ(ErrorOf([&] { static_cast<XArrayImpl&>(*f.view->CreateView(Time(9), f.tl, &f.session, {})).GetSize(); }),
              "XArrayImpl is dead");
    EXPECT_EQ(static_cast<XArrayImpl&>(*f.view->CreateView(Time(8), f.tl, &f.session, {})).GetSize(), 3u);
}

// ---------------------------------------------------------------------------
// Maybes

TEST(XMaybeImplTest, ElementPatchesReachTheElementAndNothingRefusesThem)
{
    SessionImpl session;
    const auto justTl = MakeXTypeTimeline(session, Time(0), MaybeInt(true, 5));
    const auto nothingTl = MakeXTypeTimeline(session, Time(0), MaybeInt(false));
    AdvanceTo(session, 7);
    Reported reported;
    const auto just = XTypeImplFactory::Create(Time::NOW, justTl, &session, Recorder(reported));
    const auto nothing = XTypeImplFactory::Create(Time::NOW, nothingTl, &session, {});
    // Both getters return null for a nothing, so a caller has to test the result before using it.
    EXPECT_EQ(static_cast<XMaybeImpl&>(*nothing).GetElement(), nullptr);
    EXPECT_EQ(static_cast<XMaybeImpl&>(*nothing).GetMutableElement(), nullptr);
    const shared_ptr<const XTypePatch> elem(new XTypePatchMaybeElem(Replace(nullptr, Int(6))));
    // The refusal must come before the clock moves, which therefore stays at 7.
    EXPECT_EQ(ErrorOf([&] { nothing->ApplyPatch(elem); }), "XTypePatchMaybeElem applied to XMaybe.Nothing");
    EXPECT_EQ(session.GetTime().Value(), 7);

    just->ApplyPatch(elem);
    EXPECT_EQ(session.GetTime().Value(), 8);
    // The change went to the element's timeline, which got a frame at 8, so the maybe's own
    // timeline still has its first frame alone.
    EXPECT_EQ(justTl->frames.size(), 1u);
    const auto element = static_cast<XMaybeImpl&>(*just).GetMutableElement();
    EXPECT_EQ(IntAt(element), 6);
    EXPECT_EQ(static_cast<const XIntImpl&>(*element).timeline->frames.back().start, Time(8));

    // The maybe wraps the patch but passes the id through as given: 1234 comes back unchanged. An
    // array differs here, as it looks the id up and reports its own.
    static_cast<const XIntImpl&>(*element).patchCallback(1234, Time(8), Replace(nullptr, Int(6)));
    EXPECT_EQ(reported.zdomId, 1234);
    EXPECT_EQ(reported.time, 8);
    EXPECT_EQ(reported.patch, "maybe replace");

    const shared_ptr<const XTypePatch> arrayElem(new XTypePatchArrayElem(0, Replace(nullptr, Int(1))));
    EXPECT_EQ(ErrorOf([&] { just->ApplyPatch(arrayElem); }), "Invalid patch in XMaybeImpl");

    // Replacing the maybe by a non-maybe: the view's reads say so.
    just->ApplyPatch(Replace(nullptr, Int(1)));
    // The view stays a maybe view over what is now an int record, so the getter checks the kind
    // and throws instead of returning null as it would for a nothing.
    EXPECT_EQ(ErrorOf([&] { static_cast<XMaybeImpl&>(*just).GetElement(); }),
              "ImplHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE");
    EXPECT_THROW(IntAt(element), std::runtime_error); // closed by the replace
}

// ---------------------------------------------------------------------------
// Factory

TEST(XTypeImplFactoryTest, TheClassFollowsTheRecordAtTheGivenTime)
{
    SessionImpl session;
    const auto tl = MakeXTypeTimeline(session, Time(0), Int(1));
    // Each replace goes through a newly created view, because an existing view keeps its class
    // when the record changes kind. The clock moves one tick per replace: int at 0, array at 1,
    // maybe at 2, enum at 3.
    XTypeImplFactory::Create(Time::NOW, tl, &session, {})->ApplyPatch(Replace(nullptr, IntArray({1})));
    XTypeImplFactory::Create(Time::NOW, tl, &session, {})->ApplyPatch(Replace(nullptr, MaybeInt(false)));
    XTypeImplFactory::Create(Time::NOW, tl, &session, {})->ApplyPatch(Replace(nullptr, Enum("E", "v")));
    // Indexed by time, so the order must match the replaces above.
    const std::vector<std::string> names = {"XIntImpl", "XArrayImpl", "XMaybeImpl", "XEnumImpl"};
    for (int t = 0; t < 4; ++t) {
        const auto view = XTypeImplFactory::Create(Time(t), tl, &session, {});
        EXPECT_EQ(view->GetImplName(), names[static_cast<size_t>(t)]);
        // The returned pointer is the sole owner; a view that was also kept elsewhere would show a
        // higher count and keep its timeline alive.
        EXPECT_EQ(view.use_count(), 1);
    }
    EXPECT_EQ(tl.use_count(), 1); // the views are gone with their shares
}

}  // namespace xtype_impl_test
} // namespace zdom2
