#pragma once

// The shapes that the generated copies (CopyTypes.h) are made of: the
// extension-field step, and arrays and optional values copied element by
// element. See CopyWithNewIds.h for what the copies do; same thread and
// failures.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XFieldsData.h"

#include <cstdint>
#include <set>
#include <string>

namespace zdom2::copy_rules {

// The extension fields a copy carries: every field of the source's set
// whose name is not among typed (the fields that the copy's typed steps
// set), deep-copied with the ids inside unchanged, in the set's name order.
// Null for a null set; an empty set when nothing is carried.
shared_ptr<XFieldsData> CarriedExtensionFields(const shared_ptr<const XFields>& fields,
                                               const std::set<std::string>& typed);

// Whether the set holds a field of that name (false for a null set).
bool Holds(const shared_ptr<const XFields>& fields, const std::string& name);

// A new array filled with copy(element) of each of the source's elements in
// order, the size asked again before each one.
template <typename ArrayData, typename Array, typename Copy>
shared_ptr<ArrayData> CopyElements(const shared_ptr<ArrayData>& copy, const Array& source, Copy element)
{
    for (uint64_t i = 0; i < source.Size(); ++i)
        copy->PushBack(element(source.Get(i)));
    return copy;
}

// Nothing stays nothing; a held value becomes just(element) of it.
template <typename Maybe, typename Just, typename Nothing>
auto CopyMaybe(const Maybe& source, Just just, Nothing nothing) -> decltype(nothing())
{
    if (!source.IsJust())
        return nothing();
    return just(source.FromJust());
}

} // namespace zdom2::copy_rules
