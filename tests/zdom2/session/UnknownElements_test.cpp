// The session's record of objects that hold content the schema does not
// define: a table of documents, each with the objects it must report (by
// their own zdomIds); names are the known-field sets of the schema's types
// written out from their table.

#include "session/DocumentFixture.h"
#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultFontData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/types/ArrayFontClass.h"
#include "zdom2/types/ArrayFontClassData.h"
#include "zdom2/types/ArrayPathActionData.h"
#include "zdom2/types/ArrayPathStep.h"
#include "zdom2/types/ArrayPathStepData.h"
#include "zdom2/types/ArrayStyleDeclaration.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/DocumentStyle.h"
#include "zdom2/types/FontClass.h"
#include "zdom2/types/PathAction.h"
#include "zdom2/types/PathStep.h"
#include "zdom2/types/PathStepData.h"
#include "zdom2/types/StyleBlock.h"
#include "zdom2/types/StyleDeclaration.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace unknown_elements_test {

using namespace session_testing;
using record_testing::Str;

// Each case here builds a document with DocumentFixture, changes it, opens a SessionImpl on it and
// compares the session's set of unknown elements with the ids of the objects that should be in it.
// Expected ids come from the live root after opening, through small functions, so no id is written
// down by hand. The set is checked after construction and again after Reindex, which must agree.
// The second test takes one session through Update, from an unknown document to one without
// unknown content and back, to show that the record follows the current document.
XFieldsData Extension(const std::vector<std::string>& names)
{
    XFieldsData fields;
    for (const std::string& name : names)
        fields.Set(name, Str("x"));
    return fields;
}

// A copy of the phantom fields of a canvas object's value, to state them.
template <typename Data>
XFieldsData PhantomsOf(const Data& object)
{
    // The cast is unchecked, so the object's value must be a constructor, as it is for the group
    // and the zoom area passed in below.
    const auto& value = static_cast<const XConstructorData&>(*object.GetXTypeData());
    XFieldsData copy;
    // The whole container is assigned, so the caller gets a field set of its own to hand back
    // through SetXFields, separate from the object's phantom set.
    copy.values = value.phantomFields->values;
    return copy;
}

// The key of whatever the case names, read from the opened document.
using Holder = std::function<std::string(Zavra&)>;

// The index must exist in the root's object array. Cases that add a single object to a fresh
// fixture use index 0.
std::string Object(Zavra& root, uint64_t index)
{
    return root.GetMutableZObjects()->GetMutable(index)->GetZdomIdString();
}

