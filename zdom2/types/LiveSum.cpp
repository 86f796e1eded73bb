#include "zdom2/types/LiveSum.h"

namespace zdom2::LiveSum {

const std::string& ConstructorNameAt(const RecordTimeline& timeline, Time time) {
    return ImplHelper::CheckXConstructor(*timeline.Get(time)).constructorName;
}

bool HoldsKind(Time time, const RecordTimeline& timeline, const RecordNameSets& names) {
    const ValueFieldSets sets = ImplHelper::FieldSetsAt<ConstructorShape>(timeline, time);
    for (const std::string& name : names.property) {
        if (sets.fields->count(name) == 0) return false;
    }
    for (const std::string& name : names.schema) {
        if (!ImplHelper::FindFieldTimeline(time, *sets.fields, *sets.nonVanillaFields, name)) return false;
    }
    return true;
}

void CheckConstructorName(const std::string& expected, const std::string& actual) {
    if (expected != actual) throw std::runtime_error("Constructor name mismatch: " + expected + " != " + actual);
}

}  // namespace zdom2::LiveSum
