/*
 * Turns values of the document model into tinyxml2 elements, from single numbers and colours up to
 * nested generic values. Plain values become text first and end up in attributes of an element,
 * while strings held by the model pass through Checked on the way, which throws rather than let a
 * forbidden character into the output. Generic values enter at SaveXType, which picks a writer by
 * tag and is entered again for whatever the value holds. Nothing is kept between calls: each
 * element belongs to the XMLDocument passed in and hangs nowhere until a caller inserts it, so one
 * document must serve a whole tree.
 */
#include "zdom2/xml/XmlWriteEngine.h"

#include "zdom2/xml/XmlCharacters.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <system_error>

namespace zdom2 {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// The document format's namespace, written in "xmlns" and twice in
// "xsi:schemaLocation".
constexpr const char* kSchemaNamespace = "urn:zavra:document";
// The standard XML Schema instance namespace; the root binds the xsi prefix to it, which the
// xsi:schemaLocation attribute needs to be well-formed with namespaces.
constexpr const char* kSchemaInstanceNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char* kFormatVersion = "2";

// The shape most plain values share: an element with one "value" attribute. tinyxml2 copies both
// the name and the attribute text, so callers may pass temporaries.
XMLElement* ValueElement(XMLDocument& document, const std::string& name, const std::string& text)
{
    XMLElement* element = document.NewElement(name.c_str());
    element->SetAttribute("value", XmlWriteEngine::Checked(text, "A value"));
    return element;
}

// One "xField" per field of the set and per typed field, in ascending byte
// order of the names. Immutable sets give their names sorted already; a
// session's set need not, and the text is the same whoever holds the value.
void AppendXFields(XMLDocument& document, XMLElement& element, const shared_ptr<const XFields>& fields,
                   const std::vector<XmlWriteEngine::TypedField>& typed)
{
    // A null element marks a name whose value is still to be looked up in fields; a typed field
    // brings its finished element. A typed field must therefore never carry null, or it would be
    // taken for a field of the set.
    std::vector<std::pair<std::string, XMLElement*>> entries;
    if (fields) {
        for (std::string& name : fields->GetFieldNames())
            entries.emplace_back(std::move(name), nullptr);
    }
    // Nothing here merges equal names: a name is to come from the set or from typed, not both,
    // since two entries would give two "xField" elements.
    for (const XmlWriteEngine::TypedField& field : typed)
        entries.emplace_back(field.name, field.value);
    // std::string compares its characters as unsigned bytes, so "Zeta" comes before "alpha" and
    // UTF-8 names outside ASCII come after both, whatever the locale.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : entries) {
        XMLElement* field = document.NewElement("xField");
        field->SetAttribute("name", XmlWriteEngine::Checked(name, "An extension field name"));
        // The generic value is built only now, in sorted order, and may itself hold fields, so
        // this call can recurse to any depth the value has. GetField is dereferenced at once: a
        // name the set lists must have a value.
        field->InsertEndChild(value ? value : XmlWriteEngine::SaveXType(document, *fields->GetField(name)));
        element.InsertEndChild(field);
    }
}

// The text for a message: each byte outside printable ASCII as \xHH.
std::string Printable(const std::string& text)
{
    // At most 64 bytes of the text are shown, and each may grow to four characters. The cut may
    // fall inside a UTF-8 sequence, which does no harm because its bytes are escaped one by one.
    std::string shown;
    for (const char c : text.substr(0, 64)) {
        // Where char is signed, a byte such as 0xC3 would be negative and index outside the digit
        // string; as unsigned it gives 12 and 3, shown as \xC3.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            shown.push_back(c);
        } else {
            shown += "\\x";
            shown.push_back("0123456789ABCDEF"[b >> 4]);
            shown.push_back("0123456789ABCDEF"[b & 0xF]);
        }
    }
    return text.size() > 64 ? shown + "..." : shown;
}

// Uses the low four bits alone, so a caller may pass a whole byte to get its second digit.
char HexDigit(uint32_t nibble)
{
    return "0123456789ABCDEF"[nibble & 0xFu];
}

} // namespace

// --- value texts

std::string XmlWriteEngine::DoubleText(double value)
{
    // 17 significant figures need at most 24 characters ("-1.2345678901234567e-308").
    char buffer[32];
    // Seventeen significant figures are enough for any finite double to read back as the same
    // value; 0.1 becomes "0.10000000000000001", while 1.5 stays "1.5" because the general format
    // drops trailing zeros. to_chars ignores the locale, so the decimal separator is a point
    // everywhere.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    // to_chars writes no terminating NUL; result.ptr is the end of the text.
    return std::string(buffer, result.ptr);
}

