// The path steps and smart structures, generated in the sum-type shape:
// kinds by constructor name, the phantom fields of each kind and of the
// generic kinds (read through their defaults), staged and head-state sets,
// freezing and patches, their default data and their mirrors' zdomId
// counts. Expectations are written out from the step and structure tables.

#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultPathActionData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultSmartStructureData.h"
#include "zdom2/mirror/MirrorArrayPathStep.h"
#include "zdom2/mirror/MirrorPathStep.h"
#include "zdom2/mirror/MirrorSmartStructure.h"
#include "zdom2/types/ArrayPathActionData.h"
#include "zdom2/types/ArrayPathStepData.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ChainSmartStructure.h"
#include "zdom2/types/FlyToObject.h"
#include "zdom2/types/FlyToOverview.h"
#include "zdom2/types/LinearSmartStructure.h"
#include "zdom2/types/MaybeRefData.h"
#include "zdom2/types/PathStepXConstructor.h"
#include "zdom2/types/SmartStructureXConstructor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zdom2 {
namespace path_step_smart_structure_test {

using namespace record_testing;
using namespace sum_testing;
using test_support::ErrorOf;
using NameList = std::vector<std::string>;

// The names of a data value's present fields.
template <typename Data>
NameList SetNames(const shared_ptr<Data>& data)
{
    NameList names;
    // Only the stored field map is walked, so a field that a getter would answer from its default
    // is missing from the result. The cast is unchecked: the data must hold a constructor value,
    // or the behaviour is undefined.
    for (const auto& entry : static_cast<const XConstructorData&>(*data->GetXTypeData()).fields->values)
        names.push_back(entry.first);
    return names;
}

using StepOpened = Opened<IPathStep, PathStep, PathStepPatch>;
using StructureOpened = Opened<ISmartStructure, SmartStructure, SmartStructurePatch>;

TEST(PathStepTest, KindsAndThePhantomNarrative)
{
    // A stored fly-to-overview step without "narrative" reads nothing.
    StepOpened overview(*CreateDefaultFlyToOverviewData(), &MirrorPathStep);
    const auto step = PathStep::Create(Time::NOW, overview.Editable());
    EXPECT_EQ(step->GetTag(), PathStepTag::FlyToOverview);
    EXPECT_FALSE(step->GetNarrative()->IsJust());
    // Null because no extension field is present: "narrative" is among the phantom fields, and
    // those are not listed.
    EXPECT_EQ(step->GetXFields(), nullptr);
    // The child of a phantom field gets the flag even though this context was opened without it.
    EXPECT_TRUE(step->GetMutableNarrative()->GetFields()->withVanillaFields);
    EXPECT_EQ(Cast<FlyToOverview>(step)->GetConstructorName(), "flyToOverview");

    // A flagged context lists the field map.
    StepOpened object(*CreateDefaultFlyToObjectData("frame-1"), &MirrorPathStep);
    // "narrative" stays out of the list even here, since the flag adds the declared fields but not
    // the phantom ones.
    EXPECT_EQ(Names(PathStep::Create(Time::NOW, object.Editable(true))->GetXFields()),
              (NameList{"actions", "sound", "target"}));
    // The context holds a pointer to the session in object, and its change hook captures object
    // itself, so object has to outlive this view.
    const auto fly = Cast<FlyToObject>(PathStep::Create(Time::NOW, object.Editable()));
    EXPECT_EQ(fly->GetTarget(), "frame-1");
    fly->SetTarget("frame-2");
    fly->SetTarget("frame-3");
    // Setting a single value only stages it. The clock stays at 0, and the second set replaces the
    // first inside the same stage, which is why one stage is counted and "frame-3" is read.
    EXPECT_EQ(object.Now(), 0);
    EXPECT_EQ(object.session.GetTransientStages().size(), 1u);
    EXPECT_EQ(fly->GetTarget(), "frame-3");
    const auto actions = CreateEmptyArrayPathActionData();
    fly->SetActions(*actions);
    actions->PushBack(CreateDefaultZoomToOverviewData());
    fly->SetActions(*actions);
    // Three steps of the clock: the first SetActions flushes the staged target at 1 and records
    // its own head state at 2, and the second SetActions records another at 3. Arrays are never
    // staged, so two sets in a row cost two times.
    EXPECT_EQ(object.Now(), 3);
    EXPECT_EQ(fly->GetActions()->Get(0)->GetTag(), PathActionTag::ZoomToOverview);
    const auto frozen = fly->InternalFreeze();
    fly->SetActions(*CreateEmptyArrayPathActionData());
    // The live step now has an empty list, but the frozen one reads at the time it was taken and
    // still finds the one action.
    EXPECT_EQ(frozen->GetActions()->Size(), 1u);
    // The frozen view shares its timeline with the live one, so the zdomId in the text can be
    // taken from fly.
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen PathStep with zdomId " + fly->GetZdomIdString());
    EXPECT_EQ(ErrorOf([&] { fly->ApplyPatch(nullptr); }), "STRIPPED function FlyToObject::ApplyPatch");
    EXPECT_EQ(ErrorOf([&] { step->ApplyPatch(nullptr); }), "STRIPPED function FlyToOverview::ApplyPatch");

    // A generic step stored without its shared fields reads their defaults.
    const auto data = PathStepData::Create(Constructor("pathStep", "flyAround", {{"speed", Dbl(2)}}), NoOpChangeHook);
    StepOpened generic(*data, &MirrorPathStep);
    const auto around = PathStep::Create(Time::NOW, generic.Editable());
    EXPECT_EQ(around->GetTag(), PathStepTag::PathStepXConstructor);
    EXPECT_EQ(Cast<PathStepXConstructor>(around)->GetConstructorName(), "flyAround");
    EXPECT_EQ(around->GetActions()->Size(), 0u);
    EXPECT_FALSE(around->GetSound()->IsJust());
    // The shared fields read above came from phantom defaults, so "speed" is the only field
    // listed.
    EXPECT_EQ(Names(around->GetXFields()), NameList{"speed"});
    EXPECT_EQ(ErrorOf([&] { around->ApplyPatch(nullptr); }), "STRIPPED function PathStepXConstructor::ApplyPatch");
    const shared_ptr<IPathStep> shared = PathStep::ToInterfacePtr(around);
    // The interface pointer shares ownership with around instead of holding a copy, so the two
    // pointers are the only owners and the count is exactly 2.
    EXPECT_EQ(around.use_count(), 2);
}

TEST(PathStepTest, MirrorIdsComeInPostOrder)
{
    EXPECT_EQ(ZdomIdsTaken(&MirrorPathStep, *CreateDefaultFlyToOverviewData()), 4);
    // Five ids: "actions", "narrative", "sound", "target" and the extension timeline. The phantom
    // "narrative" costs an id although the data does not state it.
    EXPECT_EQ(ZdomIdsTaken(&MirrorPathStep, *CreateDefaultFlyToObjectData("a")), 5);
    for (int n : {1, 3}) {
        const auto step = CreateDefaultFlyToObjectData("a");
        const auto actions = CreateEmptyArrayPathActionData();
        for (int i = 0; i < n; ++i)
            actions->PushBack(CreateDefaultFadeInObjectData("t" + std::to_string(i)));
        step->SetActions(actions);
        // Each action adds 4 ids, its own element timeline included, on top of the 5 of a step
        // with an empty list: 9 for one action and 17 for three.
        EXPECT_EQ(ZdomIdsTaken(&MirrorPathStep, *step), 4 * n + 5);
    }
    const auto generic =
        PathStepData::Create(Constructor("pathStep", "flyAround", {{"a", Int(1)}, {"b", Int(2)}}), NoOpChangeHook);
    SessionImpl session;
    const auto record = MirrorPathStep(session, Time(0), *generic);
    // A new session numbers from 0, so the next id equals the number drawn: 2 for "a" and "b", 3
    // for the shared defaults and 1 for the extension timeline, 6 in all.
    EXPECT_EQ(session.NextZdomId(), 2 + 4);
    EXPECT_EQ(MapsOf(*record).present, (NameList{"a", "b"}));
    EXPECT_EQ(MapsOf(*record).phantom, (NameList{"actions", "narrative", "sound"}));
    const auto steps = CreateEmptyArrayPathStepData();
    for (int i = 0; i < 3; ++i)
        steps->PushBack(CreateDefaultFlyToObjectData("s"));
    // Each element takes the 5 ids of a default step plus 1 for its own timeline, so three
    // elements take 3 * 6 = 18. The array converter draws none for the array as a whole.
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayPathStep, *steps), 18);
}

