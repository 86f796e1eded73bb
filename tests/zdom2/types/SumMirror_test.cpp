// The mirror converters of the sum types: the session record of each kind
// of background layer, path action and narrative, with the field maps and
// zdomId counts that the layer, action and narrative mirror tables give
// (written out here, not read from the schema), and the generic kinds'
// shared defaults.

#include "types/SumTestSupport.h"

#include "zdom2/mirror/MirrorArrayBackgroundLayer.h"
#include "zdom2/mirror/MirrorArrayPathAction.h"
#include "zdom2/mirror/MirrorBackgroundLayer.h"
#include "zdom2/mirror/MirrorMaybeNarrative.h"
#include "zdom2/mirror/MirrorNarrative.h"
#include "zdom2/mirror/MirrorPathAction.h"
#include "zdom2/types/ArrayBackgroundLayerData.h"
#include "zdom2/types/ArrayPathActionData.h"
#include "zdom2/types/BackgroundLayerXConstructor.h"
#include "zdom2/types/MaybeNarrativeData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/PathAction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zdom2 {
namespace sum_mirror_test {

using namespace record_testing;
using namespace sum_testing;

using Names = std::vector<std::string>;

const Names kImage = {"assetSourceFilename", "depth",  "fadeScale",     "height",        "imageScaleX",
                      "imageScaleY",         "isFlipped", "localToWorld", "mask",          "offlineAssetId",
                      "onlineAssetId",       "onlineAssetUrl", "width"};
const Names kShared = {"assetSourceFilename", "depth",         "fadeScale",     "localToWorld",
                       "offlineAssetId",      "onlineAssetId", "onlineAssetUrl"};

// One value's mirror: the kind's record names, its maps and the zdomIds
// it took.
struct Mirrored {
    std::string typeName, constructorName;
    Maps maps;
    int ids;
};

template <typename I>
Mirrored Mirror(shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const I&), const I& value)
{
    SessionImpl session;
    const int before = session.NextZdomId();
    const shared_ptr<XTypeRecord> record = mirror(session, Time(0), value);
    const auto& constructor = static_cast<const XConstructorRecord&>(*record);
    return {constructor.name, constructor.constructorName, MapsOf(*record), session.NextZdomId() - before - 1};
}

// A mirrored value against what its kind's table says.
struct Row {
    std::string what;
    Mirrored got;
    std::string constructorName;
    Names fields, present, phantom;
    int ids;
};

void CheckRows(const std::vector<Row>& rows, const std::string& typeName)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.got.typeName, typeName);
        EXPECT_EQ(row.got.constructorName, row.constructorName);
        EXPECT_EQ(row.got.maps.fields, row.fields);
        EXPECT_EQ(row.got.maps.present, row.present);
        EXPECT_EQ(row.got.maps.phantom, row.phantom);
        EXPECT_EQ(row.got.ids, row.ids);
    }
}

Mirrored MirrorLayer(const std::string& name, const Fields& present, const Fields& extra = {})
{
    const auto data = BackgroundLayerData::Create(Layer(name, present), NoOpChangeHook);
    XFieldsData fields;
    for (const auto& [field, value] : extra)
        fields.Set(field, value);
    data->SetXFields(fields);
    return Mirror(&MirrorBackgroundLayer, *BackgroundLayerData::ToInterfacePtr(data));
}

