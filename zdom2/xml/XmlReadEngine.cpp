#include "zdom2/xml/XmlReadEngine.h"

#include "zdom2/runtime/FieldFault.h"
#include "zdom2/types/TypeReader.h"
#include "zdom2/xml/NumberText.h"
#include "zdom2/xml/XmlAttributes.h"

#include "foundation/Log.h"
#include "foundation/UsableProcessors.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace zdom2 {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

[[noreturn]] void Fail(const std::string& message)
{
    throw std::runtime_error(message);
}

template <typename Data, typename Value>
shared_ptr<XTypeData> Leaf(Value&& value)
{
    return XmlReadEngine::NewValue<Data>(std::forward<Value>(value));
}

bool Named(const XMLElement& element, const char* name)
{
    return std::strcmp(element.Name(), name) == 0;
}

// Comments and processing instructions (tinyxml2 parses the latter as
// declarations) are no content wherever they stand.
bool IsMarkupOnly(const XMLNode& node)
{
    return node.ToComment() != nullptr || node.ToDeclaration() != nullptr;
}

const char* TagName(XTypeTag tag)
{
    static const char* const kNames[] = {"record", "constructor", "enumeration", "array",     "optional",
                                         "ref",    "bool",        "color",       "double",    "int",
                                         "rectangle", "string",   "token",       "text",      "transform2D",
                                         "simpleSelector", "point"};
    const auto index = static_cast<size_t>(tag);
    return index < std::size(kNames) ? kNames[index] : "unknown";
}

// The xField children of an xFields, xRecord or xConstructor element.
void ReadXFieldChildren(const XMLElement& element, XFieldsData& fields)
{
    for (const XMLNode* node = element.FirstChild(); node; node = node->NextSibling()) {
        if (IsMarkupOnly(*node))
            continue;
        const XMLElement* child = node->ToElement();
        if (!child)
            Fail("Unexpected non-element node in xFields");
        if (!Named(*child, "xField"))
            Fail(std::string("Expected 'xField' node, found ") + child->Name());
        const std::string name = XmlReadEngine::GetAttribute(*child, "name");
        fields.Set(name, InField(name, [child] { return XmlReadEngine::LoadXType(XmlReadEngine::GetChildElement(*child)); }));
    }
}

// An extension field of a record or kind element: none may stand for a
// property (it would replace the value the element gives, or the mandatory
// value the default data was made from), and a schema field must hold what
// the schema says, so no getter meets a value of another kind later.
void CheckExtensionField(const XmlRecordTable& table, const std::string& name, const XTypeData& value)
{
    for (const XmlProperty& p : table.properties) {
        if (name == p.name)
            throw FieldFault("Extension field '" + name + "' of " + table.typeName +
                                 " names one of its properties; write it as the '" + name + "' element",
                             name);
    }
    for (const XmlFieldShape& f : table.fields) {
        if (name != f.name)
            continue;
        const std::string fault = XmlReadEngine::ShapeFault(*f.shape, value);
        if (!fault.empty())
            throw FieldFault("Extension field '" + name + "' of " + table.typeName + fault, name);
    }
}

void CheckExtensionFields(const XmlRecordTable& table, const XFieldsData& fields)
{
    for (const auto& [name, value] : fields.values)
        CheckExtensionField(table, name, *value);
}

// The name check, then four double attributes in the given order (the
// first one missing or unreadable is the one reported). The texts are
// found in one walk over the element's attributes (AttributesNamed).
std::array<double, 4> FourDoubles(const char* name, const XMLElement& element, const std::array<const char*, 4>& attributes)
{
    XmlReadEngine::CheckElementName(name, element);
    std::array<std::string_view, 4> names;
    for (size_t i = 0; i < attributes.size(); ++i)
        names[i] = attributes[i];
    const std::array<const char*, 4> texts = AttributesNamed(element, names);
    std::array<double, 4> values{};
    for (size_t i = 0; i < attributes.size(); ++i) {
        const std::optional<double> value = texts[i] ? NumberText::ReadDouble(texts[i]) : std::nullopt;
        if (!value)
            Fail(std::string("Couldn't get '") + attributes[i] + "' as double");
        values[i] = *value;
    }
    return values;
}

// The document whose read elements go back to it (ReleasingReadElements).
thread_local tinyxml2::XMLDocument* releasingDocument = nullptr;

// Frees a child node that has been read, when its document is being read
// by its owner that way; the node is the owner's, never const to it.
void ReleaseRead(const XMLNode& node)
{
    if (releasingDocument != nullptr && node.GetDocument() == releasingDocument)
        releasingDocument->DeleteNode(const_cast<XMLNode*>(&node));
}

thread_local XmlReadEngine::PieceRead* tPieceRead = nullptr;
// Whether this thread is a helper that reads pieces of a list (PieceRead),
// where a warning abandons the read as on the reader's.
thread_local bool tReadingAPiece = false;

class ReadingAPiece {
public:
    ReadingAPiece() { tReadingAPiece = true; }
    ~ReadingAPiece() { tReadingAPiece = false; }
    ReadingAPiece(const ReadingAPiece&) = delete;
    ReadingAPiece& operator=(const ReadingAPiece&) = delete;
};
thread_local XmlReadEngine::LeavingOutBadItems* tLeavingOut = nullptr;

// Where a read that leaves bad items out stands (while a LeavingOutBadItems
// lives): outside every item the fields of a record are read one by one
// and the elements of an array each alone; inside an item, or an element
// read alone, a fault ends the read of that item (an entry of a list of
// references aside). The path names the fields read one by one, from the
// root's down; the item is the innermost one being read, if any.
struct LenientPlace {
    unsigned withinItems = 0;
    std::vector<std::string_view> path;
    const XmlReadEngine::ItemKind* itemKind = nullptr;
    const XMLElement* itemElement = nullptr;
    size_t itemIndex = 0;
};
thread_local LenientPlace tPlace;

// Whether the record being read gives a field that cannot be read its
// default, and the array being read leaves such an element out.
bool FieldByField()
{
    return tLeavingOut != nullptr && tPlace.withinItems == 0;
}

