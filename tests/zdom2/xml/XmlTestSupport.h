#pragma once

// Small builders of document texts for the XML reader tests: a value
// element, a property holding one, a record or kind element, the root with
// canvas objects, and the outcome of reading a text (its message, or empty
// when it read).

#include "zdom2/xml/XmlReader.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace zdom2::xmltest {

inline std::string Value(const std::string& element, const std::string& value)
{
    return "<" + element + " value=\"" + value + "\"/>";
}
inline std::string Str(const std::string& v) { return Value("string", v); }
inline std::string Ref(const std::string& v) { return Value("ref", v); }
inline std::string Tok(const std::string& v) { return Value("token", v); }
inline std::string Dbl(const std::string& v) { return Value("double", v); }
inline std::string Int(const std::string& v) { return Value("int", v); }
inline std::string Bool(const std::string& v) { return Value("bool", v); }

inline std::string Prop(const std::string& name, const std::string& value)
{
    return "<" + name + ">" + value + "</" + name + ">";
}
inline std::string Array(std::initializer_list<std::string> items)
{
    std::string s = "<array>";
    for (const std::string& i : items)
        s += i;
    return s + "</array>";
}
inline std::string Element(const std::string& name, const std::string& content)
{
    return "<" + name + ">" + content + "</" + name + ">";
}
inline std::string XField(const std::string& name, const std::string& value)
{
    return "<xField name=\"" + name + "\">" + value + "</xField>";
}
inline std::string XFieldsOf(std::initializer_list<std::string> fields)
{
    std::string s = "<xFields>";
    for (const std::string& f : fields)
        s += f;
    return s + "</xFields>";
}
inline std::string Root(const std::string& content) { return "<zavra>" + content + "</zavra>"; }
// A document whose canvas holds the given kind elements.
inline std::string Objects(const std::string& kinds) { return Root(Prop("zObjects", "<array>" + kinds + "</array>")); }
// A kind element with the given id and further content.
inline std::string Kind(const std::string& kind, const std::string& id, const std::string& more = "")
{
    return Element(kind, Prop("id", Str(id)) + more);
}
// A document whose path holds the given step elements.
inline std::string Path(const std::string& steps) { return Root(Prop("path", "<array>" + steps + "</array>")); }
inline std::string Style(const std::string& content)
{
    return Root(Prop("documentStyle", Element("documentStyle", content)));
}

// The message of the first fault, or "" when the text reads.
inline std::string LoadMessage(const std::string& text)
{
    try {
        XmlReader::LoadFromString(text);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

} // namespace zdom2::xmltest
