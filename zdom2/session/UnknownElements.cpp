/*
 * Decides whether a field set carries a name outside a known set, stopping at the first one it
 * finds.
 */
#include "zdom2/session/UnknownElements.h"

namespace zdom2::UnknownElements {

bool HasUnknownFieldName(const shared_ptr<const XFields>& fields, const std::set<std::string>& known)
{
    if (!fields)
        return false;
    for (const std::string& name : fields->GetNonVanillaFieldNames())
        if (known.count(name) == 0)
            return true;
    return false;
}

} // namespace zdom2::UnknownElements