TEST(SmartStructureTest, KindsTheirPhantomFieldsAndDefaults)
{
    // Linear: "baseline" nothing and 0.5 until stated.
    const auto linear = CreateDefaultLinearSmartStructureData("s1");
    EXPECT_EQ(SetNames(linear), (NameList{"children", "id"}));
    EXPECT_FALSE(linear->GetBaseline()->IsJust());
    EXPECT_EQ(linear->GetWidthUpscaleOnArcPercent(), 0.5);
    StructureOpened opened(*linear, &MirrorSmartStructure);
    const auto live = Cast<LinearSmartStructure>(SmartStructure::Create(Time::NOW, opened.Editable()));
    EXPECT_EQ(live->GetTag(), SmartStructureTag::LinearSmartStructure);
    EXPECT_EQ(live->GetWidthUpscaleOnArcPercent(), 0.5);
    EXPECT_EQ(live->GetXFields(), nullptr);
    EXPECT_EQ(Names(SmartStructure::Create(Time::NOW, opened.Editable(true))->GetXFields()),
              (NameList{"children", "id"}));
    EXPECT_TRUE(live->GetMutableBaseline()->GetFields()->withVanillaFields);
    EXPECT_EQ(live->GetConstructorName(), "linearSmartStructure");

    // Staged doubles (made present first), head-state arrays.
    const auto before = live->InternalFreeze();
    live->SetWidthUpscaleOnArcPercent(0.7);
    live->SetWidthUpscaleOnArcPercent(0.8);
    // The first set moves the phantom field to the present ones at time 1 and stages 0.7. The
    // second finds it present and just replaces the staged value, so the clock does not move
    // again.
    EXPECT_EQ(opened.Now(), 1);
    EXPECT_EQ(opened.session.GetTransientStages().size(), 1u);
    EXPECT_EQ(live->GetWidthUpscaleOnArcPercent(), 0.8);
    EXPECT_EQ(Cast<LinearSmartStructure>(before)->GetWidthUpscaleOnArcPercent(), 0.5);
    const auto children = CreateEmptyArrayRefData();
    children->PushBack("a");
    live->SetChildren(*children);
    live->SetChildren(*children);
    // From 1, the first SetChildren flushes the staged double at 2 and records its head state at
    // 3, and the second records at 4.
    EXPECT_EQ(opened.Now(), 4);
    EXPECT_EQ(ErrorOf([&] { before->InternalFreeze(); }),
              "InternalFreeze() called on frozen SmartStructure with zdomId " + live->GetZdomIdString());
    EXPECT_EQ(ErrorOf([&] { live->ApplyPatch(nullptr); }), "STRIPPED function LinearSmartStructure::ApplyPatch");

    // Chain: no field is a property; the default data holds "id" and the
    // defaults of "children" and "chainLinks", and so does the mirror.
    const auto chain = CreateDefaultChainSmartStructureData("s2");
    EXPECT_EQ(SetNames(chain), NameList{"id"});
    EXPECT_EQ(chain->GetChildren()->Size(), 0u);
    EXPECT_EQ(chain->GetChainLinks()->Size(), 0u);
    SessionImpl session;
    const auto record = MirrorSmartStructure(session, Time(0), *chain);
    // Even "id" lands among the extension fields here, while the linear kind keeps "children" and
    // "id" in its declared map.
    EXPECT_EQ(MapsOf(*record).fields, NameList{});
    EXPECT_EQ(MapsOf(*record).present, NameList{"id"});
    EXPECT_EQ(MapsOf(*record).phantom, (NameList{"chainLinks", "children"}));

    // Generic: keeps its name, "children" and "id".
    const auto other = SmartStructureData::Create(
        Constructor("smartStructure", "gridSmartStructure", {{"id", Str("g")}, {"children", Empty()}}),
        NoOpChangeHook);
    StructureOpened otherOpened(*other, &MirrorSmartStructure);
    const auto grid = SmartStructure::Create(Time::NOW, otherOpened.Editable());
    EXPECT_EQ(grid->GetTag(), SmartStructureTag::SmartStructureXConstructor);
    EXPECT_EQ(Cast<SmartStructureXConstructor>(grid)->GetConstructorName(), "gridSmartStructure");
    EXPECT_EQ(grid->GetId(), "g");
    EXPECT_EQ(ErrorOf([&] { grid->ApplyPatch(nullptr); }), "STRIPPED function SmartStructureXConstructor::ApplyPatch");
}

