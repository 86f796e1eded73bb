#include "zdom2/runtime/XFieldsData.h"

#include "zdom2/runtime/XTypeData.h"

#include <stdexcept>

namespace zdom2 {

// Out of line: releasing the values needs the complete XTypeData.
XFieldsData::~XFieldsData() = default;

std::vector<std::string> XFieldsData::GetFieldNames() const
{
    std::vector<std::string> names;
    names.reserve(values.size());
    for (const auto& entry : values)
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> XFieldsData::GetNonVanillaFieldNames() const
{
    return GetFieldNames();
}

shared_ptr<const XType> XFieldsData::GetField(const std::string& name) const
{
    const auto it = values.find(name);
    if (it == values.end() || !it->second)
        return nullptr;
    return ToXType(it->second);
}

void XFieldsData::Set(const std::string& name, const shared_ptr<XTypeData>& value)
{
    if (!value)
        throw std::invalid_argument("XFieldsData::Set: null value");
    shared_ptr<XTypeData> copy = value;
    values[name].swap(copy); // copy now holds the old value and releases it
}

} // namespace zdom2
