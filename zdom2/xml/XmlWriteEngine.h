#pragma once

// The hand-written half of the document XML writer: the rules every element
// it writes shares. The value elements (primitive values and their texts,
// enumerations in their named and xEnum forms), the rich-text markup, the
// generic values of extension fields (SaveXType and one writer per generic
// kind), the "xFields" element, and the pieces the per-type writers are
// made of (a record element with its extension fields, a property element,
// arrays, optional values, the xConstructor form). The generated half
// (XmlTypeWriters, made from the schema) holds one writer per record, kind,
// sum type, enumeration and container and calls these; XmlWriter puts both
// behind SaveToString.
//
// Called on the thread that uses the document model; keeps no state. Every
// writer takes the one XML document of a write, makes its nodes there (the
// document owns them) and returns its element unattached. Every fault is a
// std::runtime_error with a fixed text naming the check (the getters' own
// errors pass through); nothing is caught here.
//
// Numbers are written without the process locale: doubles in the form of
// "%.17g", integers in decimal.
//
// tinyxml2 appears only by name here: the library is linked privately.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XType.h"
#include "zdom2/types/SimpleSelector.h"

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "text/Text.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
class XMLNode;
}

namespace zdom2 {

class XmlWriteEngine {
public:
    using XMLDocument = tinyxml2::XMLDocument;
    using XMLElement = tinyxml2::XMLElement;

    // A schema field written in generic form from its typed getter.
    struct TypedField {
        std::string name;
        XMLElement* value;
    };

    // --- value texts
    // text.c_str() when text is well-formed UTF-8 of characters XML allows
    // (no NUL, no control character but tab, line feed and carriage
    // return), so that what is written is always well-formed; else throws
    // "XmlWriter: <what> holds bytes that are no character XML allows (at
    // byte <n> of "<text>")". Every text a document's data gives passes
    // here; the reader never makes such a value.
    static const char* Checked(const std::string& text, const char* what);
    // "%.17g" without the locale: 0.1 is "0.10000000000000001", -0 is "-0".
    static std::string DoubleText(double value);
    static std::string IntText(int64_t value);
    // "#RRGGBB" from the bytes of Color::ToABGR; alpha is not written.
    static std::string ColorText(const zavra::Color& value);
    // The two coordinates' double texts, one blank between them.
    static std::string PointText(const glm::dvec2& value);

    // --- value elements under the caller's element name
    static XMLElement* SaveBoolValue(const std::string& name, XMLDocument& document, bool value);
    static XMLElement* SaveColorValue(const std::string& name, XMLDocument& document, const zavra::Color& value);
    static XMLElement* SaveDoubleValue(const std::string& name, XMLDocument& document, double value);
    static XMLElement* SaveIntValue(const std::string& name, XMLDocument& document, int value);
    static XMLElement* SaveRectangleValue(const std::string& name, XMLDocument& document,
                                          const zavra::Rectangle& value);
    static XMLElement* SaveStringValue(const std::string& name, XMLDocument& document, const std::string& value);
    static XMLElement* SaveTokenValue(const std::string& name, XMLDocument& document, const std::string& value);
    static XMLElement* SaveRefValue(const std::string& name, XMLDocument& document, const std::string& value);
    static XMLElement* SaveTransform2DValue(const std::string& name, XMLDocument& document,
                                            const zavra::Transform2D& value);
    static XMLElement* SavePointValue(const std::string& name, XMLDocument& document, const glm::dvec2& value);
    // Throws "Invalid Selector type" (SimpleSelector::ToString) for a
    // selector of no known kind.
    static XMLElement* SaveSimpleSelectorValue(const std::string& name, XMLDocument& document,
                                               const SimpleSelector& value);
    // The rich-text markup: "width" first, then one "p" per paragraph of
    // "span" elements whose characters are CDATA sections. Throws "Invalid
    // FontWeightType" / "Invalid FontStyleType" for a set weight or style
    // the markup has no word for.
    static XMLElement* SaveTextValue(const std::string& name, XMLDocument& document, const zavra::Text& value);
    // Appends the UTF-8 text to node as CDATA sections, cut after each "]]"
    // that begins a "]]>", so that no section holds the sequence.
    static void SaveCDataText(XMLDocument& document, tinyxml2::XMLNode* node, const std::string& text);
    // A known enumeration value: <name value="text"/>.
    static XMLElement* SaveEnumValue(const std::string& name, XMLDocument& document, const std::string& text);
    // <xEnum type="enumElementName" value="text"/>.
    static XMLElement* SaveXEnumValue(const std::string& enumElementName, XMLDocument& document,
                                      const std::string& text);

    // --- the same under their fixed element names
    static XMLElement* SaveBool(XMLDocument& document, bool value);
    static XMLElement* SaveColor(XMLDocument& document, const zavra::Color& value);
    static XMLElement* SaveDouble(XMLDocument& document, double value);
    static XMLElement* SaveInt(XMLDocument& document, int value);
    static XMLElement* SaveRectangle(XMLDocument& document, const zavra::Rectangle& value);
    static XMLElement* SaveString(XMLDocument& document, const std::string& value);
    static XMLElement* SaveToken(XMLDocument& document, const std::string& value);
    static XMLElement* SaveRef(XMLDocument& document, const std::string& value);
    static XMLElement* SaveTransform2D(XMLDocument& document, const zavra::Transform2D& value);
    static XMLElement* SavePoint(XMLDocument& document, const glm::dvec2& value);
    static XMLElement* SaveSimpleSelector(XMLDocument& document, const SimpleSelector& value);
    static XMLElement* SaveText(XMLDocument& document, const zavra::Text& value);

