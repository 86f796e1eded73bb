/*
 * These tests drive live views over records and constructors and check at which session time each
 * field change lands. Extension fields live in a timeline of their own that holds two sets:
 * present fields and phantom ones, which keep a timeline but are invisible to readers. Inserting a
 * phantom field moves its timeline back to the present set before the value is written, and
 * removing a field that has a default moves it the other way, so such a change can take two times.
 * The helper tests cover the same promotion across nested records, where outer levels must come
 * first. The last tests send patches through the views and check names, refusals and the patch
 * reported to the owner.
 */
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/XFieldsImpl.h"
#include "zdom2/runtime/XLeafImpl.h"
#include "zdom2/runtime/XProductImpl.h"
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
namespace xfields_impl_test {

using test_support::AdvanceTo;
using test_support::ErrorOf;

using Data = shared_ptr<XTypeData>;
using Value = shared_ptr<const XType>;

Data BoolData(bool v) { return Data(new XBoolData(v)); }
Data IntData(int v) { return Data(new XIntData(v)); }
Value Bool(bool v) { return ToXType(BoolData(v)); }
Value Int(int v) { return ToXType(IntData(v)); }

shared_ptr<XFieldsData> Fields(const std::map<std::string, Data>& values)
{
    auto set = zdom2::make_shared<XFieldsData>();
    for (const auto& [name, value] : values)
        set->Set(name, value);
    return set;
}

// The second, empty set stays empty here. The given fields turn up as present extension fields
// once a timeline is made from the value.
Value Record(const std::string& name, const std::map<std::string, Data>& fields)
{
    return ToXType(Data(new XProductData(name, Fields(fields), Fields({}))));
}

Value Constructor(const std::string& type, const std::string& name, const std::map<std::string, Data>& fields)
{
    return ToXType(Data(new XConstructorData(type, name, Fields(fields), Fields({}))));
}

// The value before the change is left null; the tests supply just the new one.
shared_ptr<const XTypePatch> Replace(const Value& after)
{
    return shared_ptr<const XTypePatch>(
        new XTypePatchReplace(zdom2::make_shared<XTypePatchReplace::Pair>(nullptr, after)));
}

// A record value at session time 7 with a live view over it.
struct Live {
    SessionImpl session;
    shared_ptr<RecordTimeline> tl;
    shared_ptr<XTypeImpl> view;

