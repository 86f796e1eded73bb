// Copies into new data: generic values of every kind (from data and from a
// live session), id remapping of ids and selectors, and connector ends
// copied with their targets renamed. Expectations are written out by hand;
// a copy is compared with its source through an independent printer and
// checked to share nothing with it.

#include "runtime/SessionTestSupport.h"
#include "types/RecordTestSupport.h"
#include "types/SumTestSupport.h"
#include "zdom2/defaults/DefaultConnectorEndData.h"
#include "zdom2/document/CopyWithNewIds.h"
#include "zdom2/document/IdRemap.h"
#include "zdom2/mirror/MirrorConnectorEnd.h"
#include "zdom2/mirror/MirrorMaybeConnectorEnd.h"
#include "zdom2/runtime/ToXTypeData.h"
#include "zdom2/types/ConnectorEnd.h"
#include "zdom2/types/MaybeConnectorEnd.h"
#include "zdom2/types/OverviewData.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zdom2 {
namespace {

using namespace record_testing;
using sum_testing::Constructor;
using sum_testing::Dbl;
using sum_testing::Ref;
using test_support::ErrorOf;

std::string Print(const XType& value);

std::string PrintFields(const XFields& fields)
{
    std::string out = "{";
    for (const std::string& name : fields.GetFieldNames())
        out += name + "=" + Print(*fields.GetField(name)) + ";";
    return out + "}";
}

// Every kind written out with its value; records and constructors show
// their present fields only (GetFields).
std::string Print(const XType& value)
{
    std::ostringstream out;
    switch (value.GetTag()) {
    case XTypeTag::RECORD: {
        const auto& r = static_cast<const XRecord&>(value);
        out << "record " << r.GetName() << PrintFields(*r.GetFields());
        break;
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto& c = static_cast<const XConstructor&>(value);
        out << "ctor " << c.GetTypeName() << "/" << c.GetConstructorName() << PrintFields(*c.GetFields());
        break;
    }
    case XTypeTag::ENUM: {
        const auto& e = static_cast<const XEnum&>(value);
        out << "enum " << e.GetEnumName() << ":" << e.GetValue();
        break;
    }
    case XTypeTag::ARRAY: {
        const auto& a = static_cast<const XArray&>(value);
        out << "[";
        for (size_t i = 0; i < a.GetSize(); ++i)
            out << Print(*a.Get(static_cast<int>(i))) << ",";
        out << "]";
        break;
    }
    case XTypeTag::MAYBE: {
        const auto element = static_cast<const XMaybe&>(value).GetElement();
        out << (element ? "just " + Print(*element) : std::string("nothing"));
        break;
    }
    case XTypeTag::REF: out << "ref " << static_cast<const XRef&>(value).GetValue(); break;
    case XTypeTag::BOOL: out << "bool " << static_cast<const XBool&>(value).GetValue(); break;
    case XTypeTag::COLOR: {
        const zavra::Color c = static_cast<const XColor&>(value).GetValue();
        out << "color " << c.r << " " << c.g << " " << c.b << " " << c.a;
        break;
    }
    case XTypeTag::DOUBLE: out << "double " << static_cast<const XDouble&>(value).GetValue(); break;
    case XTypeTag::INT: out << "int " << static_cast<const XInt&>(value).GetValue(); break;
    case XTypeTag::RECTANGLE: {
        const zavra::Rectangle r = static_cast<const XRectangle&>(value).GetValue();
        out << "rect " << r.x << " " << r.y << " " << r.width << " " << r.height;
        break;
    }
    case XTypeTag::STRING: out << "string " << static_cast<const XString&>(value).GetValue(); break;
    case XTypeTag::TOKEN: out << "token " << static_cast<const XToken&>(value).GetValue(); break;
    case XTypeTag::TEXT: out << "text width " << static_cast<const XText&>(value).GetValue().GetWidth(); break;
    case XTypeTag::TRANSFORM2D: {
        const zavra::Transform2D t = static_cast<const XTransform2D&>(value).GetValue();
        out << "xform " << t.x << " " << t.y << " " << t.scale << " " << t.angle;
        break;
    }
    case XTypeTag::SIMPLESELECTOR:
        out << "selector " << static_cast<const XSimpleSelector&>(value).GetValue().ToString();
        break;
    case XTypeTag::POINT: {
        const glm::dvec2 p = static_cast<const XPoint&>(value).GetValue();
        out << "point " << p.x << " " << p.y;
        break;
    }
    }
    return out.str();
}

// The addresses of every value inside, to show that a copy shares none.
void Collect(const XType& value, std::set<const void*>& into)
{
    into.insert(&value);
    const auto fields = [&into](const XFields& set) {
        for (const std::string& name : set.GetFieldNames())
            Collect(*set.GetField(name), into);
    };
    if (value.GetTag() == XTypeTag::RECORD)
        fields(*static_cast<const XRecord&>(value).GetFields());
    if (value.GetTag() == XTypeTag::CONSTRUCTOR)
        fields(*static_cast<const XConstructor&>(value).GetFields());
    if (value.GetTag() == XTypeTag::ARRAY) {
        const auto& a = static_cast<const XArray&>(value);
        for (size_t i = 0; i < a.GetSize(); ++i)
            Collect(*a.Get(static_cast<int>(i)), into);
    }
    if (value.GetTag() == XTypeTag::MAYBE && static_cast<const XMaybe&>(value).GetElement())
        Collect(*static_cast<const XMaybe&>(value).GetElement(), into);
}

template <typename T>
shared_ptr<XTypeData> Leaf(const typename T::ValueType& v)
{
    return shared_ptr<XTypeData>(new T(v));
}

// One value of every kind, nested.
shared_ptr<XTypeData> EveryKind()
{
    zavra::Text text;
    text.SetWidth(120.0);
    const auto array = shared_ptr<XTypeData>(new XArrayData({Int(1), Nothing(), Just(Str("in"))}));
    const auto inner = Constructor("pathStep", "flyAround", {{"speed", Dbl(2)}}, {{"hidden", Bool(true)}});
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
    EXPECT_EQ(Print(*copy->AsXType()), Print(*source->AsXType()));
    EXPECT_NE(Print(*copy->AsXType()).find("xform 1 2 0.5 0.25"), std::string::npos);
    EXPECT_NE(Print(*copy->AsXType()).find("text width 120"), std::string::npos);

    // No phantom field survives, at any depth.
    const auto& record = static_cast<const XProductData&>(*copy);
    EXPECT_TRUE(record.phantomFields->values.empty());
    EXPECT_EQ(record.fields->values.count("phantom"), 0u);
    const auto& ctor = static_cast<const XConstructorData&>(*record.fields->values.at("ctor"));
    EXPECT_TRUE(ctor.phantomFields->values.empty());
    EXPECT_EQ(ctor.GetTypeName(), "pathStep");

    // Nothing is shared with the source.
    std::set<const void*> sourceParts, copyParts;
    Collect(*source->AsXType(), sourceParts);
    Collect(*copy->AsXType(), copyParts);
    for (const void* part : copyParts)
        EXPECT_EQ(sourceParts.count(part), 0u);
    EXPECT_EQ(copyParts.size(), sourceParts.size());

    // Empty composites stay empty.
    EXPECT_EQ(Print(*ToXTypeData(ToXType(Nothing()))->AsXType()), "nothing");
    EXPECT_EQ(Print(*ToXTypeData(ToXType(Empty()))->AsXType()), "[]");
}

class OutsideKind : public XType {
public:
    XTypeTag GetTag() const override { return static_cast<XTypeTag>(17); }
};

TEST(ToXTypeDataTest, RefusalsAndFieldSets)
{
    EXPECT_EQ(ErrorOf([] { ToXTypeData(shared_ptr<const XType>(new OutsideKind)); }), "Unknown XTypeTag");
    EXPECT_EQ(ErrorOf([] { ToXTypeData(nullptr); }), "ToXTypeData: null value");
    EXPECT_EQ(ErrorOf([] { ToXFieldsData(nullptr); }), "ToXFieldsData: null field set");

    const auto fields = FieldSet({{"b", Int(2)}, {"a", Str("x")}});
    const auto copy = ToXFieldsData(fields);
    EXPECT_EQ(PrintFields(*copy), "{a=string x;b=int 2;}");
    EXPECT_NE(copy->values.at("a").get(), fields->values.at("a").get());
}

TEST(RemapIdTest, IdsAndSelectors)
{
    const IdRemapMap map = {{"old", "new"}, {"", "was-empty"}};
    EXPECT_EQ(RemapId(nullptr, "old"), "old");
    EXPECT_EQ(RemapId(&map, "old"), "new");
    EXPECT_EQ(RemapId(&map, ""), "was-empty");
    EXPECT_EQ(ErrorOf([&] { RemapId(&map, "gone"); }), "Invalid ID found: gone");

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
    EXPECT_EQ(ErrorOf([&] { RemapSelectorIds(&map, SimpleSelector::CreateIdSelector("gone")); }),
              "Invalid ID found in selector: #gone");
}

TEST(CopyWithNewIdsTest, KeptExtensionFieldsFollowTheTypesNames)
{
    // The overview: "usesChapters" is a phantom name, "styleClasses" a
    // schema field and "extra" unknown.
    const auto fields = FieldSet({{"extra", Int(1)}, {"styleClasses", Empty()}, {"usesChapters", Bool(true)}});
    const auto kept = CopiedExtensionFields(fields, OverviewData::NameSets());
    ASSERT_TRUE(kept);
    EXPECT_EQ(PrintFields(*kept), "{extra=int 1;usesChapters=bool 1;}");
    EXPECT_NE(kept->values.at("extra").get(), fields->values.at("extra").get());
    EXPECT_EQ(CopiedExtensionFields(FieldSet({{"styleClasses", Empty()}}), OverviewData::NameSets()), nullptr);
    EXPECT_EQ(CopiedExtensionFields(nullptr, OverviewData::NameSets()), nullptr);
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
    EndOpened opened(*CreateJustMaybeConnectorEndData(*end), &MirrorMaybeConnectorEnd);
    const auto live = opened.LiveView();
    const IdRemapMap map = {{"a", "b"}};

    const auto copy = CopyMaybeConnectorEndWithNewIds(*live, &map);
    ASSERT_TRUE(copy->IsJust());
    EXPECT_EQ(copy->FromJust()->GetTarget(), "b");
    EXPECT_EQ(PrintFields(*copy->FromJust()->GetXFields()), "{glue=record glue{strength=double 0.5;};}");
    // Stored as a reference, as the reader stores it.
    const auto& element = static_cast<const XMaybeData&>(*copy->GetXTypeData()).element;
    EXPECT_EQ(Print(*static_cast<const XProductData&>(*element).fields->GetField("target")), "ref b");
    // The source is unchanged; without a map the target stays.
    EXPECT_EQ(live->FromJust()->GetTarget(), "a");
    EXPECT_EQ(CopyConnectorEndWithNewIds(*live->FromJust(), nullptr)->GetTarget(), "a");
    EXPECT_EQ(CopyConnectorEndWithNewIds(*CreateDefaultConnectorEndData("a"), &map)->GetXFields(), nullptr);

    const IdRemapMap other = {{"z", "y"}};
    EXPECT_EQ(ErrorOf([&] { CopyMaybeConnectorEndWithNewIds(*live, &other); }),
              "Invalid ID found: a");
    const auto nothing = CopyMaybeConnectorEndWithNewIds(*CreateNothingMaybeConnectorEndData(), &map);
    EXPECT_FALSE(nothing->IsJust());
}

} // namespace
} // namespace zdom2
