// The canvas-object mirror over all twenty-one kinds.
//
// The kind table below is written out from the canvas kinds' field tables
// (constructor name, tag, fields in mirror order, which fields may be
// absent and their defaults), not read from the schema or the generator.
// From it the tests build documents' canvas objects as generic values,
// with seeded random field values, stated and unstated optional-presence
// fields and unknown extension fields, and check:
//   - the record: type and constructor name, the keys of its field map,
//     present map and phantom map, and every zdomId (counted from the
//     input value alone, in field order, nested timelines first);
//   - the differential: every getter of the kind, read from the data
//     object and from a live object over the mirrored record, gives the
//     same value, rich text, points and connector ends included; so does
//     the live object mirrored again into a second session, and a live
//     object that took the value by replacing another one.
// The worked zdomId examples and the failure cases are a second table.

#include "types/SumTestSupport.h"
#include "types/ZObjectValueSupport.h"

#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/mirror/MirrorArrayZObject.h"
#include "zdom2/mirror/MirrorZObject.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/DataHelper.h"
#include "zdom2/types/IChainSmartStructure.h"
#include "zdom2/types/IConnectorEnd.h"
#include "zdom2/types/ILinearSmartStructure.h"
#include "zdom2/types/ISmartStructureXConstructor.h"
#include "zdom2/types/IZArrow.h"
#include "zdom2/types/IZBracketFrame.h"
#include "zdom2/types/IZCircle.h"
#include "zdom2/types/IZCircleFrame.h"
#include "zdom2/types/IZGroup.h"
#include "zdom2/types/IZImage.h"
#include "zdom2/types/IZInvisibleFrame.h"
#include "zdom2/types/IZLine.h"
#include "zdom2/types/IZMarker.h"
#include "zdom2/types/IZPdf.h"
#include "zdom2/types/IZPencil.h"
#include "zdom2/types/IZPlaceholder.h"
#include "zdom2/types/IZRectangleFrame.h"
#include "zdom2/types/IZShape.h"
#include "zdom2/types/IZSquare.h"
#include "zdom2/types/IZSwfGraphics.h"
#include "zdom2/types/IZText.h"
#include "zdom2/types/IZTriangle.h"
#include "zdom2/types/IZVideo.h"
#include "zdom2/types/IZZoomArea.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/ZObjectData.h"
#include "zdom2/types/ZObjectXConstructorData.h"
#include "zdom2/types/ZSquare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2 {
namespace mirror_zobject_test {

using record_testing::Bool;
using record_testing::Empty;
using record_testing::Enum;
using record_testing::Fields;
using record_testing::Just;
using record_testing::Nothing;
using record_testing::Str;
using sum_testing::Cast;
using sum_testing::Constructor;
using sum_testing::Dbl;
using sum_testing::Maps;
using sum_testing::MapsOf;
using test_support::ErrorOf;

using Data = shared_ptr<XTypeData>;
using ObjectOpened = record_testing::Opened<IZObject, ZObject, ZObjectPatch>;

// --- The kinds -----------------------------------------------------------------

enum class V {
    // A Maybe type says the value itself can be nothing, which is a different matter from a field
    // being absent: a stated mask holding nothing still counts as stated. Random::Value needs a
    // case for a new name here, or it throws. PhantomDefault needs one only if a field of that
    // type may be left out, and Plain's default case would fill a new type with nothing.
    Bool, Int, Double, String, Transform, Text, Cover, Shape,
    Refs, Tokens, Points, MaybeRef, MaybeString, MaybeDouble, MaybeRect, MaybeSmart, MaybeEnd,
};

// One row of a kind's table. The position of a row matters as much as its contents, since
// MakeKnown walks the rows to build the order from which ExpectRecord counts zdomIds. Moving a row
// shifts the expected id of the rows between its old and new place.
struct Field {
    const char* name;
    V type;
    // True for a field a value may leave out. MakeKnown then tosses a coin between stating it and
    // holding its default, and Plain omits it altogether. When stated, its name is expected in the
    // record's present map, not in its field map.
    bool phantom = false;
};

// What the tests need to know of one kind. The tag is compared with the number behind GetTag and
// the name with the record's constructor name, so the two must belong to the same kind.
struct Kind {
    int tag;
    const char* name;
    std::vector<Field> fields;
    // Whether an object implements the kind's own interface.
    bool (*implements)(const IZObject&);
    // True for the kinds without properties (zoom areas and shapes): every
    // field their data holds is listed by GetXFields, so the session holds
    // it among the extension fields, present when held.
    bool noProperties = false;
};

// Casting a pointer gives null for an object without the interface, so a mismatch shows up as a
// false result in ExpectReadsAlike and not as an exception. Each instantiation is a plain
// function, so its address fits the function pointer in Kind.
template <typename I>
bool Implements(const IZObject& o)
{
    return dynamic_cast<const I*>(&o) != nullptr;
}

// Frames, squares and triangles: one table of thirteen fields.
const std::vector<Field> kFrameFields{
    {"children", V::Refs},         {"coverObject", V::MaybeRef, true},         {"coverType", V::Cover, true},
    {"enabledZoomReveal", V::Bool}, {"height", V::Double},                      {"id", V::String},
    {"isChapter", V::Bool, true},  {"isPage", V::Bool, true},                  {"localToWorld", V::Transform},
    {"manualCovers", V::Refs, true}, {"smartStructure", V::MaybeSmart, true}, {"styleClasses", V::Tokens},
    {"width", V::Double},
};

// The frame table with radius in place of height and width, hence twelve rows. Without extension
// fields and with empty lists their timelines take ids 0 to 11, and the extension-field timeline
// takes 12.
const std::vector<Field> kCircleFields{
    {"children", V::Refs},          {"coverObject", V::MaybeRef, true}, {"coverType", V::Cover, true},
    {"enabledZoomReveal", V::Bool}, {"id", V::String},                  {"isChapter", V::Bool, true},
    {"isPage", V::Bool, true},      {"localToWorld", V::Transform},     {"manualCovers", V::Refs, true},
    {"radius", V::Double},          {"smartStructure", V::MaybeSmart, true}, {"styleClasses", V::Tokens},
};

// The frame table without height and width. Its eleven rows take ids 0 to 10 when no value has
// anything inside it, which is the first of the worked examples.
const std::vector<Field> kGroupFields{
    {"children", V::Refs},          {"coverObject", V::MaybeRef, true}, {"coverType", V::Cover, true},
    {"enabledZoomReveal", V::Bool}, {"id", V::String},                  {"isChapter", V::Bool, true},
    {"isPage", V::Bool, true},      {"localToWorld", V::Transform},     {"manualCovers", V::Refs, true},
    {"smartStructure", V::MaybeSmart, true}, {"styleClasses", V::Tokens},
};

// The five area fields with shapeType between localToWorld and styleClasses. As the shape is
// marked noProperties in Kinds, these six names are expected in the present or phantom map and
// none of them in the field map.
const std::vector<Field> kShapeFields{
    {"height", V::Double}, {"id", V::String},       {"localToWorld", V::Transform},
    {"shapeType", V::Shape}, {"styleClasses", V::Tokens}, {"width", V::Double},
};

// Zoom areas and placeholders.
const std::vector<Field> kAreaFields{
    {"height", V::Double}, {"id", V::String}, {"localToWorld", V::Transform}, {"styleClasses", V::Tokens},
    {"width", V::Double},
};

// The flags are all unset here, so a text's five fields are stated in each object the tests build,
// and its phantom map is expected to be empty.
const std::vector<Field> kTextFields{
    {"id", V::String}, {"isPlaceholder", V::Bool}, {"localToWorld", V::Transform}, {"styleClasses", V::Tokens},
    {"text", V::Text},
};

// The image table with two optional bounds put in before width, sixteen rows in all. The bounds
// are Maybe values but not phantom ones: a value always states them, if only as nothing.
const std::vector<Field> kSwfFields{
    {"assetSourceFilename", V::MaybeString}, {"height", V::Double},           {"id", V::String},
    {"imageScaleX", V::Double},              {"imageScaleY", V::Double},      {"isFlipped", V::Bool},
    {"isPlaceholder", V::Bool},              {"localToWorld", V::Transform},  {"mask", V::MaybeRect},
    {"offlineAssetId", V::MaybeString},      {"onlineAssetId", V::MaybeString}, {"onlineAssetUrl", V::MaybeString},
    {"styleClasses", V::Tokens},             {"swfBoundsLeft", V::MaybeDouble}, {"swfBoundsTop", V::MaybeDouble},
    {"width", V::Double},
};

// The image table with four more fields: pageNumber and the two bounds before styleClasses,
// transparent after it. Unlike the bounds of SWF graphics these are plain doubles, so they can't
// be nothing. The eighteen rows take ids 0 to 17 in the worked example.
const std::vector<Field> kPdfFields{
    {"assetSourceFilename", V::MaybeString}, {"height", V::Double},           {"id", V::String},
    {"imageScaleX", V::Double},              {"imageScaleY", V::Double},      {"isFlipped", V::Bool},
    {"isPlaceholder", V::Bool},              {"localToWorld", V::Transform},  {"mask", V::MaybeRect},
    {"offlineAssetId", V::MaybeString},      {"onlineAssetId", V::MaybeString}, {"onlineAssetUrl", V::MaybeString},
    {"pageNumber", V::Int},                  {"pdfBoundsLeft", V::Double},    {"pdfBoundsTop", V::Double},
    {"styleClasses", V::Tokens},             {"transparent", V::Bool},        {"width", V::Double},
};

// The fourteen fields that the SWF and PDF tables hold as well. The three tables are written out
// separately, so a change to a shared field has to be made in each of them.
const std::vector<Field> kImageFields{
    {"assetSourceFilename", V::MaybeString}, {"height", V::Double},           {"id", V::String},
    {"imageScaleX", V::Double},              {"imageScaleY", V::Double},      {"isFlipped", V::Bool},
    {"isPlaceholder", V::Bool},              {"localToWorld", V::Transform},  {"mask", V::MaybeRect},
    {"offlineAssetId", V::MaybeString},      {"onlineAssetId", V::MaybeString}, {"onlineAssetUrl", V::MaybeString},
    {"styleClasses", V::Tokens},             {"width", V::Double},
};

// Eight fields without size or mask. Height, width and isPlaceholder are thus free to turn up as
// extension fields of a video, which one of the worked examples does with isPlaceholder.
const std::vector<Field> kVideoFields{
    {"assetSourceFilename", V::MaybeString}, {"id", V::String},        {"localToWorld", V::Transform},
    {"offlineAssetId", V::MaybeString},      {"onlineAssetId", V::MaybeString}, {"onlineAssetUrl", V::MaybeString},
    {"styleClasses", V::Tokens},             {"videoType", V::String},
};

// Lines and arrows.
const std::vector<Field> kConnectorFields{
    {"arcHeight", V::Double},      {"connectorHead", V::MaybeEnd},     {"connectorTail", V::MaybeEnd},
    {"degenerateInvisible", V::Bool, true}, {"id", V::String},         {"isHidden", V::Bool, true},
    {"localToWorld", V::Transform}, {"startEndDistance", V::Double},   {"styleClasses", V::Tokens},
};

// Markers and pencil strokes.
const std::vector<Field> kStrokeFields{
    {"id", V::String}, {"localToWorld", V::Transform}, {"points", V::Points}, {"styleClasses", V::Tokens},
};

// Holds the twenty known kinds. The generic kind has no fixed fields and so no row; the random
// test reaches it through the index one past the end. The table is built on the first call and
// lives until the program ends, so references into it stay valid.
const std::vector<Kind>& Kinds()
{
    // The trailing true sets noProperties, for zoom areas and shapes only. The placeholder uses
    // the same field table as the zoom area but leaves the flag off, so equal values give it names
    // in the field map where the zoom area has them in the present map.
    static const std::vector<Kind> kinds{
        {0, "zGroup", kGroupFields, &Implements<IZGroup>},
        {1, "zBracketFrame", kFrameFields, &Implements<IZBracketFrame>},
        {2, "zCircle", kCircleFields, &Implements<IZCircle>},
        {3, "zCircleFrame", kFrameFields, &Implements<IZCircleFrame>},
        {4, "zInvisibleFrame", kFrameFields, &Implements<IZInvisibleFrame>},
        {5, "zZoomArea", kAreaFields, &Implements<IZZoomArea>, true},
        {6, "zShape", kShapeFields, &Implements<IZShape>, true},
        {7, "zRectangleFrame", kFrameFields, &Implements<IZRectangleFrame>},
        {8, "zSquare", kFrameFields, &Implements<IZSquare>},
        {9, "zTriangle", kFrameFields, &Implements<IZTriangle>},
        {10, "zSwfGraphics", kSwfFields, &Implements<IZSwfGraphics>},
        {11, "zPdf", kPdfFields, &Implements<IZPdf>},
        {12, "zImage", kImageFields, &Implements<IZImage>},
        {13, "zPlaceholder", kAreaFields, &Implements<IZPlaceholder>},
        {14, "zLine", kConnectorFields, &Implements<IZLine>},
        {15, "zArrow", kConnectorFields, &Implements<IZArrow>},
        {16, "zText", kTextFields, &Implements<IZText>},
        {17, "zVideo", kVideoFields, &Implements<IZVideo>},
        {18, "zMarker", kStrokeFields, &Implements<IZMarker>},
        {19, "zPencil", kStrokeFields, &Implements<IZPencil>},
    };
    return kinds;
}

// The default a document's reader stores for an absent field of the kind
// (and the mirror records): nothing, "single", false, an empty list.
Data PhantomDefault(V type)
{
    // The cases cover the types that carry the phantom flag in the tables: the cover object and
    // smart structure, the cover type, the four flags such as isPage and isHidden, and the manual
    // covers. None of these defaults holds anything inside, so IdsInside gives 0 for each.
    switch (type) {
    case V::MaybeRef:
    case V::MaybeSmart:
        return Nothing();
    case V::Cover:
        return Enum("CoverType", "single");
    case V::Bool:
        return Bool(false);
    case V::Refs:
        return Empty();
    default:
        // Reached when a table marks a field of another type as phantom. Throwing stops the test
        // at once, where some made-up default would only show later as a difference between two
        // texts.
        throw std::logic_error("no optional-presence field of this type");
    }
}

// --- Values as text --------------------------------------------------------------
// One text form for the typed getters and the generic values alike, exact
// to the bit for numbers, so equal values give equal texts.

std::string D(double v)
{
    // The hexadecimal form loses no digits, and it keeps the sign of zero: 0.0 prints as 0x0p+0
    // and -0.0 as -0x0p+0. The expected texts of the worked examples use it too, so 3 appears
    // there as 0x1.8p+1.
    std::ostringstream out;
    out << std::hexfloat << v;
    return out.str();
}
// Without this overload a bool would be promoted to int and print as 0 or 1. It also takes string
// literals, since a pointer converts to bool more readily than to std::string, so text has to be
// passed as a std::string.
std::string D(bool v) { return v ? "true" : "false"; }
std::string D(int v) { return std::to_string(v); }
std::string D(const std::string& v) { return "\"" + v + "\""; }
std::string D(const zavra::Transform2D& v)
{
    // The order is x, y, scale, angle, the same as in the arguments of Transform2D, so the
    // identity comes from the values 0, 0, 1, 0.
    return "xform(" + D(v.x) + " " + D(v.y) + " " + D(v.scale) + " " + D(v.angle) + ")";
}
std::string D(const zavra::Rectangle& v)
{
    return "rect(" + D(v.x) + " " + D(v.y) + " " + D(v.width) + " " + D(v.height) + ")";
}
std::string D(const glm::dvec2& v) { return "point(" + D(v.x) + " " + D(v.y) + ")"; }
std::string D(const zavra::Color& v)
{
    // The channels are floats. Widening them to double changes no value, so the text stays exact.
    return "color(" + D(double(v.r)) + " " + D(double(v.g)) + " " + D(double(v.b)) + " " + D(double(v.a)) + ")";
}
std::string D(const SimpleSelector& v) { return "selector(" + v.ToString() + ")"; }
// Prints the name together with the code, so that two values agreeing in one but not in the other
// still differ. The default cover reads CoverType.single/2 and a manual one CoverType.manual/1.
std::string D(const CoverType& v) { return "CoverType." + v.ToString() + "/" + std::to_string(v.GetCode()); }
std::string D(const ShapeType& v) { return "ShapeType." + v.ToString() + "/" + std::to_string(v.GetCode()); }

std::string D(const zavra::CharacterStyleContainer& s)
{
    // One digit per flag in the style's has list. The digits go into the text next to the values,
    // so two styles with equal values but different flags don't compare equal.
    std::string has;
    for (bool h : s.has)
        has += h ? '1' : '0';
    return std::to_string(s.color) + "," + s.family + "," + std::to_string(int(s.style)) + "," +
           std::to_string(int(s.weight)) + "," + D(double(s.size)) + "," + D(s.underline) + "," + has;
}

std::string D(const zavra::Text& v)
{
    // Prints the width first and then a bracket for each paragraph with its alignment, indent,
    // list type, text and style runs. A run is written as its length and its style, so text that
    // is split into runs differently gives a different result even if the characters match.
    std::string out = "text(" + D(v.GetWidth());
    for (const zavra::Paragraph& p : v.GetParagraphs()) {
        out += " [" + std::to_string(p.GetAlign()) + "," + std::to_string(p.GetIndent()) + "," +
               std::to_string(p.GetListType()) + " " + D(p.GetUtf8Text());
        for (const zavra::StyleRun& run : p.GetStyleRuns())
            out += " " + std::to_string(run.length) + ":" + D(run.style);
        out += "]";
    }
    return out + ")";
}

// Declared ahead of its body because the two overloads call each other: printing a field map
// prints its values, and a record or constructor among those values prints its own field map.
std::string D(const XType& v);

// In name order: a live view lists its present fields before the record's
// own, a data view all in name order. Names in skip are left out.
std::string D(const shared_ptr<const XFields>& fields, const std::set<std::string>& skip = {})
{
    // A null map is treated like one without names and gives the same text as an empty one, "{ }".
    // A data view and a live view therefore compare equal if one hands out null where the other
    // hands out an empty map.
    std::vector<std::string> names = fields ? fields->GetFieldNames() : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    std::string out = "{";
    for (const std::string& name : names) {
        if (skip.count(name) != 0)
            continue;
        // A name that is listed but gives no value prints as missing. That makes the texts differ
        // and names the field in the failure message, where following the null pointer would end
        // the test program.
        const shared_ptr<const XType> value = fields->GetField(name);
        out += " " + name + "=" + (value ? D(*value) : "missing");
    }
    return out + " }";
}

template <typename Leaf>
std::string DLeaf(const XType& v)
{
    // The cast isn't checked. The caller picks Leaf from the tag it has just switched on, so a new
    // case has to pair the tag with the matching class.
    return D(static_cast<const Leaf&>(v).GetValue());
}

std::string D(const XType& v)
{
    // Recurses through records, constructors, lists and optional values and ends at the leaves.
    // Where two types could hold the same characters a prefix keeps them apart: a reference starts
    // with ref and a token with token, while a string is only quoted.
    switch (v.GetTag()) {
    case XTypeTag::RECORD: {
        const auto& record = static_cast<const XRecord&>(v);
        return "record " + record.GetName() + D(shared_ptr<const XFields>(record.GetFields()));
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto& constructor = static_cast<const XConstructor&>(v);
        return constructor.GetTypeName() + "/" + constructor.GetConstructorName() +
               D(shared_ptr<const XFields>(constructor.GetFields()));
    }
    case XTypeTag::ENUM: {
        const auto& value = static_cast<const XEnum&>(v);
        return "enum " + value.GetEnumName() + "." + value.GetValue();
    }
    case XTypeTag::ARRAY: {
        const auto& array = static_cast<const XArray&>(v);
        std::string out = "[";
        for (size_t i = 0; i < array.GetSize(); ++i)
            out += " " + D(*array.Get(int(i)));
        return out + " ]";
    }
    case XTypeTag::MAYBE: {
        // An optional value without an element comes back as a null pointer. Printing just before
        // the element keeps an optional value apart from the bare element, so a mirror that
        // dropped the wrapper would be noticed.
        const shared_ptr<const XType> element = static_cast<const XMaybe&>(v).GetElement();
        return element ? "just " + D(*element) : "nothing";
    }
    case XTypeTag::REF:
        return "ref " + DLeaf<XRef>(v);
    case XTypeTag::BOOL:
        return DLeaf<XBool>(v);
    case XTypeTag::COLOR:
        return DLeaf<XColor>(v);
    case XTypeTag::DOUBLE:
        return DLeaf<XDouble>(v);
    case XTypeTag::INT:
        return DLeaf<XInt>(v);
    case XTypeTag::RECTANGLE:
        return DLeaf<XRectangle>(v);
    case XTypeTag::STRING:
        return DLeaf<XString>(v);
    case XTypeTag::TOKEN:
        return "token " + DLeaf<XToken>(v);
    case XTypeTag::TEXT:
        return DLeaf<XText>(v);
    case XTypeTag::TRANSFORM2D:
        return DLeaf<XTransform2D>(v);
    case XTypeTag::SIMPLESELECTOR:
        return DLeaf<XSimpleSelector>(v);
    case XTypeTag::POINT:
        return DLeaf<XPoint>(v);
    }
    return "bad tag";
}

template <typename Array>
std::string DArray(const Array& array)
{
    // Takes any of the typed arrays with Size and Get, and writes the same brackets as the generic
    // list above. An empty array gives "[ ]", the text the tests expect for absent style classes
    // and manual covers.
    std::string out = "[";
    for (uint64_t i = 0; i < array.Size(); ++i)
        out += " " + D(array.Get(i));
    return out + " ]";
}

// The target is read through its own getter and the rest through the extension fields. An end on
// object t with no other field gives end("t"{ }), as in the worked line with a head.
std::string D(const IConnectorEnd& end) { return "end(" + D(end.GetTarget()) + D(end.GetXFields()) + ")"; }

std::string D(const ISmartStructure& s)
{
    // Reads what every structure has, then tries the interfaces in turn and adds the getters of
    // the one that fits. The tag is part of the text, so a structure that came back as another
    // type differs even when its lists are equal.
    std::string out = "structure " + std::to_string(int(s.GetTag())) + " " + D(s.GetId()) + DArray(*s.GetChildren());
    if (const auto* linear = dynamic_cast<const ILinearSmartStructure*>(&s)) {
        const shared_ptr<IMaybeRef> baseline = linear->GetBaseline();
        out += " baseline " + (baseline->IsJust() ? D(baseline->FromJust()) : "nothing") + " upscale " +
               D(linear->GetWidthUpscaleOnArcPercent());
    }
    if (const auto* chain = dynamic_cast<const IChainSmartStructure*>(&s))
        out += " links " + DArray(*chain->GetChainLinks());
    if (const auto* generic = dynamic_cast<const ISmartStructureXConstructor*>(&s))
        out += " named " + generic->GetConstructorName();
    // A chain's data view lists its children and id too, a live view never.
    return out + D(s.GetXFields(), {"children", "id"});
}

template <typename T>
std::string D(const shared_ptr<T>& v)
{
    // Lets getters that return shared pointers go through the same D calls as those returning
    // values. Field maps don't come here: for a shared_ptr<const XFields> the ordinary function
    // above is an equally good match, and it is preferred over a template.
    return v ? D(*v) : "null";
}

template <typename Maybe>
std::string DMaybe(const shared_ptr<Maybe>& maybe)
{
    // Keeps three outcomes apart: no wrapper at all, a wrapper holding nothing, and a wrapper with
    // a value. The getter should return a wrapper even for an unset field, so null in a failure
    // message points at the getter and not at the field.
    if (!maybe)
        return "null";
    return maybe->IsJust() ? "just " + D(maybe->FromJust()) : "nothing";
}

// --- Every getter, by field name -------------------------------------------------

using Getter = std::function<std::string(const IZObject&)>;

template <typename Mixin, typename Read>
Getter Through(Read read)
{
    // Casting a reference throws std::bad_cast when the object lacks the mixin, so a getter may be
    // used only on objects whose kind lists the field. Mixin has to be written out, while Read is
    // deduced from the lambda.
    return [read](const IZObject& o) { return read(dynamic_cast<const Mixin&>(o)); };
}

// Height and width come from the rectangle mixin or the image mixin.
template <typename Read>
Getter RectangularOrImage(Read read)
{
    return [read](const IZObject& o) {
        // The pointer cast tests for the rectangle mixin, and only when that gives null does the
        // image mixin get its turn. An object with neither ends in std::bad_cast. The read
        // function has to accept both types, which is why its users pass a lambda with an auto
        // parameter.
        if (const auto* rectangular = dynamic_cast<const IRectangular*>(&o))
            return read(*rectangular);
        return read(dynamic_cast<const ITransformedImage&>(o));
    };
}

const std::map<std::string, Getter>& Getters()
{
    // The keys must be spelled as in the kind tables, since a lookup with at throws
    // std::out_of_range for an unknown name. Names shared by several kinds have one entry, and the
    // mixin cast makes it work for each of them. A new field needs an entry here as well as a
    // table row; the first test checks both directions.
    static const std::map<std::string, Getter> getters{
        {"arcHeight", Through<ICurvedLine>([](const ICurvedLine& o) { return D(o.GetArcHeight()); })},
        {"assetSourceFilename",
         Through<IMediaAsset>([](const IMediaAsset& o) { return DMaybe(o.GetAssetSourceFilename()); })},
        {"children", Through<IHasChildren>([](const IHasChildren& o) { return DArray(*o.GetChildren()); })},
        {"connectorHead", Through<IConnector>([](const IConnector& o) { return DMaybe(o.GetConnectorHead()); })},
        {"connectorTail", Through<IConnector>([](const IConnector& o) { return DMaybe(o.GetConnectorTail()); })},
        {"coverObject", Through<IHasChildren>([](const IHasChildren& o) { return DMaybe(o.GetCoverObject()); })},
        {"coverType", Through<IHasChildren>([](const IHasChildren& o) { return D(o.GetCoverType()); })},
        {"degenerateInvisible",
         Through<IConnector>([](const IConnector& o) { return D(o.GetDegenerateInvisible()); })},
        {"enabledZoomReveal",
         Through<IHasChildren>([](const IHasChildren& o) { return D(o.GetEnabledZoomReveal()); })},
        {"height", RectangularOrImage([](const auto& o) { return D(o.GetHeight()); })},
        {"id", [](const IZObject& o) { return D(o.GetId()); }},
        {"imageScaleX",
         Through<ITransformedImage>([](const ITransformedImage& o) { return D(o.GetImageScaleX()); })},
        {"imageScaleY",
         Through<ITransformedImage>([](const ITransformedImage& o) { return D(o.GetImageScaleY()); })},
        {"isChapter", Through<IHasChildren>([](const IHasChildren& o) { return D(o.GetIsChapter()); })},
        {"isFlipped", Through<ITransformedImage>([](const ITransformedImage& o) { return D(o.GetIsFlipped()); })},
        {"isHidden", Through<ICurvedLine>([](const ICurvedLine& o) { return D(o.GetIsHidden()); })},
        {"isPage", Through<IHasChildren>([](const IHasChildren& o) { return D(o.GetIsPage()); })},
        {"isPlaceholder",
         Through<IPossiblyPlaceholder>([](const IPossiblyPlaceholder& o) { return D(o.GetIsPlaceholder()); })},
        {"localToWorld", Through<ITransformed>([](const ITransformed& o) { return D(o.GetLocalToWorld()); })},
        {"manualCovers", Through<IHasChildren>([](const IHasChildren& o) { return DArray(*o.GetManualCovers()); })},
        {"mask", Through<ITransformedImage>([](const ITransformedImage& o) { return DMaybe(o.GetMask()); })},
        {"offlineAssetId", Through<IMediaAsset>([](const IMediaAsset& o) { return DMaybe(o.GetOfflineAssetId()); })},
        {"onlineAssetId", Through<IMediaAsset>([](const IMediaAsset& o) { return DMaybe(o.GetOnlineAssetId()); })},
        {"onlineAssetUrl", Through<IMediaAsset>([](const IMediaAsset& o) { return DMaybe(o.GetOnlineAssetUrl()); })},
        {"pageNumber", Through<IPdf>([](const IPdf& o) { return D(o.GetPageNumber()); })},
        {"pdfBoundsLeft", Through<IPdf>([](const IPdf& o) { return D(o.GetPdfBoundsLeft()); })},
        {"pdfBoundsTop", Through<IPdf>([](const IPdf& o) { return D(o.GetPdfBoundsTop()); })},
        {"points", Through<IHasPoints>([](const IHasPoints& o) { return DArray(*o.GetPoints()); })},
        {"radius", Through<ICircular>([](const ICircular& o) { return D(o.GetRadius()); })},
        {"shapeType", Through<IZShape>([](const IZShape& o) { return D(o.GetShapeType()); })},
        {"smartStructure",
         Through<IHasChildren>([](const IHasChildren& o) { return DMaybe(o.GetSmartStructure()); })},
        {"startEndDistance", Through<ICurvedLine>([](const ICurvedLine& o) { return D(o.GetStartEndDistance()); })},
        {"styleClasses", Through<IStyled>([](const IStyled& o) { return DArray(*o.GetStyleClasses()); })},
        {"swfBoundsLeft", Through<ISwfGraphics>([](const ISwfGraphics& o) { return DMaybe(o.GetSwfBoundsLeft()); })},
        {"swfBoundsTop", Through<ISwfGraphics>([](const ISwfGraphics& o) { return DMaybe(o.GetSwfBoundsTop()); })},
        {"text", Through<IZText>([](const IZText& o) { return D(o.GetText()); })},
        {"transparent", Through<IPdf>([](const IPdf& o) { return D(o.GetTransparent()); })},
        {"videoType", Through<IZVideo>([](const IZVideo& o) { return D(o.GetVideoType()); })},
        {"width", RectangularOrImage([](const auto& o) { return D(o.GetWidth()); })},
    };
    return getters;
}

// --- Random values ---------------------------------------------------------------

class Random {
public:
    // A single seed fixes the whole run, and each draw moves the one engine on, so an added or
    // removed draw changes what comes after it. The same seed may give other objects with another
    // compiler or standard library, as the distributions and the order of evaluating arguments are
    // left open. No test relies on particular drawn values.
    explicit Random(uint32_t seed) : engine_(seed) {}

