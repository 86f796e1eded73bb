#include "zdom2/types/LiveSum.h"

#include <optional>
#include <string_view>

namespace zdom2::LiveSum {

const std::string& ConstructorNameAt(const RecordTimeline& timeline, Time time) {
    return ImplHelper::CheckXConstructor(*timeline.Get(time)).constructorName;
}

namespace {

// Walks a field map along names in the same byte order; each call looks for
// a name not below the one before, so the map is crossed once in all.
class OrderedFieldWalk {
public:
    explicit OrderedFieldWalk(const XFieldsRecord& fields) : at_(fields.begin()), end_(fields.end()) {}

    bool Holds(const std::string& name)
    {
        while (at_ != end_ && std::string_view(at_->first) < name)
            ++at_;
        return at_ != end_ && at_->first == name;
    }

private:
    XFieldsRecord::const_iterator at_;
    XFieldsRecord::const_iterator end_;
};

} // namespace

// Every property among the declared fields, every schema field among the
// declared, present or phantom ones: the names and the maps share one
// order, so each map is walked once. The extension fields are read at
// time only once a name is not declared, as a lookup per name would.
bool HoldsKind(Time time, const RecordTimeline& timeline, const RecordNameSets& names) {
    const ValueFieldSets sets = ImplHelper::FieldSetsAt<ConstructorShape>(timeline, time);
    OrderedFieldWalk properties(*sets.fields);
    for (const std::string& name : names.property) {
        if (!properties.Holds(name)) return false;
    }
    OrderedFieldWalk declared(*sets.fields);
    shared_ptr<NonVanillaFields> extension;
    std::optional<OrderedFieldWalk> present;
    std::optional<OrderedFieldWalk> phantom;
    for (const std::string& name : names.schema) {
        if (declared.Holds(name)) continue;
        if (!extension) {
            extension = sets.nonVanillaFields->Get(time);
            present.emplace(*extension->present);
            phantom.emplace(*extension->phantom);
        }
        // Both walks must pass the name, so that the next name starts from it.
        const bool inPresent = present->Holds(name);
        const bool inPhantom = phantom->Holds(name);
        if (!inPresent && !inPhantom) return false;
    }
    return true;
}

void CheckConstructorName(const std::string& expected, const std::string& actual) {
    if (expected != actual) throw std::runtime_error("Constructor name mismatch: " + expected + " != " + actual);
}

}  // namespace zdom2::LiveSum
