// The field accessors of records and sum-type values that every generated
// class goes through: the primitive-field lookup, the constructor-field
// setter, and the patch lifting of the extension-field views up to the
// document root.

#include "runtime/SessionTestSupport.h"
#include "zdom2/mirror/MirrorLeaf.h"
#include "zdom2/runtime/ImplHelperRecord.h"
#include "zdom2/runtime/ZavraPatch.h"
#include "zdom2/types/XConvert.h"

#include <gtest/gtest.h>

#include <string>

namespace zdom2 {
namespace impl_helper_record_test {

using test_support::AdvanceTo;
using test_support::ErrorOf;

shared_ptr<RecordTimeline> Leaf(int zdomId, double value)
{
    return zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XDoubleRecord(value)), zdomId);
}

// Declared fields "a" and "shadowed"; "shadowed" also present, "p" present,
// "q" phantom, at time 0.
struct FieldSets {
    shared_ptr<XFieldsRecord> fields = zdom2::make_shared<XFieldsRecord>();
    shared_ptr<XFieldsRecord> present = zdom2::make_shared<XFieldsRecord>();
    shared_ptr<XFieldsRecord> phantom = zdom2::make_shared<XFieldsRecord>();
    shared_ptr<NonVanillaFieldsTimeline> extension;

    FieldSets()
    {
        (*fields)["a"] = Leaf(1, 1.0);
        (*fields)["shadowed"] = Leaf(2, 2.0);
        (*present)["shadowed"] = Leaf(3, 3.0);
        (*present)["p"] = Leaf(4, 4.0);
        (*phantom)["q"] = Leaf(5, 5.0);
        extension = zdom2::make_shared<NonVanillaFieldsTimeline>(
            Time(0), zdom2::make_shared<NonVanillaFields>(present, phantom), 6);
    }
};

TEST(ImplHelperRecordTest, PrimitiveFieldsAreLookedUpDeclaredThenPresentThenPhantom)
{
    const FieldSets sets;
    const struct {
        const char* name;
        int zdomId;
    } cases[] = {{"a", 1}, {"shadowed", 2}, {"p", 4}, {"q", 5}};
    for (const auto& c : cases)
        EXPECT_EQ(ImplHelper::GetXFieldsPrimitiveFieldTimeline(Time(0), *sets.fields, *sets.extension, c.name)->zdomId,
                  c.zdomId)
            << c.name;
    // A phantom field found stays phantom.
    EXPECT_EQ(sets.extension->Get(Time(0))->phantom->count("q"), 1u);
    EXPECT_EQ(ErrorOf([&] { ImplHelper::GetXFieldsPrimitiveFieldTimeline(Time(0), *sets.fields, *sets.extension, "Q"); }),
              "GetXFieldsPrimitiveFieldTimeline: field Q not present and not phantom");
    EXPECT_EQ(ErrorOf([&] { ImplHelper::GetXFieldsPrimitiveFieldTimeline(Time(-5), *sets.fields, *sets.extension, "p"); })
                  .rfind("Timeline is not active", 0),
              0u);
}

// A sum-type value "figure"/"circle" with a declared double "radius" and a
// phantom double "weight".
shared_ptr<RecordTimeline> Circle(const FieldSets& sets)
{
    return zdom2::make_shared<RecordTimeline>(
        Time(0), shared_ptr<XTypeRecord>(new XConstructorRecord("figure", "circle", sets.fields, sets.extension)), 7);
}

void SetDouble(Time time, const RecordTimeline& value, SessionImpl& session, const std::string& name, double x,
               bool transient, const std::function<void()>& hook)
{
    ImplHelper::SetConstructorField<const double&>(
        time, value, name, &session, InsertionCallback(), UpdateSelfBuilder(),
        std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, const double&)>(&MirrorDouble), hook, transient,
        x);
}

double ReadDouble(const RecordTimeline& value, Time time, const std::string& name)
{
    return ImplHelper::GetPrimitiveField<ConstructorShape, double>(
        time, value, name, [](const XTypeRecord& r) { return XConvert::CheckXDouble(r).value; });
}