    // Both ends can be drawn, and low must not exceed high. Callers working with a size therefore
    // subtract one and need a size of at least one.
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
    bool Coin() { return Int(0, 1) == 1; }
    template <typename T>
    const T& Pick(const std::vector<T>& from)
    {
        // The list must not be empty, as the range would then run from 0 to -1. The result refers
        // into the list: a caller that passes a temporary has to copy or use the element within
        // the same expression, as MakeGeneric does when it stores the picked name in a string of
        // its own.
        return from[size_t(Int(0, int(from.size()) - 1))];
    }

    double Double()
    {
        // Values at which a careless conversion or comparison would show: the two zeros, very
        // large and very small magnitudes, the smallest subnormal and infinity. One draw in four
        // comes from this list, the others from an even spread between -10000 and 10000. NaN is
        // not drawn.
        static const std::vector<double> special{0.0, -0.0, 1.0, -1.5, 1e308, -1e-308,
                                                 std::numeric_limits<double>::denorm_min(),
                                                 std::numeric_limits<double>::infinity()};
        if (Int(0, 3) == 0)
            return Pick(special);
        return std::uniform_real_distribution<double>(-1e4, 1e4)(engine_);
    }

    // UTF-8 of one to four bytes per character, quotes and backslashes.
    std::string Utf8(int most = 8)
    {
        // Each piece is one whole character, so any sequence of them is valid UTF-8. The quote and
        // the backslash are there because they need escaping in many text formats.
        static const std::vector<std::string> pieces{"a", "Z", "0", " ", "\"", "\\", "\xc3\xa9", "\xe4\xb8\xad",
                                                     "\xf0\x9f\x98\x80", "-", "_"};
        std::string out;
        // The count is drawn once, when the loop starts. It can be 0, so empty strings turn up
        // among the ids, style tokens and texts.
        for (int n = Int(0, most); n > 0; --n)
            out += Pick(pieces);
        return out;
    }