TEST(SumMirrorTest, BackgroundLayersOfEveryKind)
{
    Names swf = kImage;
    swf.insert(swf.begin() + 12, {"swfBoundsLeft", "swfBoundsTop"});
    Fields withUrl = ImageFields();
    withUrl["onlineAssetUrl"] = Just(Str("https://example.invalid/bg.png"));
    const std::vector<Row> rows = {
        {"image", MirrorLayer("backgroundImage", ImageFields()), "backgroundImage", kImage, {}, {}, 14},
        {"image with a url", MirrorLayer("backgroundImage", withUrl), "backgroundImage", kImage, {}, {}, 15},
        {"swf", MirrorLayer("backgroundSwfGraphics", SwfFields()), "backgroundSwfGraphics", swf, {}, {}, 16},
        // A schema name stated among the extension fields is mirrored once,
        // from its getter (its value takes one id more); a name of another
        // kind is an extension field.
        {"swf stating its bounds",
         MirrorLayer("backgroundSwfGraphics", SwfFields(), {{"swfBoundsLeft", Just(Dbl(2))}}),
         "backgroundSwfGraphics", swf, {}, {}, 17},
        {"image with swf bounds", MirrorLayer("backgroundImage", ImageFields(), {{"swfBoundsLeft", Dbl(2)}}),
         "backgroundImage", kImage, {"swfBoundsLeft"}, {}, 15},
        {"generic without fields", MirrorLayer("backgroundVideo", {}), "backgroundVideo", {}, {}, kShared, 8},
        {"generic with a depth",
         MirrorLayer("backgroundVideo", {{"depth", Dbl(4)}}),
         "backgroundVideo",
         {},
         {"depth"},
         {"assetSourceFilename", "fadeScale", "localToWorld", "offlineAssetId", "onlineAssetId", "onlineAssetUrl"},
         8},
        {"generic with a width", MirrorLayer("", {{"width", Dbl(4)}}), "", {}, {"width"}, kShared, 9},
    };
    CheckRows(rows, "backgroundLayer");
}

TEST(SumMirrorTest, AGenericLayerReadsItsSharedDefaults)
{
    const auto data = BackgroundLayerData::Create(Layer("backgroundVideo", {{"width", Dbl(4)}}), NoOpChangeHook);
    Opened<IBackgroundLayer, BackgroundLayerXConstructor, BackgroundLayerPatch> opened(*data, &MirrorBackgroundLayer);
    const auto live = opened.LiveView();
    EXPECT_EQ(live->GetDepth(), 1000.0);
    EXPECT_EQ(live->GetFadeScale(), 0.002);
    const zavra::Transform2D identity = live->GetLocalToWorld();
    EXPECT_EQ((std::vector<double>{identity.x, identity.y, identity.scale, identity.angle}),
              (std::vector<double>{0, 0, 1, 0}));
    EXPECT_FALSE(live->GetOnlineAssetUrl()->IsJust());
    EXPECT_EQ(live->GetConstructorName(), "backgroundVideo");
    EXPECT_EQ(record_testing::Names(live->GetXFields()), Names{"width"});
    // A shared field set live is made present, as any phantom field.
    live->SetDepth(12.0);
    EXPECT_EQ(record_testing::Names(live->GetXFields()), (Names{"depth", "width"}));
    EXPECT_EQ(opened.Now(), 1);
}

TEST(SumMirrorTest, ArraysOfLayersAndActionsTakeTheirElementsIdsInOrder)
{
    const auto layers = CreateEmptyArrayBackgroundLayerData();
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayBackgroundLayer, *layers), 0);
    layers->PushBack(BackgroundLayerData::Create(Layer("backgroundImage", ImageFields()), NoOpChangeHook));
    layers->PushBack(BackgroundLayerData::Create(Layer("backgroundSwfGraphics", SwfFields()), NoOpChangeHook));
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayBackgroundLayer, *layers), 32);

    const auto actions = CreateEmptyArrayPathActionData();
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayPathAction, *actions), 0);
    for (const char* kind : {"fadeInObject", "fadeOutObject", "zoomToObject"})
        actions->PushBack(PathActionData::Create(Action(kind, {{"target", Ref("t")}}), NoOpChangeHook));
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayPathAction, *actions), 12);

    // The element records are those of the element mirror, in index order.
    SessionImpl session;
    const auto record = MirrorArrayPathAction(session, Time(0), *actions);
    const auto& elements = static_cast<const XArrayRecord&>(*record).elements;
    ASSERT_EQ(elements->size(), 3u);
    EXPECT_EQ(static_cast<const XConstructorRecord&>(*(*elements)[1]->Get(Time(0))).constructorName, "fadeOutObject");
}