TEST(ImplHelperRecordTest, ConstructorFieldsStageOrRecordAHeadState)
{
    FieldSets sets;
    SessionImpl session;
    AdvanceTo(session, 7);
    const auto circle = Circle(sets);
    int hooks = 0;
    const auto hook = [&hooks] { ++hooks; };

    // Two staged sets at 7: one staged value, the second; the time stays.
    SetDouble(Time::NOW, *circle, session, "a", 10.0, true, hook);
    SetDouble(Time::NOW, *circle, session, "a", 11.0, true, hook);
    EXPECT_EQ(session.GetTime().Value(), 7);
    EXPECT_EQ(session.GetTransientStages().size(), 1u);
    EXPECT_EQ(ReadDouble(*circle, Time::NOW, "a"), 11.0);
    // A head state with a stage pending lands at 9, after the flush.
    SetDouble(Time::NOW, *circle, session, "p", 12.0, false, hook);
    EXPECT_EQ(session.GetTime().Value(), 9);
    EXPECT_EQ(ReadDouble(*circle, Time(8), "a"), 11.0);
    EXPECT_EQ(ReadDouble(*circle, Time(8), "p"), 4.0);
    // A phantom field is made present at 10, then staged at 11.
    SetDouble(Time::NOW, *circle, session, "q", 13.0, true, hook);
    EXPECT_EQ(session.GetTime().Value(), 10);
    EXPECT_EQ(sets.extension->Get(Time(10))->present->count("q"), 1u);
    EXPECT_EQ(sets.extension->Get(Time(9))->phantom->count("q"), 1u);
    EXPECT_EQ(hooks, 4);

    // Refusals, in their order: frozen first (no hook), then the hook,
    // then the value's kind.
    EXPECT_EQ(ErrorOf([&] { SetDouble(Time(3), *circle, session, "a", 1.0, true, hook); }),
              "SetConstructorField called on frozen object");
    EXPECT_EQ(hooks, 4);
    EXPECT_THROW(SetDouble(Time::NOW, *circle, session, "a", 1.0, true, std::function<void()>()),
                 std::bad_function_call);
    EXPECT_EQ(ErrorOf([&] { SetDouble(Time::NOW, *circle, session, "zz", 1.0, true, hook); }),
              "GetFieldTimelineForSet: field zz not present and not phantom");
    const auto leaf = Leaf(8, 0.0);
    EXPECT_EQ(ErrorOf([&] { SetDouble(Time::NOW, *leaf, session, "a", 1.0, true, hook); }),
              "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    EXPECT_EQ(ErrorOf([&] { ImplHelper::GetPrimitiveField<ProductShape, double>(
                            Time::NOW, *circle, "a", [](const XTypeRecord&) { return 0.0; }); }),
              "ImplHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    EXPECT_EQ(ReadDouble(*circle, Time::NOW, "a"), 11.0);
}

// The root's field context: its record "zavra" and the root's patch makers.
struct Root {
    FieldSets sets;
    SessionImpl session;
    shared_ptr<RecordTimeline> timeline = zdom2::make_shared<RecordTimeline>(
        Time(0), shared_ptr<XTypeRecord>(new XProductRecord("zavra", sets.fields, sets.extension)), 42);
};

TEST(ImplHelperRecordTest, TheRootLiftsAnExtensionFieldPatchToARecordFieldPatch)
{
    Root root;
    const ImplFields<ZavraPatch> fields(root.timeline, &root.session, [] {}, RootPatchMakers(), false);
    const auto view = ImplHelper::GetProductXFieldsImpl<ZavraPatch>(Time(0), fields, "zavra", TypedPatchMaker<ZavraPatch>());
    const XTypePatchPtr change(new XTypePatchReplace(zdom2::make_shared<XTypePatchReplace::Pair>(
        shared_ptr<const XType>(), shared_ptr<const XType>())));
    for (int ignored : {0, 7, -3}) {
        const shared_ptr<ZavraPatch> lifted = view->fieldPatchCallback("p")(ignored, Time(5), change);
        ASSERT_TRUE(lifted);
        ASSERT_EQ(lifted->patch->GetKind(), XTypePatchKind::RECORD_FIELD);
        const auto& field = static_cast<const XTypePatchRecordField&>(*lifted->patch);
        EXPECT_EQ(field.recordName, "zavra");
        EXPECT_EQ(field.fieldName, "p");
        EXPECT_EQ(field.patch, change);
    }
    // The typed route: an owner whose generic maker is empty asks its typed
    // maker; empty as the generated code passes it, the call is refused.
    const ImplFields<ZavraPatch> typedOnly(root.timeline, &root.session, [] {},
                                           CreatePatch<shared_ptr<ZavraPatch>>{RootPatchMakers().fromTypedPatch, {}},
                                           false);
    const auto typedView = ImplHelper::GetProductXFieldsImpl<ZavraPatch>(Time(0), typedOnly, "zavra", {});
    EXPECT_THROW(typedView->fieldPatchCallback("p")(0, Time(5), change), std::bad_function_call);
    const auto withMaker = ImplHelper::GetProductXFieldsImpl<ZavraPatch>(
        Time(0), typedOnly, "zavra", [](const std::string&, const XTypePatchPtr& p) { return zdom2::make_shared<ZavraPatch>(p); });
    EXPECT_EQ(withMaker->fieldPatchCallback("p")(0, Time(5), change)->patch, change);
    // A sum-type value lifts to a constructor-field patch.
    const auto circle = Circle(root.sets);
    const ImplFields<ZavraPatch> kind(circle, &root.session, [] {}, RootPatchMakers(), false);
    const auto kindView = ImplHelper::GetConstructorXFieldsImpl<ZavraPatch>(Time(0), kind, "circle", {});
    EXPECT_EQ(kindView->fieldPatchCallback("p")(0, Time(5), change)->patch->GetKind(),
              XTypePatchKind::CONSTRUCTOR_FIELD);
    EXPECT_EQ(ErrorOf([&] { ImplHelper::GetConstructorXFieldsImpl<ZavraPatch>(Time(0), fields, "zavra", {}); }),
              "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
}

}  // namespace impl_helper_record_test
} // namespace zdom2
