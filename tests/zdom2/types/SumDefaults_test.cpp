// The default data of template information, path steps, path actions and
// narratives: each factory's generic value (type and constructor name,
// present and phantom field names, values) as the defaults table gives it,
// the fillers of phantom defaults, and that no two defaults share a field
// set.

#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultNarrativeData.h"
#include "zdom2/defaults/DefaultPathActionData.h"
#include "zdom2/defaults/DefaultPathStepData.h"
#include "zdom2/defaults/DefaultTemplateInfoData.h"
#include "zdom2/types/MaybeNarrativeData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace sum_defaults_test {

using namespace record_testing;
using Names = std::vector<std::string>;

// Calls the default factories and the phantom fillers directly and judges the results from two
// sides: through the typed getters, and through the generic value beneath, whose field names are
// flattened to lists and compared whole. A field is expected either among the present fields or
// among the phantom ones, and setting it through the typed object must move it from the second
// group to the first. The fillers are run on a bare field set, in steps that build on one another.
Names SetNames(const XFieldsData& set)
{
    Names names;
    for (const auto& entry : set.values)
        names.push_back(entry.first);
    return names;
}

// The cast is unchecked, so the caller must pass a constructor value; a record such as
// templateInfo needs XProductData instead. The reference owns nothing, so something else must keep
// the value alive while it is used.
const XConstructorData& Value(const shared_ptr<XTypeData>& value)
{
    return static_cast<const XConstructorData&>(*value);
}

TEST(SumDefaultsTest, EachFactoryBuildsItsKindsValue)
{
    struct Row {
        // Holding the shared pointer keeps the generic value alive after the temporary object from
        // the factory is gone.
        shared_ptr<XTypeData> value;
        std::string typeName, constructorName;
        Names present, phantom;
    };
    const std::vector<Row> rows = {
        {CreateDefaultFlyToObjectData("frame-1")->GetXTypeData(), "pathStep", "flyToObject",
         {"actions", "sound", "target"}, {"narrative"}},
        {CreateDefaultFlyToOverviewData()->GetXTypeData(), "pathStep", "flyToOverview", {"actions", "sound"},
         {"narrative"}},
        {CreateDefaultZoomToObjectData("frame-1")->GetXTypeData(), "pathAction", "zoomToObject", {"target"},
         {"narrative"}},
        {CreateDefaultZoomToOverviewData()->GetXTypeData(), "pathAction", "zoomToOverview", {}, {"narrative"}},
        {CreateDefaultFadeInObjectData("frame-1")->GetXTypeData(), "pathAction", "fadeInObject", {"target"},
         {"narrative"}},
        {CreateDefaultFadeOutObjectData("frame-1")->GetXTypeData(), "pathAction", "fadeOutObject", {"target"},
         {"narrative"}},
        {CreateDefaultPlainTextNarrativeData("Once")->GetXTypeData(), "narrative", "plainTextNarrative", {"text"},
         {}},
    };
    for (const Row& row : rows) {
        // The rows share the checks below, so a failure has to name the kind it came from.
        SCOPED_TRACE(row.constructorName);
        const XConstructorData& value = Value(row.value);
        EXPECT_EQ(value.typeName, row.typeName);
        EXPECT_EQ(value.constructorName, row.constructorName);
        EXPECT_EQ(SetNames(*value.fields), row.present);
        EXPECT_EQ(SetNames(*value.phantomFields), row.phantom);
        // The plain text narrative has no phantom field, and looking up "narrative" with at()
        // there would throw.
        if (!row.phantom.empty()) {
            EXPECT_EQ(value.phantomFields->values.at("narrative")->AsXType()->GetTag(), XTypeTag::MAYBE);
        }
    }

    // The values themselves.
    const auto step = CreateDefaultFlyToObjectData("frame-1");
    EXPECT_EQ(step->GetTarget(), "frame-1");
    EXPECT_EQ(step->GetActions()->Size(), 0u);
    EXPECT_FALSE(step->GetSound()->IsJust());
    EXPECT_FALSE(step->GetNarrative()->IsJust());
    EXPECT_EQ(CreateDefaultPlainTextNarrativeData("Once")->GetText(), "Once");
    EXPECT_EQ(CreateDefaultFadeOutObjectData("frame-9")->GetTarget(), "frame-9");
    // The getter compares equal to a plain string, so the tag is what shows that the target is
    // stored as a reference.
    EXPECT_EQ(Value(CreateDefaultFadeOutObjectData("frame-9")->GetXTypeData()).fields->values.at("target")->AsXType()
                  ->GetTag(),
              XTypeTag::REF);
    // Empty ids and texts are stored unchanged.
    EXPECT_EQ(CreateDefaultZoomToObjectData("")->GetTarget(), "");
    EXPECT_EQ(CreateDefaultPlainTextNarrativeData("")->GetText(), "");

    // Two different ids make swapped arguments show up in the getters below.
    const auto info = CreateDefaultTemplateInfoData("base-1", "theme-2");
    const auto& record = static_cast<const XProductData&>(*info->GetXTypeData());
    EXPECT_EQ(record.name, "templateInfo");
    // The parentheses stop the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(SetNames(*record.fields), (Names{"baseId", "themeId"}));
    EXPECT_EQ(SetNames(*record.phantomFields), Names{});
    EXPECT_EQ(info->GetBaseId(), "base-1");
    EXPECT_EQ(info->GetThemeId(), "theme-2");
}