    // --- generic values, written whole (nothing is compared with a
    // default). Throws "Invalid XTypeTag in XmlWriter::SaveXType()" for a
    // tag of no kind.
    static XMLElement* SaveXType(XMLDocument& document, const XType& value);
    static XMLElement* SaveXRecord(XMLDocument& document, const XRecord& value);
    static XMLElement* SaveXConstructor(XMLDocument& document, const XConstructor& value);
    static XMLElement* SaveXEnum(XMLDocument& document, const XEnum& value);
    static XMLElement* SaveXArray(XMLDocument& document, const XArray& value);
    static XMLElement* SaveXMaybe(XMLDocument& document, const XMaybe& value);
    static XMLElement* SaveXRef(XMLDocument& document, const XRef& value);
    static XMLElement* SaveXBool(XMLDocument& document, const XBool& value);
    static XMLElement* SaveXColor(XMLDocument& document, const XColor& value);
    static XMLElement* SaveXDouble(XMLDocument& document, const XDouble& value);
    static XMLElement* SaveXInt(XMLDocument& document, const XInt& value);
    static XMLElement* SaveXRectangle(XMLDocument& document, const XRectangle& value);
    static XMLElement* SaveXString(XMLDocument& document, const XString& value);
    static XMLElement* SaveXToken(XMLDocument& document, const XToken& value);
    static XMLElement* SaveXText(XMLDocument& document, const XText& value);
    static XMLElement* SaveXTransform2D(XMLDocument& document, const XTransform2D& value);
    static XMLElement* SaveXSimpleSelector(XMLDocument& document, const XSimpleSelector& value);
    static XMLElement* SaveXPoint(XMLDocument& document, const XPoint& value);

    // An element of the given name with one "xField" (attribute "name",
    // holding the generic value) per field, in ascending byte order of the
    // names; no children for a null set.
    static XMLElement* SaveXFields(XMLDocument& document, const std::string& name,
                                   const shared_ptr<const XFields>& fields);

protected:
    // --- pieces of the generated per-type writers
    static XMLElement* NewElement(XMLDocument& document, const char* name);
    static void AppendChild(XMLElement& parent, XMLElement* child);
    // The record element, with the "xFields" child first when the set names
    // at least one field.
    static XMLElement* BeginRecord(XMLDocument& document, const char* name, const shared_ptr<const XFields>& fields);
    // <name>value</name> appended to the record element.
    static void AppendProperty(XMLDocument& document, XMLElement& record, const char* name, XMLElement* value);
    // Whether the set holds a field of that name.
    static bool HoldsField(const shared_ptr<const XFields>& fields, const char* name);
    // A value with no property of its own, whole in its fields:
    // <xConstructor type="typeName" name="constructorName">xField...</xConstructor>,
    // the set's fields and the typed ones merged in byte order of the names.
    static XMLElement* SaveXConstructorForm(XMLDocument& document, const char* typeName,
                                            const std::string& constructorName,
                                            const shared_ptr<const XFields>& fields,
                                            const std::vector<TypedField>& typed = {});
    // The root element's attributes: version, namespace and schema location.
    static void SetDocumentAttributes(XMLElement& root);

    // An enumeration value: a known code (1 to count) as the named element
    // (or, for an enumeration the format states only in the generic form,
    // as xEnum), code 0 as xEnum with the kept text; any other code throws
    // `invalid`.
    struct EnumForm {
        const char* elementName;
        int32_t count;
        bool namedForm;
        const char* invalid;
    };
    static XMLElement* SaveEnum(XMLDocument& document, const EnumForm& form, int32_t code, const std::string& text);

    // An element of the given name ("array", or "xArray" for the generic
    // form) holding writeItem(document, item) for each item, the size asked
    // again after every item.
    template <typename Array, typename WriteItem>
    static XMLElement* SaveArrayOf(XMLDocument& document, const char* name, const Array& array, WriteItem writeItem)
    {
        XMLElement* element = NewElement(document, name);
        for (uint64_t i = 0; i < array.Size(); ++i)
            AppendChild(*element, writeItem(document, array.Get(i)));
        return element;
    }

    // "nothing", or writeValue(document, value) for the held value.
    template <typename Maybe, typename WriteValue>
    static XMLElement* SaveMaybeOf(XMLDocument& document, const Maybe& maybe, WriteValue writeValue)
    {
        if (maybe.IsNothing())
            return NewElement(document, "nothing");
        return writeValue(document, maybe.FromJust());
    }

    // The generic form of a typed optional value: "xNothing", or "xJust"
    // holding writeValue's element.
    template <typename Maybe, typename WriteValue>
    static XMLElement* SaveXMaybeOf(XMLDocument& document, const Maybe& maybe, WriteValue writeValue)
    {
        if (maybe.IsNothing())
            return NewElement(document, "xNothing");
        XMLElement* element = NewElement(document, "xJust");
        AppendChild(*element, writeValue(document, maybe.FromJust()));
        return element;
    }
};

} // namespace zdom2
