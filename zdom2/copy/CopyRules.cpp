/*
 * Works out which fields of a source set a copy still has to carry after its typed steps, and
 * answers presence tests on sets that may be null.
 */
#include "zdom2/copy/CopyRules.h"

#include "zdom2/runtime/ToXTypeData.h"

namespace zdom2::copy_rules {

shared_ptr<XFieldsData> CarriedExtensionFields(const shared_ptr<const XFields>& fields,
                                               const std::set<std::string>& typed)
{
    if (!fields)
        return nullptr;
    auto carried = zdom2::make_shared<XFieldsData>();
    for (const std::string& name : fields->GetFieldNames()) {
        // With fields a and b and typed holding a, only b is deep-copied, so the ids inside a are
        // not carried over unmapped.
        if (typed.count(name) == 0)
            carried->Set(name, ToXTypeData(fields->GetField(name)));
    }
    return carried;
}

bool Holds(const shared_ptr<const XFields>& fields, const std::string& name)
{
    return fields && fields->GetField(name) != nullptr;
}

} // namespace zdom2::copy_rules
