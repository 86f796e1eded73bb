#include "zdom2/types/DataHelper.h"

#include "zdom2/runtime/ImplHelper.h"

#include <stdexcept>
#include <string>

namespace zdom2 {

void NoOpChangeHook() {}

} // namespace zdom2

namespace zdom2::DataHelper {

XArrayData& CheckXArray(const shared_ptr<XTypeData>& value)
{
    if (!value)
        throw std::invalid_argument("DataHelper::CheckXArray: null value");
    if (value->AsXType()->GetTag() != XTypeTag::ARRAY)
        throw std::runtime_error("DataHelper::CheckXArray: GetTag() != XTypeTag::ARRAY");
    return static_cast<XArrayData&>(*value);
}

void CheckEditIndex(const shared_ptr<XTypeData>& value, uint64_t index, bool inserting)
{
    if (!value || value->AsXType()->GetTag() != XTypeTag::ARRAY)
        return;
    ImplHelper::CheckArrayPosition(index, static_cast<const XArrayData&>(*value).elements.size(), inserting);
}

namespace {

void CheckNotNull(const shared_ptr<XTypeData>& value, const char* check)
{
    if (!value)
        throw std::invalid_argument(std::string(check) + ": null value");
}

} // namespace

XProductData& CheckXProduct(const shared_ptr<XTypeData>& value)
{
    CheckNotNull(value, "DataHelper::CheckXProduct");
    if (value->AsXType()->GetTag() != XTypeTag::RECORD)
        throw std::runtime_error("DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    return static_cast<XProductData&>(*value);
}

XConstructorData& CheckXConstructor(const shared_ptr<XTypeData>& value)
{
    CheckNotNull(value, "DataHelper::CheckXConstructor");
    if (value->AsXType()->GetTag() != XTypeTag::CONSTRUCTOR)
        throw std::runtime_error("DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    return static_cast<XConstructorData&>(*value);
}

DataFieldSets ProductFieldSets(const shared_ptr<XTypeData>& value)
{
    const XProductData& product = CheckXProduct(value);
    return {product.fields, product.phantomFields};
}

DataFieldSets ConstructorFieldSets(const shared_ptr<XTypeData>& value)
{
    const XConstructorData& constructor = CheckXConstructor(value);
    return {constructor.fields, constructor.phantomFields};
}

const shared_ptr<XTypeData>& GetConstructorField(const XFieldsData& present, const XFieldsData& phantom,
                                                 const std::string& name)
{
    if (const auto found = present.values.find(name); found != present.values.end())
        return found->second;
    if (const auto found = phantom.values.find(name); found != phantom.values.end())
        return found->second;
    throw std::runtime_error("Field " + name + " not present and has no default");
}

// The names and both maps are in the same byte order: one walk along all
// three instead of two searches per name; a name is mostly the next entry
// of one of the maps.
bool HoldsEveryField(const XConstructorData& value, const FieldNameList& names)
{
    auto present = WalkOf(value.fields->values);
    auto phantom = WalkOf(value.phantomFields->values);
    for (const std::string& name : names) {
        if (!present.Holds(name) && !phantom.Holds(name))
            return false;
    }
    return true;
}

// The present map and the withheld names are in the same byte order: one
// walk along both instead of a search per field. The new map gets room at
// once for every present field from the first one it takes on, rather than
// growing field by field.
shared_ptr<XFieldsData> GetXFields(const XFieldsData& present, const FieldNameList& withheld)
{
    shared_ptr<XFieldsData> found;
    auto skip = WalkOf(withheld);
    size_t left = present.values.size();
    for (const auto& [name, field] : present.values) {
        --left;
        if (skip.Holds(name))
            continue;
        if (!found) {
            found = zdom2::make_shared<XFieldsData>();
            found->values.reserve(left + 1);
        }
        // In order: each goes in at the end without a search.
        found->values.emplace_hint(found->values.end(), name, field);
    }
    return found;
}

void CheckDataValue(const shared_ptr<XTypeData>& value, const char* className)
{
    if (!value)
        throw std::invalid_argument(std::string(className) + ": null value");
}

void InsertArrayElem(const shared_ptr<XTypeData>& value, uint64_t index, const shared_ptr<XTypeData>& element)
{
    if (!element)
        throw std::invalid_argument("DataHelper::InsertArrayElem: null element");
    auto& elements = CheckXArray(value).elements;
    CheckEditIndex(value, index, true);
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(index), element);
}

void RemoveArrayElem(const shared_ptr<XTypeData>& value, uint64_t index)
{
    auto& elements = CheckXArray(value).elements;
    CheckEditIndex(value, index, false);
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace zdom2::DataHelper
