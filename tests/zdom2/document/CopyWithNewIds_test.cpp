// Copies into new data: generic values of every kind (from data and from a
// live session), id remapping of ids and selectors, and connector ends
// copied with their targets renamed. Expectations are written out by hand;
// a copy is compared with its source read generically, and
// checked to share nothing with it.

#include "runtime/DescribeValue.h"
#include "runtime/SessionTestSupport.h"
#include "types/RecordTestSupport.h"
#include "types/SumTestSupport.h"
#include "zdom2/defaults/DefaultConnectorEndData.h"
#include "zdom2/copy/CopyRules.h"
#include "zdom2/copy/CopyWithNewIds.h"
#include "zdom2/document/IdRemap.h"
#include "zdom2/mirror/MirrorConnectorEnd.h"
#include "zdom2/mirror/MirrorMaybeConnectorEnd.h"
#include "zdom2/runtime/ToXTypeData.h"
#include "zdom2/types/ConnectorEnd.h"
#include "zdom2/types/MaybeConnectorEnd.h"
#include "zdom2/types/OverviewData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace document_copy_with_new_ids_test {

using namespace record_testing;
using sum_testing::Constructor;
using sum_testing::Dbl;
using sum_testing::Ref;
using test_support::Describe;
using test_support::DescribeFields;
using test_support::ErrorOf;

// Wraps a plain C++ value in the data class T for the kinds that have no short helper such as Int
// or Str. T stands only in T::ValueType in the parameter, so it can't be deduced and each call
// names it.
template <typename T>
shared_ptr<XTypeData> Leaf(const typename T::ValueType& v)
{
    return shared_ptr<XTypeData>(new T(v));
}

// One value of every kind, nested.
shared_ptr<XTypeData> EveryKind()
{
    zavra::Text text;
    // The width must agree with the text "text 120 0 " that the copy test searches for in the
    // description.
    text.SetWidth(120.0);
    const auto array = shared_ptr<XTypeData>(new XArrayData({Int(1), Nothing(), Just(Str("in"))}));
    // This nested constructor carries a phantom field of its own, so that a copy which cleans only
    // the outermost record would be noticed.
    const auto inner = Constructor("pathStep", "flyAround", {{"speed", Dbl(2)}}, {{"hidden", Bool(true)}});
    // The first list holds the present fields, the last one the phantom fields. A new kind belongs
    // in the first list, where the description and the sharing check both reach it.
    return Record("bag",
                  {{"array", array},
                   {"bool", Bool(true)},
                   {"color", Leaf<XColorData>(zavra::Color(0.25f, 0.5f, 0.75f, 1.0f))},
                   {"ctor", inner},
                   {"double", Dbl(-2.5)},
                   {"enum", Enum("AspectRatio", "16:9")},
                   {"int", Int(-7)},
                   {"point", Leaf<XPointData>(glm::dvec2(3.5, -4))},
                   {"rect", Leaf<XRectangleData>(zavra::Rectangle(1, 2, 3, 4))},
                   {"ref", Ref("obj")},
                   {"selector", Leaf<XSimpleSelectorData>(SimpleSelector::CreateElementClassSelector("zText", "t"))},
                   {"string", Str("s")},
                   {"text", Leaf<XTextData>(text)},
                   {"token", Leaf<XTokenData>("cls")},
                   {"xform", Leaf<XTransform2DData>(zavra::Transform2D(1, 2, 0.5, 0.25))}},
                  {{"phantom", Int(9)}});
}

