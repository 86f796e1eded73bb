#include "zdom2/types/DataHelper.h"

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
    const uint64_t size = static_cast<const XArrayData&>(*value).elements.size();
    if (inserting ? index > size : index >= size)
        throw std::out_of_range(std::string(inserting ? "Insert" : "Remove") + ": index " + std::to_string(index) +
                                " outside an array of " + std::to_string(size) + " elements");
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

void RunHook(const std::function<void()>& onChange)
{
    if (!onChange)
        throw std::bad_function_call();
    onChange();
}

} // namespace zdom2::DataHelper
