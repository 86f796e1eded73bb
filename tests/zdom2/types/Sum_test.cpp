// The generated sum types (background layers, narratives, path actions)
// live over a real session and as data: kind choice by constructor name,
// the constructor-field accessors (staged single values, head-state
// optionals, frozen and read-only views, phantom fields made present),
// patches refused, freezing, and the name sets that decide what the data
// GetXFields shows. Expectations are written out from the kind, field and
// name-set tables of the layers, narratives and actions.

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "types/SumTestSupport.h"
#include "zdom2/mirror/MirrorBackgroundLayer.h"
#include "zdom2/mirror/MirrorNarrative.h"
#include "zdom2/mirror/MirrorPathAction.h"
#include "zdom2/types/BackgroundImage.h"
#include "zdom2/types/BackgroundImageData.h"
#include "zdom2/types/BackgroundLayerXConstructor.h"
#include "zdom2/types/BackgroundLayerXConstructorData.h"
#include "zdom2/types/BackgroundSwfGraphics.h"
#include "zdom2/types/BackgroundSwfGraphicsData.h"
#include "zdom2/types/FadeInObject.h"
#include "zdom2/types/FadeInObjectData.h"
#include "zdom2/types/FadeOutObject.h"
#include "zdom2/types/FadeOutObjectData.h"
#include "zdom2/types/MaybeNarrativeData.h"
#include "zdom2/types/MaybeRectangleData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/NarrativeXConstructor.h"
#include "zdom2/types/NarrativeXConstructorData.h"
#include "zdom2/types/PathActionXConstructor.h"
#include "zdom2/types/PathActionXConstructorData.h"
#include "zdom2/types/PlainTextNarrative.h"
#include "zdom2/types/PlainTextNarrativeData.h"
#include "zdom2/types/ZoomToObject.h"
#include "zdom2/types/ZoomToObjectData.h"
#include "zdom2/types/ZoomToOverview.h"
#include "zdom2/types/ZoomToOverviewData.h"