Mirrored MirrorAction(const shared_ptr<XTypeData>& value, const Fields& extra = {})
{
    const auto data = PathActionData::Create(value, NoOpChangeHook);
    XFieldsData fields;
    for (const auto& [field, v] : extra)
        fields.Set(field, v);
    data->SetXFields(fields);
    return Mirror(&MirrorPathAction, *PathActionData::ToInterfacePtr(data));
}

TEST(SumMirrorTest, PathActionsOfEveryKind)
{
    const Fields target = {{"target", Ref("frame-1")}};
    // A narrative holding a text: its text and extension timelines, the
    // timeline inside the optional, then the field's own.
    const auto narrative = Just(TextNarrative("Look here"));
    const std::vector<Row> rows = {
        {"fade in", MirrorAction(Action("fadeInObject", target)), "fadeInObject", {"target"}, {}, {"narrative"}, 3},
        // Fade-out and zoom-to have no properties: their held "target" is
        // present, as their data GetXFields lists it.
        {"fade out", MirrorAction(Action("fadeOutObject", target)), "fadeOutObject", {}, {"target"}, {"narrative"}, 3},
        {"zoom to object", MirrorAction(Action("zoomToObject", target)), "zoomToObject", {}, {"target"},
         {"narrative"}, 3},
        {"zoom to overview", MirrorAction(Action("zoomToOverview", {})), "zoomToOverview", {}, {}, {"narrative"}, 2},
        {"fade in with a narrative and an unknown field",
         MirrorAction(Action("fadeInObject", target), {{"narrative", narrative}, {"speed", Dbl(2)}}), "fadeInObject",
         {"target"}, {"narrative", "speed"}, {}, 7},
        // "target" stated again is mirrored once, from its getter.
        {"fade out stating its target", MirrorAction(Action("fadeOutObject", target), {{"target", Ref("frame-2")}}),
         "fadeOutObject", {}, {"target"}, {"narrative"}, 3},
        // A zoom to the overview has no target: one is an extension field.
        {"zoom to overview with a target", MirrorAction(Action("zoomToOverview", {}), target), "zoomToOverview", {},
         {"target"}, {"narrative"}, 3},
        {"generic with two leaves",
         MirrorAction(Constructor("pathAction", "spinObject", {{"turns", Int(2)}, {"target", Ref("x")}})),
         "spinObject", {}, {"target", "turns"}, {"narrative"}, 4},
        {"generic with a narrative",
         MirrorAction(Constructor("pathAction", "spinObject", {{"narrative", Nothing()}})), "spinObject", {},
         {"narrative"}, {}, 2},
    };
    CheckRows(rows, "pathAction");
}

TEST(SumMirrorTest, ActionFieldsKeepTheirValuesAndIdsComeInPostOrder)
{
    // fadeInObject: "narrative" (phantom) n, "target" n + 1, extension n + 2.
    SessionImpl session;
    const auto data = PathActionData::Create(Action("fadeInObject", {{"target", Ref("frame-1")}}), NoOpChangeHook);
    const auto record = MirrorPathAction(session, Time(0), *PathActionData::ToInterfacePtr(data));
    const auto& action = static_cast<const XConstructorRecord&>(*record);
    const NonVanillaFields& extension = *action.nonVanillaFields->Get(Time(0));
    EXPECT_EQ(extension.phantom->at("narrative")->zdomId, 0);
    EXPECT_EQ(action.fields->at("target")->zdomId, 1);
    EXPECT_EQ(action.nonVanillaFields->zdomId, 2);
    EXPECT_EQ(static_cast<const XRefRecord&>(*action.fields->at("target")->Get(Time(0))).value, "frame-1");
    EXPECT_EQ(static_cast<const XMaybeRecord&>(*extension.phantom->at("narrative")->Get(Time(0))).element, nullptr);
}

