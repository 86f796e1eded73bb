#include "zdom2/types/LiveSum.h"

namespace zdom2::LiveSum {

const std::string& ConstructorNameAt(const RecordTimeline& timeline, Time time) {
    return ImplHelper::CheckXConstructor(*timeline.Get(time)).constructorName;
}

bool HoldsEveryField(Time time, const RecordTimeline& timeline, const std::set<std::string>& names) {
    const ValueFieldSets sets = ImplHelper::FieldSetsAt<ConstructorShape>(timeline, time);
    for (const std::string& name : names) {
        if (!ImplHelper::FindFieldTimeline(time, *sets.fields, *sets.nonVanillaFields, name)) return false;
    }
    return true;
}

void CheckConstructorName(const std::string& expected, const std::string& actual) {
    if (expected != actual) throw std::runtime_error("Constructor name mismatch: " + expected + " != " + actual);
}

}  // namespace zdom2::LiveSum