namespace zdom2 {
namespace sum_test {

using namespace record_testing;
using namespace sum_testing;
using test_support::ErrorOf;

// The pointer form of dynamic_cast gives null on a mismatch where the reference form would throw,
// so a wrong class shows up as a failed expectation. The rows take the address of an
// instantiation, so both T and the interface type are spelled out there, as in
// &IsA<BackgroundImage, L>.
template <typename T, typename I>
bool IsA(const I& value) {
    return dynamic_cast<const T*>(&value) != nullptr;
}

// One kind of a sum: the constructor name a value carries, its fields,
// and what Create must give for it, live and as data.
template <typename I>
struct KindRow {
    std::string constructor;
    Fields fields;
    // Kept as int because each sum has its own tag enum while this row type is shared by all
    // three; CheckCreate casts GetTag() before comparing. In the rows below the generic kind takes
    // the number after the named kinds: 2 for layers, 1 for narratives, 4 for actions.
    int tag;
    // The expected class differs from row to row at run time, so it cannot be a template argument
    // of CheckCreate. Plain function pointers to IsA instantiations carry it instead, one for the
    // live class and one for the data class.
    bool (*liveClass)(const I&);
    bool (*dataClass)(const I&);
    // True makes CheckCreate also read the constructor name back through the generic interface. It
    // has to agree with the two class tests, since GenericName throws on a value of a named kind.
    bool generic;
};

// The generic kind's own name reader, live or data.
template <typename Generic, typename I>
std::string GenericName(const I& value) {
    // The reference cast throws std::bad_cast if the value is not generic, so CheckCreate calls
    // this only for rows marked generic.
    return dynamic_cast<const Generic&>(value).GetConstructorName();
}

template <typename Live, typename Data, typename GenericInterface, typename I>
void CheckCreate(const std::string& typeName, const std::vector<KindRow<I>>& rows,
                 shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const I&)) {
    for (const KindRow<I>& row : rows) {
        // Two rows of one table may share a constructor name, as "backgroundImage" and
        // "zoomToObject" do, so the trace alone does not tell them apart; the expected tag does.
        SCOPED_TRACE(row.constructor);
        const shared_ptr<Data> data = Data::Create(Constructor(typeName, row.constructor, row.fields), NoOpChangeHook);
        EXPECT_EQ(static_cast<int>(data->GetTag()), row.tag);
        EXPECT_TRUE(row.dataClass(*data));
        const shared_ptr<I> dataInterface = Data::ToInterfacePtr(data);
        // The interface pointer must point into the same object, not at a copy, so a change made
        // through one would be seen through the other.
        EXPECT_EQ(dataInterface.get(), static_cast<const I*>(data.get()));
        // Two owners are expected, data and dataInterface. Any further copy of the pointer taken
        // above this line would break the count, so keep the order when adding checks.
        EXPECT_EQ(data.use_count(), 2);

        // The mirror turns the data into a session record, and the live factory then has only that
        // record to choose from. The tag expected below is the same one the data gave.
        Opened<I, Live, typename Live::Patch> opened(*dataInterface, mirror);
        const shared_ptr<Live> live = Live::Create(Time::NOW, opened.Editable());
        EXPECT_EQ(static_cast<int>(live->GetTag()), row.tag);
        EXPECT_TRUE(row.liveClass(*live));
        const shared_ptr<I> liveInterface = Live::ToInterfacePtr(live);
        EXPECT_EQ(liveInterface->GetTag(), live->GetTag());
        // Again two owners, live and liveInterface: neither the session nor the context holds on
        // to the view that Create returned.
        EXPECT_EQ(live.use_count(), 2);
        if (row.generic) {
            EXPECT_EQ(GenericName<GenericInterface>(*data), row.constructor);
            EXPECT_EQ(GenericName<GenericInterface>(*live), row.constructor);
        }
    }
}

// The tables pair each named kind with near misses: another name, another letter case, or the
// right name without the fields the kind needs. The near misses must land in the generic kind
// rather than throw, and must keep the name they came with.
TEST(SumTest, CreatePicksTheKindByConstructorNameLiveAndAsData) {
    using L = IBackgroundLayer;
    // Only two of the layer fields are given. That is enough here because the generic kind asks
    // for no particular field.
    Fields unknownLayer = {{"depth", Dbl(3.0)}, {"width", Dbl(5.0)}};
    CheckCreate<BackgroundLayer, BackgroundLayerData, IBackgroundLayerXConstructor>(
        "backgroundLayer",
        std::vector<KindRow<L>>{
            {"backgroundImage", ImageFields(), 0, &IsA<BackgroundImage, L>, &IsA<BackgroundImageData, L>, false},
            {"backgroundSwfGraphics", SwfFields(), 1, &IsA<BackgroundSwfGraphics, L>,
             &IsA<BackgroundSwfGraphicsData, L>, false},
            {"backgroundVideo", unknownLayer, 2, &IsA<BackgroundLayerXConstructor, L>,
             &IsA<BackgroundLayerXConstructorData, L>, true},
            {"", {}, 2, &IsA<BackgroundLayerXConstructor, L>, &IsA<BackgroundLayerXConstructorData, L>, true},
            // Names compare byte for byte.
            {"BackgroundImage", ImageFields(), 2, &IsA<BackgroundLayerXConstructor, L>,
             &IsA<BackgroundLayerXConstructorData, L>, true},
            // A kind's name without all its properties: generic, name kept.
            {"backgroundImage", LayerFields(), 2, &IsA<BackgroundLayerXConstructor, L>,
             &IsA<BackgroundLayerXConstructorData, L>, true},
        },
        &MirrorBackgroundLayer);

    using N = INarrative;
    // "richTextNarrative" carries a field that the named kind does not know, and still becomes a
    // generic value with tag 1.
    CheckCreate<Narrative, NarrativeData, INarrativeXConstructor>("narrative",
                                                                  std::vector<KindRow<N>>{
                                                                      {"plainTextNarrative",
                                                                       {{"text", Str("hello")}},
                                                                       0,
                                                                       &IsA<PlainTextNarrative, N>,
                                                                       &IsA<PlainTextNarrativeData, N>,
                                                                       false},
                                                                      {"richTextNarrative",
                                                                       {{"runs", Int(2)}},
                                                                       1,
                                                                       &IsA<NarrativeXConstructor, N>,
                                                                       &IsA<NarrativeXConstructorData, N>,
                                                                       true},
                                                                  },
                                                                  &MirrorNarrative);

    using A = IPathAction;
    // CheckCreate passes no phantom fields, so "narrative" has to stand among the present ones
    // here, unlike in values built with Action. The later "zoomToObject" row with no fields at all
    // shows the other side: without them the same name gives tag 4, the generic kind.
    const Fields target = {{"target", Ref("frame-1")}, {"narrative", Nothing()}};
    CheckCreate<PathAction, PathActionData, IPathActionXConstructor>(
        "pathAction",
        std::vector<KindRow<A>>{
            {"fadeInObject", target, 0, &IsA<FadeInObject, A>, &IsA<FadeInObjectData, A>, false},
            {"fadeOutObject", target, 1, &IsA<FadeOutObject, A>, &IsA<FadeOutObjectData, A>, false},
            {"zoomToObject", target, 2, &IsA<ZoomToObject, A>, &IsA<ZoomToObjectData, A>, false},
            {"zoomToOverview", {{"narrative", Nothing()}}, 3, &IsA<ZoomToOverview, A>, &IsA<ZoomToOverviewData, A>,
             false},
            {"zoomToObject", {}, 4, &IsA<PathActionXConstructor, A>, &IsA<PathActionXConstructorData, A>, true},
            {"spinObject",
             {{"narrative", Nothing()}, {"turns", Int(3)}},
             4,
             &IsA<PathActionXConstructor, A>,
             &IsA<PathActionXConstructorData, A>,
             true},
        },
        &MirrorPathAction);
}

// A session value built by hand, with no field: a sum-type record of any
// type name, or a record of another kind.
shared_ptr<RecordTimeline> HandMadeValue(const shared_ptr<XTypeRecord>& record) {
    // The timeline begins at time 0, which is what makes a read at Time(-5) fail further down. No
    // mirror is involved, so a record can be given a shape that the mirror functions would not
    // produce.
    return zdom2::make_shared<RecordTimeline>(Time(0), record, 1);
}

// Both field sets are empty but not null, so a lookup by name runs to its end and reports the
// field as neither present nor phantom instead of meeting a null set.
shared_ptr<NonVanillaFieldsTimeline> NoExtensionFields() {
    return zdom2::make_shared<NonVanillaFieldsTimeline>(
        Time(0),
        zdom2::make_shared<NonVanillaFields>(zdom2::make_shared<XFieldsRecord>(), zdom2::make_shared<XFieldsRecord>()),
        0);
}

// Separates what the factories read from what they ignore. The type name "zObject" matches no sum
// and is still accepted, whereas a record of another kind is refused whatever its name says.
TEST(SumTest, OnlyTheConstructorNameDecidesAndOtherValuesAreRefused) {
    SessionImpl session;
    // The type name is not read; a value that lacks the kind's properties
    // stays the generic kind, live and as data.
    const auto odd = HandMadeValue(shared_ptr<XTypeRecord>(new XConstructorRecord(
        "zObject", "backgroundImage", zdom2::make_shared<XFieldsRecord>(), NoExtensionFields())));
    // The context holds a bare pointer to the session, so the session must be declared first and
    // outlive it. The same context is used again at the end for the read before time 0.
    const auto ctx = zdom2::make_shared<ImplFields<BackgroundLayerPatch>>(odd, &session);
    EXPECT_EQ(BackgroundLayer::Create(Time::NOW, ctx)->GetTag(), BackgroundLayerTag::BackgroundLayerXConstructor);
    // The same odd type name with the full set of image fields gives the image kind, so it is the
    // lack of fields, not the type name, that made the value above generic.
    EXPECT_EQ(BackgroundLayerData::Create(Constructor("zObject", "backgroundImage", ImageFields()), NoOpChangeHook)
                  ->GetTag(),
              BackgroundLayerTag::BackgroundImage);
    EXPECT_EQ(BackgroundLayerData::Create(Constructor("zObject", "backgroundImage", {}), NoOpChangeHook)->GetTag(),
              BackgroundLayerTag::BackgroundLayerXConstructor);

    // A record value is not a layer.
    const auto product = HandMadeValue(shared_ptr<XTypeRecord>(
        new XProductRecord("backgroundImage", zdom2::make_shared<XFieldsRecord>(), NoExtensionFields())));
    // The product record bears the name of a layer kind, yet the record's own tag is checked
    // before a kind is chosen. The live and the data factory word the refusal alike except for the
    // helper's name at its start.
    EXPECT_EQ(ErrorOf([&] {
                  PathAction::Create(Time::NOW, zdom2::make_shared<ImplFields<PathActionPatch>>(product, &session));
              }),
              "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    EXPECT_EQ(ErrorOf([] { NarrativeData::Create(Record("plainTextNarrative", {}), NoOpChangeHook); }),
              "DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    // Null is refused with a standard exception type of its own, so the test looks at the type and
    // not at a text.
    EXPECT_THROW(NarrativeData::Create(nullptr, NoOpChangeHook), std::invalid_argument);
    // A layer that did not exist yet at the asked time.
    EXPECT_EQ(ErrorOf([&] { BackgroundLayer::Create(Time(-5), ctx); }).rfind("Timeline is not active", 0), 0u);
}

// Each row takes one value through data, mirror and live factory and then applies a patch, so the
// text that comes back also proves which class the factory picked. The rows named "x" have no
// fields and reach the generic class of their sum.
TEST(SumTest, PatchesAreRefusedWithTheKindsOwnText) {
    struct Row {
        std::string type, constructor;
        Fields fields;
        std::string text;
        // The three sums have unrelated interfaces and patch types. Erasing them behind one
        // signature lets a single table and a single loop serve all ten rows.
        std::function<void(const shared_ptr<XTypeData>&, SessionImpl&)> apply;
    };
    // The session comes from the caller instead of from an Opened helper, so the loop can still
    // look at its time after the exception has unwound this lambda. The patch is null on purpose:
    // the refusal must come whatever the patch holds.
    const auto layer = [](const shared_ptr<XTypeData>& value, SessionImpl& session) {
        const auto data = BackgroundLayerData::Create(value, NoOpChangeHook);
        const auto timeline = MakeTimeline<IBackgroundLayer>(
            session, MirrorFunction<IBackgroundLayer>(&MirrorBackgroundLayer), Time(0), *data);
        BackgroundLayer::Create(Time::NOW, zdom2::make_shared<ImplFields<BackgroundLayerPatch>>(timeline, &session))
            ->ApplyPatch(nullptr);
    };
    const auto narrative = [](const shared_ptr<XTypeData>& value, SessionImpl& session) {
        const auto data = NarrativeData::Create(value, NoOpChangeHook);
        const auto timeline =
            MakeTimeline<INarrative>(session, MirrorFunction<INarrative>(&MirrorNarrative), Time(0), *data);
        Narrative::Create(Time::NOW, zdom2::make_shared<ImplFields<NarrativePatch>>(timeline, &session))
            ->ApplyPatch(nullptr);
    };
    const auto action = [](const shared_ptr<XTypeData>& value, SessionImpl& session) {
        const auto data = PathActionData::Create(value, NoOpChangeHook);
        const auto timeline =
            MakeTimeline<IPathAction>(session, MirrorFunction<IPathAction>(&MirrorPathAction), Time(0), *data);
        PathAction::Create(Time::NOW, zdom2::make_shared<ImplFields<PathActionPatch>>(timeline, &session))
            ->ApplyPatch(nullptr);
    };
    const Fields target = {{"target", Ref("t")}, {"narrative", Nothing()}};
    const std::vector<Row> rows = {
        {"backgroundLayer", "backgroundImage", ImageFields(), "STRIPPED function BackgroundImage::ApplyPatch", layer},
        {"backgroundLayer", "backgroundSwfGraphics", SwfFields(), "STRIPPED function BackgroundSwfGraphics::ApplyPatch",
         layer},
        {"backgroundLayer", "x", {}, "STRIPPED function BackgroundLayerXConstructor::ApplyPatch", layer},
        {"narrative",
         "plainTextNarrative",
         {{"text", Str("a")}},
         "STRIPPED function PlainTextNarrative::ApplyPatch",
         narrative},
        {"narrative", "x", {}, "STRIPPED function NarrativeXConstructor::ApplyPatch", narrative},
        {"pathAction", "fadeInObject", target, "STRIPPED function FadeInObject::ApplyPatch", action},
        {"pathAction", "fadeOutObject", target, "STRIPPED function FadeOutObject::ApplyPatch", action},
        {"pathAction", "zoomToObject", target, "STRIPPED function ZoomToObject::ApplyPatch", action},
        {"pathAction", "zoomToOverview", {{"narrative", Nothing()}}, "STRIPPED function ZoomToOverview::ApplyPatch",
         action},
        {"pathAction", "x", {}, "STRIPPED function PathActionXConstructor::ApplyPatch", action},
    };
    for (const Row& row : rows) {
        // A new session for each row keeps the time check below independent of the rows before it.
        SessionImpl session;
        EXPECT_EQ(ErrorOf([&] { row.apply(Constructor(row.type, row.constructor, row.fields), session); }), row.text);
        // The value was mirrored at time 0 and the clock is still there, so neither building the
        // view nor the refused patch has moved the session on.
        EXPECT_EQ(session.GetTime().Value(), 0);
    }
}

using ImageOpened = Opened<IBackgroundLayer, BackgroundImage, BackgroundLayerPatch>;

// Built as the kind class directly rather than through the factory, so the result has the static
// type BackgroundImageData and no cast is needed where it is passed to UpdateSelf or to Opened.
shared_ptr<BackgroundImageData> DefaultImage() {
    return zdom2::make_shared<BackgroundImageData>(Layer("backgroundImage", ImageFields()), NoOpChangeHook);
}

// Follows the session clock through two ways of writing. A single value waits in a stage and
// leaves the time alone; an optional is written at once as a new state, which first forces pending
// stages out. The expected times run 0, 2, 4 and 5, and each depends on the calls before it, so a
// step added in the middle shifts the later numbers.
TEST(SumTest, SingleValuesAreStagedAndOptionalsAreHeadStates) {
    ImageOpened opened(*DefaultImage(), &MirrorBackgroundLayer);
    const auto live = opened.LiveView();
    const auto atStart = live->InternalFreeze();

    // Two staged sets before the time moves: one stage, the second value.
    live->SetDepth(5.0);
    // Setting the same field again replaces the pending value: one stage remains and 6.0 is read
    // back. The hook still runs for both calls, which counts toward the five changes checked
    // below.
    live->SetDepth(6.0);
    EXPECT_EQ(live->GetDepth(), 6.0);
    EXPECT_EQ(opened.Now(), 0);
    EXPECT_EQ(opened.session.GetTransientStages().size(), 1u);
    // The frozen view was taken at time 0 and does not look at stages, so it keeps the default
    // depth of 1000.
    EXPECT_EQ(atStart->GetDepth(), 1000.0);

    // An optional is never staged: with a stage pending it lands at time
    // + 2, after the flush.
    live->SetMask(*CreateJustMaybeRectangleData(zavra::Rectangle{1, 2, 3, 4}));
    // The pending depth is flushed as time 1 and the mask then lands as time 2. The two views at
    // Time(1) below check that order: there the depth is already 6.0 but the mask is still
    // nothing.
    EXPECT_EQ(opened.Now(), 2);
    EXPECT_FALSE(opened.session.HasTransientStages());
    EXPECT_TRUE(live->GetMask()->IsJust());
    EXPECT_EQ(zdom2::make_shared<BackgroundImage>(Time(1), opened.Editable())->GetDepth(), 6.0);
    EXPECT_FALSE(zdom2::make_shared<BackgroundImage>(Time(1), opened.Editable())->GetMask()->IsJust());
    live->SetOnlineAssetUrl(*CreateJustMaybeStringData("https://example.invalid/a.png"));
    live->SetOnlineAssetUrl(*CreateNothingMaybeStringData());
    // Two more optional sets with nothing pending cost one step each, 2 to 3 to 4. Setting the
    // field back to nothing is a change like any other and is not merged with the set before it.
    EXPECT_EQ(opened.Now(), 4);
    // Two depth sets, one mask set and two URL sets make five. The hook counts calls, not time
    // steps, of which there have been four.
    EXPECT_EQ(opened.changes, 5);

    // The other single values stage alike.
    live->SetIsFlipped(true);
    live->SetLocalToWorld(zavra::Transform2D(1, 2, 3, 0.5));
    live->SetWidth(640);
    EXPECT_EQ(opened.Now(), 4);
    // Stages are kept per field, so three different fields give three stages, where the two depth
    // sets above gave one.
    EXPECT_EQ(opened.session.GetTransientStages().size(), 3u);
    EXPECT_TRUE(live->GetIsFlipped());
    EXPECT_EQ(live->GetLocalToWorld().scale, 3.0);
    EXPECT_EQ(live->GetWidth(), 640.0);
    const auto frozen = live->InternalFreeze();
    // Freezing has to flush first, or the frozen view would miss the pending values. All three
    // stages go out together in one step, 4 to 5.
    EXPECT_EQ(frozen->GetTime().Value(), 5);
    EXPECT_EQ(dynamic_cast<const IBackgroundImage&>(*frozen).GetWidth(), 640.0);
}

// Tries both write paths, the staged single value and the optional, on a frozen view and on a
// read-only one. State is captured beforehand and compared afterwards, because a refusal that came
// after a partial write would still throw the right text.
TEST(SumTest, RefusedSetsChangeNothing) {
    ImageOpened opened(*DefaultImage(), &MirrorBackgroundLayer);
    const auto live = opened.LiveView();
    // InternalFreeze returns the sum type, which lacks setters such as SetMask; the cast gets back
    // to the image class on the same object.
    const auto frozen = Cast<BackgroundImage>(live->InternalFreeze());
    const int now = opened.Now();

    EXPECT_EQ(ErrorOf([&] { frozen->SetDepth(1.0); }), "SetConstructorField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->SetMask(*CreateNothingMaybeRectangleData()); }),
              "SetConstructorField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->UpdateSelf(*DefaultImage()); }), "UpdateSelf called on frozen object");
    // Asking a frozen view for a mutable child is allowed. The child is frozen in turn, so it is
    // the write that is refused.
    EXPECT_EQ(ErrorOf([&] { frozen->GetMutableMask()->UpdateSelf(*CreateNothingMaybeRectangleData()); }),
              "UpdateSelf called on frozen object");
    // A view over a read-only context has no change hook.
    EXPECT_THROW(opened.ReadOnlyView()->SetDepth(1.0), std::bad_function_call);
    EXPECT_THROW(opened.ReadOnlyView()->SetAssetSourceFilename(*CreateNothingMaybeStringData()),
                 std::bad_function_call);
    // None of the refused calls reached the counting hook, and the clock, the depth and the stages
    // are as they were before them.
    EXPECT_EQ(opened.changes, 0);
    EXPECT_EQ(opened.Now(), now);
    EXPECT_EQ(live->GetDepth(), 1000.0);
    EXPECT_FALSE(opened.session.HasTransientStages());

    // The freeze text names the sum type and the value's zdomId.
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen BackgroundLayer with zdomId " + live->GetZdomIdString());
    EXPECT_EQ(live->GetZdomIdString(), std::to_string(opened.timeline->zdomId));
}

TEST(SumTest, AFieldNeitherPresentNorPhantomFailsItsLookupFirst) {
    // An action whose document lacked its target (built by hand: the
    // mirror would read the target).
    SessionImpl session;
    const auto timeline = HandMadeValue(shared_ptr<XTypeRecord>(new XConstructorRecord(
        "pathAction", "fadeOutObject", zdom2::make_shared<XFieldsRecord>(), NoExtensionFields())));
    // The view is made at a fixed Time(0) instead of Time::NOW, which makes it frozen. It is given
    // a working hook, so a failure below cannot be put down to an empty one.
    const auto frozen = zdom2::make_shared<FadeOutObject>(
        Time(0), zdom2::make_shared<ImplFields<PathActionPatch>>(timeline, &session, NoOpChangeHook,
                                                                 CreatePatch<shared_ptr<PathActionPatch>>(), false));
    const std::string lookup = "GetXFieldsPrimitiveFieldTimeline: field target not present and not phantom";
    EXPECT_EQ(ErrorOf([&] { frozen->GetTarget(); }), lookup);
    // On a frozen view too the lookup's text comes before the frozen one.
    EXPECT_EQ(ErrorOf([&] { frozen->SetTarget("x"); }), lookup);
    EXPECT_EQ(ErrorOf([&] { frozen->GetNarrative(); }),
              "GetXFieldsNonPrimitiveFieldTimelineReadOnly: field narrative not present and not phantom");
    // The constructor name is kept apart from the fields, so it can be read even though this value
    // has none.
    EXPECT_EQ(frozen->GetCurrentConstructorName(), "fadeOutObject");
    // This passes simply by not throwing. The mismatch text in the next check puts the name asked
    // for first and the value's own name second.
    frozen->CheckConstructorName("fadeOutObject");
    EXPECT_EQ(ErrorOf([&] { frozen->CheckConstructorName("zoomToObject"); }),
              "Constructor name mismatch: zoomToObject != fadeOutObject");
}

using FadeInOpened = Opened<IPathAction, FadeInObject, PathActionPatch>;

// Only "target" is present; Action puts "narrative" among the phantom fields, which is the
// starting state the next test needs.
shared_ptr<FadeInObjectData> DefaultFadeIn(const std::string& target) {
    return zdom2::make_shared<FadeInObjectData>(Action("fadeInObject", {{"target", Ref(target)}}), NoOpChangeHook);
}

TEST(SumTest, ThePhantomNarrativeBecomesPresentAtItsFirstChange) {
    FadeInOpened opened(*DefaultFadeIn("frame-1"), &MirrorPathAction);
    const auto live = opened.LiveView();
    // Reading a phantom field gives its default, here nothing, without making it present. The
    // extension fields are therefore null: "target" is a property of this kind and is not listed.
    EXPECT_FALSE(live->GetNarrative()->IsJust());
    EXPECT_EQ(live->GetXFields(), nullptr);

    // The mutable getter changes nothing and flags its child, whatever the
    // action's own flag.
    const auto narrative = live->GetMutableNarrative();
    EXPECT_TRUE(narrative->GetFields()->withVanillaFields);
    EXPECT_EQ(opened.Now(), 0);
    EXPECT_EQ(opened.changes, 0);
    EXPECT_EQ(live->GetXFields(), nullptr);

    // The first change: "narrative" made present at 1, the value at 2.
    narrative->UpdateSelf(
        *CreateJustMaybeNarrativeData(*PlainTextNarrativeData::Create(TextNarrative("Hello"), NoOpChangeHook)));
    EXPECT_EQ(opened.Now(), 2);
    // Making the field present and giving it a value are two separate steps. The view at Time(1)
    // below sees the state in between, where "narrative" is present but still holds nothing.
    EXPECT_EQ(Names(live->GetXFields()), std::vector<std::string>{"narrative"});
    EXPECT_EQ(zdom2::make_shared<FadeInObject>(Time(1), opened.Editable())->GetNarrative()->IsJust(), false);
    // The element is reached through the chain of mutable getters so that its context can be
    // written to. The factory picks the class again from the record, and the cast gives access to
    // the text accessors.
    const auto text = Cast<PlainTextNarrative>(
        Narrative::Create(Time::NOW, live->GetMutableNarrative()->GetMutableElement()->GetImplFields()));
    EXPECT_EQ(text->GetText(), "Hello");

    // A plain-text narrative's "text" is no property: it is listed by the
    // flagged element and by the read-only one alike, as by its data.
    const auto flagged = live->GetMutableNarrative()->GetMutableElement();
    EXPECT_EQ(Names(flagged->GetXFields()), std::vector<std::string>{"text"});
    EXPECT_EQ(Names(live->GetNarrative()->FromJust()->GetXFields()), std::vector<std::string>{"text"});

    // A text change inside is staged (a single value), through the flagged
    // child; the target too.
    text->SetText("Bye");
    live->SetTarget("frame-2");
    EXPECT_EQ(opened.Now(), 2);
    // One stage belongs to the text deep inside the narrative and one to the action's own target.
    // Both wait in the same session, and the reads below already see them although the time is
    // still 2.
    EXPECT_EQ(opened.session.GetTransientStages().size(), 2u);
    EXPECT_EQ(live->GetNarrative()->FromJust()->GetTag(), NarrativeTag::PlainTextNarrative);
    EXPECT_EQ(dynamic_cast<const IPlainTextNarrative&>(*live->GetNarrative()->FromJust()).GetText(), "Bye");
    EXPECT_EQ(live->GetTarget(), "frame-2");
}

// Contrast with the narrative getter above, which flags its child even when the owner is not
// flagged. Here the child's flag simply equals the owner's.
TEST(SumTest, OtherMutableGettersHandOnTheOwnersFlag) {
    ImageOpened opened(*DefaultImage(), &MirrorBackgroundLayer);
    EXPECT_FALSE(opened.LiveView()->GetMutableMask()->GetFields()->withVanillaFields);
    EXPECT_FALSE(opened.LiveView()->GetMutableOnlineAssetId()->GetFields()->withVanillaFields);
    EXPECT_TRUE(opened.LiveView(true)->GetMutableMask()->GetFields()->withVanillaFields);
    // The flag alone makes an extension-field view, listing the schema fields.
    EXPECT_EQ(opened.LiveView()->GetXFields(), nullptr);
    // Seven fields come from LayerFields and six more from ImageFields, which makes 13. All of
    // them are at their defaults and none is an extra, so the list is there only because of the
    // flag.
    EXPECT_EQ(Names(opened.LiveView(true)->GetXFields()).size(), 13u);
}

// A live object keeps the C++ class it was made with even when the value under it changes its
// constructor. The test holds on to such an object and sets it beside views made afterwards, which
// take their class from the record.
TEST(SumTest, FreezingAndWholeUpdatesFollowTheConstructorName) {
    FadeInOpened opened(*DefaultFadeIn("frame-1"), &MirrorPathAction);
    const auto live = opened.LiveView();
    const auto atStart = live->InternalFreeze();

    // The whole action becomes a zoom to the overview at time 1.
    live->UpdateSelf(*ZoomToOverviewData::Create(Action("zoomToOverview", {}), NoOpChangeHook));
    // With nothing staged, a whole update takes exactly one step, from 0 to 1, and runs the hook
    // once.
    EXPECT_EQ(opened.Now(), 1);
    EXPECT_EQ(opened.changes, 1);
    const auto now = PathAction::Create(Time::NOW, opened.Editable());
    EXPECT_EQ(now->GetTag(), PathActionTag::ZoomToOverview);
    // Freezing goes by the constructor name in the record and not by the class of the view it is
    // called on, so a fade-in view here freezes to a zoom-to-overview one.
    EXPECT_EQ(live->InternalFreeze()->GetTag(), PathActionTag::ZoomToOverview);
    // The old view keeps its class; its current name is the newest one,
    // whatever its time.
    EXPECT_EQ(live->GetTag(), PathActionTag::FadeInObject);
    EXPECT_EQ(live->GetCurrentConstructorName(), "zoomToOverview");
    EXPECT_EQ(Cast<FadeInObject>(atStart)->GetCurrentConstructorName(), "zoomToOverview");
    // Fields are read at the frozen view's own time, so the target is still found although the
    // newest value has none. The constructor name just above is not bound to that time.
    EXPECT_EQ(Cast<FadeInObject>(atStart)->GetTarget(), "frame-1");
    EXPECT_EQ(atStart->GetTag(), PathActionTag::FadeInObject);

    // A generic action's name is read at its own time.
    live->UpdateSelf(*PathActionData::Create(Action("spinObject", {}), NoOpChangeHook));
    // The second whole update landed at time 2, so a view fixed at that time finds the generic
    // value.
    const auto generic = Cast<PathActionXConstructor>(PathAction::Create(Time(2), opened.Editable()));
    EXPECT_EQ(generic->GetConstructorName(), "spinObject");
    EXPECT_EQ(ErrorOf([&] { generic->CheckConstructorName("fadeInObject"); }),
              "Constructor name mismatch: fadeInObject != spinObject");
}

// What the data GetXFields shows of a value: its present fields less the
// kind's property names, null when none is left (generic kinds: the present
// set itself).
TEST(SumTest, TheDataExtensionFieldsFollowEachKindsNameSets) {
    // How the rows come about: a "fadeInObject" with both fields shows only "narrative", since its
    // one property, "target", is taken away. The same fields on a "fadeOutObject" are both shown,
    // because that kind's property set is empty.
    struct Row {
        std::string constructor;
        Fields present;
        std::vector<std::string> shown;
        // What the live view shows once mirrored: the same fields.
        std::vector<std::string> live;
    };
    // "narrative" is not absent here: Action adds it as a phantom field. That is enough for the
    // named kind to be chosen, and phantom fields are not listed.
    const Fields target = {{"target", Ref("t")}};
    const Fields both = {{"target", Ref("t")}, {"narrative", Nothing()}};
    const std::vector<Row> actions = {
        {"fadeInObject", target, {}, {}},
        {"fadeInObject", both, {"narrative"}, {"narrative"}},
        {"fadeOutObject", target, {"target"}, {"target"}},
        {"fadeOutObject", both, {"narrative", "target"}, {"narrative", "target"}},
        {"zoomToObject", target, {"target"}, {"target"}},
        {"zoomToObject", both, {"narrative", "target"}, {"narrative", "target"}},
        {"zoomToOverview", {}, {}, {}},
        {"zoomToOverview", both, {"narrative", "target"}, {"narrative", "target"}},
        {"spinObject", {}, {}, {}},
        {"spinObject", both, {"narrative", "target"}, {"narrative", "target"}},
    };
    for (const Row& row : actions) {
        SCOPED_TRACE(row.constructor);
        const auto data = PathActionData::Create(Action(row.constructor, row.present), NoOpChangeHook);
        EXPECT_EQ(Names(data->GetXFields()), row.shown);
        Opened<IPathAction, PathAction, PathActionPatch> opened(*data, &MirrorPathAction);
        // The live view is made without the flag, so it lists by the same rule as the data and not
        // the whole schema.
        EXPECT_EQ(Names(PathAction::Create(Time::NOW, opened.Editable())->GetXFields()), row.live);
    }
    struct NarrativeRow {
        std::string constructor;
        Fields present;
        std::vector<std::string> shown;
    };
    // A plain text narrative has no property names, so even its own "text" is listed. The row with
    // no fields falls back to the generic kind, whose present set is empty.
    const std::vector<NarrativeRow> narratives = {
        {"plainTextNarrative", {{"text", Str("abc")}}, {"text"}},
        {"plainTextNarrative", {}, {}},
        {"plainTextNarrative", {{"text", Str("abc")}, {"voice", Str("low")}}, {"text", "voice"}},
        {"other", {{"text", Str("abc")}}, {"text"}},
    };
    for (const NarrativeRow& row : narratives) {
        SCOPED_TRACE(row.constructor);
        EXPECT_EQ(Names(NarrativeData::Create(Constructor("narrative", row.constructor, row.present), NoOpChangeHook)
                            ->GetXFields()),
                  row.shown);
    }
    // One field beyond the image kind's own does not change the choice of kind. The 13 property
    // names are taken out and the extra one is all that is left.
    Fields image = ImageFields();
    image["swfBoundsLeft"] = Dbl(2.0);
    EXPECT_EQ(Names(BackgroundLayerData::Create(Layer("backgroundImage", image), NoOpChangeHook)->GetXFields()),
              std::vector<std::string>{"swfBoundsLeft"});
    EXPECT_EQ(BackgroundLayerData::Create(Layer("backgroundSwfGraphics", SwfFields()), NoOpChangeHook)->GetXFields(),
              nullptr);

    // The generic kind hands out the value's own present set, schema names
    // included; a field set later is seen through it.
    const auto value = Layer("backgroundVideo", {{"depth", Dbl(3.0)}});
    const auto generic = BackgroundLayerData::Create(value, NoOpChangeHook);
    const auto shown = generic->GetXFields();
    // Compares addresses, not contents: the generic kind returns the stored set itself. That is
    // why "fadeScale", set afterwards, turns up in the pointer fetched earlier.
    EXPECT_EQ(shown.get(), static_cast<const XConstructorData&>(*value).fields.get());
    generic->SetFadeScale(0.5);
    EXPECT_EQ(Names(shown), (std::vector<std::string>{"depth", "fadeScale"}));
}

TEST(SumTest, NameSetsOfTheNamedKinds) {
    using Sets = std::vector<std::vector<std::string>>;
    // Flattens the three sets in the order property, carried over, schema. A std::set iterates in
    // sorted order, so the expected lists have to be written sorted as well.
    const auto sets = [](const RecordNameSets& s) {
        const auto list = [](const std::set<std::string>& names) {
            return std::vector<std::string>(names.begin(), names.end());
        };
        return Sets{list(s.property), list(s.carriedOver), list(s.schema)};
    };
    const std::vector<std::string> image = {
        "assetSourceFilename", "depth", "fadeScale",      "height",        "imageScaleX",    "imageScaleY", "isFlipped",
        "localToWorld",        "mask",  "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "width"};
    std::vector<std::string> swf = image;
    // Index 12 is "width", the last of the 13 image names. Inserting before it keeps the list
    // sorted, with the two "swf" names after "onlineAssetUrl" and ahead of "width".
    swf.insert(swf.begin() + 12, {"swfBoundsLeft", "swfBoundsTop"});
    EXPECT_EQ(sets(BackgroundImageData::NameSets()), (Sets{image, {}, image}));
    EXPECT_EQ(sets(BackgroundSwfGraphicsData::NameSets()), (Sets{swf, {}, swf}));
    EXPECT_EQ(sets(PlainTextNarrativeData::NameSets()), (Sets{{}, {}, {"text"}}));
    // Of the four action kinds only this one has a property and a carried-over name. For the
    // others the first two sets are empty, which is why the test above expects "target" to be
    // listed for them.
    EXPECT_EQ(sets(FadeInObjectData::NameSets()), (Sets{{"target"}, {"narrative"}, {"narrative", "target"}}));
    EXPECT_EQ(sets(FadeOutObjectData::NameSets()), (Sets{{}, {}, {"narrative", "target"}}));
    EXPECT_EQ(sets(ZoomToObjectData::NameSets()), (Sets{{}, {}, {"narrative", "target"}}));
    EXPECT_EQ(sets(ZoomToOverviewData::NameSets()), (Sets{{}, {}, {"narrative"}}));
}

TEST(SumTest, DataFieldsReadPresentThenPhantomAndSetInPlace) {
    int hooks = 0;
    const auto value = Layer("backgroundImage", ImageFields());
    // Both wrappers stand on the same value, but only this one counts its hook calls. A set
    // through it must therefore be visible through b, and the count tells which calls ran the
    // hook.
    const auto a = BackgroundLayerData::Create(value, [&hooks] { ++hooks; });
    const auto b = Cast<BackgroundImageData>(BackgroundLayerData::Create(value, NoOpChangeHook));
    a->SetDepth(7.0);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(b->GetDepth(), 7.0);
    // Two wrappers over one stored optional.
    EXPECT_NE(b->GetMask().get(), b->GetMask().get());

    // SetXFields runs no hook and may replace a schema field.
    XFieldsData extra;
    extra.Set("depth", Dbl(3.0));
    a->SetXFields(extra);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(b->GetDepth(), 3.0);

    // A phantom-only field reads its default until set.
    const auto action =
        Cast<FadeInObjectData>(PathActionData::Create(Action("fadeInObject", {{"target", Ref("t")}}), NoOpChangeHook));
    EXPECT_FALSE(action->GetNarrative()->IsJust());
    action->SetNarrative(CreateJustMaybeNarrativeData(*NarrativeData::Create(TextNarrative("x"), NoOpChangeHook)));
    EXPECT_TRUE(action->GetNarrative()->IsJust());
    // The setter takes the name out of the phantom set as it makes the field present, so the two
    // sets do not both hold it afterwards.
    EXPECT_EQ(static_cast<const XConstructorData&>(*action->GetXTypeData()).phantomFields->values.count("narrative"),
              0u);

    // Refusals.
    const auto missing =
        BackgroundLayerData::Create(Layer("backgroundImage", {{"depth", Str("deep")}}), NoOpChangeHook);
    // With a single field this value is generic, so Create accepts it. The type of a field is
    // checked only when it is read: "depth" is there but is a string, while "fadeScale" is in
    // neither set.
    EXPECT_EQ(ErrorOf([&] { missing->GetDepth(); }), "XConvert::CheckXDouble: GetTag() != XTypeTag::DOUBLE");
    EXPECT_EQ(ErrorOf([&] { missing->GetFadeScale(); }), "Field fadeScale not present and has no default");
    // The kind is chosen by which fields exist, not by their types. A string under "target" still
    // gives the named kind, as the cast below relies on, and fails only when read as a reference.
    const auto noTarget = ZoomToObjectData::Create(Action("zoomToObject", {{"target", Str("t")}}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { Cast<ZoomToObjectData>(noTarget)->GetTarget(); }),
              "XConvert::CheckXRef: GetTag() != XTypeTag::REF");
    // Built with Constructor instead of Action, so there is no phantom "narrative" to supply a
    // default.
    const auto generic = PathActionData::Create(Constructor("pathAction", "spinObject", {}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { generic->GetNarrative(); }), "Field narrative not present and has no default");
    // Made as the kind directly: the factory keeps a value without its text
    // generic.
    const PlainTextNarrativeData textless(Constructor("narrative", "plainTextNarrative", {}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { textless.GetText(); }), "Field text not present and has no default");
    // The empty braces give a hook with no function in it. Calling it throws, and since the target
    // still reads "t" afterwards, the hook must run before the value is written.
    FadeInObjectData hookless(Action("fadeInObject", {{"target", Ref("t")}}), {});
    EXPECT_THROW(hookless.SetTarget("u"), std::bad_function_call);
    EXPECT_EQ(hookless.GetTarget(), "t");
    // Making the kind directly passes over the tag check that Create does, so a product record is
    // refused only at the first field read.
    const auto record = zdom2::make_shared<PlainTextNarrativeData>(Record("plainTextNarrative", {}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { record->GetText(); }), "DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
}

}  // namespace sum_test
}  // namespace zdom2
