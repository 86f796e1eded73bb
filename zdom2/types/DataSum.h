#pragma once

// What the generated data classes of every sum type share beyond the field
// accessors of DataValue (DataRecord.h): choosing the kind class of a
// generic constructor value by its constructor name. A sum's data base
// holds one DataValue over DataConstructorShape; its kinds are made by the
// sum's Create through a factory map keyed by constructor name (a map of
// its own, apart from the live one), the generic kind for any other name.
//
// Used on one thread at a time. Failures: std::runtime_error
// "DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR" for a
// value of another kind, std::invalid_argument for a null value.

#include <functional>
#include <map>
#include <string>

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

namespace zdom2 {

template <typename Base>
using DataKindFactories =
    std::map<std::string, std::function<shared_ptr<Base>(const shared_ptr<XTypeData>&, const std::function<void()>&)>>;

// The data object of the kind that the value's constructor name selects,
// or of Generic for a name the map lacks or a maker that declines the
// value; the type name is not read. An entry without a maker throws
// std::bad_function_call.
template <typename Base, typename Generic>
shared_ptr<Base> CreateDataKind(const shared_ptr<XTypeData>& value, const std::function<void()>& onChange,
                                const DataKindFactories<Base>& factories) {
    const XConstructorData& constructor = DataHelper::CheckXConstructor(value);
    const auto found = factories.find(constructor.constructorName);
    if (found == factories.end()) return zdom2::make_shared<Generic>(value, onChange);
    if (!found->second) throw std::bad_function_call();
    if (shared_ptr<Base> kind = found->second(value, onChange)) return kind;
    return zdom2::make_shared<Generic>(value, onChange);
}

// A maker of a named kind's data object, for the factory map. It declines
// (null) a value that lacks one of the kind's fields, present or phantom
// (the reader and the default data add the phantom defaults): a document
// may name a kind in a generic value without giving all its fields, and
// such a value stays the generic kind rather than a kind whose getters
// would refuse it.
template <typename Base, typename Kind>
shared_ptr<Base> MakeDataKind(const shared_ptr<XTypeData>& value, const std::function<void()>& onChange) {
    static const FieldNameList names(Kind::NameSets().schema);
    if (!DataHelper::HoldsEveryField(DataHelper::CheckXConstructor(value), names)) return nullptr;
    return zdom2::make_shared<Kind>(value, onChange);
}

}  // namespace zdom2
