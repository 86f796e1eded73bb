#include "zdom2/types/DataHelper.h"

#include "zdom2/runtime/ImplHelper.h"

#include <stdexcept>
#include <string>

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