    // The timeline is built while the clock is still at 0, so its first frames start there. Moving
    // on to 7 afterwards leaves a past to read, and puts the next change at 8.
    explicit Live(const Value& value)
    {
        tl = MakeXTypeTimeline(session, Time(0), value);
        AdvanceTo(session, 7);
        view = XTypeImplFactory::Create(Time::NOW, tl, &session, {});
    }
    // Makes a new view at t on each call, so a result shows the state at that moment: live for
    // NOW, frozen for a fixed time.
    shared_ptr<XFieldsImpl> Set(Time t = Time::NOW) const
    {
        // The cast lets the const Read use this function. It is valid because the tests declare
        // their Live objects non-const.
        const auto at = view->CreateView(t, tl, const_cast<SessionImpl*>(&session), {});
        // Anything that isn't a record is taken to be a constructor without a check, so a Live
        // must hold one of these two kinds.
        if (at->GetTag() == XTypeTag::RECORD)
            return static_cast<XProductImpl&>(*at).GetMutableFields();
        return static_cast<XConstructorImpl&>(*at).GetMutableFields();
    }
    // Gives the timeline itself, not its current value. A handle taken before a change therefore
    // sees the frames that the change adds.
    shared_ptr<NonVanillaFieldsTimeline> Extension() const
    {
        const shared_ptr<XTypeRecord> r = tl->Get(Time::NOW);
        return r->GetTag() == XTypeTag::RECORD ? static_cast<const XProductRecord&>(*r).nonVanillaFields
                                               : static_cast<const XConstructorRecord&>(*r).nonVanillaFields;
    }
    std::string Read(const std::string& field, Time t = Time::NOW) const
    {
        // A field that is absent and one that is phantom both read as "-", because phantom fields
        // are not visible through a set.
        const auto v = Set(t)->GetField(field);
        if (!v)
            return "-";
        switch (v->GetTag()) {
        case XTypeTag::BOOL: return static_cast<const XBool&>(*v).GetValue() ? "true" : "false";
        case XTypeTag::INT: return std::to_string(static_cast<const XInt&>(*v).GetValue());
        case XTypeTag::ARRAY: return "array " + std::to_string(static_cast<const XArray&>(*v).GetSize());
        default: return "kind " + std::to_string(static_cast<int>(v->GetTag()));
        }
    }
};

// ---------------------------------------------------------------------------
// Field sets: the timing of each change, from session time 7.

TEST(XFieldsImplTest, ChangesLandAtTheDocumentedTimes)
{
    struct Case {
        const char* name;
        Value value;
        std::function<void(XFieldsImpl&)> change;
        std::string field;
        // Each case starts at time 7, so 8 is the first time at which a change can land. A session
        // time of 9 means that the change took two committed steps.
        int extensionFrameAt;  // the extension fields' new frame
        int sessionTime;       // afterwards
        std::string before;    // the field read at 7
        std::string at8;       // the field read at 8
        std::string now;       // the field read live
        bool staged;
    };
    // A new field needs one step. Reviving a phantom takes two: presence at 8, then the value at
    // 9. For a leaf the second step is staged and the clock stays at 8; for a container it is
    // committed and the clock reaches 9. Removal with a default also takes two: the field turns
    // phantom at 8 and receives the default at 9.
    const std::vector<Case> cases = {
        {"new field", Record("r", {}), [](XFieldsImpl& s) { s.InsertField("x", Int(5), {}); }, "x", 8, 8, "-", "5",
         "5", false},
        {"revived phantom leaf is staged", Record("overview", {}),
         [](XFieldsImpl& s) { s.InsertField("usesChapters", Bool(true), {}); }, "usesChapters", 8, 8, "-", "false",
         "true", true},
        {"revived phantom container is committed", Constructor("zObject", "zGroup", {}),
         [](XFieldsImpl& s) {
             // The phantom starts as an empty array, so at 8 the revived field has size 0, and the
             // array with one reference follows at 9.
             s.InsertField("manualCovers", ToXType(Data(new XArrayData({Data(new XRefData("a"))}))), {});
         },
         "manualCovers", 8, 9, "-", "array 0", "array 1", false},
        {"removed without a default", Record("r", {{"x", IntData(5)}}),
         [](XFieldsImpl& s) { s.RemoveField("x", nullptr, {}); }, "x", 8, 8, "5", "-", "-", false},
        {"removed with a default", Record("overview", {{"usesChapters", BoolData(true)}}),
         [](XFieldsImpl& s) { s.RemoveField("usesChapters", Bool(false), {}); }, "usesChapters", 8, 9, "true", "-",
         "-", false},
    };
    for (const Case& c : cases) {
        Live live(c.value);
        // Fetched before the change so that the new frame can be found at its back afterwards.
        const auto extension = live.Extension();
        c.change(*live.Set());
        EXPECT_EQ(extension->frames.back().start, Time(c.extensionFrameAt)) << c.name;
        EXPECT_EQ(live.session.GetTime().Value(), c.sessionTime) << c.name;
        EXPECT_EQ(live.session.HasTransientStages(), c.staged) << c.name;
        // Reading at 7 after the change shows that the past was kept: a removed field still has
        // its old value there.
        EXPECT_EQ(live.Read(c.field, Time(7)), c.before) << c.name;
        EXPECT_EQ(live.Read(c.field, Time::NOW), c.now) << c.name;
        // Reads at 8 through a set frozen there; phantom fields are invisible,
        // so the revived field's former value is read through its timeline.
        const auto nv8 = extension->Get(Time(8));
        // Just the present set is searched, so a field that turned phantom at 8 counts as missing
        // there and is expected as "-".
        auto field = FindXFieldsRecordTimeline(*nv8->present, c.field);
        if (field) {
            // The view is fixed at 8, so a value that lands at 9 must not show. The revived leaf
            // still reads false here although it reads true live.
            const auto view = XTypeImplFactory::Create(Time(8), field, &live.session, {});
            const auto face = FaceOf(view);
            std::string got = face->GetTag() == XTypeTag::INT ? std::to_string(static_cast<const XInt&>(*face).GetValue())
                              : face->GetTag() == XTypeTag::BOOL ? (static_cast<const XBool&>(*face).GetValue() ? "true" : "false")
                                                                 : "array " + std::to_string(static_cast<const XArray&>(*face).GetSize());
            EXPECT_EQ(got, c.at8) << c.name;
        } else {
            EXPECT_EQ("-", c.at8) << c.name;
        }
    }
}

TEST(XFieldsImplTest, RemovedFieldsEndAndDefaultedOnesComeBack)
{
    Live live(Record("overview", {{"usesChapters", BoolData(true)}, {"x", IntData(5)}}));
    // Taken before the removal, because without a default the field goes to neither set and could
    // not be looked up afterwards.
    const auto xTimeline = FindXFieldsRecordTimeline(*live.Extension()->Get(Time::NOW)->present, "x");
    live.Set()->RemoveField("x", nullptr, {});
    EXPECT_TRUE(xTimeline->IsFrozen());
    // The field's end equals the start of the extension frame that drops it, so at 7 it is both
    // listed and readable, and at 8 neither.
    EXPECT_EQ(xTimeline->frames.back().end, Time(8));

    const auto used = FindXFieldsRecordTimeline(*live.Extension()->Get(Time::NOW)->present, "usesChapters");
    live.Set()->RemoveField("usesChapters", Bool(false), {});
    // Comparing pointers shows that one and the same timeline goes from present to phantom and
    // back. A fresh timeline with equal content would lose the field's earlier history and fail
    // here.
    EXPECT_EQ(FindXFieldsRecordTimeline(*live.Extension()->Get(Time::NOW)->phantom, "usesChapters").get(), used.get());
    live.Set()->InsertField("usesChapters", Bool(true), {});
    EXPECT_EQ(FindXFieldsRecordTimeline(*live.Extension()->Get(Time::NOW)->present, "usesChapters").get(), used.get());
    EXPECT_EQ(live.Read("usesChapters"), "true");

    struct Case {
        const char* name;
        std::function<void(XFieldsImpl&)> change;
        const char* error;
    };
    const std::vector<Case> refusals = {
        {"insert present", [](XFieldsImpl& s) { s.InsertField("usesChapters", Bool(true), {}); },
         "InsertField: 'usesChapters' already present"},
        {"remove absent", [](XFieldsImpl& s) { s.RemoveField("nope", nullptr, {}); }, "RemoveField: field 'nope' not present"},
        {"remove removed", [](XFieldsImpl& s) { s.RemoveField("x", nullptr, {}); }, "RemoveField: field 'x' not present"},
        {"insert an invalid value", [](XFieldsImpl& s) { s.InsertField("y", Value(), {}); }, "InsertField: null value"},
    };
    for (const Case& c : refusals) {
        // The stage left by the last insert is still pending at this point, so an unchanged clock
        // also shows that a refusal doesn't commit what others have staged.
        const int before = live.session.GetTime().Value();
        EXPECT_EQ(ErrorOf([&] { c.change(*live.Set()); }), c.error) << c.name;
        EXPECT_EQ(live.session.GetTime().Value(), before) << c.name;
    }
    const auto frozen = live.Set(Time(7));
    // Field x is present at 7, so what refuses the removal below is the frozen view and not a
    // missing field.
    EXPECT_EQ(ErrorOf([&] { frozen->InsertField("y", Int(1), {}); }), "InsertField called on frozen XFieldsImpl");
    EXPECT_EQ(ErrorOf([&] { frozen->RemoveField("x", nullptr, {}); }), "RemoveField called on frozen XFieldsImpl");
    // Both fields have been removed since, and one has come back, yet the set at 7 still lists the
    // two it had then.
    EXPECT_EQ(frozen->GetFieldNames(), (std::vector<std::string>{"usesChapters", "x"}));
}

// ---------------------------------------------------------------------------
// Field timeline access and promotion

// Builds a record whose only extension field is the phantom `name`.
shared_ptr<RecordTimeline> WithPhantom(const std::string& name, const shared_ptr<RecordTimeline>& part, int id)
{
    auto phantom = zdom2::make_shared<XFieldsRecord>();
    (*phantom)[name] = part;
    // The offset keeps the ids of extension timelines apart from those of record timelines.
    // Pending stages are kept by id, so two timelines sharing one would share an entry.
    auto ext = zdom2::make_shared<NonVanillaFieldsTimeline>(
        Time(0), zdom2::make_shared<NonVanillaFields>(zdom2::make_shared<XFieldsRecord>(), phantom), id + 1000);
    return zdom2::make_shared<RecordTimeline>(
        Time(0), shared_ptr<XTypeRecord>(new XProductRecord("r", zdom2::make_shared<XFieldsRecord>(), ext)), id);
}

// Casts without a check, so the timeline must hold a record. The reference points into the
// timeline's current frame. A promotion adds a frame to the extension timeline and not to this
// one, so the reference outlasts it.
const XProductRecord& ProductAt(const shared_ptr<RecordTimeline>& tl)
{
    return static_cast<const XProductRecord&>(*tl->Get(Time::NOW));
}

TEST(ImplHelperTest, AWriteThroughTwoPhantomLevelsPromotesOuterFirst)
{
    // Run once with nothing pending and once with a stage on an unrelated timeline, which the
    // first promotion has to commit before it can land.
    for (const bool staged : {false, true}) {
        SessionImpl session;
        // root -(phantom a)-> A -(phantom b)-> B, and B declares x.
        auto bFields = zdom2::make_shared<XFieldsRecord>();
        (*bFields)["x"] = zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(1)), 3);
        // B needs no promotion of its own: x is a declared field, and both extension sets are
        // empty.
        auto bExt = zdom2::make_shared<NonVanillaFieldsTimeline>(
            Time(0), zdom2::make_shared<NonVanillaFields>(zdom2::make_shared<XFieldsRecord>(),
                                                          zdom2::make_shared<XFieldsRecord>()), 4);
        auto b = zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XProductRecord("b", bFields, bExt)), 2);
        auto a = WithPhantom("b", b, 1);
        auto root = WithPhantom("a", a, 0);
        AdvanceTo(session, 7);
        RecordTimeline other(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(0)), -1);
        if (staged)
            TransientStage(&session, other, shared_ptr<XTypeRecord>(new XIntRecord(1)), {});
        // Committing the unrelated stage uses up time 8, so the frames expected at 8, 9 and 10
        // come at 9, 10 and 11.
        const int shift = staged ? 1 : 0;

        // Nothing lies above the root, so its callback does nothing. It still has to be callable,
        // because the chain invokes it.
        std::function<void()> rootEnsure = [] {};
        auto pairA = ImplHelper::GetXFieldsNonPrimitiveFieldTimeline(Time::NOW, ProductAt(root).fields,
                                                                     ProductAt(root).nonVanillaFields, "a", &session, {},
                                                                     rootEnsure);
        EXPECT_EQ(pairA.timeline.get(), a.get());
        // Passing the callback of A as the parent links the two levels: calling the one for B
        // first makes A present in the root, then B present in A.
        auto pairB = ImplHelper::GetXFieldsNonPrimitiveFieldTimeline(Time::NOW, ProductAt(a).fields,
                                                                     ProductAt(a).nonVanillaFields, "b", &session, {},
                                                                     pairA.ensurePresent);
        EXPECT_EQ(session.GetTime().Value(), 7); // nothing yet
        // The setter of x on B.
        auto write = [&](int value) {
            // Must run before the write. Otherwise x would change inside a record that readers
            // still can't reach, since A and B would be phantom.
            pairB.ensurePresent();
            const auto x = ImplHelper::GetFieldTimelineForSet(*ProductAt(b).fields, *ProductAt(b).nonVanillaFields,
                                                              &session, "x", {});
            NewHeadState(&session, *x, shared_ptr<XTypeRecord>(new XIntRecord(value)), {});
            return x;
        };
        const auto x = write(5);
        // The start times prove the order: root first, then A, then the value. At 7 the root still
        // lists a as phantom, so the past is untouched.
        EXPECT_EQ(ProductAt(root).nonVanillaFields->frames.back().start, Time(8 + shift));
        EXPECT_EQ(ProductAt(a).nonVanillaFields->frames.back().start, Time(9 + shift));
        EXPECT_EQ(x->frames.back().start, Time(10 + shift));
        EXPECT_EQ(ProductAt(root).nonVanillaFields->Get(Time::NOW)->present->count("a"), 1u);
        EXPECT_EQ(ProductAt(root).nonVanillaFields->Get(Time(7))->phantom->count("a"), 1u);
        // A second write promotes nothing more.
        write(6);
        EXPECT_EQ(session.GetTime().Value(), 11 + shift);
        EXPECT_EQ(ProductAt(root).nonVanillaFields->frames.size(), 2u);
        EXPECT_EQ(ProductAt(a).nonVanillaFields->frames.size(), 2u);
    }
}