TEST(SumDefaultsTest, TheNarrativeReadsNothingUntilSet)
{
    const auto action = CreateDefaultZoomToOverviewData();
    EXPECT_FALSE(action->GetNarrative()->IsJust());
    // A phantom narrative does not count as an extension field, so there is no set to return yet.
    EXPECT_EQ(action->GetXFields(), nullptr);
    action->SetNarrative(CreateJustMaybeNarrativeData(*CreateDefaultPlainTextNarrativeData("Here")));
    const XConstructorData& value = Value(action->GetXTypeData());
    EXPECT_EQ(SetNames(*value.fields), Names{"narrative"});
    EXPECT_EQ(SetNames(*value.phantomFields), Names{});
    EXPECT_TRUE(action->GetNarrative()->IsJust());

    const auto step = CreateDefaultFlyToOverviewData();
    // Nothing is also what the default reads as, yet setting it empties the phantom set: unset and
    // set to nothing stay distinct.
    step->SetNarrative(CreateNothingMaybeNarrativeData());
    EXPECT_EQ(SetNames(*Value(step->GetXTypeData()).phantomFields), Names{});
}

TEST(SumDefaultsTest, FillersAddOnlyWhatThePresentNamesLack)
{
    using Filler = void (*)(shared_ptr<XFieldsData>&, const std::set<std::string>&);
    const std::vector<Filler> fillers = {&AddMissingFlyToObjectFields,  &AddMissingFlyToOverviewFields,
                                         &AddMissingZoomToObjectFields, &AddMissingZoomToOverviewFields,
                                         &AddMissingFadeInObjectFields, &AddMissingFadeOutObjectFields};
    for (const Filler filler : fillers) {
        // A fresh set for each filler, since the steps below depend on what the earlier ones left.
        auto phantom = zdom2::make_shared<XFieldsData>();
        filler(phantom, {"narrative"});
        EXPECT_EQ(SetNames(*phantom), Names{});
        // An unrelated present name does not hold the narrative back.
        filler(phantom, {"target"});
        EXPECT_EQ(SetNames(*phantom), Names{"narrative"});
        // An existing entry is replaced, and another phantom field kept.
        phantom->Set("narrative", Str("stale"));
        phantom->Set("legacy", Int(1));
        // With no present names the result still has no "target", even for the kinds that hold
        // one: a filler supplies just the narrative.
        filler(phantom, {});
        EXPECT_EQ(SetNames(*phantom), (Names{"legacy", "narrative"}));
        // The stale string has the same name, so the tag is what proves the replacement.
        EXPECT_EQ(phantom->values.at("narrative")->AsXType()->GetTag(), XTypeTag::MAYBE);
    }
}

TEST(SumDefaultsTest, TwoDefaultsShareNothing)
{
    // Equal arguments, so a later difference can come only from the changes made to a.
    const auto a = CreateDefaultFadeInObjectData("a");
    const auto b = CreateDefaultFadeInObjectData("a");
    a->SetTarget("changed");
    a->SetNarrative(CreateNothingMaybeNarrativeData());
    EXPECT_EQ(b->GetTarget(), "a");
    EXPECT_EQ(SetNames(*Value(b->GetXTypeData()).phantomFields), Names{"narrative"});
    const auto s1 = CreateDefaultFlyToObjectData("x");
    const auto s2 = CreateDefaultFlyToObjectData("x");
    // Two empty action lists look alike by value, so the addresses are compared.
    EXPECT_NE(Value(s1->GetXTypeData()).fields->values.at("actions").get(),
              Value(s2->GetXTypeData()).fields->values.at("actions").get());
}

}  // namespace sum_defaults_test
} // namespace zdom2
