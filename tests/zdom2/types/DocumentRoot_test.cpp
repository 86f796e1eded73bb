// The document root: a data document built from the default data, opened
// in a session and read through the live root; its edits, frozen views and
// whole replacement; the document kind that a document may leave out; the
// root's mirror (which map each field lands in and the order the ids are
// drawn in); the patch of an extension field; the data root's own rules.
// Expectations are written out by hand from the root's field table and
// the mirror's rules.

#include "document/DocumentTestSupport.h"
#include "runtime/SessionTestSupport.h"
#include "types/RecordTestSupport.h"
#include "types/SumTestSupport.h"
#include "zdom2/defaults/DefaultBackgroundData.h"
#include "zdom2/defaults/DefaultBackgroundLayerData.h"
#include "zdom2/defaults/DefaultConnectorEndData.h"
#include "zdom2/defaults/DefaultFontData.h"
#include "zdom2/defaults/DefaultNarrativeData.h"
#include "zdom2/defaults/DefaultOverviewData.h"
#include "zdom2/defaults/DefaultPathActionData.h"
#include "zdom2/defaults/DefaultSmartStructureData.h"
#include "zdom2/defaults/DefaultTemplateInfoData.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/document/ObjectGraph.h"
#include "zdom2/mirror/MirrorConnectorEnd.h"
#include "zdom2/mirror/MirrorSound.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/runtime/ZavraPatch.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/ArrayBackgroundLayerData.h"
#include "zdom2/types/ArrayPathActionData.h"
#include "zdom2/types/ChainSmartStructure.h"
#include "zdom2/types/ILinearSmartStructure.h"
#include "zdom2/types/IPlainTextNarrative.h"
#include "zdom2/types/IZSquare.h"
#include "zdom2/types/MaybeNarrativeData.h"
#include "zdom2/types/MaybeSmartStructureData.h"
#include "zdom2/types/MaybeSoundData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/MaybeTemplateInfoData.h"
#include "zdom2/types/Zavra.h"
#include "zdom2/types/ZSquare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zdom2 {
namespace document_root_test {

using namespace record_testing;
using sum_testing::Cast;
using sum_testing::MapsOf;
using test_support::ErrorOf;
using NameList = std::vector<std::string>;

// A document opened by the entry point: a session over it, its clock and
// the root's context, which every root view of the session shares.
struct OpenedDocument {
    // The callback passed to the session does nothing. The document is needed only while this
    // constructor runs, as tests that pass a temporary and go on reading the session show.
    explicit OpenedDocument(const IZavra& document)
        : owner(CreateSession(document, [](Session&) {})), session(static_cast<SessionImpl&>(*owner)),
          context(owner->GetRoot()->GetFields()), timeline(context->timeline)
    {
    }

    // Fetches the root anew from the session on each call, and these views read the same timeline.
    // An edit through one is therefore visible through another.
    shared_ptr<Zavra> Root() { return owner->GetRoot(); }
    int Now() const { return session.GetTime().Value(); }
    const XProductRecord& Record(Time t = Time::NOW) const
    {
        // The cast is unchecked: the root's timeline holds product records. The reference points
        // into the state at the given time, so fetch it again after an edit to see the new head.
        return static_cast<const XProductRecord&>(*timeline->Get(t));
    }
    // The extension fields have a timeline of their own inside the record, so the time is applied
    // twice: first to find the record, then to find the field sets within it.
    const NonVanillaFields& Extension(Time t = Time::NOW) const { return *Record(t).nonVanillaFields->Get(t); }