// An item or an element read whole: a fault inside costs all of it.
class ReadWhole {
public:
    ReadWhole() { ++tPlace.withinItems; }
    ~ReadWhole() { --tPlace.withinItems; }
    ReadWhole(const ReadWhole&) = delete;
    ReadWhole& operator=(const ReadWhole&) = delete;
};

// The item an element of an item kind stands for, while it is read.
class WithinItem {
public:
    WithinItem(const XmlReadEngine::ItemKind& kind, const XMLElement& element, size_t index)
        : kind_(tPlace.itemKind), element_(tPlace.itemElement), index_(tPlace.itemIndex)
    {
        tPlace.itemKind = &kind;
        tPlace.itemElement = &element;
        tPlace.itemIndex = index;
    }
    ~WithinItem()
    {
        tPlace.itemKind = kind_;
        tPlace.itemElement = element_;
        tPlace.itemIndex = index_;
    }
    WithinItem(const WithinItem&) = delete;
    WithinItem& operator=(const WithinItem&) = delete;

private:
    const XmlReadEngine::ItemKind* const kind_;
    const XMLElement* const element_;
    const size_t index_;
};

// One field of the path, while it is read.
class WithinField {
public:
    explicit WithinField(std::string_view field) { tPlace.path.push_back(field); }
    ~WithinField() { tPlace.path.pop_back(); }
    WithinField(const WithinField&) = delete;
    WithinField& operator=(const WithinField&) = delete;
};

// The path, and `last` after it ("background.layerType").
std::string PathTo(std::string_view last = {})
{
    std::string path;
    for (const std::string_view field : tPlace.path)
        path.append(path.empty() ? "" : ".").append(field);
    if (!last.empty())
        path.append(path.empty() ? "" : ".").append(last);
    return path;
}

// The item kind of the arrays read by `read` while bad items are left out;
// null otherwise.
const XmlReadEngine::ItemKind* ItemKindOf(XmlValueReader read)
{
    return tLeavingOut != nullptr ? tLeavingOut->Find(read) : nullptr;
}

// The warning of what a fault costs: "XmlReader: <what> on line <n>
// <fate>: field '<field>': <fault>", the field being where inside <what>
// the fault lies (none when it is <what> itself). `named` is the field the
// fault's path begins with that <what> already names.
void WarnOfFault(const std::string& what, int line, const char* fate, const std::runtime_error& error,
                 std::string_view named = {})
{
    std::string message = "XmlReader: " + what + " on line " + std::to_string(line) + " " + fate + ": ";
    const std::string path = FieldOf(error);
    std::string_view field = path;
    if (!named.empty() && field.starts_with(named) &&
        (field.size() == named.size() || field[named.size()] == '.'))
        field.remove_prefix(std::min(field.size(), named.size() + 1));
    if (!field.empty())
        message.append("field '").append(field).append("': ");
    XmlReadEngine::Warn(message + error.what());
}

// A node between the elements of an array, or among extension fields, that
// is no element: text (CDATA too) or markup of no other sort. While bad
// items are left out it is passed over with a warning naming its line and
// the refusal; otherwise it fails with `refusal`.
void StrayNode(const XMLNode& node, const char* refusal)
{
    if (tLeavingOut == nullptr)
        Fail(refusal);
    XmlReadEngine::Warn(std::string("XmlReader: ") + (node.ToText() != nullptr ? "text" : "markup") + " on line " +
                        std::to_string(node.GetLineNum()) + " skipped: " + refusal);
}

// How an entry of an array is named in the warning of its fault: its
// place, the field (its path outside every item, else the field of the
// item whose property holds the array) and the item.
std::string EntryName(const XMLElement& entry, size_t index)
{
    std::string name = "entry " + std::to_string(index) + " of field '";
    if (FieldByField() || tPlace.itemKind == nullptr)
        return name + PathTo() + "'";
    const XMLNode* wrapper = entry.Parent();
    const XMLElement* property = wrapper != nullptr && wrapper->Parent() != nullptr ? wrapper->Parent()->ToElement()
                                                                                    : nullptr;
    return name + (property != nullptr ? property->Name() : "") + "' of " + tPlace.itemKind->what + " " +
           tPlace.itemKind->name(*tPlace.itemElement, tPlace.itemIndex);
}

// Reads the nodes from `first` on into values, in order: comments and
// processing instructions are passed over, any other node that is not an
// element (text, CDATA) fails with `refusal`. Each element read is handed
// to release. While bad items are left out, an element of an item kind
// whose read fails is left out with a warning naming the item, and so is
// one of any other array outside every item (the generic arrays aside,
// which are read whole) and an entry of a list of references (a
// container's children) inside an item, with a warning naming its place
// in the array and the field; other nodes are passed over with a warning.
template <typename Release>
void ReadNodes(const XMLNode* first, XmlValueReader read, const char* refusal,
               std::vector<shared_ptr<XTypeData>>& values, const Release& release,
               const XmlReadEngine::ItemKind* items)
{
    const bool entries = items == nullptr && read != &XmlReadEngine::LoadXType &&
                         (FieldByField() || (tLeavingOut != nullptr && read == &XmlReadEngine::ReadRef));
    size_t index = 0;
    for (const XMLNode *node = first, *next = nullptr; node; node = next) {
        next = node->NextSibling();
        if (IsMarkupOnly(*node))
            continue;
        const XMLElement* child = node->ToElement();
        if (!child) {
            StrayNode(*node, refusal);
            continue;
        }
        shared_ptr<XTypeData> value;
        if (items == nullptr && !entries) {
            value = read(*child);
        } else {
            try {
                const ReadWhole whole;
                if (items != nullptr) {
                    const WithinItem item(*items, *child, index);
                    value = read(*child);
                } else {
                    value = read(*child);
                }
            } catch (const std::runtime_error& error) {
                const std::string what = items != nullptr
                                             ? std::string(items->what) + " " + items->name(*child, index)
                                             : EntryName(*child, index);
                WarnOfFault(what, child->GetLineNum(), "left out", error);
                release(*child);
                ++index;
                continue;
            }
        }
        if (!value)
            throw std::logic_error("XmlReadEngine: a value reader gave no value");
        values.push_back(std::move(value));
        release(*child);
        ++index;
    }
}

