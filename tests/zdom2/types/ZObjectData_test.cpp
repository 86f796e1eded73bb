// The canvas objects as data: the data factory's choice of class by kind
// name, the field access rules (present, then phantom, else a fixed
// error; the change hook before the change; an empty hook refusing),
// extension fields per kind, shared values and the interface faces.
// Expectations are written out from the canvas-object rules, not read from
// the schema.

#include "runtime/SessionTestSupport.h"
#include "types/ZObjectValueSupport.h"

#include "zdom2/types/ArrayPointData.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayTokenData.h"
#include "zdom2/types/ConnectorEndData.h"
#include "zdom2/types/MaybeConnectorEndData.h"
#include "zdom2/types/IMaybeSmartStructure.h"
#include "zdom2/types/ZArrowData.h"
#include "zdom2/types/ZCircleData.h"
#include "zdom2/types/ZGroupData.h"
#include "zdom2/types/ZLineData.h"
#include "zdom2/types/ZMarkerData.h"
#include "zdom2/types/ZObjectData.h"
#include "zdom2/types/ZObjectXConstructorData.h"
#include "zdom2/types/ZPencilData.h"
#include "zdom2/types/ZPlaceholderData.h"
#include "zdom2/types/ZShapeData.h"
#include "zdom2/types/ZSquareData.h"
#include "zdom2/types/ZTextData.h"
#include "zdom2/types/ZZoomAreaData.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zdom2 {
namespace zobject_data_test {

using test_support::ErrorOf;
using sum_testing::KindValue;

using Fields = std::map<std::string, shared_ptr<XTypeData>>;

// Takes ownership of a newly allocated value. A pointer that already has an owner must not be
// passed, since two separate counts would each delete it.
shared_ptr<XTypeData> Leaf(XTypeData* value) { return shared_ptr<XTypeData>(value); }
shared_ptr<XTypeData> Str(const std::string& s) { return Leaf(new XStringData(s)); }
shared_ptr<XTypeData> Dbl(double d) { return Leaf(new XDoubleData(d)); }
shared_ptr<XTypeData> Bool(bool b) { return Leaf(new XBoolData(b)); }
shared_ptr<XTypeData> EmptyArray() { return Leaf(new XArrayData({})); }

// Goes through a std::map, so a name listed twice in the braces keeps its first value and fields
// are added in name order.
shared_ptr<XFieldsData> Set(const Fields& fields)
{
    auto set = zdom2::make_shared<XFieldsData>();
    for (const auto& [name, value] : fields)
        set->Set(name, value);
    return set;
}

// Builds a constructor value with exactly the fields given and does not check them against the
// kind. Tests use it to leave fields out or to give them the wrong type; KindValue serves where
// the factory must recognise the kind.
shared_ptr<XTypeData> Value(const std::string& kind, const Fields& present, const Fields& phantom = {})
{
    return Leaf(new XConstructorData("zObject", kind, Set(present), Set(phantom)));
}

// The cast is unchecked, so the value must come from Value or KindValue. The reference gives
// direct access to the present and phantom maps, past the getters and their fallback.
XConstructorData& Constructor(const shared_ptr<XTypeData>& value)
{
    return static_cast<XConstructorData&>(*value);
}

// Null and an empty set both give an empty list. Where the difference matters, the tests compare
// the result with nullptr instead.
std::vector<std::string> Names(const shared_ptr<const XFields>& fields)
{
    return fields ? fields->GetFieldNames() : std::vector<std::string>{};
}

// A hook that allows the change. It is not the same as an empty std::function, which makes a
// setter throw std::bad_function_call.
void NoOp() {}

// Made while the program starts, before main: the factory must already
// know its kinds then, whatever order the start-up runs in.
const ZObjectTag kTagMadeAtStartUp =
    ZObjectData::Create(Value("zText", {{"id", Str("early")},
                                        {"isPlaceholder", Bool(false)},
                                        {"localToWorld", Leaf(new XTransform2DData(zavra::Transform2D(0, 0, 1, 0)))},
                                        {"styleClasses", EmptyArray()},
                                        {"text", Leaf(new XTextData(zavra::Text()))}}),
                        NoOp)
        ->GetTag();

// Checks the choice of class from three sides: the kind name, the presence of the kind's
// properties, and the phantom defaults that may stand in for them. The names near the end of the
// table differ from a real kind by case or a trailing space, so matching must be exact.
TEST(ZObjectDataTest, FactoryPicksTheClassAndTagByExactKindName)
{
    struct Case {
        std::string kind;
        int tag;
    };
    // The kind table: tag order.
    const std::vector<Case> cases = {
        {"zGroup", 0},        {"zBracketFrame", 1},    {"zCircle", 2},  {"zCircleFrame", 3},
        {"zInvisibleFrame", 4}, {"zZoomArea", 5},      {"zShape", 6},   {"zRectangleFrame", 7},
        {"zSquare", 8},       {"zTriangle", 9},        {"zSwfGraphics", 10}, {"zPdf", 11},
        {"zImage", 12},       {"zPlaceholder", 13},    {"zLine", 14},   {"zArrow", 15},
        {"zText", 16},        {"zVideo", 17},          {"zMarker", 18}, {"zPencil", 19},
        // Not kinds: the generic class keeps them.
        {"zSpiral", 20},      {"ZSquare", 20}, {"", 20},            {"zshape", 20}, {"zPencil ", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A known kind is recognised only when its properties are there, so KindValue supplies
        // them. For the other names an id is enough, as they end up generic in any case.
        const auto value = c.tag == 20 ? Value(c.kind, {{"id", Str("a")}}) : KindValue(c.kind, {{"id", Str("a")}});
        const auto object = ZObjectData::Create(value, NoOp);
        ASSERT_TRUE(object);
        EXPECT_EQ(static_cast<int>(object->GetTag()), c.tag);
        EXPECT_EQ(static_cast<int>(object->AsIZObject().GetTag()), c.tag);
        EXPECT_EQ(object->GetXTypeData().get(), value.get()) << "the value is shared, not copied";
        // The generic class has to remember the name it was given, because its tag 20 is shared by
        // all unknown names.
        if (c.tag == 20) {
            const auto* generic = dynamic_cast<const ZObjectXConstructorData*>(object.get());
            ASSERT_NE(generic, nullptr);
            EXPECT_EQ(generic->GetName(), c.kind);
        }
    }
    // One entry for each tag from 0 to 19. The generic class is the fallback and has no entry.
    EXPECT_EQ(ZObjectDataConstructorFactoryMap().size(), 20u);
    // A value named like a kind that lacks one of the kind's properties stays
    // the generic kind, its name kept: no getter of the kind meets a
    // missing field.
    for (const Case& c : cases) {
        if (c.tag == 20)
            continue;
        SCOPED_TRACE(c.kind + " with an id only");
        // The same names as above, now with an id alone. Each falls back to the generic tag, yet
        // GetName still returns the kind's name and the id stays readable.
        const auto object = ZObjectData::Create(Value(c.kind, {{"id", Str("a")}}), NoOp);
        ASSERT_EQ(object->GetTag(), ZObjectTag::ZObjectXConstructor);
        EXPECT_EQ(dynamic_cast<const ZObjectXConstructorData&>(*object).GetName(), c.kind);
        EXPECT_EQ(object->GetId(), "a");
    }
    // A phantom default counts as held; without it the value stays generic.
    const auto group = KindValue("zGroup", {});
    EXPECT_EQ(ZObjectData::Create(group, NoOp)->GetTag(), ZObjectTag::ZGroup);
    // The erase must report one removed entry. Otherwise isPage was not a phantom field to begin
    // with, and the change of tag below would prove nothing about defaults.
    ASSERT_EQ(Constructor(group).phantomFields->values.erase("isPage"), 1u);
    EXPECT_EQ(ZObjectData::Create(group, NoOp)->GetTag(), ZObjectTag::ZObjectXConstructor);
    // Compares the tag computed before main, which would differ if the kind table had still been
    // empty at that moment.
    EXPECT_EQ(kTagMadeAtStartUp, ZObjectTag::ZText);
}

TEST(ZObjectDataTest, FactoryRefusesAValueThatIsNotAConstructor)
{
    // An enumeration value carries no kind name to look up, so the factory fails with the text of
    // the constructor check.
    const auto notConstructor = Leaf(new XEnumData("ShapeType", "oval"));
    EXPECT_EQ(ErrorOf([&] { ZObjectData::Create(notConstructor, NoOp); }),
              "DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    EXPECT_THROW(ZObjectData::Create(nullptr, NoOp), std::invalid_argument);
    // The constructor checks nothing; every read does.
    const ZLineData line(notConstructor, NoOp);
    // The tag comes from the class and not from the value, so it can be read even though the value
    // is of the wrong kind.
    EXPECT_EQ(line.GetTag(), ZObjectTag::ZLine);
    EXPECT_EQ(ErrorOf([&] { line.GetArcHeight(); }),
              "DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    EXPECT_EQ(ErrorOf([&] { line.GetXFields(); }),
              "DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
}

TEST(ZObjectDataTest, FieldsReadPresentThenPhantomElseFail)
{
    const auto value = Value("zLine", {{"id", Str("l")}, {"isHidden", Bool(true)}},
                             {{"isHidden", Bool(false)}, {"degenerateInvisible", Bool(true)}});
    // The three reads cover the three outcomes: isHidden is in both sets, degenerateInvisible only
    // among the phantoms, and arcHeight in neither.
    ZLineData line(value, NoOp);
    EXPECT_TRUE(line.GetIsHidden()) << "the present field wins over the phantom one";
    EXPECT_TRUE(line.GetDegenerateInvisible()) << "a phantom field reads as its default";
    EXPECT_EQ(ErrorOf([&] { line.GetArcHeight(); }), "Field arcHeight not present and has no default");

    // Setting a field that had only a default moves it. It is stored among the present fields and
    // its phantom entry is removed, so the name is never in both sets after a set.
    line.SetDegenerateInvisible(false);
    EXPECT_FALSE(line.GetDegenerateInvisible());
    EXPECT_EQ(Constructor(value).phantomFields->values.count("degenerateInvisible"), 0u);
    EXPECT_EQ(Constructor(value).fields->values.count("degenerateInvisible"), 1u);
}

// The objects are built directly rather than by the factory, so each value needs just the fields
// under test. The fields exist but hold the wrong type, and the error comes from the conversion,
// not from the lookup.
TEST(ZObjectDataTest, WrongGenericKindsFailWithTheConversionText)
{
    const auto value = Value("zText", {{"id", Dbl(3)}, {"text", Str("plain")}, {"isPlaceholder", Str("no")}});
    const ZTextData text(value, NoOp);
    EXPECT_EQ(ErrorOf([&] { text.GetId(); }), "XConvert::CheckXString: GetTag() != XTypeTag::STRING");
    EXPECT_EQ(ErrorOf([&] { text.GetText(); }), "XConvert::CheckXText: GetTag() != XTypeTag::TEXT");
    EXPECT_EQ(ErrorOf([&] { text.GetIsPlaceholder(); }), "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL");

    const ZShapeData shape(Value("zShape", {{"shapeType", Str("oval")}, {"localToWorld", Dbl(1)}}), NoOp);
    EXPECT_EQ(ErrorOf([&] { shape.GetShapeType(); }), "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM");
    EXPECT_EQ(ErrorOf([&] { shape.GetLocalToWorld(); }),
              "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D");
    // Array getters do not test the kind; the view does when used.
    const ZShapeData arrays(Value("zShape", {{"styleClasses", Str("x")}}), NoOp);
    // Fetching the array succeeds even though the field holds a string; the failure is delayed
    // until Size looks at the value.
    const auto classes = arrays.GetStyleClasses();
    EXPECT_EQ(ErrorOf([&] { classes->Size(); }), "DataHelper::CheckXArray: GetTag() != XTypeTag::ARRAY");
}

TEST(ZObjectDataTest, EnumerationTextsOutsideTheTableAreKept)
{
    ZShapeData shape(Value("zShape", {{"shapeType", Leaf(new XEnumData("Whatever", "hexagon"))}}), NoOp);
    // An unknown text gives code 0 and is still returned as it was. A caller that looks at the
    // code alone cannot tell one unknown text from another.
    EXPECT_EQ(shape.GetShapeType().GetCode(), 0);
    EXPECT_EQ(shape.GetShapeType().ToString(), "hexagon");
    shape.SetShapeType(ShapeType::Triangle());
    const auto& stored =
        static_cast<const XEnumData&>(*Constructor(shape.GetXTypeData()).fields->values.at("shapeType"));
    // The setter writes the proper enumeration name along with the text, so the earlier name
    // "Whatever" does not survive a set.
    EXPECT_EQ(stored.enumName, "ShapeType");
    EXPECT_EQ(stored.value, "triangle");
}

TEST(ZObjectDataTest, TheHookRunsBeforeTheChangeAndAnEmptyHookRefuses)
{
    const auto value = Value("zPlaceholder", {{"width", Dbl(1)}});
    // A second object over the same value. It lets the hook read the width at the moment of the
    // call without touching the object being changed.
    const ZPlaceholderData observer(value, NoOp);
    std::vector<double> seen;
    // The width starts at 1. SetWidth(2) calls the hook, which records 1, and then stores 2;
    // SetWidth(3) records 2 and then stores 3. A hook that ran after the change would have
    // recorded 2 and 3.
    ZPlaceholderData placeholder(value, [&] { seen.push_back(observer.GetWidth()); });
    placeholder.SetWidth(2);
    placeholder.SetWidth(3);
    EXPECT_EQ(seen, (std::vector<double>{1, 2})) << "each hook call sees the value before its change";
    EXPECT_EQ(observer.GetWidth(), 3) << "holders of the same value see the change";

    // A hook that throws stops the change.
    ZPlaceholderData refusing(value, [] { throw std::runtime_error("no"); });
    EXPECT_THROW(refusing.SetWidth(9), std::runtime_error);
    EXPECT_EQ(observer.GetWidth(), 3);

    // Calling an empty std::function throws std::bad_function_call, and the hook runs before the
    // store. That makes an object without a hook read-only through its setters, for plain and
    // array fields alike.
    ZPlaceholderData silent(value, std::function<void()>());
    EXPECT_THROW(silent.SetWidth(5), std::bad_function_call);
    EXPECT_THROW(silent.SetId("x"), std::bad_function_call);
    EXPECT_THROW(silent.SetStyleClasses(CreateEmptyArrayTokenData()), std::bad_function_call);
    EXPECT_EQ(observer.GetWidth(), 3);
    EXPECT_EQ(Constructor(value).fields->values.count("id"), 0u) << "a refused setter stores nothing";
    // Extension fields are merged without the hook.
    XFieldsData extra;
    extra.Set("width", Dbl(7));
    extra.Set("note", Str("kept"));
    // This succeeds on the same object whose setters have just refused. It can also overwrite a
    // property: width becomes 7, but only "note" is listed afterwards, as width belongs to the
    // placeholder's own properties.
    silent.SetXFields(extra);
    EXPECT_EQ(observer.GetWidth(), 7);
    EXPECT_EQ(Names(observer.GetXFields()), (std::vector<std::string>{"note"}));
}

TEST(ZObjectDataTest, ViewsFromGettersRefuseChangesAndSettersShareTheGivenValue)
{
    // KindValue completes the marker, so that the factory returns a ZMarkerData and the cast below
    // holds.
    const auto value = KindValue("zMarker", {{"points", EmptyArray()}});
    const auto marker = ZObjectData::Create(value, NoOp);
    auto& typed = dynamic_cast<ZMarkerData&>(*marker);
    const auto view = typed.GetPoints();
    auto* dataView = dynamic_cast<ArrayPointData*>(view.get());
    ASSERT_NE(dataView, nullptr);
    // The array a getter returns has an empty hook, so changing it throws and the marker's points
    // stay empty.
    EXPECT_THROW(dataView->PushBack({1, 2}), std::bad_function_call);
    EXPECT_EQ(typed.GetPoints()->Size(), 0u);

    // An array made on its own accepts changes. The point is pushed after SetPoints, so its
    // appearance in the marker can come only from sharing, not from a copy taken by the setter.
    const auto points = CreateEmptyArrayPointData();
    typed.SetPoints(points);
    points->PushBack({3, 4});
    ASSERT_EQ(typed.GetPoints()->Size(), 1u) << "the field and the given array are one value";
    EXPECT_EQ(typed.GetPoints()->Get(0), glm::dvec2(3, 4));
    // Null is refused before the field is touched, as the unchanged size of 1 on the next line
    // shows.
    EXPECT_THROW(typed.SetPoints(nullptr), std::invalid_argument);
    EXPECT_EQ(typed.GetPoints()->Size(), 1u);

    // The tail starts as a Maybe with nothing in it, so the later IsJust can be true only because
    // of the setter.
    ZArrowData arrow(Value("zArrow", {{"connectorTail", Leaf(new XMaybeData(nullptr))}}), NoOp);
    auto end = zdom2::make_shared<ConnectorEndData>(
        Leaf(new XProductData("connectorEnd", Set({{"target", Leaf(new XRefData("other"))}}), Set({}))), NoOp);
    arrow.SetConnectorTail(CreateJustMaybeConnectorEndData(*end));
    // Reads through a new object over the same value, which shows that the tail was stored in the
    // value and not in the arrow object.
    const ZArrowData second(arrow.GetXTypeData(), NoOp);
    ASSERT_TRUE(second.GetConnectorTail()->IsJust());
    EXPECT_EQ(second.GetConnectorTail()->FromJust()->GetTarget(), "other");
}

// Each class decides which present fields count as its own properties and are withheld from
// GetXFields. The same two fields are therefore listed for one kind and hidden for another.
TEST(ZObjectDataTest, ExtensionFieldsPerKind)
{
    const Fields geometry = {{"id", Str("z")}, {"width", Dbl(4)}};
    // Zoom areas and shapes withhold no field: "id" too is listed.
    EXPECT_EQ(Names(ZZoomAreaData(Value("zZoomArea", geometry), NoOp).GetXFields()),
              (std::vector<std::string>{"id", "width"}));
    EXPECT_EQ(Names(ZShapeData(Value("zShape", geometry), NoOp).GetXFields()),
              (std::vector<std::string>{"id", "width"}));
    // The same fields are a placeholder's properties: none is listed, and
    // an empty result is null rather than an empty set.
    EXPECT_EQ(ZPlaceholderData(Value("zPlaceholder", geometry), NoOp).GetXFields(), nullptr);
    // Phantom fields never appear; present phantom-default fields do.
    const auto line = Value("zLine", {{"id", Str("l")}, {"arcHeight", Dbl(40)}, {"degenerateInvisible", Bool(true)}},
                            {{"isHidden", Bool(false)}});
    // Of the four fields, id and arcHeight are withheld as properties and isHidden is skipped as a
    // phantom. What remains is degenerateInvisible, which is listed because it is present, even
    // though ZLineData has a getter for it.
    EXPECT_EQ(Names(ZLineData(line, NoOp).GetXFields()), (std::vector<std::string>{"degenerateInvisible"}));
    // A name the kind does not know is listed; its value is shared.
    const auto stroke = Value("zPencil", {{"id", Str("p")}, {"pressure", Dbl(0.5)}});
    // The pencil object is a temporary and is gone after this statement; the returned set stays
    // usable without it.
    const auto extra = ZPencilData(stroke, NoOp).GetXFields();
    EXPECT_EQ(Names(extra), (std::vector<std::string>{"pressure"}));
    // Compares addresses, so the listed field must be the very object held in the value, not an
    // equal copy.
    EXPECT_EQ(extra->GetField("pressure").get(),
              Constructor(stroke).fields->values.at("pressure")->AsXType());
}

// The generic class withholds nothing: id is listed next to turns although GetId can read it. The
// phantom localToWorld is left out, as with the other kinds.
TEST(ZObjectDataTest, TheGenericKindGivesItsOwnPresentFields)
{
    const auto value = Value("zSpiral", {{"id", Str("s")}, {"turns", Dbl(3)}}, {{"localToWorld", Dbl(0)}});
    const auto object = ZObjectData::Create(value, NoOp);
    const auto fields = object->GetXFields();
    EXPECT_EQ(Names(fields), (std::vector<std::string>{"id", "turns"}));
    // Because it is the same set, later changes to the value show through the pointer already
    // held, as the setter call below demonstrates.
    EXPECT_EQ(fields.get(), Constructor(value).fields.get()) << "the value's own set, not a copy";
    const auto face = ZObjectData::AsIZObjectPtr(object);
    ASSERT_EQ(face->GetTag(), ZObjectTag::ZObjectXConstructor);
    EXPECT_EQ(static_cast<const IZObjectXConstructor&>(*face).GetName(), "zSpiral");
    EXPECT_EQ(object->GetId(), "s");
    object->SetStyleClasses(CreateEmptyArrayTokenData());
    // The set fetched before SetStyleClasses now has the new name, in sorted order between "id"
    // and "turns".
    EXPECT_EQ(Names(fields), (std::vector<std::string>{"id", "styleClasses", "turns"}));
    // localToWorld is found among the phantoms but holds a double, so the lookup succeeds and the
    // conversion fails. Defaults get the same type check as present fields.
    EXPECT_EQ(ErrorOf([&] { object->GetLocalToWorld(); }),
              "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D");
}

TEST(ZObjectDataTest, InterfaceFacesShareTheObjectAndItsCount)
{
    const auto object = ZObjectData::Create(
        KindValue("zArrow", {{"arcHeight", Dbl(12)}, {"id", Str("a")}}, {{"isHidden", Bool(true)}}), NoOp);
    const auto face = ZObjectData::AsIZObjectPtr(object);
    // The face is a second owner in the same count, so holding the face alone is enough to keep
    // the object alive.
    EXPECT_EQ(object.use_count(), 2);
    EXPECT_EQ(ZObjectData::AsIZObjectPtr(nullptr), nullptr);
    // Must stop the test on a mismatch, because the static_cast that follows does no check of its
    // own.
    ASSERT_EQ(face->GetTag(), ZObjectTag::ZArrow);
    // The caller casts after the tag.
    const auto& arrow = static_cast<const IZArrow&>(*face);
    // The curve interface is reached by an ordinary upcast from the arrow interface, and both must
    // read the same field: 12 each time. isHidden comes from the phantom set.
    const ICurvedLine& curve = arrow;
    EXPECT_EQ(arrow.GetArcHeight(), 12);
    EXPECT_EQ(curve.GetArcHeight(), 12);
    EXPECT_TRUE(curve.GetIsHidden());
    EXPECT_EQ(face->GetId(), "a");
}

TEST(ZObjectDataTest, CoverFieldsReadTheirPhantomDefaultsUntilSet)
{
    const auto value = Value("zGroup", {{"id", Str("g")}, {"children", EmptyArray()}},
                             {{"coverType", Leaf(new XEnumData("CoverType", "single"))}});
    ZGroupData group(value, NoOp);
    EXPECT_EQ(group.GetCoverType().ToString(), "single");
    // coverType is still only a phantom here, and id and children are the group's own properties,
    // so nothing is left to list.
    EXPECT_EQ(group.GetXFields(), nullptr);
    // From here on coverType is a present field. The checks below follow the move: stored with its
    // enumeration name, gone from the phantoms, and now listed among the extension fields.
    group.SetCoverType(CoverType::FromString("manual"));
    EXPECT_EQ(group.GetCoverType().GetCode(), 1);
    const auto& stored = static_cast<const XEnumData&>(*Constructor(value).fields->values.at("coverType"));
    EXPECT_EQ(stored.enumName, "CoverType");
    EXPECT_EQ(stored.value, "manual");
    EXPECT_EQ(Constructor(value).phantomFields->values.count("coverType"), 0u);
    EXPECT_EQ(Names(group.GetXFields()), (std::vector<std::string>{"coverType"}));
    // Stated among the extension fields, a cover field is listed too.
    XFieldsData stated;
    stated.Set("isChapter", Bool(true));
    // Merging adds isChapter and leaves coverType in place, so the set does not replace the
    // extension fields already there. The typed getter reads the merged value like any other.
    group.SetXFields(stated);
    EXPECT_TRUE(group.GetIsChapter());
    EXPECT_EQ(Names(group.GetXFields()), (std::vector<std::string>{"coverType", "isChapter"}));
    // A field neither present nor phantom.
    EXPECT_EQ(ErrorOf([&] { group.GetSmartStructure(); }), "Field smartStructure not present and has no default");
    // Holds an id alone, so radius is found in neither set and the getter reports it by name.
    const ZCircleData circle(Value("zCircle", {{"id", Str("c")}}), NoOp);
    EXPECT_EQ(ErrorOf([&] { circle.GetRadius(); }), "Field radius not present and has no default");
}

TEST(ZObjectDataTest, EnumerationNamesAreNotComparedAndUnknownTextsGoBackUnchanged)
{
    // The field holds an enumeration named FillType, yet "manual" still reads as cover type code
    // 1. The text alone decides.
    const auto value = Value("zGroup", {{"coverType", Leaf(new XEnumData("FillType", "manual"))}});
    ZGroupData group(value, NoOp);
    EXPECT_EQ(group.GetCoverType().GetCode(), 1);
    const auto doubled = Value("zGroup", {{"coverType", Leaf(new XEnumData("CoverType", "double"))}});
    ZGroupData other(doubled, NoOp);
    // The copy carries the unknown text with it as well as code 0. Had it kept just the code, the
    // set below could not write "double" back.
    const CoverType unknown = other.GetCoverType();
    EXPECT_EQ(unknown.GetCode(), 0);
    other.SetCoverType(unknown);
    EXPECT_EQ(static_cast<const XEnumData&>(*Constructor(doubled).fields->values.at("coverType")).value, "double");
    // A circle's value read as a group: "radius" is then an extension field.
    const ZGroupData asGroup(Value("zCircle", {{"id", Str("c")}, {"radius", Dbl(30)}}), NoOp);
    // The withheld names come from the class doing the reading, not from the kind name in the
    // value. The group class knows id but not radius, so radius is listed.
    EXPECT_EQ(Names(asGroup.GetXFields()), (std::vector<std::string>{"radius"}));
}

TEST(ZObjectDataTest, ChildrenSetFromAnArrayShareIt)
{
    // Uses KindValue because the value goes through the factory further down and must be
    // recognised as a square there.
    ZSquareData square(KindValue("zSquare", {{"children", EmptyArray()}}), NoOp);
    const auto children = CreateEmptyArrayRefData();
    square.SetChildren(children);
    // Pushed after the set, so the square can see "inner" only if it shares the array.
    children->PushBack("inner");
    ASSERT_EQ(square.GetChildren()->Size(), 1u);
    EXPECT_EQ(square.GetChildren()->Get(0), "inner");
    // The factory's own pointer is a temporary; the face returned here shares its count and keeps
    // the new object alive. That object reads the same value, and so finds the child added above.
    const auto object = ZObjectData::AsIZObjectPtr(ZObjectData::Create(square.GetXTypeData(), NoOp));
    ASSERT_EQ(object->GetTag(), ZObjectTag::ZSquare);
    const auto& face = static_cast<const IZSquare&>(*object);
    EXPECT_EQ(static_cast<const IHasChildren&>(face).GetChildren()->Get(0), "inner");
}

}  // namespace zobject_data_test
} // namespace zdom2