    // Members are initialised in the order they are declared here, not in the order of the
    // initialiser list. The session, the context and the timeline are each taken from a member
    // above them, so this order must be kept.
    shared_ptr<Session> owner;
    SessionImpl& session;
    shared_ptr<ImplFields<ZavraPatch>> context;
    shared_ptr<RecordTimeline> timeline;
};

shared_ptr<SoundData> Sound(int length, const std::string& url)
{
    const auto sound = CreateDefaultSoundData();
    sound->SetMediaLength(length);
    sound->SetOnlineAssetUrl(CreateJustMaybeStringData(url));
    return sound;
}

shared_ptr<XTypeData> KindValue(const std::string& text) { return Enum("ZavraType", text); }

// A document with a part of every field: two background layers, a step
// to a group with two actions, a narrative and a sound, a step to the
// overview, the overview's linear structure, a square holding a chain
// structure, a logo, sounds and template information, and one extension
// field the schema does not know.
shared_ptr<ZavraData> RichDocument()
{
    const auto document = CreateDefaultZavraData();
    document->SetAspectRatio(AspectRatio::FromString("4:3"));

    const auto background = CreateDefaultBackgroundData();
    const auto layers = CreateEmptyArrayBackgroundLayerData();
    const auto image = CreateDefaultBackgroundImageData();
    // A depth that is not left to the default lets the tests tell this layer's stated value from a
    // default one.
    image->SetDepth(250);
    layers->PushBack(image);
    layers->PushBack(CreateDefaultBackgroundSwfGraphicsData());
    background->SetLayers(layers);
    document->SetBackground(background);
    document->SetBackgroundSound(CreateJustMaybeSoundData(*Sound(90, "https://example.org/music.mp3")));

    // The target g1 is the group added to the objects below, and the fade action's t1 is the line
    // inside that group. The ids must stay in step, because a test validates this document and
    // expects no error.
    const auto flyTo = CreateDefaultFlyToObjectData("g1");
    const auto actions = CreateEmptyArrayPathActionData();
    actions->PushBack(CreateDefaultFadeInObjectData("t1"));
    actions->PushBack(CreateDefaultZoomToOverviewData());
    flyTo->SetActions(actions);
    flyTo->SetNarrative(CreateJustMaybeNarrativeData(*CreateDefaultPlainTextNarrativeData("hello")));
    flyTo->SetSound(CreateJustMaybeSoundData(*Sound(12, "https://example.org/voice.mp3")));
    const auto path = CreateEmptyArrayPathStepData();
    path->PushBack(flyTo);
    path->PushBack(CreateDefaultFlyToOverviewData());
    document->SetPath(path);

    const auto overview = CreateDefaultOverviewData();
    overview->SetSmartStructure(CreateJustMaybeSmartStructureData(*CreateDefaultLinearSmartStructureData("lin")));
    document->SetOverview(overview);

    const auto objects = CreateEmptyArrayZObjectData();
    // Tests address these objects by position: the group is 0, its line is 1 and the square with
    // the chain structure is 2. Inserting an object earlier in the list would break them.
    objects->PushBack(document_testing::MakeObject({"group", "g1", {"t1"}}));
    objects->PushBack(document_testing::MakeObject({"line", "t1", {}}));
    const auto square = CreateDefaultZSquareData("sq");
    square->SetSmartStructure(CreateJustMaybeSmartStructureData(*CreateDefaultChainSmartStructureData("chain")));
    objects->PushBack(square);
    document->SetZObjects(objects);

    const auto logo = CreateDefaultLogoData();
    logo->SetAssetSourceFilename(CreateJustMaybeStringData("logo.png"));
    document->SetLogo(CreateJustMaybeLogoData(*logo));
    document->SetTemplateInfo(CreateJustMaybeTemplateInfoData(*CreateDefaultTemplateInfoData("base-1", "theme-2")));

    XFieldsData extra;
    // This name is no schema field, so it stays among the extension fields and shows whether
    // unknown data survives opening and editing.
    extra.Set("custom", Int(5));
    document->SetXFields(extra);
    return document;
}

TEST(DocumentRootTest, ADocumentFromTheDefaultsIsReadWholeThroughTheLiveRoot)
{
    const auto document = RichDocument();
    // Checks the data document before the session is made, so a fault in the fixture is not
    // mistaken for one in the live root. The root is validated again at the end.
    EXPECT_NO_THROW(Validate(document));
    OpenedDocument opened(*document);
    const auto root = opened.Root();

    EXPECT_EQ(root->GetAspectRatio().GetCode(), 2);
    EXPECT_EQ(root->GetAspectRatio().ToString(), "4:3");
    EXPECT_EQ(root->GetZavraType().GetCode(), 2) << "a document that states no kind";
    EXPECT_EQ(root->GetZavraType().ToString(), "kolvo");
    EXPECT_EQ(Names(root->GetXFields()), NameList{"custom"});

    const auto layers = root->GetBackground()->GetLayers();
    // The size is asserted first because the lines below index into the list. Both layers come
    // back in the order they were added, with the stated depth on the first.
    ASSERT_EQ(layers->Size(), 2u);
    EXPECT_EQ(layers->Get(0)->GetTag(), BackgroundLayerTag::BackgroundImage);
    EXPECT_EQ(layers->Get(0)->GetDepth(), 250.0);
    EXPECT_EQ(layers->Get(1)->GetTag(), BackgroundLayerTag::BackgroundSwfGraphics);
    EXPECT_EQ(root->GetBackground()->GetLayerType().ToString(), "opaque");
    EXPECT_EQ(root->GetBackgroundSound()->FromJust()->GetMediaLength(), 90);
    EXPECT_EQ(root->GetBackgroundSound()->FromJust()->GetOnlineAssetUrl()->FromJust(),
              "https://example.org/music.mp3");

    const auto path = root->GetPath();
    ASSERT_EQ(path->Size(), 2u);
    const auto first = path->Get(0);
    ASSERT_EQ(first->GetTag(), PathStepTag::FlyToObject);
    EXPECT_EQ(AsFlyToObject(first)->GetTarget(), "g1");
    const auto actions = first->GetActions();
    // The actions belong to the step and keep their own order: the fade comes first, then the zoom
    // to the overview.
    ASSERT_EQ(actions->Size(), 2u);
    EXPECT_EQ(actions->Get(0)->GetTag(), PathActionTag::FadeInObject);
    EXPECT_EQ(actions->Get(1)->GetTag(), PathActionTag::ZoomToOverview);
    const auto narrative = first->GetNarrative()->FromJust();
    ASSERT_EQ(narrative->GetTag(), NarrativeTag::PlainTextNarrative);
    EXPECT_EQ(Cast<IPlainTextNarrative>(narrative)->GetText(), "hello");
    EXPECT_EQ(first->GetSound()->FromJust()->GetMediaLength(), 12);
    EXPECT_EQ(path->Get(1)->GetTag(), PathStepTag::FlyToOverview);
    // The second step was given no narrative, so it must answer nothing and not repeat the text of
    // the step before it.
    EXPECT_FALSE(path->Get(1)->GetNarrative()->IsJust());

    EXPECT_EQ(root->GetLogo()->FromJust()->GetAssetSourceFilename()->FromJust(), "logo.png");
    EXPECT_EQ(root->GetTemplateInfo()->FromJust()->GetBaseId(), "base-1");
    EXPECT_EQ(root->GetTemplateInfo()->FromJust()->GetThemeId(), "theme-2");
    EXPECT_EQ(root->GetDocumentStyle()->GetStyleDeclarations()->Size(), 0u);

    const auto objects = root->GetZObjects();
    ASSERT_EQ(objects->Size(), 3u);
    EXPECT_EQ(objects->Get(0)->GetTag(), ZObjectTag::ZGroup);
    EXPECT_EQ(AsHasChildren(objects->Get(0))->GetChildren()->Get(0), "t1");
    EXPECT_EQ(objects->Get(1)->GetTag(), ZObjectTag::ZLine);
    EXPECT_NO_THROW(Validate(root));
}

TEST(DocumentRootTest, SmartStructureDefaultsReachTheSession)
{
    const auto document = RichDocument();
    OpenedDocument opened(*document);
    const auto root = opened.Root();

    // Linear: no baseline and 0.5 until stated, both phantom.
    const auto linear = Cast<ILinearSmartStructure>(root->GetOverview()->GetSmartStructure()->FromJust());
    // A failed cast gives a null pointer, so the test stops here before it is dereferenced.
    ASSERT_TRUE(linear);
    EXPECT_FALSE(linear->GetBaseline()->IsJust());
    EXPECT_EQ(linear->GetWidthUpscaleOnArcPercent(), 0.5);
    EXPECT_EQ(linear->GetChildren()->Size(), 0u);
    EXPECT_EQ(linear->GetId(), "lin");

    // Chain: the default data holds "id" and, among its phantom fields, the
    // defaults of "children" and "chainLinks"; the session holds them alike
    // (the chain has no properties), so its live GetXFields lists "id" as
    // its data's does, and each default is made present when first set.
    const auto square = Cast<ZSquare>(root->GetMutableZObjects()->GetMutable(2));
    ASSERT_TRUE(square);
    const auto chain = Cast<ChainSmartStructure>(square->GetMutableSmartStructure()->GetMutableElement());
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetChildren()->Size(), 0u);
    EXPECT_EQ(chain->GetChainLinks()->Size(), 0u);
    const auto maps = MapsOf(*chain->GetImplFields()->timeline->Get(Time::NOW));
    EXPECT_EQ(maps.fields, NameList{});
    EXPECT_EQ(maps.present, NameList{"id"});
    EXPECT_EQ(maps.phantom, (NameList{"chainLinks", "children"}));
    // Goes through the root again on each call and takes the read-only way to the square. The
    // names thus come from the document's current state and not from the mutable chain view used
    // for the edits.
    const auto listed = [&] {
        return Names(Cast<IZSquare>(root->GetZObjects()->Get(2))->GetSmartStructure()->FromJust()->GetXFields());
    };
    EXPECT_EQ(listed(), NameList{"id"});