shared_ptr<XTypeData> ArrayOf(std::vector<shared_ptr<XTypeData>>&& values)
{
    // Moved in whole: the array's own check of each element would copy it.
    auto array = XmlReadEngine::NewValue<XArrayData>(std::vector<shared_ptr<XTypeData>>());
    array->elements = std::move(values);
    return array;
}

// Every child element read as one value, in document order (see ReadNodes);
// the list a PieceRead stands for is read from its pieces.
shared_ptr<XTypeData> ArrayOfChildren(const XMLElement& element, XmlValueReader read, const char* refusal)
{
    if (tPieceRead != nullptr && tPieceRead->IsList(element))
        return tPieceRead->ReadList(read, refusal);
    std::vector<shared_ptr<XTypeData>> values;
    ReadNodes(element.FirstChild(), read, refusal, values, &ReleaseRead, ItemKindOf(read));
    return ArrayOf(std::move(values));
}

std::string ValueAttribute(const char* name, const XMLElement& element)
{
    XmlReadEngine::CheckElementName(name, element);
    return XmlReadEngine::GetAttribute(element, "value");
}

} // namespace

XmlReadEngine::ReleasingReadElements::ReleasingReadElements(tinyxml2::XMLDocument& document)
    : previous_(releasingDocument)
{
    releasingDocument = &document;
}

XmlReadEngine::ReleasingReadElements::~ReleasingReadElements()
{
    releasingDocument = previous_;
}

XmlReadEngine::PooledValues::PooledValues() : outer_(detail::tReadValuePool)
{
    detail::tReadValuePool = &pool_.Get();
}

XmlReadEngine::PooledValues::~PooledValues()
{
    detail::tReadValuePool = outer_;
}

XmlReadEngine::LeavingOutBadItems::LeavingOutBadItems(std::vector<ItemKind> kinds)
    : outer_(tLeavingOut), kinds_(std::move(kinds))
{
    tLeavingOut = this;
    tPlace = LenientPlace();
}

XmlReadEngine::LeavingOutBadItems::~LeavingOutBadItems()
{
    tLeavingOut = outer_;
    tPlace = LenientPlace();
}

const XmlReadEngine::ItemKind* XmlReadEngine::LeavingOutBadItems::Find(XmlValueReader read) const
{
    for (const ItemKind& kind : kinds_) {
        if (kind.read == read)
            return &kind;
    }
    return nullptr;
}

const char* XmlReadEngine::StatedText(const XMLElement& element, std::string_view field)
{
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const XMLElement* value = nullptr;
        if (child->Name() == field) {
            value = child->FirstChildElement();
        } else if (Named(*child, "xField")) {
            const char* name = child->Attribute("name");
            if (name != nullptr && name == field)
                value = child->FirstChildElement();
        } else if (Named(*child, "xFields")) {
            if (const char* text = StatedText(*child, field))
                return text;
        }
        if (value != nullptr)
            return value->Attribute("value");
    }
    return nullptr;
}

// --- elements and attributes

bool XmlReadEngine::IsContent(const XMLNode& node)
{
    return !IsMarkupOnly(node);
}

bool XmlReadEngine::HasContent(const XMLElement& element)
{
    for (const XMLNode* node = element.FirstChild(); node; node = node->NextSibling()) {
        if (IsContent(*node))
            return true;
    }
    return false;
}

void XmlReadEngine::Warn(const std::string& message)
{
    if (tPieceRead != nullptr || tReadingAPiece)
        throw PieceRead::ReadAbandoned{};
    zavra::Log(zavra::kLogWarn, kXmlReaderLogTag, message);
}

const XMLElement& XmlReadEngine::GetChildElement(const XMLElement& element)
{
    const XMLElement* child = element.FirstChildElement();
    if (!child)
        Fail(std::string("Expected a child element of ") + element.Name());
    return *child;
}

std::string XmlReadEngine::GetAttribute(const XMLElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (!text)
        Fail(std::string("Expected '") + name + "' attribute");
    return text;
}

void XmlReadEngine::CheckElementName(const char* expected, const XMLElement& element)
{
    if (!Named(element, expected))
        Fail(std::string("Expected '") + expected + "' element name, got '" + element.Name() + "'");
}

double XmlReadEngine::GetDoubleAttribute(const XMLElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    const std::optional<double> value = text ? NumberText::ReadDouble(text) : std::nullopt;
    if (!value)
        Fail(std::string("Couldn't get '") + name + "' as double");
    return *value;
}

// --- typed primitive values

std::string XmlReadEngine::LoadStringValue(const char* name, const XMLElement& element)
{
    return ValueAttribute(name, element);
}

bool XmlReadEngine::LoadBoolValue(const char* name, const XMLElement& element)
{
    const std::string text = ValueAttribute(name, element);
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    Fail("Invalid bool value: " + text);
}

double XmlReadEngine::LoadDoubleValue(const char* name, const XMLElement& element)
{
    CheckElementName(name, element);
    return GetDoubleAttribute(element, "value");
}

int XmlReadEngine::LoadIntValue(const char* name, const XMLElement& element)
{
    CheckElementName(name, element);
    const char* text = element.Attribute("value");
    const std::optional<int32_t> value = text ? NumberText::ReadInt(text) : std::nullopt;
    if (!value)
        Fail("Couldn't get 'value' as int");
    return *value;
}

zavra::Color XmlReadEngine::LoadColorValue(const char* name, const XMLElement& element)
{
    const std::string text = ValueAttribute(name, element);
    uint32_t v = 0;
    bool valid = text.size() == 7 && text[0] == '#';
    for (size_t i = 1; valid && i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        valid = digit >= 0;
        v = v * 16 + static_cast<uint32_t>(digit);
    }
    if (!valid)
        Fail("Invalid color value: " + text);
    constexpr float kByte = 0.003921569f;
    return zavra::Color(static_cast<float>((v >> 16) & 255) * kByte, static_cast<float>((v >> 8) & 255) * kByte,
                        static_cast<float>(v & 255) * kByte, 1.0f);
}

