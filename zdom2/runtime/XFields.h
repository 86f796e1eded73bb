#pragma once

// A set of named fields, as records and constructors hand them out.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XType.h"

#include <string>
#include <vector>

namespace zdom2 {

class XFields {
public:
    virtual ~XFields() = default;
    virtual std::vector<std::string> GetFieldNames() const = 0;
    // The fields outside the owning type's schema; a set that knows no schema
    // returns every name.
    virtual std::vector<std::string> GetNonVanillaFieldNames() const = 0;
    // Null when the set has no field of that name.
    virtual shared_ptr<const XType> GetField(const std::string& name) const = 0;
};

} // namespace zdom2