    // Only a hundred ids exist, so repeated references within a list do occur. Nothing ties a
    // reference to an object that exists; the mirror is given one object at a time here.
    std::string Id() { return "o" + std::to_string(Int(0, 99)); }

    zavra::CharacterStyleContainer Style()
    {
        using zavra::FontFaceId;
        // Family, weight and style are drawn separately, so any combination of them can occur. The
        // list of families is a temporary and lives until the constructor call has finished.
        const FontFaceId face(Pick(std::vector<std::string>{"default", "DejaVu Sans", "Liberation Serif"}),
                              Coin() ? FontFaceId::Weight::Bold : FontFaceId::Weight::Normal,
                              Coin() ? FontFaceId::Style::Italic : FontFaceId::Style::Normal);
        // The colour is drawn as a non-negative int, so its top bit stays clear. Sizes run from 3
        // to 48 in steps of a half, which a float holds exactly.
        return zavra::CharacterStyleContainer(uint32_t(Int(0, std::numeric_limits<int>::max())), face, Coin(), false,
                                              float(Int(6, 96)) / 2.0f);
    }

    // Up to three paragraphs of styled text, some with a second style over
    // part of them, with or without a box width.
    zavra::Text Text()
    {
        // Starts with the number of paragraphs, 0 to 3, so texts without a paragraph are covered
        // too.
        std::vector<zavra::Paragraph> paragraphs;
        for (int n = Int(0, 3); n > 0; --n) {
            zavra::Paragraph paragraph(Utf8(), zavra::ParagraphStyle(Int(0, 3), Int(0, 4), Int(0, 1)), Style());
            // The ranges below are drawn from this length. For a length of 5 the first number lies
            // in 0 to 4 and the second in 1 to 5, and the two are drawn independently of each
            // other. A length of 0 has to be kept out, as it would ask Int for a range ending at
            // -1.
            const size_t length = paragraph.GetLength();
            if (length > 1 && Coin())
                paragraph.ApplyStyle(size_t(Int(0, int(length) - 1)), 1 + size_t(Int(0, int(length) - 1)), Style(),
                                     Coin());
            paragraphs.push_back(paragraph);
        }
        // Half of the texts have no width. The others take any value Double can give, negative and
        // infinite ones included, since the tests only ask that it comes back unchanged.
        return zavra::Text(std::move(paragraphs), Coin() ? zavra::Text::kNoWidth : Double());
    }

