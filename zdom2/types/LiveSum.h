#pragma once

// What the generated live classes of every sum type share beyond the field
// accessors of LiveValue (LiveRecord.h): choosing the kind class of a value
// by its constructor name, and reading that name. A sum's live base holds
// one LiveValue over ConstructorShape; its kinds are views made by the
// sum's Create through a factory map keyed by constructor name, the
// generic kind for any other name.
//
// Called on the thread that owns the session. Failures are exceptions with
// the helpers' fixed texts: "ImplHelper::CheckXConstructor: GetTag() !=
// XTypeTag::CONSTRUCTOR" for a value that is not a sum-type value, the
// timeline's texts for a value that does not exist at the time.

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/ImplHelperRecord.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/types/DataRecord.h"
#include "zdom2/types/FieldNameWalk.h"

namespace zdom2 {

// The live factory map of a sum type: constructor name to the maker of
// that kind's view (as the sum's live base).
template <typename Base>
using LiveKindFactories =
    std::map<std::string, std::function<shared_ptr<Base>(Time, const shared_ptr<ImplFields<typename Base::Patch>>&)>>;

// The view of the kind that the value's constructor name at time selects,
// or of Generic for a name the map lacks or a maker that declines the
// value; the type name is not read. An entry without a maker throws
// std::bad_function_call.
template <typename Base, typename Generic>
shared_ptr<Base> CreateLiveKind(Time time, const shared_ptr<ImplFields<typename Base::Patch>>& fields,
                                const LiveKindFactories<Base>& factories, const char* className) {
    ImplHelper::CheckLiveFields(fields, className);
    const auto found = factories.find(ImplHelper::CheckXConstructor(*fields->timeline->Get(time)).constructorName);
    if (found == factories.end()) return zdom2::make_shared<Generic>(time, fields);
    if (!found->second) throw std::bad_function_call();
    if (shared_ptr<Base> kind = found->second(time, fields)) return kind;
    return zdom2::make_shared<Generic>(time, fields);
}

namespace LiveSum {

// A kind's property and schema names laid out for HoldsKind, once per kind:
// the schema names that are properties too are left out of the second
// list, as a value that holds every property among its declared fields
// holds them already.
struct KindNameLists {
    explicit KindNameLists(const RecordNameSets& names);

    FieldNameList property;
    FieldNameList otherSchema;
};

// Whether the value at time is one of the kind that names describes: its
// properties among the declared fields (where a kind's mirror puts them)
// and every other field held (declared, present or phantom). The mirror of
// a generic value holds everything among the extension fields and adds
// defaults for the sum's common fields, so a value that its data kept
// generic stays generic here too. names must be those of the kind the
// value's constructor name names: a value that kind's mirror made, whose
// extension fields never changed, holds it without a walk.
bool HoldsKind(Time time, const RecordTimeline& timeline, const KindNameLists& names);

}  // namespace LiveSum

// A maker of a named kind's view, for the factory map. It declines (null) a
// value that is not one of the kind at time (HoldsKind; KindData names the
// fields): such a value stays the generic kind, as its data does
// (MakeDataKind in DataSum.h).
template <typename Base, typename Kind, typename KindData>
shared_ptr<Base> MakeLiveKind(Time time, const shared_ptr<ImplFields<typename Base::Patch>>& fields) {
    static const LiveSum::KindNameLists names(KindData::NameSets());
    if (!LiveSum::HoldsKind(time, *fields->timeline, names)) return nullptr;
    return zdom2::make_shared<Kind>(time, fields);
}

namespace LiveSum {

// The constructor name of the value at time (checked as a sum-type value);
// the reference lives as long as the value's record.
const std::string& ConstructorNameAt(const RecordTimeline& timeline, Time time);

// Throws "Constructor name mismatch: <expected> != <actual>" when the two
// differ.
void CheckConstructorName(const std::string& expected, const std::string& actual);

}  // namespace LiveSum

}  // namespace zdom2
