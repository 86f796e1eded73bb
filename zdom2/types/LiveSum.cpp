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
        while (at_ != end_ && Before(at_->first, name))
            ++at_;
        return at_ != end_ && at_->first == name;
    }

private:
    // Byte order, the first bytes compared inline: names mostly differ
    // there, and a call to memcmp per step was most of the walk.
    static bool Before(const std::string& a, const std::string& b)
    {
        if (!a.empty() && !b.empty() && a[0] != b[0])
            return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
        return std::string_view(a) < std::string_view(b);
    }

    XFieldsRecord::const_iterator at_;
    XFieldsRecord::const_iterator end_;
};

} // namespace

// Every property among the declared fields, every schema field among the
// declared, present or phantom ones: the names and the maps share one
// order, so each map is walked once. The extension fields are read at
// time only once a name is not declared, as a lookup per name would.
bool HoldsKind(Time time, const RecordTimeline& timeline, const RecordNameSets& names) {
    const XConstructorRecord& value = ImplHelper::CheckXConstructor(*timeline.Get(time));
    OrderedFieldWalk properties(*value.fields);
    for (const std::string& name : names.property) {
        if (!properties.Holds(name)) return false;
    }
    OrderedFieldWalk declared(*value.fields);
    const NonVanillaFields* extension = nullptr;
    std::optional<OrderedFieldWalk> present;
    std::optional<OrderedFieldWalk> phantom;
    for (const std::string& name : names.schema) {
        if (declared.Holds(name)) continue;
        if (!extension) {
            extension = value.nonVanillaFields->Get(time).get();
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
