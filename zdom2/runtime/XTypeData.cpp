/*
 * Implements the plain data values: validation on construction, merging of field sets, element
 * access and a prefetch helper for walking arrays. Constructors refuse null field sets and null
 * array elements, and later code relies on that when it dereferences them. Elements are handed out
 * through ToXType, which ties the returned face to the lifetime of its data object.
 */
#include "zdom2/runtime/XTypeData.h"

#include <stdexcept>
#include <utility>

namespace zdom2 {

namespace {

// Returns its argument so that the check can run inside a member initializer, before the member is
// copied.
const shared_ptr<XFieldsData>& CheckedSet(const shared_ptr<XFieldsData>& set, const char* what)
{
    if (!set)
        throw std::invalid_argument(what);
    return set;
}

// Shared by records and constructors. Works on a copy of extra's entries, so
// extra may be either of the two sets itself.
void Merge(XFieldsData& fields, XFieldsData& phantomFields, const XFieldsData& extra)
{
    // Without the copy, passing phantomFields as extra would erase from the map being iterated.
    const FieldMap<shared_ptr<XTypeData>> entries = extra.values;
    for (const auto& [name, value] : entries)
        fields.Set(name, value);
    // A merged name must not stay phantom: merging b=2 while b is phantom leaves b=2 in fields and
    // no phantom b.
    for (const auto& entry : entries)
        phantomFields.values.erase(entry.first);
}

// The two field sets of a record or constructor value; nulls for any
// other value.
std::pair<const XFieldsData*, const XFieldsData*> FieldSetsOf(const XTypeData& value)
{
    switch (value.AsXType()->GetTag()) {
    case XTypeTag::RECORD: {
        const auto& record = static_cast<const XProductData&>(value);
        return {record.fields.get(), record.phantomFields.get()};
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto& constructor = static_cast<const XConstructorData&>(value);
        return {constructor.fields.get(), constructor.phantomFields.get()};
    }
    default:
        return {nullptr, nullptr};
    }
}

void FetchEntries(const XFieldsData* set)
{
    if (set != nullptr)
        set->values.Prefetch();
}

void FetchValues(const XFieldsData* set)
{
    if (set == nullptr)
        return;
    for (const auto& entry : set->values)
        __builtin_prefetch(entry.second.get());
}

} // namespace

// Meant to be called with rising indexes. Element 8 is touched at index 0, its field sets at 2,
// their entries at 4 and the values at 6, so each stage finds the previous one's memory likely
// loaded. Nothing is modified, and each bound is checked separately near the end.
void ReadAhead(const std::vector<shared_ptr<XTypeData>>& elements, size_t index)
{
    const size_t size = elements.size();
    if (index + 8 < size)
        __builtin_prefetch(elements[index + 8].get());
    if (index + 6 < size) {
        // This reads the element itself, unlike the stage above, so elements must not be null.
        const auto [fields, phantom] = FieldSetsOf(*elements[index + 6]);
        __builtin_prefetch(fields);
        __builtin_prefetch(phantom);
    }
    if (index + 4 < size) {
        const auto [fields, phantom] = FieldSetsOf(*elements[index + 4]);
        FetchEntries(fields);
        FetchEntries(phantom);
    }
    if (index + 2 < size) {
        const auto [fields, phantom] = FieldSetsOf(*elements[index + 2]);
        FetchValues(fields);
        FetchValues(phantom);
    }
}

shared_ptr<const XType> ToXType(const shared_ptr<XTypeData>& value)
{
    if (!value)
        throw std::invalid_argument("ToXType: null value");
    // Shares ownership with the data value while pointing at its face, so holding the face keeps
    // the data alive.
    return shared_ptr<const XType>(value, value->AsXType());
}

XProductData::XProductData(std::string_view name_, const shared_ptr<XFieldsData>& fields_,
                           const shared_ptr<XFieldsData>& phantomFields_)
    : name(name_), fields(CheckedSet(fields_, "XProductData: null field set")),
      phantomFields(CheckedSet(phantomFields_, "XProductData: null phantom field set"))
{
}

void XProductData::MergeFields(const XFieldsData& extra)
{
    Merge(*fields, *phantomFields, extra);
}

XConstructorData::XConstructorData(std::string_view typeName_, std::string_view constructorName_,
                                   const shared_ptr<XFieldsData>& fields_,
                                   const shared_ptr<XFieldsData>& phantomFields_)
    : typeName(typeName_), constructorName(constructorName_),
      fields(CheckedSet(fields_, "XConstructorData: null field set")),
      phantomFields(CheckedSet(phantomFields_, "XConstructorData: null phantom field set"))
{
}

void XConstructorData::MergeFields(const XFieldsData& extra)
{
    Merge(*fields, *phantomFields, extra);
}

namespace {

const std::vector<shared_ptr<XTypeData>>& CheckedElements(const std::vector<shared_ptr<XTypeData>>& elements)
{
    for (const shared_ptr<XTypeData>& e : elements)
        if (!e)
            throw std::invalid_argument("XArrayData: null element");
    return elements;
}

} // namespace

XArrayData::XArrayData(const std::vector<shared_ptr<XTypeData>>& elements_) : elements(CheckedElements(elements_))
{
}

shared_ptr<const XType> XArrayData::Get(int index) const
{
    // The negative test comes before the cast to an unsigned type. With three elements, 0 to 2
    // pass.
    if (index < 0 || static_cast<size_t>(index) >= elements.size())
        throw std::out_of_range("XArrayData::Get: index out of range");
    return ToXType(elements[static_cast<size_t>(index)]);
}

shared_ptr<const XType> XMaybeData::GetElement() const
{
    // Nothing is a normal result here, whereas ToXType would throw on null.
    if (!element)
        return nullptr;
    return ToXType(element);
}

} // namespace zdom2