TEST(ToXTypeDataTest, EveryKindIsCopiedWithItsPresentFieldsOnly)
{
    const auto source = EveryKind();
    const auto copy = ToXTypeData(ToXType(source));
    // The source has phantom fields and the copy must have none, so the two texts can agree only
    // because Describe leaves phantom fields out. That is why the phantom sets are examined
    // separately below.
    EXPECT_EQ(Describe(*copy->AsXType()), Describe(*source->AsXType()));
    // Two values are looked for literally, so that the equality above can't hold merely because
    // both descriptions lack the numbers.
    EXPECT_NE(Describe(*copy->AsXType()).find("transform 1 2 0.5 0.25"), std::string::npos);
    EXPECT_NE(Describe(*copy->AsXType()).find("text 120 0 "), std::string::npos);

    // No phantom field survives, at any depth.
    const auto& record = static_cast<const XProductData&>(*copy);
    EXPECT_TRUE(record.phantomFields->values.empty());
    // An empty phantom set is not enough: the field must not have been moved among the present
    // ones either.
    EXPECT_EQ(record.fields->values.count("phantom"), 0u);
    const auto& ctor = static_cast<const XConstructorData&>(*record.fields->values.at("ctor"));
    EXPECT_TRUE(ctor.phantomFields->values.empty());
    EXPECT_EQ(ctor.GetTypeName(), "pathStep");

    // Nothing is shared with the source.
    std::set<const void*> sourceParts, copyParts;
    // Equal contents would hide a shared part, so the addresses of the parts are gathered from
    // both trees and compared.
    test_support::CollectParts(*source->AsXType(), sourceParts);
    test_support::CollectParts(*copy->AsXType(), copyParts);
    for (const void* part : copyParts)
        EXPECT_EQ(sourceParts.count(part), 0u);
    // Addresses in a set count once, so equal sizes also rule out a copy that lost a part or uses
    // one part in two places.
    EXPECT_EQ(copyParts.size(), sourceParts.size());

    // Empty composites stay empty.
    EXPECT_EQ(Describe(*ToXTypeData(ToXType(Nothing()))->AsXType()), "maybe(nothing)");
    EXPECT_EQ(Describe(*ToXTypeData(ToXType(Empty()))->AsXType()), "array[]");
}

// A value whose tag matches none of the kinds the copy knows, made by casting a number to the
// enumeration.
class OutsideKind : public XType {
public:
    XTypeTag GetTag() const override { return static_cast<XTypeTag>(17); }
};

TEST(ToXTypeDataTest, RefusalsAndFieldSets)
{
    EXPECT_EQ(ErrorOf([] { ToXTypeData(shared_ptr<const XType>(new OutsideKind)); }), "Unknown XTypeTag");
    EXPECT_EQ(ErrorOf([] { ToXTypeData(nullptr); }), "ToXTypeData: null value");
    EXPECT_EQ(ErrorOf([] { ToXFieldsData(nullptr); }), "ToXFieldsData: null field set");

    // The fields are given as b, a and described as a, b: the order follows the names, not the
    // order of insertion.
    const auto fields = FieldSet({{"b", Int(2)}, {"a", Str("x")}});
    const auto copy = ToXFieldsData(fields);
    EXPECT_EQ(DescribeFields(*copy), "{a=string x;b=int 2;}");
    // Different addresses show that the values are copied too, not just the set that holds them.
    EXPECT_NE(copy->values.at("a").get(), fields->values.at("a").get());
}

TEST(RemapIdTest, IdsAndSelectors)
{
    const IdRemapMap map = {{"old", "new"}, {"", "was-empty"}};
    // A null map means that nothing is renamed. It differs from a map that lacks the id, which is
    // an error below.
    EXPECT_EQ(RemapId(nullptr, "old"), "old");
    EXPECT_EQ(RemapId(&map, "old"), "new");
    // The empty id gets no special treatment: it is looked up like another id and renamed if the
    // map has it.
    EXPECT_EQ(RemapId(&map, ""), "was-empty");
    // A map has to cover each id it is asked for; a gap throws instead of letting the old id
    // through.
    EXPECT_EQ(ErrorOf([&] { RemapId(&map, "gone"); }), "Invalid ID found: gone");

    // "old" is a key of the map, yet here it is a class or an element name. Only the id selector
    // may be renamed, so these must come back equal.
    const std::vector<SimpleSelector> untouched = {
        SimpleSelector::CreateAllElementsSelector(), SimpleSelector::CreateClassSelector("old"),
        SimpleSelector::CreateElementSelector("old"), SimpleSelector::CreateElementClassSelector("old", "old")};
    for (const SimpleSelector& s : untouched) {
        SCOPED_TRACE(s.ToString());
        EXPECT_EQ(RemapSelectorIds(&map, s), s);
        EXPECT_EQ(RemapSelectorIds(nullptr, s), s);
    }
    const SimpleSelector byId = SimpleSelector::CreateIdSelector("old");
    const SimpleSelector renamed = RemapSelectorIds(&map, byId);
    EXPECT_EQ(renamed.GetType(), SimpleSelector::ID);
    EXPECT_EQ(renamed.ToString(), "#new");
    EXPECT_FALSE(renamed.GetElement().has_value());
    EXPECT_FALSE(renamed.GetClassName().has_value());
    EXPECT_EQ(RemapSelectorIds(nullptr, byId).ToString(), "#old");
    // This message quotes the selector's text with its "#", where RemapId quotes the bare id.
    EXPECT_EQ(ErrorOf([&] { RemapSelectorIds(&map, SimpleSelector::CreateIdSelector("gone")); }),
              "Invalid ID found in selector: #gone");
}