TEST(UnknownElementsTest, ObjectsHoldingUnknownContentAreRecordedOnceEach)
{
    struct Case {
        const char* what;
        // The hook gets both the fixture and the built root because some cases add canvas objects
        // or declarations while others set fields of the root itself.
        std::function<void(DocumentFixture&, ZavraData&)> build;
        // An empty list means that the document must open with nothing recorded.
        std::vector<Holder> holders;
    };
    // The holders are functions, not strings, because they need the live root, which exists only
    // once the session has been opened.
    const Holder root = [](Zavra& r) { return ZdomIdToString(r); };
    const Holder first = [](Zavra& r) { return Object(r, 0); };
    const std::vector<Case> cases = {
        {"named kinds, known names and texts", [](DocumentFixture& f, ZavraData&) {
             f.Add(CreateDefaultZGroupData("g"));
             f.Add(CreateDefaultZTextData("t"));
         }, {}},
        {"the root stating its document kind", [](DocumentFixture&, ZavraData& d) {
             XFieldsData kind;
             // The name is set among the extension fields just like "mystery" in the next case,
             // yet nothing is expected: a field the schema defines is not unknown merely because
             // it is stated there.
             kind.Set("zavraType", record_testing::Enum("ZavraType", "converted-from-core"));
             d.SetXFields(kind);
         }, {}},
        {"the root stating a field it does not know", [](DocumentFixture&, ZavraData& d) {
             d.SetXFields(Extension({"mystery"}));
         }, {root}},
        {"a group stating its phantom fields", [](DocumentFixture& f, ZavraData&) {
             const auto group = f.Add(CreateDefaultZGroupData("g"));
             const XFieldsData phantoms = PhantomsOf(*group);
             // Pinning the six names keeps the case meaningful: with an empty phantom set,
             // SetXFields would state nothing and the empty expectation would hold trivially. A
             // failed ASSERT leaves only this lambda, so the loop would still go on to open the
             // document.
             ASSERT_EQ(phantoms.GetFieldNames(), (std::vector<std::string>{"coverObject", "coverType", "isChapter",
                                                                           "isPage", "manualCovers", "smartStructure"}));
             group->SetXFields(phantoms);
         }, {}},
        {"a zoom area stating its own geometry", [](DocumentFixture& f, ZavraData&) {
             const auto area = f.Add(CreateDefaultZZoomAreaData("z"));
             const XFieldsData geometry = PhantomsOf(*area);
             // As with the group, the three names are pinned first, so the case really does state
             // geometry fields before expecting no record.
             ASSERT_EQ(geometry.GetFieldNames(), (std::vector<std::string>{"height", "localToWorld", "width"}));
             area->SetXFields(geometry);
         }, {}},
        {"two unknown names and an unknown shape type on one shape", [](DocumentFixture& f, ZavraData&) {
             // Three separate causes, the names "a" and "b" and the shape type "blob", sit on one
             // object and must give one id, not three.
             f.Add(CreateDefaultZShapeData("s", ShapeType::FromString("blob")))->SetXFields(Extension({"a", "b"}));
         }, {first}},
        {"a canvas object of an unknown kind, fields unexamined", [](DocumentFixture& f, ZavraData&) {
             // The value is written out by hand because the kind "zSpiral" has no default maker
             // here. The unknown kind alone is enough to record the object; "mystery" adds no
             // further entry.
             f.Add(ZObjectData::Create(sum_testing::Constructor("zObject", "zSpiral",
                                                                {{"id", Str("s")},
                                                                 {"localToWorld", sum_testing::Xform(0, 0, 1, 0)},
                                                                 {"mystery", Str("m")}}),
                                       NoOpChangeHook));
         }, {first}},
        {"a text with an unknown name and a font class with an unknown weight", [](DocumentFixture& f, ZavraData& d) {
             // Two holders in different branches of the document are expected together, so the
             // walk has to go on after its first find and reach the font classes as well as the
             // canvas objects.
             f.Add(CreateDefaultZTextData("t"))->SetXFields(Extension({"mystery"}));
             auto font = CreateDefaultFontClassData("body");
             font->SetFontWeight(FontWeight::FromString("heavy"));
             auto fonts = CreateEmptyArrayFontClassData();
             fonts->PushBack(font);
             auto style = CreateDefaultDocumentStyleData();
             style->SetFontClasses(fonts);
             // This style takes the place of the one the root had, so it is given the fixture's
             // declarations array to keep the document's declarations.
             style->SetStyleDeclarations(f.declarations);
             d.SetDocumentStyle(style);
         }, {first, [](Zavra& r) {
             return ZdomIdToString(*r.GetMutableDocumentStyle()->GetMutableFontClasses()->GetMutable(0));
         }}},
        {"a style block with no fill type", [](DocumentFixture& f, ZavraData&) {
             // The block is left as it was made. A fill type that is absent is a legal state and
             // must not be confused with one whose text is unknown.
             f.Declare(SimpleSelector::CreateAllElementsSelector(), [](StyleBlockData&) {});
         }, {}},
        {"a style block with an unknown fill type", [](DocumentFixture& f, ZavraData&) {
             f.Declare(SimpleSelector::CreateAllElementsSelector(), [](StyleBlockData& b) {
                 // The unknown text is wrapped as a present optional value. The id expected is
                 // that of the style block, the nearest object holding it, not that of the
                 // declaration or the document style.
                 b.SetFillType(CreateJustMaybeFillTypeData(FillType::FromString("conic")));
             });
         }, {[](Zavra& r) {
             return ZdomIdToString(*r.GetMutableDocumentStyle()->GetMutableStyleDeclarations()->GetMutable(0)
                                        ->GetMutableStyleBlock());
         }}},
        {"an unknown background layer type", [](DocumentFixture& f, ZavraData&) {
             // The background is recorded under its own id; the root that holds it is not.
             f.background->SetLayerType(BackgroundLayerType::FromString("sparkle"));
         }, {[](Zavra& r) { return ZdomIdToString(*r.GetMutableBackground()); }}},
        {"a fade-in with a field it does not know, in a step of a known kind", [](DocumentFixture&, ZavraData& d) {
             // The array is wrapped around a raw value so that the action can carry "mystery"
             // beside its target. Only the action is expected, since the fly-to step around it is
             // of a known kind.
             auto actions = zdom2::make_shared<ArrayPathActionData>(
                 shared_ptr<XTypeData>(new XArrayData({sum_testing::Action("fadeInObject", {{"target", sum_testing::Ref("t")},
                                                                                            {"mystery", Str("m")}})})),
                 NoOpChangeHook);
             auto step = CreateDefaultFlyToObjectData("t");
             step->SetActions(actions);
             auto path = CreateEmptyArrayPathStepData();
             path->PushBack(step);
             d.SetPath(path);
         }, {[](Zavra& r) {
             return r.GetMutablePath()->GetMutable(0)->GetMutableActions()->GetMutable(0)->GetZdomIdString();
         }}},
        {"a path step of an unknown kind, its actions unvisited", [](DocumentFixture&, ZavraData& d) {
             // This is the same action that is recorded in the case above. Here only the step is
             // expected, which shows that the walk stops at a step of unknown kind and does not go
             // down into its actions.
             auto action = sum_testing::Action("fadeInObject", {{"target", sum_testing::Ref("t")},
                                                                {"mystery", Str("m")}});
             auto path = CreateEmptyArrayPathStepData();
             path->PushBack(PathStepData::Create(sum_testing::Constructor("pathStep", "jumpTo",
                 {{"actions", shared_ptr<XTypeData>(new XArrayData({action}))}}), NoOpChangeHook));
             d.SetPath(path);
         }, {[](Zavra& r) { return r.GetMutablePath()->GetMutable(0)->GetZdomIdString(); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's arrays and records are shared with the built root,
        // so the case may change either.
        DocumentFixture fixture;
        const shared_ptr<ZavraData> document = fixture.Build();
        c.build(fixture, *document);
        // The pointer is declared outside the macro because ASSERT_NO_THROW runs its statement in
        // a block of its own; a session declared inside would be gone before the checks.
        std::unique_ptr<SessionImpl> opened;
        ASSERT_NO_THROW(opened = std::make_unique<SessionImpl>(*document, Quiet()));
        SessionImpl& session = *opened;
        const shared_ptr<Zavra> live = session.GetRoot();
        std::set<std::string> expected;
        // Ids are gathered into a set, so the order in which a case lists its holders does not
        // matter.
        for (const Holder& holder : c.holders)
            expected.insert(holder(*live));
        EXPECT_EQ(session.GetUnknownElements(), expected) << c.what;
        // The yes-or-no answer must agree with the set in each case, including those that expect
        // nothing.
        EXPECT_EQ(session.HasUnknownElements(), !expected.empty()) << c.what;
        EXPECT_EQ(session.GetTime().Value(), 0) << c.what << ": the walk changes nothing";
        // What the construction recorded is what a walk of the whole
        // document finds.
        session.Reindex();
        EXPECT_EQ(session.GetUnknownElements(), expected) << c.what << ": walked again";
    }
}

// Update walks the new document: an unknown element goes with it, and the
// time moves by the one new state.
TEST(UnknownElementsTest, UpdateRebuildsTheRecord)
{
    DocumentFixture unknown;
    unknown.Add(CreateDefaultZTextData("t"))->SetXFields(Extension({"mystery"}));
    SessionImpl session(*unknown.Build(), Quiet());
    // Without this check the later EXPECT_FALSE could pass on a session that never recorded
    // anything.
    ASSERT_TRUE(session.HasUnknownElements());

    DocumentFixture clean;
    clean.Add(CreateDefaultZTextData("t"));
    session.Update(*clean.Build());
    EXPECT_FALSE(session.HasUnknownElements());
    EXPECT_EQ(session.GetTime().Value(), 1);

    // Going back to the first document shows that the record is filled again by Update, not only
    // emptied.
    session.Update(*unknown.Build());
    // The size is asserted because the next line dereferences begin(), which is undefined on an
    // empty set.
    ASSERT_EQ(session.GetUnknownElements().size(), 1u);
    // The id is read from the root as it stands after the second update, so the check does not
    // rely on ids staying the same between updates.
    EXPECT_EQ(*session.GetUnknownElements().begin(), Object(*session.GetRoot(), 0));
}

}  // namespace unknown_elements_test
} // namespace zdom2
