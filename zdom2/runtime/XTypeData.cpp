#include "zdom2/runtime/XTypeData.h"

#include <stdexcept>

namespace zdom2 {

namespace {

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
    const FieldMap<shared_ptr<XTypeData>> entries = extra.values;
    for (const auto& [name, value] : entries)
        fields.Set(name, value);
    for (const auto& entry : entries)
        phantomFields.values.erase(entry.first);
}

} // namespace

shared_ptr<const XType> ToXType(const shared_ptr<XTypeData>& value)
{
    if (!value)
        throw std::invalid_argument("ToXType: null value");
    return shared_ptr<const XType>(value, value->AsXType());
}

XProductData::XProductData(const std::string& name_, const shared_ptr<XFieldsData>& fields_,
                           const shared_ptr<XFieldsData>& phantomFields_)
    : name(name_), fields(CheckedSet(fields_, "XProductData: null field set")),
      phantomFields(CheckedSet(phantomFields_, "XProductData: null phantom field set"))
{
}

void XProductData::MergeFields(const XFieldsData& extra)
{
    Merge(*fields, *phantomFields, extra);
}

XConstructorData::XConstructorData(const std::string& typeName_, const std::string& constructorName_,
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
    if (index < 0 || static_cast<size_t>(index) >= elements.size())
        throw std::out_of_range("XArrayData::Get: index out of range");
    return ToXType(elements[static_cast<size_t>(index)]);
}

shared_ptr<const XType> XMaybeData::GetElement() const
{
    if (!element)
        return nullptr;
    return ToXType(element);
}

} // namespace zdom2
