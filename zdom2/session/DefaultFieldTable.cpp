/*
 * Finds a default in two steps, the name first and then the field; a miss at either level gives
 * null, not an error.
 */
#include "zdom2/session/DefaultFieldTable.h"

namespace zdom2 {

shared_ptr<const XType> FindDefaultField(const DefaultFieldTable& table, const std::string& name,
                                         const std::string& field)
{
    const auto entry = table.find(name);
    if (entry == table.end())
        return nullptr;
    const auto row = entry->second.find(field);
    return row == entry->second.end() ? nullptr : row->second;
}

} // namespace zdom2