// Takes 64 bits so that int and unsigned 32-bit values both fit without a change of sign, as the
// packed colour of a text span does.
std::string XmlWriteEngine::IntText(int64_t value)
{
    // The longest result, the smallest int64_t, has 20 characters, so the conversion cannot run
    // out of room.
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Gives "#RRGGBB"; alpha is not written, so two colours that differ in alpha alone give the same
// text.
std::string XmlWriteEngine::ColorText(const zavra::Color& value)
{
    const uint32_t abgr = value.ToABGR();
    std::string text = "#";
    // Red is the lowest byte of the ABGR number, so rising shifts give red, green, blue. For
    // 0xFF0080FF the bytes are FF, 80 and 00, and the text is "#FF8000".
    for (int shift : {0, 8, 16}) {
        const uint32_t byte = (abgr >> shift) & 0xFFu;
        text += HexDigit(byte >> 4);
        text += HexDigit(byte);
    }
    return text;
}

// Both coordinates share one attribute, parted by a single space: (1.5, -2) gives "1.5 -2".
std::string XmlWriteEngine::PointText(const glm::dvec2& value)
{
    return DoubleText(value.x) + " " + DoubleText(value.y);
}

// --- value elements

XMLElement* XmlWriteEngine::SaveBoolValue(const std::string& name, XMLDocument& document, bool value)
{
    return ValueElement(document, name, value ? "true" : "false");
}

XMLElement* XmlWriteEngine::SaveColorValue(const std::string& name, XMLDocument& document, const zavra::Color& value)
{
    return ValueElement(document, name, ColorText(value));
}

XMLElement* XmlWriteEngine::SaveDoubleValue(const std::string& name, XMLDocument& document, double value)
{
    return ValueElement(document, name, DoubleText(value));
}

XMLElement* XmlWriteEngine::SaveIntValue(const std::string& name, XMLDocument& document, int value)
{
    return ValueElement(document, name, IntText(value));
}

// Has no "value" attribute: each number gets an attribute of its own, with width and height
// shortened to "w" and "h". Number texts need no Checked call.
XMLElement* XmlWriteEngine::SaveRectangleValue(const std::string& name, XMLDocument& document,
                                               const zavra::Rectangle& value)
{
    XMLElement* element = document.NewElement(name.c_str());
    element->SetAttribute("x", DoubleText(value.x).c_str());
    element->SetAttribute("y", DoubleText(value.y).c_str());
    element->SetAttribute("w", DoubleText(value.width).c_str());
    element->SetAttribute("h", DoubleText(value.height).c_str());
    return element;
}

XMLElement* XmlWriteEngine::SaveStringValue(const std::string& name, XMLDocument& document, const std::string& value)
{
    return ValueElement(document, name, value);
}

XMLElement* XmlWriteEngine::SaveTokenValue(const std::string& name, XMLDocument& document, const std::string& value)
{
    return ValueElement(document, name, value);
}

XMLElement* XmlWriteEngine::SaveRefValue(const std::string& name, XMLDocument& document, const std::string& value)
{
    return ValueElement(document, name, value);
}

// Like the rectangle, spread over separate attributes; tinyxml2 keeps them in the order they are
// first set, so the order of these calls is the order in the output.
XMLElement* XmlWriteEngine::SaveTransform2DValue(const std::string& name, XMLDocument& document,
                                                 const zavra::Transform2D& value)
{
    XMLElement* element = document.NewElement(name.c_str());
    element->SetAttribute("x", DoubleText(value.x).c_str());
    element->SetAttribute("y", DoubleText(value.y).c_str());
    element->SetAttribute("scale", DoubleText(value.scale).c_str());
    // The angle as the model holds it, in radians.
    element->SetAttribute("rotation", DoubleText(value.angle).c_str());
    return element;
}

XMLElement* XmlWriteEngine::SavePointValue(const std::string& name, XMLDocument& document, const glm::dvec2& value)
{
    return ValueElement(document, name, PointText(value));
}

XMLElement* XmlWriteEngine::SaveSimpleSelectorValue(const std::string& name, XMLDocument& document,
                                                    const SimpleSelector& value)
{
    return ValueElement(document, name, value.ToString());
}

// The named form of an enumeration: the type is the element's own name. SaveXEnumValue writes the
// same text in the generic form.
XMLElement* XmlWriteEngine::SaveEnumValue(const std::string& name, XMLDocument& document, const std::string& text)
{
    return ValueElement(document, name, text);
}

// The type name moves from the element's name to a "type" attribute of an "xEnum", giving the same
// shape SaveXEnum writes for a generic value.
XMLElement* XmlWriteEngine::SaveXEnumValue(const std::string& enumElementName, XMLDocument& document,
                                           const std::string& text)
{
    XMLElement* element = document.NewElement("xEnum");
    element->SetAttribute("type", enumElementName.c_str());
    element->SetAttribute("value", Checked(text, "An enumeration value"));
    return element;
}

// --- fixed element names

XMLElement* XmlWriteEngine::SaveBool(XMLDocument& document, bool value)
{
    return SaveBoolValue("bool", document, value);
}

XMLElement* XmlWriteEngine::SaveColor(XMLDocument& document, const zavra::Color& value)
{
    return SaveColorValue("color", document, value);
}

XMLElement* XmlWriteEngine::SaveDouble(XMLDocument& document, double value)
{
    return SaveDoubleValue("double", document, value);
}

XMLElement* XmlWriteEngine::SaveInt(XMLDocument& document, int value)
{
    return SaveIntValue("int", document, value);
}

XMLElement* XmlWriteEngine::SaveRectangle(XMLDocument& document, const zavra::Rectangle& value)
{
    return SaveRectangleValue("rectangle", document, value);
}

XMLElement* XmlWriteEngine::SaveString(XMLDocument& document, const std::string& value)
{
    return SaveStringValue("string", document, value);
}

XMLElement* XmlWriteEngine::SaveToken(XMLDocument& document, const std::string& value)
{
    return SaveTokenValue("token", document, value);
}

XMLElement* XmlWriteEngine::SaveRef(XMLDocument& document, const std::string& value)
{
    return SaveRefValue("ref", document, value);
}

XMLElement* XmlWriteEngine::SaveTransform2D(XMLDocument& document, const zavra::Transform2D& value)
{
    return SaveTransform2DValue("transform2D", document, value);
}

XMLElement* XmlWriteEngine::SavePoint(XMLDocument& document, const glm::dvec2& value)
{
    return SavePointValue("point", document, value);
}

XMLElement* XmlWriteEngine::SaveSimpleSelector(XMLDocument& document, const SimpleSelector& value)
{
    return SaveSimpleSelectorValue("simpleSelector", document, value);
}

// Unlike its neighbours this gives no "value" attribute: SaveTextValue builds child elements for
// the width and the paragraphs.
XMLElement* XmlWriteEngine::SaveText(XMLDocument& document, const zavra::Text& value)
{
    return SaveTextValue("text", document, value);
}

// --- generic values

XMLElement* XmlWriteEngine::SaveXType(XMLDocument& document, const XType& value)
{
    // The tag alone decides the static_cast, with no check at run time, so GetTag must agree with
    // the object's real class. A new tag needs a case here and a writer of its own.
    switch (value.GetTag()) {
    case XTypeTag::RECORD:
        return SaveXRecord(document, static_cast<const XRecord&>(value));
    case XTypeTag::CONSTRUCTOR:
        return SaveXConstructor(document, static_cast<const XConstructor&>(value));
    case XTypeTag::ENUM:
        return SaveXEnum(document, static_cast<const XEnum&>(value));
    case XTypeTag::ARRAY:
        return SaveXArray(document, static_cast<const XArray&>(value));
    case XTypeTag::MAYBE:
        return SaveXMaybe(document, static_cast<const XMaybe&>(value));
    case XTypeTag::REF:
        return SaveXRef(document, static_cast<const XRef&>(value));
    case XTypeTag::BOOL:
        return SaveXBool(document, static_cast<const XBool&>(value));
    case XTypeTag::COLOR:
        return SaveXColor(document, static_cast<const XColor&>(value));
    case XTypeTag::DOUBLE:
        return SaveXDouble(document, static_cast<const XDouble&>(value));
    case XTypeTag::INT:
        return SaveXInt(document, static_cast<const XInt&>(value));
    case XTypeTag::RECTANGLE:
        return SaveXRectangle(document, static_cast<const XRectangle&>(value));
    case XTypeTag::STRING:
        return SaveXString(document, static_cast<const XString&>(value));
    case XTypeTag::TOKEN:
        return SaveXToken(document, static_cast<const XToken&>(value));
    case XTypeTag::TEXT:
        return SaveXText(document, static_cast<const XText&>(value));
    case XTypeTag::TRANSFORM2D:
        return SaveXTransform2D(document, static_cast<const XTransform2D&>(value));
    case XTypeTag::SIMPLESELECTOR:
        return SaveXSimpleSelector(document, static_cast<const XSimpleSelector&>(value));
    case XTypeTag::POINT:
        return SaveXPoint(document, static_cast<const XPoint&>(value));
    }
    // Reached only when the tag matches none of the cases above.
    throw std::runtime_error("Invalid XTypeTag in XmlWriter::SaveXType()");
}

XMLElement* XmlWriteEngine::SaveXRecord(XMLDocument& document, const XRecord& value)
{
    // Null or empty fields give an "xRecord" without children. The type may be set after the
    // fields because tinyxml2 keeps attributes apart from children.
    XMLElement* element = SaveXFields(document, "xRecord", value.GetFields());
    element->SetAttribute("type", Checked(value.GetName(), "A record type name"));
    return element;
}

XMLElement* XmlWriteEngine::SaveXConstructor(XMLDocument& document, const XConstructor& value)
{
    // No typed fields here: a generic constructor holds everything in its field set. The temporary
    // type name lives until the call returns.
    return SaveXConstructorForm(document, value.GetTypeName().c_str(), value.GetConstructorName(), value.GetFields());
}

XMLElement* XmlWriteEngine::SaveXEnum(XMLDocument& document, const XEnum& value)
{
    XMLElement* element = document.NewElement("xEnum");
    element->SetAttribute("type", Checked(value.GetEnumName(), "An enumeration type name"));
    element->SetAttribute("value", Checked(value.GetValue(), "An enumeration value"));
    return element;
}

// Elements are written in index order, which carries their position; each must be non-null, as it
// is dereferenced. An empty array gives an "xArray" without children.
XMLElement* XmlWriteEngine::SaveXArray(XMLDocument& document, const XArray& value)
{
    XMLElement* element = document.NewElement("xArray");
    for (size_t i = 0; i < value.GetSize(); ++i)
        element->InsertEndChild(SaveXType(document, *value.Get(static_cast<int>(i))));
    return element;
}

XMLElement* XmlWriteEngine::SaveXMaybe(XMLDocument& document, const XMaybe& value)
{
    // The local handle keeps the held value alive while it is written. Nesting survives: a maybe
    // that holds an empty maybe gives "xJust" around "xNothing", not a bare "xNothing".
    const shared_ptr<const XType> held = value.GetElement();
    if (!held)
        return document.NewElement("xNothing");
    XMLElement* element = document.NewElement("xJust");
    element->InsertEndChild(SaveXType(document, *held));
    return element;
}

// This and the generic writers below hand the held value to the same value writers the typed forms
// use, so "xRef" and "ref" differ in element name alone.
XMLElement* XmlWriteEngine::SaveXRef(XMLDocument& document, const XRef& value)
{
    return SaveRefValue("xRef", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXBool(XMLDocument& document, const XBool& value)
{
    return SaveBoolValue("xBool", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXColor(XMLDocument& document, const XColor& value)
{
    return SaveColorValue("xColor", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXDouble(XMLDocument& document, const XDouble& value)
{
    return SaveDoubleValue("xDouble", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXInt(XMLDocument& document, const XInt& value)
{
    return SaveIntValue("xInt", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXRectangle(XMLDocument& document, const XRectangle& value)
{
    return SaveRectangleValue("xRectangle", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXString(XMLDocument& document, const XString& value)
{
    return SaveStringValue("xString", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXToken(XMLDocument& document, const XToken& value)
{
    return SaveTokenValue("xToken", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXText(XMLDocument& document, const XText& value)
{
    return SaveTextValue("xText", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXTransform2D(XMLDocument& document, const XTransform2D& value)
{
    return SaveTransform2DValue("xTransform2D", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXSimpleSelector(XMLDocument& document, const XSimpleSelector& value)
{
    return SaveSimpleSelectorValue("xSimpleSelector", document, value.GetValue());
}

XMLElement* XmlWriteEngine::SaveXPoint(XMLDocument& document, const XPoint& value)
{
    return SavePointValue("xPoint", document, value.GetValue());
}

// Makes the element even when there are no fields; leaving an empty one out is up to the caller,
// as BeginRecord does.
XMLElement* XmlWriteEngine::SaveXFields(XMLDocument& document, const std::string& name,
                                        const shared_ptr<const XFields>& fields)
{
    XMLElement* element = document.NewElement(name.c_str());
    AppendXFields(document, *element, fields, {});
    return element;
}

// --- pieces of the per-type writers

XMLElement* XmlWriteEngine::NewElement(XMLDocument& document, const char* name)
{
    return document.NewElement(name);
}

// Inserting links the child in rather than copying it, so the pointer stays valid. The child must
// come from the parent's document, or tinyxml2 refuses it.
void XmlWriteEngine::AppendChild(XMLElement& parent, XMLElement* child)
{
    parent.InsertEndChild(child);
}

XMLElement* XmlWriteEngine::BeginRecord(XMLDocument& document, const char* name,
                                        const shared_ptr<const XFields>& fields)
{
    XMLElement* element = document.NewElement(name);
    // Call this before AppendProperty: "xFields" is then the record's first child, ahead of its
    // properties. It is left out when there are no fields.
    if (fields && !fields->GetFieldNames().empty())
        element->InsertEndChild(SaveXFields(document, "xFields", fields));
    return element;
}

// Wraps the value in an element named after the property. A property "opacity" given
// SaveDouble(0.5) becomes an "opacity" element whose one child is a "double" with the value 0.5.
void XmlWriteEngine::AppendProperty(XMLDocument& document, XMLElement& record, const char* name, XMLElement* value)
{
    XMLElement* property = document.NewElement(name);
    property->InsertEndChild(value);
    record.InsertEndChild(property);
}

// A null set holds no field. The search is linear and builds the list of names on each call.
bool XmlWriteEngine::HoldsField(const shared_ptr<const XFields>& fields, const char* name)
{
    if (!fields)
        return false;
    const std::vector<std::string> names = fields->GetFieldNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The caller's typed values are sorted in among the extension fields, so a reader of the XML
// cannot tell them apart by position. The elements in typed must be made by this document and not
// yet be in use elsewhere.
XMLElement* XmlWriteEngine::SaveXConstructorForm(XMLDocument& document, const char* typeName,
                                                 const std::string& constructorName,
                                                 const shared_ptr<const XFields>& fields,
                                                 const std::vector<TypedField>& typed)
{
    XMLElement* element = document.NewElement("xConstructor");
    element->SetAttribute("type", Checked(typeName, "A constructor type name"));
    element->SetAttribute("name", Checked(constructorName, "A constructor name"));
    AppendXFields(document, *element, fields, typed);
    return element;
}

// Returns a pointer into text, not a copy, so it is good only while that string lives. Passing a
// temporary works inside a SetAttribute call, which copies before the temporary ends.
const char* XmlWriteEngine::Checked(const std::string& text, const char* what)
{
    const size_t bad = XmlCharacters::FirstForbidden(text);
    // The position counts bytes of the full text and may lie past the 64 that the message shows.
    if (bad != std::string::npos)
        throw std::runtime_error(std::string("XmlWriter: ") + what + " holds bytes that are no character XML allows (at byte " +
                                 std::to_string(bad) + " of \"" + Printable(text) + "\")");
    return text.c_str();
}

void XmlWriteEngine::SetDocumentAttributes(XMLElement& root)
{
    // The schemaLocation attribute holds pairs of a namespace and a location parted by a space;
    // here the same name fills both halves.
    const std::string location = std::string(kSchemaNamespace) + " " + kSchemaNamespace;
    root.SetAttribute("version", kFormatVersion);
    root.SetAttribute("xmlns", kSchemaNamespace);
    root.SetAttribute("xmlns:xsi", kSchemaInstanceNamespace);
    root.SetAttribute("xsi:schemaLocation", location.c_str());
}

XMLElement* XmlWriteEngine::SaveEnum(XMLDocument& document, const EnumForm& form, int32_t code,
                                     const std::string& text)
{
    // Codes from 0 up to and including form.count pass: with a count of 3, 0 to 3 are written,
    // while -1 and 4 throw with the form's own message.
    if (code < 0 || code > form.count)
        throw std::runtime_error(form.invalid);
    // Code 0 takes the generic "xEnum" form even where the enumeration has a named one, so its
    // text is never written under the named element.
    if (code == 0 || !form.namedForm)
        return SaveXEnumValue(form.elementName, document, text);
    return SaveEnumValue(form.elementName, document, text);
}

} // namespace zdom2