TEST(CopyWithNewIdsTest, CarriedExtensionFieldsAreThoseTheTypedStepsDidNotSet)
{
    // The overview's typed steps set "styleClasses"; "usesChapters" is a
    // later-added field and "extra" one the schema lacks.
    const std::set<std::string> typed = {"minimumScale", "smartStructure", "styleClasses", "usesSmartStructure"};
    const auto fields = FieldSet({{"extra", Int(1)}, {"styleClasses", Empty()}, {"usesChapters", Bool(true)}});
    // The result is the given fields less the typed names: of extra, styleClasses and
    // usesChapters, only styleClasses is in the typed set, so two remain.
    const auto kept = copy_rules::CarriedExtensionFields(fields, typed);
    ASSERT_TRUE(kept);
    EXPECT_EQ(DescribeFields(*kept), "{extra=int 1;usesChapters=bool 1;}");
    EXPECT_NE(kept->values.at("extra").get(), fields->values.at("extra").get());
    // When the typed steps cover all fields the result is an empty set, whereas a null set stays
    // null. Callers can tell the two apart.
    EXPECT_EQ(DescribeFields(*copy_rules::CarriedExtensionFields(FieldSet({{"styleClasses", Empty()}}), typed)), "{}");
    EXPECT_EQ(copy_rules::CarriedExtensionFields(nullptr, typed), nullptr);
}

using EndOpened = Opened<IMaybeConnectorEnd, MaybeConnectorEnd, MaybeConnectorEndPatch>;

TEST(CopyWithNewIdsTest, ConnectorEndsOfALiveSessionGetTheirNewTarget)
{
    // A live end whose document carries an unknown extension field holding
    // a record with a phantom field.
    const auto end = CreateDefaultConnectorEndData("a");
    XFieldsData extra;
    extra.Set("glue", Record("glue", {{"strength", Dbl(0.5)}}, {{"hidden", Bool(false)}}));
    end->SetXFields(extra);
    // The end is wrapped in a just value because the session is opened over the maybe type; the
    // live view below is read through the same interface as plain data.
    EndOpened opened(*CreateJustMaybeConnectorEndData(*end), &MirrorMaybeConnectorEnd);
    const auto live = opened.LiveView();
    const IdRemapMap map = {{"a", "b"}};

    const auto copy = CopyMaybeConnectorEndWithNewIds(*live, &map);
    ASSERT_TRUE(copy->IsJust());
    EXPECT_EQ(copy->FromJust()->GetTarget(), "b");
    // The nested record arrives with its strength but without its phantom field "hidden".
    EXPECT_EQ(DescribeFields(*copy->FromJust()->GetXFields()), "{glue=record glue{strength=double 0.5;};}");
    // Stored as a reference, as the reader stores it.
    const auto& element = static_cast<const XMaybeData&>(*copy->GetXTypeData()).element;
    EXPECT_EQ(Describe(*static_cast<const XProductData&>(*element).fields->GetField("target")), "ref b");
    // The source is unchanged; without a map the target stays.
    EXPECT_EQ(live->FromJust()->GetTarget(), "a");
    EXPECT_EQ(CopyConnectorEndWithNewIds(*live->FromJust(), nullptr)->GetTarget(), "a");
    // An end without extension fields yields a null set in its copy, not an empty one.
    EXPECT_EQ(CopyConnectorEndWithNewIds(*CreateDefaultConnectorEndData("a"), &map)->GetXFields(), nullptr);

    const IdRemapMap other = {{"z", "y"}};
    // The map lacks "a", and the error of the id lookup comes out through both the maybe and the
    // end copy.
    EXPECT_EQ(ErrorOf([&] { CopyMaybeConnectorEndWithNewIds(*live, &other); }),
              "Invalid ID found: a");
    // A nothing value has no target to look up, so the map is of no consequence and the copy is
    // nothing again.
    const auto nothing = CopyMaybeConnectorEndWithNewIds(*CreateNothingMaybeConnectorEndData(), &map);
    EXPECT_FALSE(nothing->IsJust());
}

}  // namespace document_copy_with_new_ids_test
} // namespace zdom2