TEST(SumMirrorTest, NarrativesOfBothKinds)
{
    // Plain text: "text" n (held, so present: it is no property), extension
    // n + 1.
    SessionImpl session;
    const auto text = NarrativeData::Create(TextNarrative("Once"), NoOpChangeHook);
    const auto record = MirrorNarrative(session, Time(0), *NarrativeData::ToInterfacePtr(text));
    const auto& narrative = static_cast<const XConstructorRecord&>(*record);
    EXPECT_EQ(narrative.name, "narrative");
    EXPECT_EQ(narrative.constructorName, "plainTextNarrative");
    EXPECT_EQ(MapsOf(*record).fields, Names{});
    EXPECT_EQ(MapsOf(*record).present, Names{"text"});
    EXPECT_EQ(MapsOf(*record).phantom, Names{});
    const NonVanillaFields& held = *narrative.nonVanillaFields->Get(Time(0));
    EXPECT_EQ(held.present->at("text")->zdomId, 0);
    EXPECT_EQ(narrative.nonVanillaFields->zdomId, 1);
    EXPECT_EQ(static_cast<const XStringRecord&>(*held.present->at("text")->Get(Time(0))).value, "Once");

    // Generic: every field generic, no default.
    const auto generic = NarrativeData::Create(Constructor("narrative", "richTextNarrative", {{"runs", Int(2)}}),
                                               NoOpChangeHook);
    const Mirrored got = Mirror(&MirrorNarrative, *NarrativeData::ToInterfacePtr(generic));
    EXPECT_EQ(got.constructorName, "richTextNarrative");
    EXPECT_EQ(got.maps.fields, Names{});
    EXPECT_EQ(got.maps.present, Names{"runs"});
    EXPECT_EQ(got.maps.phantom, Names{});
    EXPECT_EQ(got.ids, 2);
    // A generic narrative without fields takes its extension timeline only.
    EXPECT_EQ(Mirror(&MirrorNarrative, *NarrativeData::ToInterfacePtr(NarrativeData::Create(
                                           Constructor("narrative", "empty", {}), NoOpChangeHook)))
                  .ids,
              1);

    // The optional narrative: nothing takes no id; a text 2 + the element's.
    EXPECT_EQ(ZdomIdsTaken(&MirrorMaybeNarrative, *CreateNothingMaybeNarrativeData()), 0);
    EXPECT_EQ(ZdomIdsTaken(&MirrorMaybeNarrative, *CreateJustMaybeNarrativeData(*text)), 3);
}

TEST(SumMirrorTest, LiveValuesMirrorAsTheirDataDoes)
{
    // A live action mirrors to the same maps as its data (the view of a
    // phantom narrative stays phantom; a stated one stays present).
    for (const bool stated : {false, true}) {
        SCOPED_TRACE(stated);
        const auto data = PathActionData::Create(Action("zoomToObject", {{"target", Ref("t")}}), NoOpChangeHook);
        if (stated) {
            XFieldsData fields;
            fields.Set("narrative", Just(TextNarrative("x")));
            data->SetXFields(fields);
        }
        Opened<IPathAction, PathAction, PathActionPatch> opened(*data, &MirrorPathAction);
        const auto live = PathAction::Create(Time::NOW, opened.Editable());
        const Mirrored fromData = Mirror(&MirrorPathAction, *PathActionData::ToInterfacePtr(data));
        const Mirrored fromLive = Mirror(&MirrorPathAction, *PathAction::ToInterfacePtr(live));
        EXPECT_EQ(fromLive.maps.fields, fromData.maps.fields);
        EXPECT_EQ(fromLive.maps.present, fromData.maps.present);
        EXPECT_EQ(fromLive.maps.phantom, fromData.maps.phantom);
        EXPECT_EQ(fromLive.ids, fromData.ids);
    }
}

}  // namespace sum_mirror_test
} // namespace zdom2