TEST(ImplHelperTest, LookupsAndTheirRefusals)
{
    SessionImpl session;
    auto root = WithPhantom("p", zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XIntRecord(1)), 5), 0);
    const auto& rec = ProductAt(root);
    struct Case {
        const char* getter;
        std::function<void()> call;
        const char* error;
    };
    // The phantom field is p, so asking for P also shows that names are compared by exact case.
    // Each getter has its own message.
    const std::vector<Case> cases = {
        {"for set", [&] { ImplHelper::GetFieldTimelineForSet(*rec.fields, *rec.nonVanillaFields, &session, "P", {}); },
         "GetFieldTimelineForSet: field P not present and not phantom"},
        {"mutable", [&] { ImplHelper::GetXFieldsNonPrimitiveFieldTimeline(Time::NOW, rec.fields, rec.nonVanillaFields, "q", &session, {}, {}); },
         "GetXFieldsNonPrimitiveFieldTimeline: field q not present and not phantom"},
        {"read-only", [&] { ImplHelper::GetXFieldsNonPrimitiveFieldTimelineReadOnly(Time::NOW, *rec.fields, *rec.nonVanillaFields, "q"); },
         "GetXFieldsNonPrimitiveFieldTimelineReadOnly: field q not present and not phantom"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.call), c.error) << c.getter;
    // None of the failed lookups may have moved the clock.
    EXPECT_EQ(session.GetTime().Value(), 0);

    // A read-only lookup finds the phantom field and promotes nothing.
    EXPECT_EQ(ImplHelper::GetXFieldsNonPrimitiveFieldTimelineReadOnly(Time::NOW, *rec.fields, *rec.nonVanillaFields, "p")->zdomId, 5);
    // A staging callback over an empty parent callback refuses and promotes nothing.
    auto pair = ImplHelper::GetXFieldsNonPrimitiveFieldTimeline(Time::NOW, rec.fields, rec.nonVanillaFields, "p", &session, {}, {});
    // The parent callback is invoked before the field's own promotion, so its exception leaves the
    // extension timeline with its single first frame.
    EXPECT_THROW(pair.ensurePresent(), std::bad_function_call);
    EXPECT_EQ(rec.nonVanillaFields->frames.size(), 1u);

    // The staging callback owns what it refers to: it still works once every
    // other holder of the record is gone (AddressSanitizer checks the rest).
    std::function<void()> staging = ImplHelper::GetXFieldsNonPrimitiveFieldTimeline(
        Time::NOW, rec.fields, rec.nonVanillaFields, "p", &session, {}, [] {}).ensurePresent;
    // Has to be copied before the reset: rec refers into the record that root keeps alive and must
    // not be used once root is gone.
    const auto ext = rec.nonVanillaFields;
    root.reset();
    staging();
    EXPECT_EQ(ext->Get(Time::NOW)->present->count("p"), 1u);
    // The first call promotes p at time 1. The second finds it present and leaves the clock alone,
    // so calling the callback again does no harm.
    EXPECT_EQ(session.GetTime().Value(), 1);
    staging();
    EXPECT_EQ(session.GetTime().Value(), 1);

    // The read-only context.
    ImplFields<XTypePatch> context(ext->Get(Time::NOW)->present->at("p"), &session);
    EXPECT_FALSE(context.ensurePresent);
    EXPECT_FALSE(context.patchMakers.fromTypedPatch);
    EXPECT_FALSE(context.patchMakers.fromGenericPatch);
    EXPECT_FALSE(context.withVanillaFields);
}

