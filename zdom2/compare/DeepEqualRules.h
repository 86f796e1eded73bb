#pragma once

// The shapes that the generated DeepEqual members (DeepEqualTypes.h) are
// made of: a field read from a and then from b and compared, an optional
// style property, arrays and optional values element by element, the
// generic kind of a sum type, and enumeration values by code. Included by
// DeepEqual.h after the primitive members, which these templates find by
// ordinary lookup; the record and kind members they find by argument-
// dependent lookup when they are instantiated.

#include "zdom2/runtime/SharedPtr.h"

#include <cstdint>

namespace zdom2::deep_equal {

// What a getter hands out, as the operand of DeepEqual: a value as it is,
// a record, sum or container through its shared pointer.
template <typename T>
const T& Operand(const T& value)
{
    return value;
}

template <typename T>
const T& Operand(const shared_ptr<T>& pointer)
{
    return *pointer;
}

// One field: read from a, then from b, then compared.
template <typename I, typename Getter>
bool SameField(const I& a, const I& b, Getter get)
{
    const auto x = (a.*get)();
    const auto y = (b.*get)();
    return DeepEqual(Operand(x), Operand(y));
}

// The extension fields of two records or kinds, the first step of each.
template <typename I>
bool SameExtensionFields(const I& a, const I& b)
{
    const auto x = a.GetXFields();
    const auto y = b.GetXFields();
    return DeepEqual(x, y);
}

// An optional property read as a presence test and a value getter: held by
// neither is equal, by one only unequal, by both compared by value.
template <typename I, typename Has, typename Getter>
bool SameOptionalProperty(const I& a, const I& b, Has has, Getter get)
{
    const bool inA = (a.*has)();
    const bool inB = (b.*has)();
    if (!inA || !inB)
        return inA == inB;
    return SameField(a, b, get);
}

// Arrays: sizes first, then element by element, the size asked again before
// each element.
template <typename Array>
bool SameArray(const Array& a, const Array& b)
{
    if (a.Size() != b.Size())
        return false;
    for (uint64_t i = 0; i < a.Size(); ++i) {
        const auto x = a.Get(i);
        const auto y = b.Get(i);
        if (!DeepEqual(Operand(x), Operand(y)))
            return false;
    }
    return true;
}

// Optional values: nothing equals only nothing; two held values compare.
template <typename Maybe>
bool SameMaybe(const Maybe& a, const Maybe& b)
{
    if (a.IsNothing() || b.IsNothing())
        return a.IsNothing() && b.IsNothing();
    const auto x = a.FromJust();
    const auto y = b.FromJust();
    return DeepEqual(Operand(x), Operand(y));
}

// The generic kind of a sum type: the kind names, then all the fields as
// extension fields.
template <typename I, typename NameGetter>
bool SameGenericKind(const I& a, const I& b, NameGetter name)
{
    if (!DeepEqual((a.*name)(), (b.*name)()))
        return false;
    return SameExtensionFields(a, b);
}

// Enumeration values of typed fields: the code alone.
template <typename Enumeration>
bool SameCode(const Enumeration& a, const Enumeration& b)
{
    return a.GetCode() == b.GetCode();
}

} // namespace zdom2::deep_equal
