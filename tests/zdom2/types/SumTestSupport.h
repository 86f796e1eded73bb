#pragma once

// Shared by the sum-type tests: generic constructor values of background
// layers, narratives and path actions built by hand as the default data
// gives them (every default written out from the layer and action tables),
// and the session field maps of a mirrored value.

#include <string>

#include "types/RecordTestSupport.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/BackgroundLayerData.h"
#include "zdom2/types/NarrativeData.h"
#include "zdom2/types/PathActionData.h"

namespace zdom2::sum_testing {

using record_testing::Fields;
using record_testing::FieldSet;

inline shared_ptr<XTypeData> Constructor(const std::string& typeName, const std::string& name, const Fields& present,
                                         const Fields& phantom = {}) {
    return shared_ptr<XTypeData>(new XConstructorData(typeName, name, FieldSet(present), FieldSet(phantom)));
}

inline shared_ptr<XTypeData> Dbl(double v) { return shared_ptr<XTypeData>(new XDoubleData(v)); }
inline shared_ptr<XTypeData> Ref(const std::string& id) { return shared_ptr<XTypeData>(new XRefData(id)); }
inline shared_ptr<XTypeData> Xform(double x, double y, double scale, double angle) {
    return shared_ptr<XTypeData>(new XTransform2DData(zavra::Transform2D(x, y, scale, angle)));
}

// The fields every layer has, at their defaults.
inline Fields LayerFields() {
    using namespace record_testing;
    return {{"assetSourceFilename", Nothing()},  {"depth", Dbl(1000.0)},        {"fadeScale", Dbl(0.002)},
            {"localToWorld", Xform(0, 0, 1, 0)}, {"offlineAssetId", Nothing()}, {"onlineAssetId", Nothing()},
            {"onlineAssetUrl", Nothing()}};
}

// The default image layer's present fields; the SWF layer adds its bounds.
inline Fields ImageFields() {
    using namespace record_testing;
    Fields fields = LayerFields();
    fields.insert({{"height", Dbl(0.0)},
                   {"imageScaleX", Dbl(1.0)},
                   {"imageScaleY", Dbl(1.0)},
                   {"isFlipped", Bool(false)},
                   {"mask", Nothing()},
                   {"width", Dbl(0.0)}});
    return fields;
}

inline Fields SwfFields() {
    Fields fields = ImageFields();
    fields.insert({{"swfBoundsLeft", record_testing::Nothing()}, {"swfBoundsTop", record_testing::Nothing()}});
    return fields;
}

inline shared_ptr<XTypeData> Layer(const std::string& name, const Fields& present) {
    return Constructor("backgroundLayer", name, present);
}

inline shared_ptr<XTypeData> TextNarrative(const std::string& text) {
    return Constructor("narrative", "plainTextNarrative", {{"text", record_testing::Str(text)}});
}

// A path action of a named kind as the default data builds it: "narrative"
// nothing among the phantom fields.
inline shared_ptr<XTypeData> Action(const std::string& name, const Fields& present) {
    return Constructor("pathAction", name, present, {{"narrative", record_testing::Nothing()}});
}

// The same object as one of its kind classes, on the same count.
template <typename T, typename U>
shared_ptr<T> Cast(const shared_ptr<U>& p)
{
    return shared_ptr<T>(p, dynamic_cast<T*>(p.get()));
}

// The three field maps of a session record of a sum type.
struct Maps {
    std::vector<std::string> fields, present, phantom;
};

inline Maps MapsOf(const XTypeRecord& record) {
    const auto& constructor = static_cast<const XConstructorRecord&>(record);
    const NonVanillaFields& extension = *constructor.nonVanillaFields->Get(Time(0));
    return {record_testing::Names(*constructor.fields), record_testing::Names(*extension.present),
            record_testing::Names(*extension.phantom)};
}

}  // namespace zdom2::sum_testing
