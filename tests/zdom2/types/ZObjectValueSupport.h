#pragma once

// A canvas object's generic value as a kind's default data builds it
// (every property present, the carried-over fields phantom), with given
// fields set over it: a value that the factories hand out as that kind.
// The factories keep a value that lacks one of its kind's properties
// generic, so tests that mean a kind start from this.

#include "types/SumTestSupport.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/session/SchemaEnumerations.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace zdom2::sum_testing {

inline shared_ptr<ZObjectData> DefaultZObject(const std::string& kind, const std::string& id)
{
    static const std::map<std::string, std::function<shared_ptr<ZObjectData>(const std::string&)>> makers = {
        {"zGroup", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZGroupData(i); }},
        {"zBracketFrame", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZBracketFrameData(i); }},
        {"zCircle", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZCircleData(i); }},
        {"zCircleFrame", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZCircleFrameData(i); }},
        {"zInvisibleFrame",
         [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZInvisibleFrameData(i); }},
        {"zZoomArea", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZZoomAreaData(i); }},
        {"zShape",
         [](const std::string& i) -> shared_ptr<ZObjectData> {
             return CreateDefaultZShapeData(i, ShapeType::FromString("oval"));
         }},
        {"zRectangleFrame",
         [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZRectangleFrameData(i); }},
        {"zSquare", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZSquareData(i); }},
        {"zTriangle", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZTriangleData(i); }},
        {"zSwfGraphics", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZSwfGraphicsData(i); }},
        {"zPdf", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZPdfData(i); }},
        {"zImage", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZImageData(i); }},
        {"zPlaceholder", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZPlaceholderData(i); }},
        {"zLine", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZLineData(i); }},
        {"zArrow", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZArrowData(i); }},
        {"zText", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZTextData(i); }},
        {"zVideo", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZVideoData(i, "mp4"); }},
        {"zMarker", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZMarkerData(i); }},
        {"zPencil", [](const std::string& i) -> shared_ptr<ZObjectData> { return CreateDefaultZPencilData(i); }},
    };
    const auto found = makers.find(kind);
    if (found == makers.end())
        throw std::invalid_argument("DefaultZObject: no kind " + kind);
    return found->second(id);
}

// The default value of kind (id "o" unless present gives one) with present
// set over its fields and phantom over its phantom fields; a name given
// as phantom leaves the present fields.
inline shared_ptr<XTypeData> KindValue(const std::string& kind, const Fields& present, const Fields& phantom = {})
{
    // Made once per kind: tests build many.
    static std::map<std::string, shared_ptr<ZObjectData>> defaults;
    auto& made = defaults[kind];
    if (!made)
        made = DefaultZObject(kind, "o");
    const auto& base = static_cast<const XConstructorData&>(*made->GetXTypeData());
    Fields fields(base.fields->values.begin(), base.fields->values.end());
    Fields phantoms(base.phantomFields->values.begin(), base.phantomFields->values.end());
    for (const auto& [name, value] : present) {
        fields[name] = value;
        phantoms.erase(name);
    }
    for (const auto& [name, value] : phantom) {
        phantoms[name] = value;
        fields.erase(name);
    }
    return Constructor("zObject", kind, fields, phantoms);
}

} // namespace zdom2::sum_testing