    chain->SetChildren(*document_testing::Refs({"g1"}));
    EXPECT_EQ(opened.Now(), 2) << "the phantom children are made present, then set";
    EXPECT_EQ(Cast<IZSquare>(root->GetZObjects()->Get(2))->GetSmartStructure()->FromJust()->GetChildren()->Get(0),
              "g1");
    // The links were still phantom although the children had been made present, so each field pays
    // for its own promotion: two times for the first set and two for the second, from 0 to 4.
    chain->SetChainLinks(*document_testing::Refs({"g1"}));
    EXPECT_EQ(opened.Now(), 4) << "the phantom links are made present, then set";
    // Fetched after both edits, since a record read earlier would describe an earlier state. All
    // three names are now present and no phantom is left.
    const auto& now = static_cast<const XConstructorRecord&>(*chain->GetImplFields()->timeline->Get(Time::NOW));
    EXPECT_EQ(Names(*now.nonVanillaFields->Get(Time::NOW)->present), (NameList{"chainLinks", "children", "id"}));
    EXPECT_EQ(Names(*now.nonVanillaFields->Get(Time::NOW)->phantom), NameList{});
    EXPECT_EQ(listed(), (NameList{"chainLinks", "children", "id"}));
}

TEST(DocumentRootTest, TheDocumentKindIsPhantomUntilStated)
{
    struct Case {
        const char* stated; // nullptr: the document states none
        int code;
        std::string text;
        // The extension field names expected both from the data document and from the live root,
        // which must agree.
        NameList xfields;
    };
    // The first and third rows both answer kolvo with code 2, but only the row that states it
    // lists zavraType. A stated value equal to the default must remain distinguishable from an
    // absent one. The text classic has code 0 and is kept as written.
    const std::vector<Case> cases = {
        {nullptr, 2, "kolvo", {}},
        {"converted-from-core", 1, "converted-from-core", {"zavraType"}},
        {"kolvo", 2, "kolvo", {"zavraType"}},
        {"classic", 0, "classic", {"zavraType"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stated ? c.stated : "none");
        const auto document = CreateDefaultZavraData();
        if (c.stated) {
            XFieldsData stated;
            stated.Set("zavraType", KindValue(c.stated));
            document->SetXFields(stated);
        }
        EXPECT_EQ(Names(document->GetXFields()), c.xfields);
        OpenedDocument opened(*document);
        const auto root = opened.Root();
        EXPECT_EQ(root->GetZavraType().GetCode(), c.code);
        EXPECT_EQ(root->GetZavraType().ToString(), c.text);
        if (c.xfields.empty())
            EXPECT_EQ(root->GetXFields(), nullptr);
        else
            EXPECT_EQ(Names(root->GetXFields()), c.xfields);
        EXPECT_EQ(Names(*opened.Extension().present), c.xfields);
        // The kind sits in exactly one of the two maps: among the present fields when stated,
        // among the phantom ones when not.
        EXPECT_EQ(Names(*opened.Extension().phantom), c.stated ? NameList{} : NameList{"zavraType"});
    }

    // Setting the kind of a document that states none: the phantom field
    // becomes present by a head state, then the value is staged above it.
    const auto none = CreateDefaultZavraData();
    OpenedDocument opened(*none);
    const auto root = opened.Root();
    root->SetZavraType(ZavraType::FromString("converted-from-core"));
    EXPECT_EQ(opened.Now(), 1);
    // The clock stands at 1 for the promotion, while the value itself still waits in a single
    // pending stage. The getters below nevertheless answer the staged value at once.
    EXPECT_EQ(opened.session.GetTransientStages().size(), 1u);
    EXPECT_EQ(root->GetZavraType().GetCode(), 1);
    EXPECT_EQ(Names(root->GetXFields()), NameList{"zavraType"});
    // Builds a root view fixed at time 0 over the same context. The earlier time must still show
    // the kind as a default and list no extension fields, so neither the promotion nor the stage
    // may alter the past.
    EXPECT_EQ(zdom2::make_shared<Zavra>(Time(0), opened.context)->GetZavraType().ToString(), "kolvo");
    EXPECT_EQ(zdom2::make_shared<Zavra>(Time(0), opened.context)->GetXFields(), nullptr);
}

TEST(DocumentRootTest, EnumSetsStageAndFieldSetsAdvanceTheClock)
{
    OpenedDocument opened(*RichDocument());
    const auto root = opened.Root();

    root->SetAspectRatio(AspectRatio::FromString("16:9"));
    // The second set joins the stage the first one opened, so there is one stage and the clock
    // stays at 0. The last value wins for the live root, while a view fixed at time 0 keeps 4:3.
    root->SetAspectRatio(AspectRatio::FromString("custom"));
    EXPECT_EQ(opened.Now(), 0);
    EXPECT_EQ(opened.session.GetTransientStages().size(), 1u);
    EXPECT_EQ(root->GetAspectRatio().ToString(), "custom");
    EXPECT_EQ(zdom2::make_shared<Zavra>(Time(0), opened.context)->GetAspectRatio().ToString(), "4:3");

    // With a stage pending, a head state lands two times on.
    root->SetBackground(*CreateDefaultBackgroundData());
    // Flushing the pending stage takes time 1 and the new background takes time 2. The custom
    // aspect ratio must outlive the flush.
    EXPECT_EQ(opened.Now(), 2);
    EXPECT_EQ(root->GetBackground()->GetLayers()->Size(), 0u);
    EXPECT_EQ(root->GetAspectRatio().ToString(), "custom");
    // Without one, one time on.
    root->SetLogo(*CreateNothingMaybeLogoData());
    EXPECT_EQ(opened.Now(), 3);
    EXPECT_FALSE(root->GetLogo()->IsJust());
    root->SetPath(*CreateEmptyArrayPathStepData());
    root->SetZObjects(*CreateEmptyArrayZObjectData());
    root->SetTemplateInfo(*CreateNothingMaybeTemplateInfoData());
    root->SetBackgroundSound(*CreateNothingMaybeSoundData());
    root->SetOverview(*CreateDefaultOverviewData());
    root->SetDocumentStyle(*CreateDefaultDocumentStyleData());
    // Six field sets follow time 3 with no stage between them, each moving the clock by one: 3 + 6
    // = 9.
    EXPECT_EQ(opened.Now(), 9);
    EXPECT_EQ(root->GetPath()->Size(), 0u);
    EXPECT_EQ(root->GetZObjects()->Size(), 0u);
    EXPECT_FALSE(root->GetOverview()->GetSmartStructure()->IsJust());
    EXPECT_EQ(Names(root->GetXFields()), NameList{"custom"}) << "extension fields stay";

    // Two read-only getters: two objects over one timeline.
    const auto a = root->GetBackground();
    const auto b = root->GetBackground();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(Cast<Background>(a)->GetFields()->timeline.get(), Cast<Background>(b)->GetFields()->timeline.get());
    // A read-only child refuses changes.
    EXPECT_THROW(Cast<Background>(a)->SetLayerType(BackgroundLayerType::FromString("opaque")),
                 std::bad_function_call);
}

TEST(DocumentRootTest, AFrozenRootKeepsShowingItsTime)
{
    OpenedDocument opened(*RichDocument());
    const auto root = opened.Root();
    root->SetAspectRatio(AspectRatio::FromString("16:9"));
    root->SetBackground(*CreateDefaultBackgroundData()); // stage flushed, then time 2
    EXPECT_EQ(opened.Now(), 2);
    // No stage is pending at this point, because setting the background flushed it. The frozen
    // view therefore takes the current time, 2.
    const auto frozen = root->InternalFreeze();
    EXPECT_EQ(frozen->GetTime(), Time(2));

    // Later edits leave the frozen view and its children where they were.
    root->SetAspectRatio(AspectRatio::FromString("off"));
    root->SetZObjects(*CreateEmptyArrayZObjectData());
    root->GetMutablePath()->GetMutable(0)->GetMutableActions()->Remove(0);
    // From time 2 the aspect ratio is staged, the object set flushes it at 3 and lands at 4, and
    // removing an action lands at 5.
    EXPECT_EQ(opened.Now(), 5);
    EXPECT_EQ(frozen->GetAspectRatio().ToString(), "16:9");
    EXPECT_EQ(frozen->GetZObjects()->Size(), 3u);
    EXPECT_EQ(frozen->GetPath()->Get(0)->GetActions()->Size(), 2u);
    // Even the mutable getter of a frozen root reads the frozen time, so it still finds three
    // objects where the live root has none.
    EXPECT_EQ(frozen->GetMutableZObjects()->Size(), 3u);
    EXPECT_EQ(root->GetZObjects()->Size(), 0u);
    EXPECT_EQ(root->GetPath()->Get(0)->GetActions()->Size(), 1u);

    // It and what it hands out refuse every change.
    EXPECT_EQ(ErrorOf([&] { frozen->SetAspectRatio(AspectRatio::FromString("off")); }),
              "SetProductField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->SetLogo(*CreateNothingMaybeLogoData()); }),
              "SetProductField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->UpdateSelf(*CreateDefaultZavraData()); }), "UpdateSelf called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->GetMutableBackground()->SetLayerType(BackgroundLayerType::FromString("x")); }),
              "SetProductField called on frozen object");
    // A frozen root cannot be frozen again. The message carries the id of the root's timeline, so
    // it is assembled from the opened document.
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen Zavra with zdomId " + std::to_string(opened.timeline->zdomId));
    // The refused calls must leave no trace, so the clock is where the last successful edit put
    // it.
    EXPECT_EQ(opened.Now(), 5);
}