    Data List(const std::function<Data()>& element)
    {
        // Up to three elements, each drawn by its own call, so one list can hold elements of
        // different types when the function is Generic.
        std::vector<Data> elements;
        for (int n = Int(0, 3); n > 0; --n)
            elements.push_back(element());
        return Data(new XArrayData(elements));
    }

    // The coin comes first and the element is drawn only if it is needed.
    Data Optional(const std::function<Data()>& element) { return Coin() ? Just(element()) : Nothing(); }

    // A value of any generic kind, records and constructors with names no
    // default table knows; depth bounds the nesting.
    Data Generic(int depth)
    {
        // At depth 0 the range stops at 12, before the cases that nest, and this ends the
        // recursion. Above that the nested cases pass on depth - 1, so a value drawn with depth 2
        // can hold a record whose fields hold a record, but the fields of that one are leaves. The
        // last number, 17, falls to the default and gives nothing.
        switch (Int(0, depth > 0 ? 17 : 12)) {
        case 0: return Bool(Coin());
        case 1: return record_testing::Int(Int(-1000, 1000));
        case 2: return Dbl(Double());
        case 3: return Str(Utf8());
        case 4: return Data(new XTokenData(Utf8()));
        case 5: return sum_testing::Ref(Id());
        case 6: return Data(new XColorData(zavra::Color{float(Double()), 0.5f, 0.25f, 1.0f}));
        case 7: return Data(new XRectangleData(zavra::Rectangle(Double(), Double(), Double(), Double())));
        case 8: return sum_testing::Xform(Double(), Double(), Double(), Double());
        case 9: return Data(new XPointData(glm::dvec2(Double(), Double())));
        case 10: return Data(new XTextData(Text()));
        case 11: return Data(new XSimpleSelectorData(SimpleSelector::CreateClassSelector("c" + Id())));
        case 12: return Enum(Pick(std::vector<std::string>{"CoverType", "Mood"}), Utf8(3));
        case 13: return List([&] { return Generic(depth - 1); });
        case 14: return Optional([&] { return Generic(depth - 1); });
        case 15: return record_testing::Record("memo", Extensions(depth - 1, {}));
        case 16: return Constructor("gadget", Pick(std::vector<std::string>{"gizmo", "widget"}),
                                    Extensions(depth - 1, {}));
        default: return Nothing();
        }
    }

    // Up to three fields whose names are not in taken.
    Fields Extensions(int depth, const std::set<std::string>& taken)
    {
        // Names of other kinds' fields are extension fields here too.
        static const std::vector<std::string> names{"note", "Zeta", "aSide", "pageNumber", "swfBoundsLeft",
                                                    "isPlaceholder", "radius", "points", "text", "shapeType",
                                                    "videoType", "width", "children", "x y", ""};
        // Three tries at most, and often fewer fields: a name in taken is skipped and a name drawn
        // twice replaces the earlier value. Callers pass their own field names in taken, since a
        // random value under such a name could have the wrong type for its getter.
        Fields fields;
        for (int n = Int(0, 3); n > 0; --n) {
            const std::string& name = Pick(names);
            if (taken.count(name) == 0)
                fields[name] = Generic(depth);
        }
        return fields;
    }

    Data ConnectorEnd()
    {
        // The target is kept out of the drawn names and then always set, because an end reads it
        // through a getter of its own. The other fields come back through the extension fields.
        Fields fields = Extensions(1, {"target"});
        fields["target"] = sum_testing::Ref(Id());
        return record_testing::Record("connectorEnd", fields);
    }

    // A linear, chain or generic structure; each optional-presence field
    // stated or held with its default (nothing, 0.5, an empty list), as a
    // document's reader leaves it.
    Data SmartStructure()
    {
        // Picks the linear, the chain or the generic form. The first two always state id and
        // children; the generic one always states its id but may leave the children to their
        // default.
        const int kind = Int(0, 2);
        // The names reserved here are those of all three forms, whichever was picked. A chain
        // therefore never gets a baseline, and a linear structure never gets chain links, as an
        // extension field.
        Fields present = Extensions(1, {"baseline", "chainLinks", "children", "id", "widthUpscaleOnArcPercent"});
        Fields phantom;
        present["id"] = Str(Id());
        const auto refs = [&] { return List([&] { return sum_testing::Ref(Id()); }); };
        // Yields three situations: the drawn value stated (one in four), the default itself stated
        // (one in four) and the default held as a phantom field (one in two). The second is what
        // shows whether the mirror goes by presence or wrongly by value. The field lands in
        // exactly one of the two maps.
        const auto either = [&](const char* name, const Data& stated, const Data& fallback) {
            if (Coin())
                present[name] = Coin() ? stated : fallback;
            else
                phantom[name] = fallback;
        };
        if (kind == 0) {
            present["children"] = refs();
            either("baseline", Optional([&] { return sum_testing::Ref(Id()); }), Nothing());
            either("widthUpscaleOnArcPercent", Dbl(Double()), Dbl(0.5));
            return Constructor("smartStructure", "linearSmartStructure", present, phantom);
        }
        if (kind == 1) {
            present["children"] = refs();
            either("chainLinks", refs(), Empty());
            return Constructor("smartStructure", "chainSmartStructure", present, phantom);
        }
        // Only here can the children be absent, which is why this form passes them through either
        // while the other two set them directly.
        either("children", refs(), Empty());
        return Constructor("smartStructure", Pick(std::vector<std::string>{"radialSmartStructure", ""}), present,
                           phantom);
    }

