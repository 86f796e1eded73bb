#include "zdom2/types/LiveSum.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace zdom2::LiveSum {

const std::string& ConstructorNameAt(const RecordTimeline& timeline, Time time) {
    return ImplHelper::CheckXConstructor(*timeline.Get(time)).constructorName;
}

namespace {

std::set<std::string> Without(const std::set<std::string>& names, const std::set<std::string>& left_out) {
    std::set<std::string> kept;
    std::set_difference(names.begin(), names.end(), left_out.begin(), left_out.end(),
                        std::inserter(kept, kept.end()));
    return kept;
}

}  // namespace

KindNameLists::KindNameLists(const RecordNameSets& names)
    : property(names.property), otherSchema(Without(names.schema, names.property)) {}

// Every property among the declared fields, every schema field among the
// declared, present or phantom ones: the names and the maps share one
// order, so each map is walked once. The extension fields are read at
// time only once a name is not declared, as a lookup per name would.
bool HoldsKind(Time time, const RecordTimeline& timeline, const KindNameLists& names) {
    const XConstructorRecord& value = ImplHelper::CheckXConstructor(*timeline.Get(time));
    // A value its kind's mirror made, whose extension fields never changed
    // (they change by new frames only), holds every field of its kind.
    if (value.madeAsKind && value.nonVanillaFields->frames.size() == 1) return true;
    auto properties = WalkOf(*value.fields);
    for (const std::string& name : names.property) {
        if (!properties.Holds(name)) return false;
    }
    auto declared = WalkOf(*value.fields);
    const NonVanillaFields* extension = nullptr;
    std::optional<FieldNameWalk<XFieldsRecord::const_iterator>> present;
    std::optional<FieldNameWalk<XFieldsRecord::const_iterator>> phantom;
    for (const std::string& name : names.otherSchema) {
        if (declared.Holds(name)) continue;
        if (!extension) {
            extension = value.nonVanillaFields->Get(time).get();
            present.emplace(WalkOf(*extension->present));
            phantom.emplace(WalkOf(*extension->phantom));
        }
        if (!present->Holds(name) && !phantom->Holds(name)) return false;
    }
    return true;
}

void CheckConstructorName(const std::string& expected, const std::string& actual) {
    if (expected != actual) throw std::runtime_error("Constructor name mismatch: " + expected + " != " + actual);
}

}  // namespace zdom2::LiveSum
