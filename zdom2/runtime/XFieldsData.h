#pragma once

// The data-side field set: a map in name order from field name to value
// (FieldMap: inserting or erasing invalidates iterators and references
// into it). Serves as both the present and the phantom set of records and
// constructors; the data layer reads and writes `values` directly.

#include "zdom2/runtime/FieldMap.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFields.h"

#include <string>
#include <vector>

namespace zdom2 {

class XTypeData;

class XFieldsData : public XFields {
public:
    XFieldsData() = default;
    ~XFieldsData() override;

    // In ascending byte order.
    std::vector<std::string> GetFieldNames() const override;
    // A data set knows no schema: every name.
    std::vector<std::string> GetNonVanillaFieldNames() const override;
    shared_ptr<const XType> GetField(const std::string& name) const override;

    // Inserts or replaces; the replaced value is released. Throws
    // std::invalid_argument for a null value.
    void Set(const std::string& name, const shared_ptr<XTypeData>& value);

    // Values are never null.
    FieldMap<shared_ptr<XTypeData>> values;
};

} // namespace zdom2
