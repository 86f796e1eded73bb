#pragma once

// Default values of fields that a generic record or constructor value may
// lack. Mirroring adds a missing listed field as a phantom field holding its
// default; removing a listed field from a view turns it back into one. Built
// before main (from the schema) and read-only afterwards; readers share the
// stored values and never change them.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XType.h"

#include <map>
#include <string>

namespace zdom2 {

// Name, then field name, to the default; both levels in bytewise order.
using DefaultFieldTable = std::map<std::string, std::map<std::string, shared_ptr<const XType>>>;

// Keyed by the record name of RECORD values ("overview", "zavra").
extern const DefaultFieldTable recordDefaultFieldTable;
// Keyed by the constructor name of CONSTRUCTOR values ("zArrow"), never by
// the sum type's name.
extern const DefaultFieldTable constructorDefaultFieldTable;

// The default of (name, field) in table, or null when there is none.
shared_ptr<const XType> FindDefaultField(const DefaultFieldTable& table, const std::string& name,
                                         const std::string& field);

} // namespace zdom2