    Data Value(V type)
    {
        // Draws a value of the type the getter expects. The switch has no default on purpose of
        // completeness: compilers that check switches over an enum can then point out a name of V
        // without a case.
        switch (type) {
        case V::Bool: return Bool(Coin());
        // Uses the whole range of int, so a detour through a narrower type would lose something
        // and show up in the text.
        case V::Int: return record_testing::Int(Int(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        case V::Double: return Dbl(Double());
        case V::String: return Str(Utf8());
        case V::Transform: return sum_testing::Xform(Double(), Double(), Double(), Double());
        case V::Text: return Data(new XTextData(Text()));
        // Names such as spiral are mixed in with the usual ones, and hexagon likewise for shapes
        // below. The data object and the live object have to agree on them in both text and code.
        case V::Cover: return Enum("CoverType", Pick(std::vector<std::string>{"manual", "single", "spiral", ""}));
        case V::Shape:
            return Enum("ShapeType", Pick(std::vector<std::string>{"oval", "rectangle", "triangle", "hexagon"}));
        case V::Refs: return List([&] { return sum_testing::Ref(Id()); });
        case V::Tokens: return List([&] { return Data(new XTokenData(Utf8(4))); });
        case V::Points: return List([&] { return Data(new XPointData(glm::dvec2(Double(), Double()))); });
        case V::MaybeRef: return Optional([&] { return sum_testing::Ref(Id()); });
        case V::MaybeString: return Optional([&] { return Str(Utf8()); });
        case V::MaybeDouble: return Optional([&] { return Dbl(Double()); });
        case V::MaybeRect:
            return Optional([&] {
                return Data(new XRectangleData(zavra::Rectangle(Double(), Double(), Double(), Double())));
            });
        case V::MaybeSmart: return Optional([&] { return SmartStructure(); });
        case V::MaybeEnd: return Optional([&] { return ConnectorEnd(); });
        }
        // Reached only when type holds a number that is none of the names in V.
        throw std::logic_error("unknown field type");
    }

private:
    // Shared by all the draws of one Random. Helpers take the object by reference, since a copy
    // would repeat the same values.
    std::mt19937 engine_;
};

// --- Objects and what their records must hold -----------------------------------

// The timelines the mirror makes inside a value: one per field (stated or
// held with its default), per element and per present optional value, and
// one extension-field timeline per record or constructor.
int IdsInside(const XTypeData& value);

int IdsInside(const XFieldsData& fields)
{
    // Adds up, for each field, what its value needs and one for the field's own timeline. The
    // order of the fields doesn't matter for the sum, so this can count a record's fields without
    // knowing in which order the mirror visits them.
    int ids = 0;
    for (const auto& [name, value] : fields.values)
        ids += IdsInside(*value) + 1;
    return ids;
}

int IdsInside(const XTypeData& value)
{
    // Leaves need no timeline of their own beyond the one their holder counts, so they give 0. A
    // connector end with only a target gives 2, one for the target and one for its extension
    // fields; wrapped in an optional value it gives 3; a list of two references gives 2.
    switch (value.AsXType()->GetTag()) {
    case XTypeTag::RECORD: {
        // Stated and phantom fields are both counted, since a field left at its default gets a
        // timeline as well. The final 1 is the extension-field timeline, there even when the
        // record has no extension fields.
        const auto& record = static_cast<const XProductData&>(value);
        return IdsInside(*record.fields) + IdsInside(*record.phantomFields) + 1;
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto& constructor = static_cast<const XConstructorData&>(value);
        return IdsInside(*constructor.fields) + IdsInside(*constructor.phantomFields) + 1;
    }
    case XTypeTag::ARRAY: {
        int ids = 0;
        for (const Data& element : static_cast<const XArrayData&>(value).elements)
            ids += IdsInside(*element) + 1;
        return ids;
    }
    case XTypeTag::MAYBE: {
        // An optional value with nothing in it has no element timeline and adds 0. The slot for a
        // present element is counted on top of what is inside that element.
        const Data& element = static_cast<const XMaybeData&>(value).element;
        return element ? IdsInside(*element) + 1 : 0;
    }
    default:
        return 0;
    }
}

// What the mirror should produce, worked out while the value is built and without asking the
// mirror. The order list leaves out the extension-field timeline and the object's own, as
// ExpectRecord places these two after the last field.
struct Expected {
    std::string constructor;
    // The keys of the record's field map, present map and phantom map.
    Maps maps;
    // Each field in the order its timeline is made, with the number of
    // timelines made inside its value first.
    std::vector<std::pair<std::string, int>> order;
};

// Keeps the generic value, the data object made from it and the expected record together, so that
// a test can mirror from either of the first two and compare with the third.
struct Object {
    Data value;
    shared_ptr<ZObjectData> data;
    Expected expected;

    // Hands out a reference that depends on data, so the Object has to outlive its use. Calling
    // this on a temporary works only within one expression, as when the random test passes it
    // straight to a constructor.
    const IZObject& Face() const { return data->AsIZObject(); }
};

void Sort(Maps& maps)
{
    // The maps are compared as vectors, so the order of names counts. Zdom ids don't depend on
    // this: their order is kept in Expected::order, which must not be sorted.
    for (std::vector<std::string>* names : {&maps.fields, &maps.present, &maps.phantom})
        std::sort(names->begin(), names->end());
}

// A known kind's object: every schema field stated, each optional-presence
// field stated or held with its default among the value's phantom fields,
// and extension fields under names the kind does not have.
Object MakeKnown(Random& random, const Kind& kind)
{
    // Builds the value and its expectation side by side, with each branch adding to both. A change
    // to where a field goes needs the matching change in maps and order.
    Fields present, phantom;
    Expected expected{kind.name, {}, {}};
    std::set<std::string> names;
    for (const Field& field : kind.fields) {
        // Collected for stated and defaulted fields alike, before the coin is tossed. Otherwise an
        // extension field could take the name of a field that was left at its default, and the
        // name would be in two maps.
        names.insert(field.name);
        // The coin is tossed only for fields that may be absent. A defaulted field still goes into
        // the order at its own place in the table, because its timeline is numbered there and not
        // behind the stated fields.
        if (field.phantom && random.Coin()) {
            phantom[field.name] = PhantomDefault(field.type);
            expected.maps.phantom.push_back(field.name);
            expected.order.emplace_back(field.name, IdsInside(*phantom[field.name]));
            continue;
        }
        // The name goes to the present map if the field may be absent or the kind has no
        // properties, and to the field map otherwise. A stated isPage of a group is present, its
        // height-like plain fields are not, and for a shape even the id is.
        present[field.name] = random.Value(field.type);
        (field.phantom || kind.noProperties ? expected.maps.present : expected.maps.fields).push_back(field.name);
        expected.order.emplace_back(field.name, IdsInside(*present[field.name]));
    }
    // Extension fields are numbered after all the fields of the table, whatever their names. An
    // aSide on a frame gets a higher id than width, although it sorts before children. Among
    // themselves they are expected in the order in which the map is walked.
    for (const auto& [name, value] : random.Extensions(2, names)) {
        present[name] = value;
        expected.maps.present.push_back(name);
        expected.order.emplace_back(name, IdsInside(*value));
    }
    // Needed because extension names were appended behind those of the table, so the present list
    // may be out of order by now.
    Sort(expected.maps);
    const Data value = Constructor("zObject", kind.name, present, phantom);
    // Create chooses the class from the value. The hook does nothing, as the tests never change
    // the data object.
    return {value, ZObjectData::Create(value, NoOpChangeHook), expected};
}

// A generic object: each of id, localToWorld and styleClasses stated or
// not, and any other fields, under a kind name the schema does not know.
Object MakeGeneric(Random& random)
{
    // The three common fields are kept out of the random draw and then get a coin each, with a
    // value of their proper type. Their getters are read later, so a value of another type would
    // make those fail.
    Fields present = random.Extensions(2, {"id", "localToWorld", "styleClasses"});
    if (random.Coin())
        present["id"] = random.Value(V::String);
    if (random.Coin())
        present["localToWorld"] = random.Value(V::Transform);
    if (random.Coin())
        present["styleClasses"] = random.Value(V::Tokens);
    // Two of the names differ from known kinds only in upper and lower case. When such a value is
    // mirrored as a list element the object still has to come out generic, so names must match
    // exactly.
    const std::string name = random.Pick(std::vector<std::string>{"zSpiral", "zcircle", "", "ZGroup"});
    Expected expected{name, {}, {}};
    // Stated fields are all expected in the present map, even the id and the placement, since a
    // generic object has no schema to put them in the field map.
    for (const auto& [field, value] : present) {
        expected.maps.present.push_back(field);
        expected.order.emplace_back(field, IdsInside(*value));
    }
    // The defaults for placement and styles come after the stated fields, not at their place by
    // name. For a lone radius the ids are radius 0, localToWorld 1 and styleClasses 2. There is no
    // default for a missing id, so it is in none of the maps. The two names are given in name
    // order, which keeps the phantom list sorted.
    for (const char* field : {"localToWorld", "styleClasses"}) {
        if (present.count(field) == 0) {
            expected.maps.phantom.push_back(field);
            expected.order.emplace_back(field, 0);
        }
    }
    const Data value = Constructor("zObject", name, present);
    // Constructs the generic class directly, without going through Create, so the object is
    // generic whatever its name.
    return {value, shared_ptr<ZObjectData>(new ZObjectXConstructorData(value, NoOpChangeHook)), expected};
}

const RecordTimeline* FindTimeline(const XConstructorRecord& record, const std::string& name)
{
    // Reads the extension fields as they stand at time 0, the time at which the tests mirror. A
    // field is expected in only one of the three maps, so the order of the search doesn't matter.
    // The pointer belongs to the record and is null when no map has the name.
    const NonVanillaFields& extension = *record.nonVanillaFields->Get(Time(0));
    for (const XFieldsRecord* map : {record.fields.get(), extension.present.get(), extension.phantom.get()}) {
        const auto found = map->find(name);
        if (found != map->end())
            return found->second.get();
    }
    return nullptr;
}

void ExpectOpenFromZero(const RecordTimeline& timeline)
{
    // A fresh mirror has a single frame, and that frame has to reach from time 0 to NOW. The
    // assertion comes first because it leaves the function, which keeps the next lines from
    // indexing an empty list.
    ASSERT_EQ(timeline.frames.size(), 1u);
    EXPECT_EQ(timeline.frames[0].start.Value(), 0);
    EXPECT_EQ(timeline.frames[0].end.Value(), Time::NOW.Value());
}

// The record in the object's timeline, whose ids were drawn from 0 on.
void ExpectRecord(const RecordTimeline& object, const Expected& expected)
{
    // Checks the type before the cast that depends on it. As the assertions leave only this
    // function, a caller carries on after a failure, and the random test looks for failures
    // itself.
    const shared_ptr<XTypeRecord> record = object.Get(Time(0));
    ASSERT_EQ(record->GetTag(), XTypeTag::CONSTRUCTOR);
    const auto& constructor = static_cast<const XConstructorRecord&>(*record);
    EXPECT_EQ(constructor.name, "zObject");
    EXPECT_EQ(constructor.constructorName, expected.constructor);
    const Maps maps = MapsOf(*record);
    EXPECT_EQ(maps.fields, expected.maps.fields);
    EXPECT_EQ(maps.present, expected.maps.present);
    EXPECT_EQ(maps.phantom, expected.maps.phantom);

    // Replays the numbering: what is inside a value comes first, then the field itself. With two
    // children on a frame, next goes from 0 to 2, children gets 2, and coverObject, with nothing
    // inside it, gets 3. This holds only if the object was the first thing mirrored in its
    // session.
    int next = 0;
    for (const auto& [name, inside] : expected.order) {
        next += inside;
        const RecordTimeline* timeline = FindTimeline(constructor, name);
        ASSERT_NE(timeline, nullptr) << name;
        EXPECT_EQ(timeline->zdomId, next) << name;
        ExpectOpenFromZero(*timeline);
        ++next;
    }
    // The extension-field timeline follows the last field, and the object's own timeline comes at
    // the very end. For a group with empty lists these are 11 and 12.
    EXPECT_EQ(constructor.nonVanillaFields->zdomId, next);
    EXPECT_EQ(constructor.nonVanillaFields->frames.size(), 1u);
    EXPECT_EQ(object.zdomId, next + 1);
}

void ExpectReadsAlike(const IZObject& expected, const IZObject& actual, const Kind& kind)
{
    // Compares the mirrored object with the data object through the kind's own getters. Fields
    // left at their default are read too, which works because MakeKnown gives the data object its
    // defaults as phantom fields.
    EXPECT_EQ(int(actual.GetTag()), kind.tag);
    EXPECT_TRUE(kind.implements(actual));
    for (const Field& field : kind.fields)
        EXPECT_EQ(Getters().at(field.name)(actual), Getters().at(field.name)(expected)) << field.name;
    // The extension-field views list the same fields (a zoom area's and a
    // shape's every held field) with the same values.
    EXPECT_EQ(D(actual.GetXFields()), D(expected.GetXFields()));
}

// A generic object reads its name and its fields alike; a common field it
// lacks reads as the mirror's default live (the data object has none).
void ExpectGenericReadsAlike(const IZObject& expected, const IZObject& actual)
{
    // Guards the casts below, which are not checked. If the object came back as a known kind, the
    // function ends here.
    ASSERT_EQ(actual.GetTag(), ZObjectTag::ZObjectXConstructor);
    EXPECT_EQ(static_cast<const IZObjectXConstructor&>(actual).GetName(),
              static_cast<const IZObjectXConstructor&>(expected).GetName());
    EXPECT_EQ(D(actual.GetXFields()), D(expected.GetXFields()));
    const shared_ptr<const XFields> stated = expected.GetXFields();
    // Asks the data object which fields were stated, and copes with a null map. The branches below
    // depend on it, since the data object can't be asked for a field it lacks.
    const auto has = [&](const char* name) { return stated && stated->GetField(name) != nullptr; };
    for (const char* name : {"id", "localToWorld", "styleClasses"}) {
        if (has(name)) {
            EXPECT_EQ(Getters().at(name)(actual), Getters().at(name)(expected)) << name;
        }
    }
    // The live object has no id to give and must throw, where the placement and the styles fall
    // back to the identity and an empty list.
    if (!has("id")) {
        EXPECT_ANY_THROW(actual.GetId());
    }
    if (!has("localToWorld")) {
        EXPECT_EQ(Getters().at("localToWorld")(actual), D(zavra::Transform2D(0, 0, 1, 0)));
    }
    if (!has("styleClasses")) {
        EXPECT_EQ(Getters().at("styleClasses")(actual), "[ ]");
    }
}

shared_ptr<IZObject> LiveOver(ObjectOpened& opened)
{
    // Looks at the record as of NOW, so edits made before the call are seen. The random test calls
    // it again after replacing an object, since the old view was made for a kind that may have
    // changed.
    return ZObject::AsIZObjectPtr(ZObject::Create(Time::NOW, opened.Editable()));
}

// An opened document's canvas objects are mirrored as the elements of a
// data array (from their stored values where their kind allows): the
// objects' element timelines, in one session.
std::vector<shared_ptr<RecordTimeline>> MirrorAsElements(SessionImpl& session, const std::vector<Data>& values)
{
    // The mirror is called directly, without a timeline for the list, so the first element starts
    // from the session's next id. That lets a single element be checked against the same numbers
    // as an object mirrored alone.
    const ArrayZObjectData array(Data(new XArrayData(values)), NoOpChangeHook);
    const shared_ptr<XTypeRecord> list = MirrorArrayZObject(session, Time(0), array);
    // Returns a copy of the vector. The shared pointers in it keep the element timelines alive
    // after the list record and the data array are gone.
    return *static_cast<const XArrayRecord&>(*list).elements;
}

// A live object over an element timeline; its edits change the session.
shared_ptr<IZObject> LiveOverElement(SessionImpl& session, const shared_ptr<RecordTimeline>& element)
{
    // The view holds a plain pointer to the session, so the session has to live longer than the
    // view. The tests declare the session first for that reason. The empty function is a callback
    // with nothing to do.
    return ZObject::AsIZObjectPtr(ZObject::Create(
        Time::NOW, zdom2::make_shared<ImplFields<ZObjectPatch>>(element, &session, [] {},
                                                                CreatePatch<shared_ptr<ZObjectPatch>>(), false)));
}

// --- Tests -------------------------------------------------------------------------

TEST(MirrorZObjectTest, TheKindTableCoversEveryGetter)
{
    // Collects the names in a set, as many kinds share a field.
    std::set<std::string> read;
    for (const Kind& kind : Kinds()) {
        for (const Field& field : kind.fields) {
            EXPECT_EQ(Getters().count(field.name), 1u) << field.name;
            read.insert(field.name);
        }
    }
    // The loop has shown that each name read has a getter. Equal sizes then mean that there is no
    // getter left over which no kind would ever use.
    EXPECT_EQ(read.size(), Getters().size());
}

// Seeded random objects of all twenty-one kinds, mirrored from data, from
// the live object over that record, and by replacing another live object.
TEST(MirrorZObjectTest, RandomObjectsOfEveryKindMirrorAndReadBackAlike)
{
    Random random(20261213);
    for (int round = 0; round < 300; ++round) {
        // Runs one step past the table on purpose: the last index stands for the generic kind.
        // With 300 rounds and 21 kinds this makes 6300 objects.
        for (size_t k = 0; k <= Kinds().size(); ++k) {
            const bool generic = k == Kinds().size();
            const Kind* kind = generic ? nullptr : &Kinds()[k];
            SCOPED_TRACE("round " + std::to_string(round) + " " + (generic ? "generic" : kind->name));
            const Object object = generic ? MakeGeneric(random) : MakeKnown(random, *kind);
            const auto expectAlike = [&](const IZObject& actual) {
                if (generic)
                    ExpectGenericReadsAlike(object.Face(), actual);
                else
                    ExpectReadsAlike(object.Face(), actual, *kind);
            };

            // The first of four ways to the same object. Its record is checked against the counted
            // ids, and later steps then build on it.
            ObjectOpened fromData(object.Face(), &MirrorZObject);
            ExpectRecord(*fromData.timeline, object.expected);
            const shared_ptr<IZObject> live = LiveOver(fromData);
            expectAlike(*live);

            // Mirrors the live object into a session of its own, where ids start from 0 again. The
            // same expectation must hold, so a live object has to offer its fields, its defaults
            // and their presence just as the data object did.
            ObjectOpened fromLive(*live, &MirrorZObject);
            ExpectRecord(*fromLive.timeline, object.expected);
            expectAlike(*LiveOver(fromLive));

            // As an element of a document's object list: the same record
            // and ids (the element's timeline takes the object's id).
            SessionImpl listSession;
            const auto elements = MirrorAsElements(listSession, {object.data->GetXTypeData()});
            ExpectRecord(*elements.at(0), object.expected);
            expectAlike(*LiveOverElement(listSession, elements.at(0)));

            // Starts from a random known kind, which may be another one than the object's. Only
            // the reads are compared afterwards, not the record or its ids, because the timeline
            // now has a history that Expected doesn't describe. The view is made anew to pick up
            // the new kind.
            ObjectOpened replaced(MakeKnown(random, random.Pick(Kinds())).Face(), &MirrorZObject);
            static_cast<ZObject&>(*ZObject::Create(Time::NOW, replaced.Editable())).UpdateSelf(object.Face());
            expectAlike(*LiveOver(replaced));
            // Ends the test at the first object that fails. Otherwise a single fault could repeat
            // its messages for thousands of objects and bury the trace that names the round and
            // kind.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// --- The worked examples -------------------------------------------------------

const Kind& KindNamed(const std::string& name)
{
    for (const Kind& kind : Kinds()) {
        if (kind.name == name)
            return kind;
    }
    // A misspelt name in a worked example stops the test here and doesn't yield an object without
    // fields. The returned reference stays valid, as the table is static.
    throw std::logic_error("no kind " + name);
}

Data List(std::vector<Data> elements) { return Data(new XArrayData(elements)); }

Data Tokens(const std::vector<std::string>& tokens)
{
    std::vector<Data> elements;
    for (const std::string& token : tokens)
        elements.push_back(Data(new XTokenData(token)));
    return List(elements);
}

// The kind's schema fields at plain values (empty lists, nothing, zero,
// the identity), overridden by changes; its optional-presence fields
// absent and without defaults, so reading one from the data would throw.
shared_ptr<ZObjectData> Plain(const std::string& name, const Fields& changes = {})
{
    // Uses the fixed values that the expected texts of the worked examples count on: the id is o,
    // integers are 1 and shapes are ovals. Changing one of them means changing those texts.
    Fields present;
    for (const Field& field : KindNamed(name).fields) {
        if (field.phantom)
            continue;
        switch (field.type) {
        case V::Bool: present[field.name] = Bool(false); break;
        case V::Int: present[field.name] = record_testing::Int(1); break;
        case V::Double: present[field.name] = Dbl(0); break;
        case V::String: present[field.name] = Str("o"); break;
        case V::Transform: present[field.name] = sum_testing::Xform(0, 0, 1, 0); break;
        case V::Text: present[field.name] = Data(new XTextData(zavra::Text())); break;
        case V::Shape: present[field.name] = Enum("ShapeType", "oval"); break;
        case V::Refs:
        case V::Tokens:
        case V::Points: present[field.name] = Empty(); break;
        // Takes in the types that can be nothing: assets, mask, bounds and connector ends. The
        // remaining names of V occur in the tables only on phantom fields, which were skipped
        // above.
        default: present[field.name] = Nothing(); break;
        }
    }
    // Applied last, so a change wins over the plain value. It can also state a field that was
    // skipped as phantom, or add one the kind doesn't have, and both end up in the present map.
    for (const auto& [field, value] : changes)
        present[field] = value;
    // The carried-over fields keep the default data's phantom defaults: a
    // value without them stays the generic kind.
    return ZObjectData::Create(sum_testing::KindValue(name, present), NoOpChangeHook);
}

shared_ptr<ZObjectData> Generic(const std::string& name, const Fields& fields)
{
    // Avoids ZObjectData::Create, so even the name of a known kind gives a generic object. The
    // zCircle example with only a radius depends on this.
    return shared_ptr<ZObjectData>(new ZObjectXConstructorData(Constructor("zObject", name, fields), NoOpChangeHook));
}

// One example with its expected numbers written by hand. Unlike Expected it need not be complete:
// ids may list only the telling fields, and reads may be empty, while the three maps are compared
// in full.
struct WorkedCase {
    const char* what;
    // A function and not a finished object, so the data is made when the example runs, under the
    // trace that names it.
    std::function<shared_ptr<ZObjectData>()> make;
    const char* constructor;
    Maps maps;
    // zdomIds of timelines by field name; the extension-field timeline's.
    std::vector<std::pair<std::string, int>> ids;
    // Serves for two checks, since the object's own timeline is expected to have the next higher
    // id.
    int extension;
    // Values read back through a live object over the record.
    std::vector<std::pair<std::string, std::string>> reads = {};
};

// Together with kCover below these are the thirteen frame fields, split by the map in which a
// frame with no cover field stated is expected to hold them. Both lists are in name order, because
// the maps are compared as vectors.
const std::vector<std::string> kFrameSchema{"children", "enabledZoomReveal", "height", "id",
                                            "localToWorld", "styleClasses", "width"};
const std::vector<std::string> kCover{"coverObject", "coverType", "isChapter", "isPage", "manualCovers",
                                      "smartStructure"};
// The texts a live object gives for cover fields that were never stated. Plain leaves them out of
// the data altogether, so these values can only come from the mirror.
const std::vector<std::pair<std::string, std::string>> kCoverDefaults{
    {"coverObject", "nothing"}, {"coverType", "CoverType.single/2"}, {"isChapter", "false"},
    {"isPage", "false"},        {"manualCovers", "[ ]"},              {"smartStructure", "nothing"}};

std::vector<WorkedCase> WorkedCases()
{
    // The two references take ids 0 and 1 before their list takes 2. Both this and the end below
    // are captured by value, as the functions run after WorkedCases has returned.
    const Data twoChildren = List({sum_testing::Ref("a"), sum_testing::Ref("b")});
    // Needs three ids ahead of the field that holds it: the target, the end's extension fields and
    // the slot of the optional value. After arcHeight at 0 these are 1, 2 and 3, so connectorHead
    // gets 4 and the extension timeline of the line moves from 9 to 12.
    const Data end = Just(record_testing::Record("connectorEnd", {{"target", sum_testing::Ref("t")}}));
    return {
        {"group without extension fields: every cover field defaulted, ids in field order",
         [] { return Plain("zGroup"); }, "zGroup",
         {{"children", "enabledZoomReveal", "id", "localToWorld", "styleClasses"}, {}, kCover},
         {{"children", 0}, {"coverObject", 1}, {"coverType", 2}, {"enabledZoomReveal", 3}, {"id", 4},
          {"isChapter", 5}, {"isPage", 6}, {"localToWorld", 7}, {"manualCovers", 8}, {"smartStructure", 9},
          {"styleClasses", 10}},
         11, kCoverDefaults},
        {"group stating a manual cover and a page", [] {
             // The ids match those of the group before it, coverType 2 and isPage 6. Stating a
             // field changes the map that holds it but not its turn.
             return Plain("zGroup", {{"coverType", Enum("CoverType", "manual")}, {"isPage", Bool(true)}});
         }, "zGroup",
         {{"children", "enabledZoomReveal", "id", "localToWorld", "styleClasses"}, {"coverType", "isPage"},
          {"coverObject", "isChapter", "manualCovers", "smartStructure"}},
         {{"coverType", 2}, {"isPage", 6}}, 11,
         {{"coverType", "CoverType.manual/1"}, {"isPage", "true"}, {"isChapter", "false"}}},
        {"group stating a default value: presence decides",
         [] { return Plain("zGroup", {{"isChapter", Bool(false)}}); }, "zGroup",
         {{"children", "enabledZoomReveal", "id", "localToWorld", "styleClasses"}, {"isChapter"},
          {"coverObject", "coverType", "isPage", "manualCovers", "smartStructure"}},
         {}, 11},
        {"frame with two children: the elements first", [=] {
             return Plain("zRectangleFrame", {{"children", twoChildren}});
         }, "zRectangleFrame", {kFrameSchema, {}, kCover},
         {{"children", 2}, {"coverObject", 3}, {"coverType", 4}, {"enabledZoomReveal", 5}, {"height", 6},
          {"id", 7}, {"isChapter", 8}, {"isPage", 9}, {"localToWorld", 10}, {"manualCovers", 11},
          {"smartStructure", 12}, {"styleClasses", 13}, {"width", 14}},
         15, {{"children", "[ \"a\" \"b\" ]"}, {"coverType", "CoverType.single/2"}}},
        {"frame stating chapter and an unknown field", [] {
             // The thirteen frame fields take 0 to 12, so the unknown zIndex gets 13. It shares
             // the present map with the stated isChapter, although only one of them belongs to the
             // kind.
             return Plain("zBracketFrame", {{"isChapter", Bool(true)}, {"zIndex", record_testing::Int(3)}});
         }, "zBracketFrame",
         {kFrameSchema, {"isChapter", "zIndex"}, {"coverObject", "coverType", "isPage", "manualCovers",
                                                  "smartStructure"}},
         {{"width", 12}, {"zIndex", 13}}, 14, {{"isChapter", "true"}}},
        {"circle with two children", [=] { return Plain("zCircle", {{"children", twoChildren}}); }, "zCircle",
         {{"children", "enabledZoomReveal", "id", "localToWorld", "radius", "styleClasses"}, {}, kCover},
         {{"children", 2}, {"coverObject", 3}}, 14, {{"radius", "0x0p+0"}}},
        {"zoom area: every field held, so present", [] { return Plain("zZoomArea"); }, "zZoomArea",
         {{}, {"height", "id", "localToWorld", "styleClasses", "width"}, {}},
         {{"height", 0}, {"id", 1}, {"localToWorld", 2}, {"styleClasses", 3}, {"width", 4}}, 5},
        {"placeholder with the zoom area's values", [] { return Plain("zPlaceholder"); }, "zPlaceholder",
         {{"height", "id", "localToWorld", "styleClasses", "width"}, {}, {}},
         {{"height", 0}, {"id", 1}, {"localToWorld", 2}, {"styleClasses", 3}, {"width", 4}}, 5},
        {"default zoom area: its defaulted geometry stays phantom",
         [] { return shared_ptr<ZObjectData>(CreateDefaultZZoomAreaData("a")); }, "zZoomArea",
         {{}, {"id"}, {"height", "localToWorld", "styleClasses", "width"}}, {{"id", 1}}, 5,
         {{"width", "0x0p+0"}, {"localToWorld", D(zavra::Transform2D(0, 0, 1, 0))}, {"id", "\"a\""}}},
        {"default shape: id and shape type held, the geometry phantom",
         [] { return shared_ptr<ZObjectData>(CreateDefaultZShapeData("s", ShapeType::FromString("triangle"))); },
         "zShape", {{}, {"id", "shapeType"}, {"height", "localToWorld", "styleClasses", "width"}},
         {{"shapeType", 3}}, 6, {{"shapeType", "ShapeType.triangle/3"}}},
        {"text with two style classes", [] { return Plain("zText", {{"styleClasses", Tokens({"a", "b"})}}); },
         "zText", {{"id", "isPlaceholder", "localToWorld", "styleClasses", "text"}, {}, {}},
         {{"id", 0}, {"isPlaceholder", 1}, {"localToWorld", 2}, {"styleClasses", 5}, {"text", 6}}, 7,
         {{"styleClasses", "[ \"a\" \"b\" ]"}}},
        {"line with unset ends: ten ids", [] { return Plain("zLine"); }, "zLine",
         {{"arcHeight", "connectorHead", "connectorTail", "id", "localToWorld", "startEndDistance", "styleClasses"},
          {}, {"degenerateInvisible", "isHidden"}},
         {{"degenerateInvisible", 3}, {"isHidden", 5}}, 9,
         {{"degenerateInvisible", "false"}, {"isHidden", "false"}, {"connectorHead", "nothing"}}},
        {"arrow stating hidden", [] { return Plain("zArrow", {{"isHidden", Bool(true)}}); }, "zArrow",
         {{"arcHeight", "connectorHead", "connectorTail", "id", "localToWorld", "startEndDistance", "styleClasses"},
          {"isHidden"}, {"degenerateInvisible"}},
         {}, 9, {{"isHidden", "true"}}},
        {"line with a head: the end's target, its extension timeline and its slot come first",
         [=] { return Plain("zLine", {{"connectorHead", end}, {"degenerateInvisible", Bool(false)}}); }, "zLine",
         {{"arcHeight", "connectorHead", "connectorTail", "id", "localToWorld", "startEndDistance", "styleClasses"},
          {"degenerateInvisible"}, {"isHidden"}},
         {{"arcHeight", 0}, {"connectorHead", 4}, {"connectorTail", 5}}, 12,
         {{"connectorHead", "just end(\"t\"{ })"}}},
        {"marker: five ids", [] { return Plain("zMarker"); }, "zMarker",
         {{"id", "localToWorld", "points", "styleClasses"}, {}, {}}, {{"points", 2}}, 4},
        {"pencil with two points", [] {
             // The points are elements of a list and come first: id 0, localToWorld 1, the two
             // points 2 and 3, then points itself 4, styleClasses 5 and the extension timeline 6.
             return Plain("zPencil", {{"points", List({Data(new XPointData({1, 2})), Data(new XPointData({3, 4}))})}});
         }, "zPencil", {{"id", "localToWorld", "points", "styleClasses"}, {}, {}}, {{"points", 4}}, 6,
         {{"points", "[ point(0x1p+0 0x1p+1) point(0x1.8p+1 0x1p+2) ]"}}},
        {"video without assets: nine ids", [] { return Plain("zVideo"); }, "zVideo",
         {{"assetSourceFilename", "id", "localToWorld", "offlineAssetId", "onlineAssetId", "onlineAssetUrl",
           "styleClasses", "videoType"}, {}, {}},
         {{"videoType", 7}}, 8},
        {"video with another kind's field name", [] { return Plain("zVideo", {{"isPlaceholder", Bool(true)}}); },
         "zVideo",
         {{"assetSourceFilename", "id", "localToWorld", "offlineAssetId", "onlineAssetId", "onlineAssetUrl",
           "styleClasses", "videoType"}, {"isPlaceholder"}, {}},
         {{"isPlaceholder", 8}}, 9},
        {"page of a document with a SWF field", [] { return Plain("zPdf", {{"swfBoundsLeft", Dbl(2)}}); }, "zPdf",
         {{"assetSourceFilename", "height", "id", "imageScaleX", "imageScaleY", "isFlipped", "isPlaceholder",
           "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "pageNumber",
           "pdfBoundsLeft", "pdfBoundsTop", "styleClasses", "transparent", "width"}, {"swfBoundsLeft"}, {}},
         {{"width", 17}, {"swfBoundsLeft", 18}}, 19, {{"pageNumber", "1"}}},
        {"image", [] { return Plain("zImage"); }, "zImage",
         {{"assetSourceFilename", "height", "id", "imageScaleX", "imageScaleY", "isFlipped", "isPlaceholder",
           "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "styleClasses", "width"},
          {}, {}},
         {{"width", 13}}, 14},
        {"SWF graphics", [] { return Plain("zSwfGraphics"); }, "zSwfGraphics",
         {{"assetSourceFilename", "height", "id", "imageScaleX", "imageScaleY", "isFlipped", "isPlaceholder",
           "localToWorld", "mask", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "styleClasses",
           "swfBoundsLeft", "swfBoundsTop", "width"}, {}, {}},
         {{"swfBoundsTop", 14}}, 16, {{"swfBoundsLeft", "nothing"}}},
        {"generic object with an id and a placement", [] {
             // States two of the three common fields, so only styleClasses is filled in, after
             // them and with id 2.
             return Generic("zSpiral", {{"id", Str("g")}, {"localToWorld", sum_testing::Xform(1, 2, 3, 0)}});
         }, "zSpiral", {{}, {"id", "localToWorld"}, {"styleClasses"}},
         {{"id", 0}, {"localToWorld", 1}, {"styleClasses", 2}}, 3,
         {{"id", "\"g\""}, {"styleClasses", "[ ]"}}},
        {"generic object without fields: no id anywhere", [] { return Generic("zSpiral", {}); }, "zSpiral",
         {{}, {}, {"localToWorld", "styleClasses"}}, {{"localToWorld", 0}, {"styleClasses", 1}}, 2,
         {{"localToWorld", D(zavra::Transform2D(0, 0, 1, 0))}, {"styleClasses", "[ ]"}}},
        {"generic object named like a known kind is still generic", [] {
             // The radius is held as any other extension field would be, in the present map with
             // id 0, and none of the circle's remaining fields are defaulted.
             return Generic("zCircle", {{"radius", Dbl(4)}});
         }, "zCircle", {{}, {"radius"}, {"localToWorld", "styleClasses"}}, {{"radius", 0}}, 3},
    };
}

TEST(MirrorZObjectTest, WorkedExamplesGiveTheirMapsAndZdomIds)
{
    // The vector returned by the call lives as long as the loop, so c and the lambda that captures
    // it stay valid.
    for (const WorkedCase& c : WorkedCases()) {
        SCOPED_TRACE(c.what);
        const shared_ptr<ZObjectData> data = c.make();
        ObjectOpened opened(data->AsIZObject(), &MirrorZObject);
        // The mirrored object: its constructor, maps and ids.
        const auto expectMirrored = [&c](const RecordTimeline& mirrored) {
            const auto& constructor = static_cast<const XConstructorRecord&>(*mirrored.Get(Time(0)));
            EXPECT_EQ(constructor.name, "zObject");
            EXPECT_EQ(constructor.constructorName, c.constructor);
            const Maps maps = MapsOf(constructor);
            EXPECT_EQ(maps.fields, c.maps.fields);
            EXPECT_EQ(maps.present, c.maps.present);
            EXPECT_EQ(maps.phantom, c.maps.phantom);
            // An assertion inside a lambda leaves only the lambda. A missing field therefore skips
            // the rest of this check, and the example still goes on to the list and the reads.
            for (const auto& [name, id] : c.ids) {
                const RecordTimeline* timeline = FindTimeline(constructor, name);
                ASSERT_NE(timeline, nullptr) << name;
                EXPECT_EQ(timeline->zdomId, id) << name;
            }
            EXPECT_EQ(constructor.nonVanillaFields->zdomId, c.extension);
            EXPECT_EQ(mirrored.zdomId, c.extension + 1);
        };
        expectMirrored(*opened.timeline);

        // The same object as an element of a document's object list.
        SessionImpl listSession;
        // A session of its own makes the ids start from 0, so the same numbers apply to the
        // element.
        expectMirrored(*MirrorAsElements(listSession, {data->GetXTypeData()}).at(0));
        if (c.reads.empty())
            continue;
        const shared_ptr<IZObject> live = LiveOver(opened);
        // The names may be fields the data object doesn't hold. Only the live object is read, and
        // its text is compared with one written by hand.
        for (const auto& [name, text] : c.reads)
            EXPECT_EQ(Getters().at(name)(*live), text) << name;
    }
}

// A zoom area whose third field cannot be read: the failure reaches the
// caller, and the ids the first two fields took stay taken.
TEST(MirrorZObjectTest, AFailingFieldEndsTheMirrorWithItsOwnError)
{
    // In field order height takes id 0 and the zoom area's id field takes 1. The placement then
    // holds a string, and reading it throws before it can take an id.
    const shared_ptr<ZObjectData> area = Plain("zZoomArea", {{"localToWorld", Str("not a placement")}});
    SessionImpl session;
    EXPECT_EQ(ErrorOf([&] { MirrorZObject(session, Time(0), area->AsIZObject()); }),
              "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D");
    // The next free id is 2, not 0: the session doesn't give back what a failed mirror has used.
    EXPECT_EQ(session.NextZdomId(), 2);
    // So does it as an element of a document's object list.
    SessionImpl listSession;
    EXPECT_EQ(ErrorOf([&] { MirrorAsElements(listSession, {area->GetXTypeData()}); }),
              "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D");
    EXPECT_EQ(listSession.NextZdomId(), 2);

    // An extension field no generic kind has fails too, after the fields
    // before it.
    class Unknown : public XType {
    public:
        // A tag outside the known ones, to reach the branch of the generic mirror that handles no
        // type.
        XTypeTag GetTag() const override { return XTypeTag(99); }
    };
    class WithBadExtension : public XFields {
    public:
        // The bad field is listed under both sets of names, so the mirror meets it whichever of
        // the two it asks for.
        std::vector<std::string> GetFieldNames() const override { return {"bad"}; }
        std::vector<std::string> GetNonVanillaFieldNames() const override { return {"bad"}; }
        shared_ptr<const XType> GetField(const std::string&) const override
        {
            return shared_ptr<const XType>(new Unknown());
        }
    };
    class Marker : public ZMarkerData {
    public:
        using ZMarkerData::ZMarkerData;
        shared_ptr<const XFields> GetXFields() const override
        {
            // Replaces only the extension fields. The marker's own four fields are still read from
            // the plain value handed to the base class.
            return shared_ptr<const XFields>(new WithBadExtension());
        }
    };
    const shared_ptr<ZObjectData> plain = Plain("zMarker");
    const Marker marker(plain->GetXTypeData(), NoOpChangeHook);
    SessionImpl second;
    EXPECT_EQ(ErrorOf([&] { MirrorZObject(second, Time(0), marker); }), "Invalid tag in MirrorXType");
    // The marker's id, localToWorld, points and styleClasses took 0 to 3. The bad extension field
    // failed before taking 4.
    EXPECT_EQ(second.NextZdomId(), 4);
}

// An object reporting a tag no kind has cannot come from the model's
// classes; the mirror refuses it before reading anything.
TEST(MirrorZObjectTest, ATagNoKindHasIsRefused)
{
    class Stray : public IZObject {
    public:
        // The getters below throw an error with another text. If the mirror read anything before
        // looking at the tag, the message would be that one and the comparison would fail.
        ZObjectTag GetTag() const override { return ZObjectTag(21); }
        shared_ptr<const XFields> GetXFields() const override { throw std::logic_error("read"); }
        std::string GetId() const override { throw std::logic_error("read"); }
        zavra::Transform2D GetLocalToWorld() const override { throw std::logic_error("read"); }
        shared_ptr<IArrayToken> GetStyleClasses() const override { throw std::logic_error("read"); }
    };
    SessionImpl session;
    EXPECT_EQ(ErrorOf([&] { MirrorZObject(session, Time(0), Stray()); }), "Invalid ZObjectTag");
    // The refusal comes before the first id is drawn, so the session is as it was.
    EXPECT_EQ(session.NextZdomId(), 0);
}

// A document's object list of every sort of element: kinds read from
// their stored values, generic objects, a value naming a kind without
// holding all its fields (which stays generic), an object with an unknown
// extension field and one whose enumeration names its type in other case.
// Each element's record, ids and reads are those of the element mirrored
// alone through its data object, in list order.
TEST(MirrorZObjectTest, AnObjectListMirrorsEachElementAsItsDataObjectWould)
{
    Random random(20261215);
    std::vector<Data> values;
    for (const Kind& kind : Kinds())
        values.push_back(MakeKnown(random, kind).data->GetXTypeData());
    values.push_back(MakeGeneric(random).data->GetXTypeData());
    // Names a known kind but has only an id. Plain keeps such values apart from complete ones, and
    // here both ways of mirroring must agree that it is generic.
    values.push_back(Constructor("zObject", "zSquare", {{"id", Str("lacks")}}));
    values.push_back(Plain("zLine", {{"unknownField", Str("kept")}})->GetXTypeData());
    // Writes the name of the enumeration with a small s. The other shape fields are complete, so
    // the spelling is the only thing out of the ordinary.
    values.push_back(Plain("zShape", {{"shapeType", Enum("shapeType", "oval")}})->GetXTypeData());
    // A known kind after the unusual ones, to see that the elements before it leave the numbering
    // in step.
    values.push_back(MakeKnown(random, KindNamed("zText")).data->GetXTypeData());

    SessionImpl listSession;
    const auto elements = MirrorAsElements(listSession, values);
    ASSERT_EQ(elements.size(), values.size());
    // Used for all the single objects in turn, not made anew for each. Both sessions then count
    // through the same sequence, and ids can be compared directly even for later elements.
    SessionImpl aloneSession;
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE("element " + std::to_string(i));
        // Create picks the class from the value, and so settles what the element has to match: a
        // known kind or the generic one.
        const shared_ptr<ZObjectData> data = ZObjectData::Create(values[i], NoOpChangeHook);
        const shared_ptr<RecordTimeline> alone =
            MakeTimeline<IZObject>(aloneSession, MirrorFunction<IZObject>(&MirrorZObject), Time(0), data->AsIZObject());
        EXPECT_EQ(elements[i]->zdomId, alone->zdomId);
        const auto& listed = static_cast<const XConstructorRecord&>(*elements[i]->Get(Time(0)));
        const auto& expected = static_cast<const XConstructorRecord&>(*alone->Get(Time(0)));
        EXPECT_EQ(listed.constructorName, expected.constructorName);
        const Maps listedMaps = MapsOf(listed);
        const Maps expectedMaps = MapsOf(expected);
        EXPECT_EQ(listedMaps.fields, expectedMaps.fields);
        EXPECT_EQ(listedMaps.present, expectedMaps.present);
        EXPECT_EQ(listedMaps.phantom, expectedMaps.phantom);
        for (const auto* names : {&expectedMaps.fields, &expectedMaps.present, &expectedMaps.phantom}) {
            for (const std::string& name : *names)
                EXPECT_EQ(FindTimeline(listed, name)->zdomId, FindTimeline(expected, name)->zdomId) << name;
        }
        EXPECT_EQ(listed.nonVanillaFields->zdomId, expected.nonVanillaFields->zdomId);
        const shared_ptr<IZObject> live = LiveOverElement(listSession, elements[i]);
        // Holds for each sort of element, so the generic ones are compared here even though no row
        // of the kind table fits them.
        EXPECT_EQ(D(live->GetXFields()), D(LiveOverElement(aloneSession, alone)->GetXFields()));
        for (const Kind& kind : Kinds()) {
            // Finds the row by tag. For a generic object none matches and the loop does nothing.
            if (kind.tag == int(live->GetTag()))
                ExpectReadsAlike(data->AsIZObject(), *live, kind);
        }
    }
    // Equal totals show that the list drew no ids of its own and that none were used up after the
    // last element.
    EXPECT_EQ(listSession.NextZdomId(), aloneSession.NextZdomId());
}

// Two objects that both leave a field at its default: changing it in one
// leaves the other, and the first one's past, at the default.
TEST(MirrorZObjectTest, ObjectsAtOneDefaultChangeApart)
{
    SessionImpl session;
    // Neither square states a cover field, so both rely on the mirror's defaults for them. They
    // are placed in one session because that is where two objects might come to share something.
    const auto elements = MirrorAsElements(session, {Plain("zSquare", {{"id", Str("a")}})->GetXTypeData(),
                                                     Plain("zSquare", {{"id", Str("b")}})->GetXTypeData()});
    const auto first = Cast<ZSquare>(LiveOverElement(session, elements.at(0)));
    const auto second = Cast<ZSquare>(LiveOverElement(session, elements.at(1)));
    // A view of another class would give a null pointer here, and the assertion ends the test
    // before it is used.
    ASSERT_TRUE(first && second);
    for (const auto& square : {first, second}) {
        EXPECT_EQ(square->GetCoverType().ToString(), "single");
        EXPECT_FALSE(square->GetIsPage());
        EXPECT_EQ(square->GetManualCovers()->Size(), 0u);
        EXPECT_FALSE(square->GetCoverObject()->IsJust());
    }
    // Changes a plain value, a flag and a list. The list is edited in place through its mutable
    // view and not set as a whole, so an empty default list shared by both squares would now show
    // b in the second one too.
    first->SetCoverType(CoverType::FromString("manual"));
    first->SetIsPage(true);
    first->GetMutableManualCovers()->PushBack("b");
    EXPECT_EQ(first->GetCoverType().ToString(), "manual");
    EXPECT_TRUE(first->GetIsPage());
    EXPECT_EQ(first->GetManualCovers()->Size(), 1u);
    EXPECT_EQ(second->GetCoverType().ToString(), "single");
    EXPECT_FALSE(second->GetIsPage());
    EXPECT_EQ(second->GetManualCovers()->Size(), 0u);
    // A view of the same element at time 0, before the edits. The defaults it reads must come from
    // the old state, which would be lost if an edit had written into the default itself.
    const auto past = Cast<IZSquare>(ZObject::AsIZObjectPtr(
        ZObject::Create(Time(0), zdom2::make_shared<ImplFields<ZObjectPatch>>(elements.at(0), &session))));
    ASSERT_TRUE(past);
    EXPECT_EQ(past->GetCoverType().ToString(), "single");
    EXPECT_FALSE(past->GetIsPage());
    EXPECT_EQ(past->GetManualCovers()->Size(), 0u);
}

}  // namespace mirror_zobject_test
}  // namespace zdom2