// ---------------------------------------------------------------------------
// Records and constructors

struct Reported {
    // The defaults of -1 can't be confused with a real report in this test, so a callback that
    // never ran shows up in the checks.
    int zdomId = -1;
    int time = -1;
    std::string patch;
};

// Walks inwards through field patches and puts outer names first. A replace patch on field x of
// the record overview gives "record field overview.x replace".
std::string Describe(const XTypePatch& p)
{
    switch (p.GetKind()) {
    case XTypePatchKind::RECORD_FIELD: {
        const auto& f = static_cast<const XTypePatchRecordField&>(p);
        return "record field " + f.recordName + "." + f.fieldName + " " + Describe(*f.patch);
    }
    case XTypePatchKind::CONSTRUCTOR_FIELD: {
        const auto& f = static_cast<const XTypePatchConstructorField&>(p);
        return "constructor field " + f.constructorName + "." + f.fieldName + " " + Describe(*f.patch);
    }
    case XTypePatchKind::REPLACE:
        return "replace";
    default:
        return "kind " + std::to_string(static_cast<int>(p.GetKind()));
    }
}

TEST(XProductImplTest, RecordPatchesCheckNamesAndFieldsFirst)
{
    struct Case {
        const char* name;
        shared_ptr<const XTypePatch> patch;
        const char* error;
        // 7 means refused with the clock untouched, and 8 means that one step was committed.
        int sessionTime;
    };
    using P = shared_ptr<const XTypePatch>;
    // The patch's name must match the record's exactly, so a change of case or one extra letter is
    // refused. A phantom field counts as missing for removal but doesn't block an insert, which
    // revives it. That insert also ends at 8, as its boolean value is merely staged.
    const std::vector<Case> cases = {
        {"field patch", P(new XTypePatchRecordField("overview", "x", Replace(Int(9)))), "", 8},
        {"name differs in case", P(new XTypePatchRecordField("Overview", "x", Replace(Int(9)))),
         "Record name mismatch: Overview vs. overview", 7},
        {"name with a trailing character", P(new XTypePatchRecordFieldInsert("overviews", "y", Int(1))),
         "Record name mismatch: overviews vs. overview", 7},
        {"field patch on a missing field", P(new XTypePatchRecordField("overview", "nope", Replace(Int(9)))),
         "Field 'nope' doesn't exists in overview", 7},
        {"insert existing", P(new XTypePatchRecordFieldInsert("overview", "x", Int(1))),
         "Field 'x' already exists in overview", 7},
        {"insert new", P(new XTypePatchRecordFieldInsert("overview", "y", Int(1))), "", 8},
        {"insert over a phantom", P(new XTypePatchRecordFieldInsert("overview", "usesChapters", Bool(true))), "", 8},
        {"remove missing", P(new XTypePatchRecordFieldRemove("overview", "nope", nullptr)),
         "Field 'nope' doesn't exists in overview", 7},
        {"remove the phantom", P(new XTypePatchRecordFieldRemove("overview", "usesChapters", nullptr)),
         "Field 'usesChapters' doesn't exists in overview", 7},
        {"remove x", P(new XTypePatchRecordFieldRemove("overview", "x", nullptr)), "", 8},
        {"constructor patch", P(new XTypePatchConstructorFieldInsert("overview", "y", Int(1))),
         "Invalid patch in XProductImpl", 7},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that no patch builds on an earlier one. It holds x
        // alone, which leaves usesChapters as a phantom.
        Live live(Record("overview", {{"x", IntData(1)}}));
        EXPECT_EQ(ErrorOf([&] { live.view->ApplyPatch(c.patch); }), c.error) << c.name;
        EXPECT_EQ(live.session.GetTime().Value(), c.sessionTime) << c.name;
    }
    Live live(Record("overview", {{"usesChapters", BoolData(true)}}));
    // The patch itself carries null, yet the field ends up phantom instead of gone: the default
    // comes from the view, which looks it up for this record and field.
    live.view->ApplyPatch(shared_ptr<const XTypePatch>(new XTypePatchRecordFieldRemove("overview", "usesChapters", nullptr)));
    EXPECT_EQ(live.Read("usesChapters"), "-"); // phantom now
    EXPECT_EQ(live.Extension()->Get(Time::NOW)->phantom->count("usesChapters"), 1u);
    EXPECT_EQ(static_cast<XProductImpl&>(*live.view).GetName(), "overview");
}

