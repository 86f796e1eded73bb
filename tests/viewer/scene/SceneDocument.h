#pragma once
// Opens a document text as the viewer does (the document entry point, then
// a session and its live root), or through the XML reader alone for texts
// the entry point refuses before a scene could see them. Also small
// builders of document texts for the scene tests.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "viewer/OpenDocument.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/Zavra.h"
#include "zdom2/xml/XmlReader.h"

namespace zavra::viewer::test {

// The session first: the live root and objects go before it.
struct SessionDocument {
    zdom2::shared_ptr<zdom2::Session> session;
    std::unique_ptr<OpenDocument> document;

    // The live canvas object at the document index.
    zdom2::shared_ptr<zdom2::ZObject> LiveObject(int index) const {
        return document->GetRoot()->GetMutableZObjects()->GetMutable(static_cast<uint64_t>(index));
    }
};

inline SessionDocument SessionOver(const zdom2::IZavra& data) {
    SessionDocument opened;
    opened.session = zdom2::CreateSession(data, [](zdom2::Session&) {});
    opened.document = std::make_unique<OpenDocument>(opened.session);
    return opened;
}

// Through the entry point; the test fails when the text is refused.
inline SessionDocument OpenXml(const std::string& text) {
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(text, data);
    if (error.code != 0) {
        throw std::runtime_error("document refused: " + error.message);
    }
    return SessionOver(*data);
}

// Through the XML reader alone, without the entry point's checks of the
// whole document.
inline SessionDocument ReadXmlUnchecked(const std::string& text) {
    return SessionOver(*zdom2::XmlReader::LoadFromString(text));
}

namespace xml {

inline std::string Value(const std::string& element, const std::string& value) {
    return "<" + element + " value=\"" + value + "\"/>";
}
inline std::string Prop(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}
inline std::string Str(const std::string& v) { return Value("string", v); }
inline std::string Dbl(double v) { return Value("double", std::to_string(v)); }
inline std::string Bool(bool v) { return Value("bool", v ? "true" : "false"); }
inline std::string Refs(std::initializer_list<std::string> ids) {
    std::string s = "<array>";
    for (const std::string& id : ids) s += Value("ref", id);
    return s + "</array>";
}
inline std::string Just(const std::string& value) { return "<just>" + value + "</just>"; }
// A kind element with its id and further properties.
inline std::string Kind(const std::string& kind, const std::string& id, const std::string& more = "") {
    return "<" + kind + ">" + Prop("id", Str(id)) + more + "</" + kind + ">";
}
inline std::string Transform(double x, double y, double scale, double angle) {
    return Prop("localToWorld", "<transform2D x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                                    "\" scale=\"" + std::to_string(scale) + "\" rotation=\"" +
                                    std::to_string(angle) + "\"/>");
}
inline std::string Document(const std::string& objects, const std::string& more = "") {
    return "<zavra><zObjects><array>" + objects + "</array></zObjects>" + more + "</zavra>";
}

}  // namespace xml

}  // namespace zavra::viewer::test