zavra::Rectangle XmlReadEngine::LoadRectangleValue(const char* name, const XMLElement& element)
{
    const auto [x, y, w, h] = FourDoubles(name, element, {"x", "y", "w", "h"});
    return zavra::Rectangle(x, y, w, h);
}

zavra::Transform2D XmlReadEngine::LoadTransform2DValue(const char* name, const XMLElement& element)
{
    const auto [x, y, scale, rotation] = FourDoubles(name, element, {"x", "y", "scale", "rotation"});
    return zavra::Transform2D(x, y, scale, rotation);
}

glm::dvec2 XmlReadEngine::LoadPointValue(const char* name, const XMLElement& element)
{
    const std::string text = ValueAttribute(name, element);
    // Two numbers as stream extraction reads them: optional white space
    // before each, the second right where the first ends ("3,4" and "3"
    // fail).
    size_t consumed = 0;
    const std::optional<double> x = NumberText::ReadDouble(text, &consumed);
    std::optional<double> y;
    if (x)
        y = NumberText::ReadDouble(std::string_view(text).substr(consumed));
    if (!x || !y)
        Fail("Could not read '" + text + "' as Point");
    return glm::dvec2(*x, *y);
}

SimpleSelector XmlReadEngine::LoadSimpleSelectorValue(const char* name, const XMLElement& element)
{
    return TypeReader::ReadSimpleSelector(ValueAttribute(name, element));
}

zavra::Text XmlReadEngine::LoadTextValue(const char* name, const XMLElement& element)
{
    CheckElementName(name, element);
    // The text was made for this call alone: moved out, not copied (a copy
    // takes a style reference per character).
    return std::move(*LoadStyledString(element));
}