TEST(DocumentRootTest, UpdateSelfReplacesEverythingAndStaleChildViewsThrow)
{
    OpenedDocument opened(*RichDocument());
    const auto root = opened.Root();
    // A second root view taken before the replacement. It is read afterwards to show that the
    // update reaches the shared timeline and not just the view it was called on.
    const auto other = opened.Root();
    // This view and the objects view below are bound to the child timelines of the old document.
    // The replacement closes those timelines, so the views cannot follow the root to the new
    // children.
    const auto background = root->GetMutableBackground();
    const auto objects = root->GetMutableZObjects();
    const int rootId = opened.timeline->zdomId;

    const auto replacement = CreateDefaultZavraData();
    XFieldsData stated;
    stated.Set("zavraType", KindValue("converted-from-core"));
    replacement->SetXFields(stated);
    replacement->SetAspectRatio(AspectRatio::FromString("16:9"));
    root->UpdateSelf(*replacement);

    // The whole replacement is one step of the clock, and the root keeps its timeline and id. The
    // old children were last active at time 0, which is the time named in the error below.
    EXPECT_EQ(opened.Now(), 1);
    EXPECT_EQ(opened.timeline->zdomId, rootId);
    // Every live root view reads the new document.
    EXPECT_EQ(other->GetAspectRatio().ToString(), "16:9");
    EXPECT_EQ(other->GetZavraType().GetCode(), 1);
    EXPECT_EQ(Names(other->GetXFields()), NameList{"zavraType"});
    EXPECT_EQ(other->GetZObjects()->Size(), 0u);
    EXPECT_EQ(other->GetPath()->Size(), 0u);
    EXPECT_FALSE(other->GetLogo()->IsJust());
    EXPECT_FALSE(other->GetTemplateInfo()->IsJust());
    EXPECT_EQ(other->GetBackground()->GetLayers()->Size(), 0u);
    // Child views taken before read closed timelines.
    const std::string closed = "Queried time was Time::NOW, but object is not alive there. Last active time was 0";
    EXPECT_EQ(ErrorOf([&] { background->GetLayers(); }), closed);
    EXPECT_EQ(ErrorOf([&] { objects->Size(); }), closed);
    // The old document is still there at its time.
    EXPECT_EQ(zdom2::make_shared<Zavra>(Time(0), opened.context)->GetZObjects()->Size(), 3u);

    // A document that cannot be read changes nothing.
    const auto broken = CreateDefaultZavraData();
    XFieldsData bad;
    // The name background belongs to the schema, so this overwrites the background field itself
    // with a number. The update then fails while reading it, and the clock and the aspect ratio
    // must stay as they were.
    bad.Set("background", Int(3));
    broken->SetXFields(bad);
    EXPECT_EQ(ErrorOf([&] { root->UpdateSelf(*broken); }), "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    EXPECT_EQ(opened.Now(), 1);
    EXPECT_EQ(root->GetAspectRatio().ToString(), "16:9");
}

TEST(DocumentRootTest, AnExtensionFieldsPatchNamesTheRootAndTheField)
{
    OpenedDocument opened(*RichDocument());
    const auto fields = opened.Root()->GetMutableXFields();
    ASSERT_TRUE(fields);
    // A patch that replaces 5 by 6. The pointer is kept so that the test can check below that the
    // very same patch ends up inside the field patch.
    const XTypePatchPtr change(new XTypePatchReplace(
        zdom2::make_shared<XTypePatchReplace::Pair>(ToXType(Int(5)), ToXType(Int(6)))));
    // Neither the number passed here nor the time appears in the result: 0 and 7 must yield the
    // same record name, field name and inner patch.
    for (int ignored : {0, 7}) {
        const auto patch = fields->fieldPatchCallback("custom")(ignored, Time(3), change);
        ASSERT_TRUE(patch);
        // The kind is asserted before the unchecked cast below, which is valid for record field
        // patches only.
        ASSERT_EQ(patch->patch->GetKind(), XTypePatchKind::RECORD_FIELD);
        const auto& field = static_cast<const XTypePatchRecordField&>(*patch->patch);
        EXPECT_EQ(field.recordName, "zavra");
        EXPECT_EQ(field.fieldName, "custom");
        EXPECT_EQ(field.patch.get(), change.get());
    }

    // Without a generic patch maker and a typed one, lifting is refused.
    const auto lift = ImplHelper::FieldPatchMakers<ProductShape, ZavraPatch>(CreatePatch<shared_ptr<ZavraPatch>>(), 1,
                                                                              "zavra", Time(0), nullptr);
    // Making the lifter with empty patch makers is accepted; the exception comes when it is used
    // to lift a patch.
    EXPECT_THROW(lift("custom")(0, Time(0), change), std::bad_function_call);
}

// The zdomId of each of the root's field timelines.
int IdOf(const OpenedDocument& opened, const std::string& name)
{
    // Ids are read from the state at time 0, as the mirror made it. Schema fields are looked up
    // first, then the present extension fields, then the phantom ones; a name found in none makes
    // at() throw.
    const XProductRecord& record = opened.Record(Time(0));
    if (record.fields->count(name) != 0)
        return record.fields->at(name)->zdomId;
    const NonVanillaFields& extension = opened.Extension(Time(0));
    return (extension.present->count(name) ? extension.present : extension.phantom)->at(name)->zdomId;
}

TEST(DocumentRootMirrorTest, FieldsTakeTheirIdsInTheGettersOrder)
{
    const auto document = RichDocument();
    OpenedDocument opened(*document);
    EXPECT_EQ(IdOf(opened, "aspectRatio"), 0);
    // The layer type has id 1, the next one after the aspect ratio's 0, so it is numbered before
    // the background that contains it. Inner timelines draw their ids before the timeline around
    // them.
    const auto& background = static_cast<const XProductRecord&>(*opened.Record().fields->at("background")->Get(Time(0)));
    EXPECT_EQ(background.fields->at("layerType")->zdomId, 1);

    // The kind is numbered between the path and the template information although it is stored
    // with the extension fields. The order of the getters decides the ids, not the map a field
    // lands in.
    const NameList order = {"aspectRatio", "background", "backgroundSound", "documentStyle", "logo",
                            "overview",    "path",       "zavraType",       "templateInfo",  "zObjects"};
    // Neighbours are compared with less-than and not by fixed differences, because a field with
    // parts inside uses up several ids.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(IdOf(opened, order[i - 1]), IdOf(opened, order[i])) << order[i - 1] << " before " << order[i];
    // "zavraType" makes one timeline (its value is a leaf).
    EXPECT_EQ(IdOf(opened, "zavraType"), IdOf(opened, "path") + 1);
    // Nine and not ten, since the kind is kept out of the schema map.
    EXPECT_EQ(opened.Record().fields->size(), 9u);

    // The extension-field timeline is the run's last id, the root's own
    // the next; nothing else was drawn.
    const int extension = opened.Record().nonVanillaFields->zdomId;
    EXPECT_GT(extension, IdOf(opened, "zObjects"));
    EXPECT_GT(extension, IdOf(opened, "custom"));
    EXPECT_EQ(opened.timeline->zdomId, extension + 1);
    // If the extension timeline has id n, the root has n + 1 and the next free id is n + 2. An
    // extra timeline made during opening would break one of these equalities.
    EXPECT_EQ(opened.session.NextZdomId(), extension + 2);
    // Opening the document leaves a single frame from time 0 to the open end, for the root and for
    // each of its fields. A second frame would mean that opening counted as an edit.
    EXPECT_EQ(opened.timeline->frames.size(), 1u);
    EXPECT_EQ(opened.timeline->frames[0].start, Time(0));
    EXPECT_EQ(opened.timeline->frames[0].end, Time::NOW);
    for (const auto& [name, field] : *opened.Record().fields) {
        SCOPED_TRACE(name);
        ASSERT_EQ(field->frames.size(), 1u);
        EXPECT_EQ(field->frames[0].start, Time(0));
        EXPECT_EQ(field->frames[0].end, Time::NOW);
    }
}

TEST(DocumentRootMirrorTest, TheKindLandsInThePresentOrThePhantomMapOnce)
{
    // The mirror needs a session as the source of its ids but no opened document, so the records
    // can be examined directly.
    SessionImpl session;
    // Joins the enum's name and text, so that one comparison checks both. The cast is unchecked
    // and expects a timeline that holds an enum at time 0.
    const auto kindOf = [](const shared_ptr<RecordTimeline>& timeline) {
        const auto& value = static_cast<const XEnumRecord&>(*timeline->Get(Time(0)));
        return value.name + ":" + value.value;
    };

    // No view: nine schema fields, only the kind's default.
    const auto plain = MirrorZavra(session, Time(0), *CreateDefaultZavraData());
    const auto& record = static_cast<const XProductRecord&>(*plain);
    EXPECT_EQ(Names(*record.fields), (NameList{"aspectRatio", "background", "backgroundSound", "documentStyle",
                                               "logo", "overview", "path", "templateInfo", "zObjects"}));
    const NonVanillaFields& none = *record.nonVanillaFields->Get(Time(0));
    EXPECT_TRUE(none.present->empty());
    ASSERT_EQ(Names(*none.phantom), NameList{"zavraType"});
    EXPECT_EQ(kindOf(none.phantom->at("zavraType")), "ZavraType:kolvo");

    // Stated with an unknown field beside it.
    const auto stated = CreateDefaultZavraData();
    XFieldsData extra;
    extra.Set("zavraType", KindValue("converted-from-core"));
    // An unknown field beside the kind shows that both land in the present map and that stating
    // the kind leaves no default behind in the phantom one.
    extra.Set("zeta", Str("kept"));
    stated->SetXFields(extra);
    const auto statedRecord = MirrorZavra(session, Time(0), *stated);
    const auto& withKind = static_cast<const XProductRecord&>(*statedRecord);
    const NonVanillaFields& both = *withKind.nonVanillaFields->Get(Time(0));
    EXPECT_EQ(Names(*both.present), (NameList{"zavraType", "zeta"}));
    EXPECT_TRUE(both.phantom->empty());
    EXPECT_EQ(kindOf(both.present->at("zavraType")), "ZavraType:converted-from-core");
    EXPECT_EQ(withKind.fields->size(), 9u);

    // A live view that lists schema names (its flag set): they are mirrored
    // once, from their getters, into the field map.
    OpenedDocument opened(*stated);
    const auto flagged = zdom2::make_shared<Zavra>(
        Time::NOW, zdom2::make_shared<ImplFields<ZavraPatch>>(opened.timeline, &opened.session, [] {},
                                                              RootPatchMakers(), true));
    const NameList listed = Names(flagged->GetXFields());
    // Makes sure that the flagged view really lists a schema name. Without this the checks below
    // would pass even if nothing had to be kept from being mirrored twice.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "path"), listed.end());
    const auto again = MirrorZavra(opened.session, Time(0), *flagged);
    const auto& mirrored = static_cast<const XProductRecord&>(*again);
    // The field map still has nine entries, and the present map holds the kind and the unknown
    // field but none of the listed schema names.
    EXPECT_EQ(mirrored.fields->size(), 9u);
    EXPECT_EQ(Names(*mirrored.nonVanillaFields->Get(Time(0))->present), (NameList{"zavraType", "zeta"}));
}

TEST(DocumentRootMirrorTest, AFailureInsideTheBackgroundKeepsTheIdsDrawn)
{
    const auto broken = CreateDefaultZavraData();
    XFieldsData bad;
    bad.Set("background", Int(3));
    broken->SetXFields(bad);
    SessionImpl session;
    EXPECT_EQ(ErrorOf([&] { MirrorZavra(session, Time(0), *broken); }),
              "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    // The aspect ratio drew id 0 before the background failed, so the next id is 1. A failed
    // mirror does not give its ids back, and the background drew none before the error.
    EXPECT_EQ(session.NextZdomId(), 1) << "the aspect ratio's timeline only";
}

TEST(DocumentRecordMirrorTest, ConnectorEndsAndSoundsKeepTheirFieldsApart)
{
    SessionImpl session;
    const auto end = MirrorConnectorEnd(session, Time(0), *CreateDefaultConnectorEndData("frame-1"));
    const auto& endRecord = static_cast<const XProductRecord&>(*end);
    EXPECT_EQ(endRecord.name, "connectorEnd");
    ASSERT_EQ(Names(*endRecord.fields), NameList{"target"});
    const auto& target = *endRecord.fields->at("target")->Get(Time(0));
    // The target is stored as a reference and not as a plain string, and the tag is asserted
    // before the cast that depends on it.
    ASSERT_EQ(target.GetTag(), XTypeTag::REF);
    EXPECT_EQ(static_cast<const XRefRecord&>(target).value, "frame-1");

    const auto sound = CreateDefaultSoundData();
    XFieldsData extra;
    // The name loop is not among the sound's six schema fields, so it must come out in the present
    // extension map while the field map stays at those six.
    extra.Set("loop", Bool(true));
    sound->SetXFields(extra);
    const auto soundRecord = MirrorSound(session, Time(0), *sound);
    const auto& product = static_cast<const XProductRecord&>(*soundRecord);
    EXPECT_EQ(Names(*product.fields), (NameList{"assetSourceFilename", "audioType", "mediaLength", "offlineAssetId",
                                                "onlineAssetId", "onlineAssetUrl"}));
    EXPECT_EQ(Names(*product.nonVanillaFields->Get(Time(0))->present), NameList{"loop"});
    EXPECT_TRUE(product.nonVanillaFields->Get(Time(0))->phantom->empty());
}

shared_ptr<ZavraData> Over(const shared_ptr<XTypeData>& value)
{
    // Wraps the value as it is, without checking that it is a record; a wrong value is refused at
    // the first access. The no-op hook lets every change through.
    return zdom2::make_shared<ZavraData>(value, NoOpChangeHook);
}

TEST(ZavraDataTest, FieldSetsAndTheirSharing)
{
    const auto root = CreateDefaultZavraData();
    // Taken once and read again after the edits. It sees them because the setters change this
    // record in place and do not replace it.
    const auto& value = static_cast<const XProductData&>(*root->GetXTypeData());
    EXPECT_EQ(root->GetXFields(), nullptr);

    // A stated kind and an unknown field are extension fields; a schema
    // name replaces its field and is none.
    XFieldsData extra;
    extra.Set("zavraType", KindValue("converted-from-core"));
    extra.Set("unknown", Int(1));
    // The third entry uses a schema name, so it sets the logo itself. The extension names listed
    // afterwards are therefore just the other two.
    extra.Set("logo", CreateJustMaybeLogoData(*CreateDefaultLogoData())->GetXTypeData());
    root->SetXFields(extra);
    EXPECT_EQ(Names(root->GetXFields()), (NameList{"unknown", "zavraType"}));
    EXPECT_TRUE(root->GetLogo()->IsJust());
    EXPECT_EQ(value.phantomFields->values.count("zavraType"), 0u);

    // SetZavraType makes the field present.
    const auto plain = CreateDefaultZavraData();
    plain->SetZavraType(ZavraType::FromString("converted-from-core"));
    EXPECT_EQ(Names(plain->GetXFields()), NameList{"zavraType"});
    EXPECT_EQ(plain->GetZavraType().GetCode(), 1);

    // Two data roots over one record see each other's sets; a logo view
    // taken before a set keeps the old value.
    const auto twin = Over(root->GetXTypeData());
    const auto logoBefore = twin->GetLogo();
    root->SetLogo(CreateNothingMaybeLogoData());
    EXPECT_FALSE(twin->GetLogo()->IsJust());
    EXPECT_TRUE(logoBefore->IsJust());
    // Each getter call hands out a new object, so identity of the returned pointers says nothing
    // about identity of the data.
    EXPECT_NE(root->GetBackground().get(), root->GetBackground().get());

    // Children handed out refuse changes and leave the record alone.
    const auto background = Cast<BackgroundData>(root->GetBackground());
    // A child read from the data root cannot be used to edit the document. The throw has to come
    // before anything is written, as the unchanged layer type below confirms.
    EXPECT_THROW(background->SetLayerType(BackgroundLayerType::FromString("multiply")), std::bad_function_call);
    EXPECT_EQ(root->GetBackground()->GetLayerType().ToString(), "opaque");

    // A hook that refuses leaves the field as it was.
    const auto refusing = zdom2::make_shared<ZavraData>(root->GetXTypeData(), std::function<void()>());
    EXPECT_THROW(refusing->SetAspectRatio(AspectRatio::FromString("4:3")), std::bad_function_call);
    EXPECT_EQ(root->GetAspectRatio().ToString(), "off");
}

TEST(ZavraDataTest, AValueThatIsNoRecordIsRefusedByEveryAccess)
{
    // Tries two values that are not records, an enum and an empty value. Each getter and setter
    // below must refuse them with the same text, so the record check has to come before any field
    // is looked up.
    for (const auto& value : {Enum("ZavraType", "kolvo"), Empty()}) {
        const auto root = Over(value);
        const std::string text = "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD";
        EXPECT_EQ(ErrorOf([&] { root->GetAspectRatio(); }), text);
        EXPECT_EQ(ErrorOf([&] { root->GetZavraType(); }), text);
        EXPECT_EQ(ErrorOf([&] { root->GetBackground(); }), text);
        EXPECT_EQ(ErrorOf([&] { root->GetPath(); }), text);
        EXPECT_EQ(ErrorOf([&] { root->GetZObjects(); }), text);
        EXPECT_EQ(ErrorOf([&] { root->GetXFields(); }), text);
        EXPECT_EQ(ErrorOf([&] { root->SetXFields(XFieldsData()); }), text);
        EXPECT_EQ(ErrorOf([&] { root->SetLogo(CreateNothingMaybeLogoData()); }), text);
    }
    // An enum field holding another kind, and a missing field.
    const auto odd = Over(Record("zavra", {{"aspectRatio", Int(1)}}));
    EXPECT_EQ(ErrorOf([&] { odd->GetAspectRatio(); }), "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM");
    EXPECT_EQ(ErrorOf([&] { odd->GetPath(); }), "Field path not present and has no default");
}

}  // namespace document_root_test
} // namespace zdom2