TEST(XProductImplTest, FieldChangesReachTheOwnerAsPatchesOfTheRecord)
{
    Live live(Record("overview", {{"x", IntData(1)}}));
    // Declared before the view, whose callback keeps a reference to it.
    Reported reported;
    const auto view = XTypeImplFactory::Create(Time::NOW, live.tl, &live.session,
                                               [&reported](int id, Time t, shared_ptr<const XTypePatch> p) -> shared_ptr<ZavraPatch> {
                                                   reported = {id, t.Value(), Describe(*p)};
                                                   return nullptr;
                                               });
    const auto field = static_cast<XProductImpl&>(*view).GetMutableFields()->GetMutable("x");
    field->ApplyPatch(Replace(Int(3)));
    EXPECT_EQ(live.Read("x"), "3");
    // Calls the field's callback directly with an id that belongs to nothing here. The owner must
    // receive the record's own id instead, with the time passed through and the patch wrapped in
    // the record and field name.
    static_cast<const XIntImpl&>(*field).patchCallback(12345, Time(8), Replace(Int(3)));
    EXPECT_EQ(reported.zdomId, live.tl->zdomId);
    EXPECT_EQ(reported.time, 8);
    EXPECT_EQ(reported.patch, "record field overview.x replace");
}

TEST(XConstructorImplTest, ConstructorPatchesUseTheConstructorNameAndItsDefaults)
{
    using P = shared_ptr<const XTypePatch>;
    struct Case {
        const char* name;
        P patch;
        const char* error;
    };
    // The name compared is that of the constructor, zArrow. The name of its type, zObject, is
    // refused like any other, and so is a record patch that carries the right name.
    const std::vector<Case> cases = {
        {"field", P(new XTypePatchConstructorField("zLine", "isHidden", Replace(Bool(false)))),
         "Constructor name mismatch: zLine vs. zArrow"},
        {"insert", P(new XTypePatchConstructorFieldInsert("zLine", "y", Int(1))),
         "Constructor name mismatch: zLine vs. zArrow"},
        {"remove", P(new XTypePatchConstructorFieldRemove("zLine", "isHidden", nullptr)),
         "Record name mismatch: zLine vs. zArrow"},
        {"the sum type's name", P(new XTypePatchConstructorFieldInsert("zObject", "y", Int(1))),
         "Constructor name mismatch: zObject vs. zArrow"},
        {"record patch", P(new XTypePatchRecordFieldInsert("zArrow", "y", Int(1))), "Invalid patch in XConstructorImpl"},
        {"field on a missing field", P(new XTypePatchConstructorField("zArrow", "nope", Replace(Int(1)))),
         "Field 'nope' doesn't exists in zArrow"},
    };
    for (const Case& c : cases) {
        Live live(Constructor("zObject", "zArrow", {{"isHidden", BoolData(true)}}));
        EXPECT_EQ(ErrorOf([&] { live.view->ApplyPatch(c.patch); }), c.error) << c.name;
        // All of these cases are refusals, so the clock has to stay at 7 throughout.
        EXPECT_EQ(live.session.GetTime().Value(), 7) << c.name;
    }
    Live arrow(Constructor("zObject", "zArrow", {{"isHidden", BoolData(true)}}));
    const auto& view = static_cast<XConstructorImpl&>(*arrow.view);
    EXPECT_EQ(view.GetConstructorName(), "zArrow");
    EXPECT_EQ(view.GetTypeName(), "zObject");
    // Fetched while the field is present, so that the same timeline can be examined after it has
    // turned phantom.
    const auto hidden = FindXFieldsRecordTimeline(*arrow.Extension()->Get(Time::NOW)->present, "isHidden");
    arrow.view->ApplyPatch(P(new XTypePatchConstructorFieldRemove("zArrow", "isHidden", nullptr)));
    EXPECT_EQ(arrow.session.GetTime().Value(), 9); // phantom at 8, default false at 9
    // A field with a default keeps its timeline open, since a later insert has to write to it
    // again.
    EXPECT_FALSE(hidden->IsFrozen());
    EXPECT_FALSE(static_cast<const XBoolRecord&>(*hidden->Get(Time::NOW)).value);

    // Same type and same field, but zShape has no default for isHidden. The removal therefore ends
    // the field's timeline, and the phantom set doesn't get it.
    Live shape(Constructor("zObject", "zShape", {{"isHidden", BoolData(true)}}));
    const auto shapeHidden = FindXFieldsRecordTimeline(*shape.Extension()->Get(Time::NOW)->present, "isHidden");
    shape.view->ApplyPatch(P(new XTypePatchConstructorFieldRemove("zShape", "isHidden", nullptr)));
    EXPECT_TRUE(shapeHidden->IsFrozen());
    EXPECT_EQ(shape.Extension()->Get(Time::NOW)->phantom->count("isHidden"), 0u);

    // A constructor view over a record checks the kind before reading.
    Live record(Record("overview", {}));
    // Building the view over the wrong kind is accepted. The kind is checked when a getter needs
    // the constructor, which is why just that call is wrapped in ErrorOf.
    const XConstructorImpl wrong(Time::NOW, record.tl, &record.session, {});
    EXPECT_EQ(ErrorOf([&] { wrong.GetConstructorName(); }),
              "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
}

}  // namespace xfields_impl_test
} // namespace zdom2