shared_ptr<XTypeData> XmlReadEngine::ReadString(const XMLElement& e) { return Leaf<XStringData>(LoadStringValue("string", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadRef(const XMLElement& e) { return Leaf<XRefData>(LoadStringValue("ref", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadToken(const XMLElement& e) { return Leaf<XTokenData>(LoadStringValue("token", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadBool(const XMLElement& e) { return Leaf<XBoolData>(LoadBoolValue("bool", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadDouble(const XMLElement& e) { return Leaf<XDoubleData>(LoadDoubleValue("double", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadInt(const XMLElement& e) { return Leaf<XIntData>(LoadIntValue("int", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadColor(const XMLElement& e) { return Leaf<XColorData>(LoadColorValue("color", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadRectangle(const XMLElement& e)
{
    return Leaf<XRectangleData>(LoadRectangleValue("rectangle", e));
}
shared_ptr<XTypeData> XmlReadEngine::ReadTransform2D(const XMLElement& e)
{
    return Leaf<XTransform2DData>(LoadTransform2DValue("transform2D", e));
}
shared_ptr<XTypeData> XmlReadEngine::ReadPoint(const XMLElement& e) { return Leaf<XPointData>(LoadPointValue("point", e)); }
shared_ptr<XTypeData> XmlReadEngine::ReadSimpleSelector(const XMLElement& e)
{
    return Leaf<XSimpleSelectorData>(LoadSimpleSelectorValue("simpleSelector", e));
}
shared_ptr<XTypeData> XmlReadEngine::ReadText(const XMLElement& e) { return Leaf<XTextData>(LoadTextValue("text", e)); }

// --- containers

shared_ptr<XTypeData> XmlReadEngine::ReadMaybeWith(const XMLElement& element, XmlValueReader read)
{
    if (Named(element, "nothing")) {
        if (HasContent(element) || element.FirstAttribute())
            Warn("XmlReader: the attributes and content of the 'nothing' element on line " +
                 std::to_string(element.GetLineNum()) + " are ignored");
        return NewValue<XMaybeData>(nullptr);
    }
    return NewValue<XMaybeData>(read(element));
}

shared_ptr<XTypeData> XmlReadEngine::ReadArrayWith(const XMLElement& wrapper, XmlValueReader read)
{
    // A comment or text is never read as a value: refused as the generic
    // array refuses it.
    return ArrayOfChildren(wrapper, read, kArrayRefusal);
}

// --- enumerations

std::string XmlReadEngine::LoadXEnumValue(const char* elementName, const XMLElement& element)
{
    std::string value = GetAttribute(element, "value");
    const std::string type = GetAttribute(element, "type");
    if (type != elementName)
        Fail(std::string("Expected xEnum type ") + elementName + ", got " + type);
    return value;
}

std::string XmlReadEngine::ReadEnumText(const XmlEnumTable& table, const XMLElement& element)
{
    if (!Named(element, "xEnum")) {
        const std::string text = LoadStringValue(table.elementName, element);
        if (!table.namedForm || !table.isName(text))
            Fail(std::string("Invalid child element for ") + table.typeName + ": " + element.Name());
        return text;
    }
    std::string text = LoadXEnumValue(table.elementName, element);
    if (table.namedForm && table.isName(text))
        Fail(std::string("Invalid xEnum element for ") + table.typeName +
             " (non-experimental value stored as experimental): " + element.Name());
    return text;
}

// --- records

namespace {

// The first mandatory property missing, in the record's field order.
void CheckMandatory(const XmlRecordTable& table, const XmlRecordContent& content)
{
    for (size_t i = 0; i < table.properties.size(); ++i) {
        if (table.properties[i].mandatory && !content.values[i])
            throw FieldFault(std::string("Mandatory property '") + std::string(table.properties[i].name) + "' for " +
                                 table.typeName + " is missing",
                             table.properties[i].name);
    }
}

// Whether the schema field an extension field sets has a default of its
// own to fall back on (a field that is no property).
bool ExtendsAField(const XmlRecordTable& table, std::string_view name)
{
    for (const XmlProperty& p : table.properties) {
        if (name == p.name)
            return false;
    }
    for (const XmlFieldShape& f : table.fields) {
        if (name == f.name)
            return true;
    }
    return false;
}

// The extension fields of a record read field by field: one that cannot be
// read, or that the record refuses, is left out with a warning (a field of
// the schema then keeps its default), and so is a node that is no xField.
shared_ptr<XFieldsData> ReadXFieldsOneByOne(const XmlRecordTable& table, const XMLElement& element)
{
    auto fields = XmlReadEngine::NewValue<XFieldsData>();
    for (const XMLNode* node = element.FirstChild(); node; node = node->NextSibling()) {
        if (IsMarkupOnly(*node))
            continue;
        const XMLElement* child = node->ToElement();
        if (!child) {
            StrayNode(*node, "Unexpected non-element node in xFields");
            continue;
        }
        const char* name = Named(*child, "xField") ? child->Attribute("name") : nullptr;
        try {
            if (!Named(*child, "xField"))
                Fail(std::string("Expected 'xField' node, found ") + child->Name());
            const std::string fieldName = XmlReadEngine::GetAttribute(*child, "name");
            shared_ptr<XTypeData> value;
            {
                const ReadWhole whole;
                value = InField(fieldName, [child] { return XmlReadEngine::LoadXType(XmlReadEngine::GetChildElement(*child)); });
            }
            CheckExtensionField(table, fieldName, *value);
            fields->Set(fieldName, std::move(value));
        } catch (const std::runtime_error& error) {
            if (name == nullptr)
                WarnOfFault("an extension field of '" + PathTo() + "'", child->GetLineNum(), "left out", error);
            else
                WarnOfFault("field '" + PathTo(name) + "'", child->GetLineNum(),
                            ExtendsAField(table, name) ? "takes its default" : "left out", error, name);
        }
    }
    return fields;
}

// A record outside every item, read field by field: a field that cannot be
// read takes its default with a warning naming it, its line and the fault,
// a second value of one and an element of no field are left out with one,
// and so are the extension fields the record refuses. Only a mandatory
// field that cannot be read, or that is missing, fails the record.
XmlRecordContent ReadRecordFieldByField(const XmlRecordTable& table, const XMLElement& element)
{
    XmlRecordContent content;
    content.values.resize(table.properties.size());
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string_view childName = child->Name();
        if (childName == "xFields") {
            if (content.xFields) {
                WarnOfFault("field '" + PathTo("xFields") + "'", child->GetLineNum(), "left out",
                            std::runtime_error(std::string("Duplicate 'XFields' element in ") + table.typeName));
                continue;
            }
            content.xFields = ReadXFieldsOneByOne(table, *child);
            continue;
        }
        size_t index = 0;
        while (index < table.properties.size() && childName != table.properties[index].name)
            ++index;
        if (index == table.properties.size()) {
            WarnOfFault("field '" + PathTo(childName) + "'", child->GetLineNum(), "left out",
                        std::runtime_error(std::string("Unknown property for ") + table.typeName + ": " + child->Name()));
            continue;
        }
        const XmlProperty& property = table.properties[index];
        if (content.values[index]) {
            WarnOfFault("field '" + PathTo(property.name) + "'", child->GetLineNum(), "left out",
                        std::runtime_error("Duplicate property '" + std::string(property.name) + "' in " + table.typeName));
            continue;
        }
        const WithinField within(property.name);
        try {
            content.values[index] = InField(property.name, [&] { return property.read(XmlReadEngine::GetChildElement(*child)); });
        } catch (const std::runtime_error& error) {
            if (property.mandatory)
                throw;
            WarnOfFault("field '" + PathTo() + "'", child->GetLineNum(), "takes its default", error, property.name);
        }
    }
    return content;
}

} // namespace

XmlRecordContent XmlReadEngine::ReadRecord(const XmlRecordTable& table, const XMLElement& element)
{
    if (!Named(element, table.elementName))
        Fail(std::string("Invalid element name '") + element.Name() + "', expecting '" + table.elementName + "'");
    XmlRecordContent content;
    if (FieldByField()) {
        content = ReadRecordFieldByField(table, element);
        CheckMandatory(table, content);
        return content;
    }
    content.values.resize(table.properties.size());
    for (const XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string_view childName = child->Name();
        if (childName == "xFields") {
            if (content.xFields)
                Fail(std::string("Duplicate 'XFields' element in ") + table.typeName);
            content.xFields = LoadXFields(*child);
            CheckExtensionFields(table, *content.xFields);
            continue;
        }
        size_t index = 0;
        while (index < table.properties.size() && childName != table.properties[index].name)
            ++index;
        if (index == table.properties.size())
            throw FieldFault(std::string("Unknown property for ") + table.typeName + ": " + child->Name(), childName);
        const XmlProperty& property = table.properties[index];
        if (content.values[index])
            throw FieldFault(std::string("Duplicate property '") + std::string(property.name) + "' in " + table.typeName,
                             property.name);
        content.values[index] = InField(property.name, [&] { return property.read(GetChildElement(*child)); });
    }
    CheckMandatory(table, content);
    return content;
}

void XmlReadEngine::ApplyRecord(const XmlRecordTable& table, const XmlRecordContent& content,
                                const shared_ptr<XTypeData>& value)
{
    XFieldsData* fields = nullptr;
    XFieldsData* phantom = nullptr;
    if (auto* product = dynamic_cast<XProductData*>(value.get())) {
        fields = product->fields.get();
        phantom = product->phantomFields.get();
    } else if (auto* constructor = dynamic_cast<XConstructorData*>(value.get())) {
        fields = constructor->fields.get();
        phantom = constructor->phantomFields.get();
    } else {
        throw std::logic_error("XmlReadEngine::ApplyRecord: default data of another kind");
    }
    // As merging the extension fields and then the present properties
    // would, straight into the value: each name set, and gone from the
    // phantom fields.
    auto set = [fields, phantom](const std::string& name, const shared_ptr<XTypeData>& field) {
        fields->Set(name, field);
        phantom->values.erase(name);
    };
    if (content.xFields) {
        for (const auto& [name, field] : content.xFields->values)
            set(name, field);
    }
    for (size_t i = 0; i < table.properties.size(); ++i) {
        if (content.values[i] && !table.properties[i].mandatory)
            set(std::string(table.properties[i].name), content.values[i]);
    }
}

bool XmlReadEngine::Extends(const XmlRecordContent& content, const char* name)
{
    return content.xFields && content.xFields->values.count(name) != 0;
}

shared_ptr<XTypeData> XmlReadEngine::MakeConstructor(const char* typeName, const char* constructorName,
                                                     XFieldMap&& present, XFieldMap&& phantom,
                                                     const XmlRecordContent& content)
{
    auto fields = NewValue<XFieldsData>();
    fields->values = std::move(present);
    if (content.xFields) {
        for (const auto& [name, field] : content.xFields->values)
            fields->values.insert_or_assign(name, field);
    }
    auto phantomFields = NewValue<XFieldsData>();
    phantomFields->values = std::move(phantom);
    shared_ptr<XTypeData> value = NewValue<XConstructorData>(typeName, constructorName, fields, phantomFields);
    NoteConstructor(typeName, value, true);
    return value;
}

// --- sum types

shared_ptr<XTypeData> XmlReadEngine::ReadSum(const XmlSumTable& table, const XMLElement& element)
{
    const std::string_view name = element.Name();
    if (name == "xConstructor") {
        if (GetAttribute(element, "type") != table.typeName)
            Fail(std::string("Expected the 'type' attribute to be '") + table.typeName + "'");
        return LoadXConstructor(element);
    }
    for (const XmlSumKind& kind : table.kinds) {
        if (name == kind.elementName)
            return kind.read(element);
    }
    Fail(std::string("Invalid child element for ") + table.messageName + ": " + element.Name());
}

// --- generic values

namespace {

thread_local XmlReadEngine::GenericStructureCount* tGenericStructureCount = nullptr;
thread_local XmlReadEngine::ConstructorWatch* tConstructorWatch = nullptr;

} // namespace

XmlReadEngine::ConstructorWatch::ConstructorWatch(const char* typeName, Built built, std::function<void()> restarted)
    : outer_(tConstructorWatch), typeName_(typeName), built_(std::move(built)), restarted_(std::move(restarted))
{
    tConstructorWatch = this;
}

XmlReadEngine::ConstructorWatch::~ConstructorWatch()
{
    tConstructorWatch = outer_;
}

void XmlReadEngine::NoteConstructor(std::string_view typeName, const shared_ptr<XTypeData>& value, bool namedKind)
{
    if (tConstructorWatch && typeName == tConstructorWatch->typeName_)
        tConstructorWatch->built_(value, namedKind);
}

XmlReadEngine::PieceRead::~PieceRead()
{
    tPieceRead = outer_;
    // The helpers stop before the watch lets go of what it was handed.
    readers_.reset();
    if (committed_)
        return;
    if (tGenericStructureCount)
        tGenericStructureCount->read_ = countBefore_;
    if (tConstructorWatch && tConstructorWatch->restarted_)
        tConstructorWatch->restarted_();
}

// Parses and reads the pieces of a list ahead of their reader, on threads
// of their own. A piece's tree is its reader's alone, and the values read
// from it are cut from that thread's own pool and touched by no other
// thread until the helpers have stopped; what a piece's read hands the
// watch and counts is kept with its values for the reader, which takes the
// pieces up in order and hands them on as if it had read them itself. The
// pieces are taken up in order by whichever thread comes first, the reader
// too: while a helper reads the piece the reader needs next, the reader
// reads the first one no thread has begun, so a busy machine that leaves
// the helpers waiting for a processor costs no more than reading every
// piece in turn. Without a thread (one piece, or none to be had) the
// reader reads each piece itself.
class XmlReadEngine::PieceRead::Readers {
public:
    Readers(const std::vector<const char*>& cuts, XmlValueReader read, const char* refusal)
        : cuts_(cuts), read_(read), refusal_(refusal), pieces_(cuts.size() - 1)
    {
        // The reader's rules, which the helpers read under too.
        if (tLeavingOut != nullptr)
            kinds_ = tLeavingOut->Kinds();
        leavingOut_ = tLeavingOut != nullptr;
        watchedType_ = tConstructorWatch != nullptr ? tConstructorWatch->typeName_ : "";
        // As many helpers as processors beside the reader's, one at least.
        const size_t beside = std::max<size_t>(1, zavra::UsableProcessors() - 1);
        const size_t helpers = pieces_.size() < 2 ? 0 : std::min({kHelpers, pieces_.size() - 1, beside});
        try {
            for (size_t h = 0; h < helpers; ++h)
                workers_.emplace_back([this] { ReadAhead(); });
        } catch (const std::system_error&) {
            // Those that started share the work with the reader.
        }
    }

    ~Readers() { Stop(); }

    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;

    // The type of the constructors the reader's watch is handed ("" for
    // none).
    const char* WatchedType() const { return watchedType_; }

    // What reading one piece gave: its values, the constructors it handed
    // the watch (with whether each was read as a named kind) and its count
    // of generic values, or that it could not be read as the whole text
    // reads it.
    struct Piece {
        bool begun = false;
        bool done = false;
        bool sound = false;
        std::vector<shared_ptr<XTypeData>> values;
        std::vector<std::pair<shared_ptr<XTypeData>, bool>> built;
        uint64_t genericStructures = 0;
    };

    // Piece i, once read. The pieces are taken in order.
    Piece& Take(size_t i)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Piece& wanted = pieces_[i];
        for (;;) {
            if (wanted.done)
                return wanted;
            // The piece needed, or while a helper reads it a later one no
            // thread has begun, read here.
            if (next_ < pieces_.size()) {
                Piece& piece = pieces_[next_];
                const size_t at = next_++;
                piece.begun = true;
                lock.unlock();
                ReadPiece(own_, at, piece);
                lock.lock();
                piece.done = true;
                continue;
            }
            if (!changed_.wait_for(lock, kLongestWait, [&wanted] { return wanted.done; }))
                break;
        }
        // The helper is slow to finish (a busy machine left it waiting for
        // a processor): read here too, and the helper's values go unread.
        lock.unlock();
        Piece& instead = instead_.emplace_back();
        ReadPiece(own_, i, instead);
        return instead;
    }

    // Stops the helpers (each after the piece it reads) and waits for them:
    // after this the pieces' values are the caller's thread's alone.
    void Stop() noexcept
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
    }

private:
    static constexpr size_t kHelpers = 3;

    // How long the reader waits for a piece a helper has begun, with no
    // other piece left to read, before it reads the piece itself: a few
    // times what a helper takes for one.
    static constexpr std::chrono::microseconds kLongestWait{4000};

    // Parses piece i into `document` and reads it into `piece`, under this
    // thread's rules; a warning (this thread reads a piece) or any fault
    // leaves the piece unsound.
    void ReadPiece(tinyxml2::XMLDocument& document, size_t i, Piece& piece) noexcept
    {
        try {
            if (document.Parse(cuts_[i], static_cast<size_t>(cuts_[i + 1] - cuts_[i])) != tinyxml2::XML_SUCCESS)
                return;
            const GenericStructureCount count;
            const ConstructorWatch watch(watchedType_, [&piece](const shared_ptr<XTypeData>& value, bool namedKind) {
                piece.built.emplace_back(value, namedKind);
            });
            ReadNodes(document.FirstChild(), read_, refusal_, piece.values, [](const XMLElement&) {},
                      ItemKindOf(read_));
            piece.genericStructures = count.Read();
            piece.sound = true;
        } catch (...) {
            // The reader reads the whole text instead.
        }
    }

    // A helper: the next piece no thread has begun, until none is left.
    void ReadAhead()
    {
        const PooledValues pooled;
        std::optional<LeavingOutBadItems> leaving;
        if (leavingOut_)
            leaving.emplace(kinds_);
        const ReadingAPiece reading;
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        for (;;) {
            Piece* piece = nullptr;
            size_t at = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (stop_ || next_ == pieces_.size())
                    return;
                at = next_++;
                piece = &pieces_[at];
                piece->begun = true;
            }
            ReadPiece(document, at, *piece);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                piece->done = true;
            }
            changed_.notify_all();
        }
    }

    const std::vector<const char*>& cuts_;
    const XmlValueReader read_;
    const char* const refusal_;
    std::vector<ItemKind> kinds_;
    bool leavingOut_ = false;
    const char* watchedType_ = "";
    // Declared before the threads: they go after the threads have stopped.
    std::vector<Piece> pieces_;
    std::deque<Piece> instead_;
    // The reader's document for the pieces it reads itself.
    tinyxml2::XMLDocument own_{true, tinyxml2::PRESERVE_WHITESPACE};
    std::mutex mutex_;
    std::condition_variable changed_;
    // The first piece no thread has begun.
    size_t next_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

XmlReadEngine::PieceRead::PieceRead(std::vector<const char*> cuts, XmlValueReader read, const char* refusal)
    : outer_(tPieceRead), cuts_(std::move(cuts)), read_(read), refusal_(refusal),
      countBefore_(tGenericStructureCount ? tGenericStructureCount->read_ : 0)
{
    readers_ = std::make_unique<Readers>(cuts_, read_, refusal_);
    tPieceRead = this;
}

shared_ptr<XTypeData> XmlReadEngine::PieceRead::ReadList(XmlValueReader read, const char* refusal)
{
    if (listRead_ || read != read_ || std::strcmp(refusal, refusal_) != 0)
        throw ReadAbandoned{};
    listRead_ = true;
    // Outlives the helpers: a value of theirs goes only once they stopped.
    std::vector<shared_ptr<XTypeData>> values;
    try {
        for (size_t i = 0; i + 1 < cuts_.size(); ++i) {
            // A bad item's warning names a line of the whole text, which a
            // piece does not know: it abandons the read in pieces.
            Readers::Piece& piece = readers_->Take(i);
            if (!piece.sound)
                throw ReadAbandoned{};
            if (values.empty())
                values = std::move(piece.values);
            else
                values.insert(values.end(), std::make_move_iterator(piece.values.begin()),
                              std::make_move_iterator(piece.values.end()));
            for (const auto& [value, namedKind] : piece.built)
                NoteConstructor(readers_->WatchedType(), value, namedKind);
            if (tGenericStructureCount)
                tGenericStructureCount->read_ += piece.genericStructures;
        }
    } catch (...) {
        readers_->Stop();
        throw;
    }
    readers_->Stop();
    return ArrayOf(std::move(values));
}

void XmlReadEngine::CountGenericStructure()
{
    if (tGenericStructureCount)
        tGenericStructureCount->read_ += 1;
}

XmlReadEngine::GenericStructureCount::GenericStructureCount() : outer_(tGenericStructureCount)
{
    tGenericStructureCount = this;
}

XmlReadEngine::GenericStructureCount::~GenericStructureCount()
{
    tGenericStructureCount = outer_;
}

shared_ptr<XFieldsData> XmlReadEngine::LoadXFields(const XMLElement& element)
{
    auto fields = NewValue<XFieldsData>();
    ReadXFieldChildren(element, *fields);
    return fields;
}

shared_ptr<XTypeData> XmlReadEngine::LoadXConstructor(const XMLElement& element)
{
    const std::string name = GetAttribute(element, "name");
    const std::string type = GetAttribute(element, "type");
    auto fields = NewValue<XFieldsData>();
    ReadXFieldChildren(element, *fields);
    auto phantom = NewValue<XFieldsData>();
    if (XmlPhantomFiller fill = FindPhantomFiller(type, name)) {
        std::set<std::string> present;
        for (const auto& entry : fields->values)
            present.insert(entry.first);
        fill(phantom, present);
    }
    const auto constructor = NewValue<XConstructorData>(type, name, fields, phantom);
    const bool namedKind = CheckConstructorFields(*constructor);
    if (!namedKind)
        CountGenericStructure();
    shared_ptr<XTypeData> value = constructor;
    NoteConstructor(type, value, namedKind);
    return value;
}

shared_ptr<XTypeData> XmlReadEngine::LoadXType(const XMLElement& element)
{
    const std::string_view name = element.Name();
    if (name == "xRecord") {
        CountGenericStructure();
        const std::string type = GetAttribute(element, "type");
        return NewValue<XProductData>(type, LoadXFields(element), NewValue<XFieldsData>());
    }
    if (name == "xConstructor")
        return LoadXConstructor(element);
    if (name == "xArray")
        return ArrayOfChildren(element, &LoadXType, "Unexpected non-element node in xArray");
    if (name == "xJust") {
        const XMLElement* child = element.FirstChildElement();
        if (!child)
            Fail("Expected a child element of xJust");
        return NewValue<XMaybeData>(LoadXType(*child));
    }
    if (name == "xNothing")
        return NewValue<XMaybeData>(nullptr);
    if (name == "xEnum") {
        const std::string type = GetAttribute(element, "type");
        return NewValue<XEnumData>(type, GetAttribute(element, "value"));
    }
    if (name == "xRef")
        return Leaf<XRefData>(LoadStringValue("xRef", element));
    if (name == "xString")
        return Leaf<XStringData>(LoadStringValue("xString", element));
    if (name == "xToken")
        return Leaf<XTokenData>(LoadStringValue("xToken", element));
    if (name == "xBool")
        return Leaf<XBoolData>(LoadBoolValue("xBool", element));
    if (name == "xColor")
        return Leaf<XColorData>(LoadColorValue("xColor", element));
    if (name == "xDouble")
        return Leaf<XDoubleData>(LoadDoubleValue("xDouble", element));
    if (name == "xInt")
        return Leaf<XIntData>(LoadIntValue("xInt", element));
    if (name == "xRectangle")
        return Leaf<XRectangleData>(LoadRectangleValue("xRectangle", element));
    if (name == "xTransform2D")
        return Leaf<XTransform2DData>(LoadTransform2DValue("xTransform2D", element));
    if (name == "xPoint")
        return Leaf<XPointData>(LoadPointValue("xPoint", element));
    if (name == "xSimpleSelector")
        return Leaf<XSimpleSelectorData>(LoadSimpleSelectorValue("xSimpleSelector", element));
    if (name == "xText")
        return Leaf<XTextData>(LoadTextValue("xText", element));
    Fail("Unexpected '" + std::string(name) + "' in place of XType");
}

// --- schema checks of generic values

std::string XmlReadEngine::ShapeFault(const XmlValueShape& shape, const XTypeData& value)
{
    const XType& face = *value.AsXType();
    if (face.GetTag() != shape.tag)
        return std::string(" holds a ") + TagName(face.GetTag()) + " value where a " + TagName(shape.tag) +
               " value belongs";
    switch (shape.tag) {
    case XTypeTag::MAYBE:
        if (const auto* maybe = dynamic_cast<const XMaybeData*>(&value); maybe && maybe->element)
            return ShapeFault(*shape.element, *maybe->element);
        break;
    case XTypeTag::ARRAY:
        if (const auto* array = dynamic_cast<const XArrayData*>(&value)) {
            for (const auto& element : array->elements) {
                std::string fault = ShapeFault(*shape.element, *element);
                if (!fault.empty())
                    return fault;
            }
        }
        break;
    case XTypeTag::RECORD:
        if (static_cast<const XRecord&>(face).GetName() != shape.typeName)
            return " holds a record of type '" + static_cast<const XRecord&>(face).GetName() + "' where '" +
                   shape.typeName + "' belongs";
        break;
    case XTypeTag::CONSTRUCTOR: {
        const auto& constructor = static_cast<const XConstructor&>(face);
        if (constructor.GetTypeName() != shape.typeName)
            return " holds a constructor of type '" + constructor.GetTypeName() + "' where '" + shape.typeName +
                   "' belongs";
        // Its own fields were checked when it was read.
        break;
    }
    default:
        break;
    }
    return {};
}

bool XmlReadEngine::CheckConstructorFields(const XConstructorData& value)
{
    const XmlSumTable* sum = FindSumTable(value.typeName);
    if (!sum)
        return false;
    const auto where = [&value] { return "Constructor '" + value.constructorName + "' of " + value.typeName; };
    auto held = [&](const XmlFieldShape& f) {
        return value.fields->values.count(f.name) != 0 || value.phantomFields->values.count(f.name) != 0;
    };
    // A value named like a kind that holds every field of the kind (the
    // phantom ones were added) is read through that kind's getters, so each
    // field must have the kind's shape. One that lacks a field stays the
    // generic kind (the sum's factories decline it) and is checked as a
    // value of any other name: it holds at least the common fields without a
    // default, in their shapes. The mandatory fields are looked for first, as
    // the record elements do.
    const std::vector<XmlFieldShape>* shapes = &sum->commonFields;
    for (const XmlSumKind& k : sum->kinds) {
        if (value.constructorName == k.elementName &&
            std::all_of(k.table->fields.begin(), k.table->fields.end(), held))
            shapes = &k.table->fields;
    }
    for (const XmlFieldShape& f : *shapes) {
        if (f.mandatory && !held(f))
            throw FieldFault(where() + " lacks its mandatory field '" + f.name + "'", f.name);
    }
    for (const XmlFieldShape& f : *shapes) {
        const auto found = value.fields->values.find(f.name);
        if (found == value.fields->values.end())
            continue;
        const std::string fault = ShapeFault(*f.shape, *found->second);
        if (!fault.empty())
            throw FieldFault(where() + ", field '" + f.name + "'" + fault, f.name);
    }
    return shapes != &sum->commonFields;
}

// --- values handed to default-data factories

std::string XmlReadEngine::TextOf(const shared_ptr<XTypeData>& value)
{
    const XType& face = *value->AsXType();
    switch (face.GetTag()) {
    case XTypeTag::STRING:
        return static_cast<const XString&>(face).GetValue();
    case XTypeTag::REF:
        return static_cast<const XRef&>(face).GetValue();
    case XTypeTag::TOKEN:
        return static_cast<const XToken&>(face).GetValue();
    default:
        throw std::logic_error("XmlReadEngine::TextOf: not a text value");
    }
}

std::string XmlReadEngine::EnumTextOf(const shared_ptr<XTypeData>& value)
{
    return static_cast<const XEnum&>(*value->AsXType()).GetValue();
}

SimpleSelector XmlReadEngine::SelectorOf(const shared_ptr<XTypeData>& value)
{
    return static_cast<const XSimpleSelector&>(*value->AsXType()).GetValue();
}

} // namespace zdom2