TEST(SmartStructureTest, MirrorsOfEveryKind)
{
    SessionImpl session;
    // Linear without its phantom fields: "baseline" n, "children" n + 1,
    // "id" n + 2, "widthUpscaleOnArcPercent" n + 3, extension n + 4.
    const auto linear = MirrorSmartStructure(session, Time(0), *CreateDefaultLinearSmartStructureData("s"));
    EXPECT_EQ(MapsOf(*linear).fields, (NameList{"children", "id"}));
    EXPECT_EQ(MapsOf(*linear).phantom, (NameList{"baseline", "widthUpscaleOnArcPercent"}));
    const auto& record = static_cast<const XConstructorRecord&>(*linear);
    EXPECT_EQ(record.nonVanillaFields->Get(Time(0))->phantom->at("baseline")->zdomId, 0);
    EXPECT_EQ(record.nonVanillaFields->zdomId, 4);

    // Stated: present.
    const auto stated = CreateDefaultLinearSmartStructureData("s");
    stated->SetWidthUpscaleOnArcPercent(0.25);
    EXPECT_EQ(MapsOf(*MirrorSmartStructure(session, Time(0), *stated)).present,
              NameList{"widthUpscaleOnArcPercent"});

    // Generic without fields: the "children" default n, extension n + 1.
    const auto bare = SmartStructureData::Create(Constructor("smartStructure", "x", {}), NoOpChangeHook);
    EXPECT_EQ(ZdomIdsTaken(&MirrorSmartStructure, *bare), 2);
    const auto bareRecord = MirrorSmartStructure(session, Time(0), *bare);
    // "id" has no default to fall back on: when it is not stated, the mirror puts it in neither
    // map and does not fail.
    EXPECT_EQ(MapsOf(*bareRecord).phantom, NameList{"children"});
    EXPECT_EQ(MapsOf(*bareRecord).present, NameList{});
    const auto full = SmartStructureData::Create(
        Constructor("smartStructure", "x", {{"id", Str("g")}, {"children", Empty()}}), NoOpChangeHook);
    // A stated "children" goes to the present map, and its default is then not added to the
    // phantom one, so no name is held twice.
    EXPECT_EQ(MapsOf(*MirrorSmartStructure(session, Time(0), *full)).phantom, NameList{});
}

}  // namespace path_step_smart_structure_test
} // namespace zdom2
