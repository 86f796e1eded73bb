/*
 * Wraps an object id as the single field of a generic record and makes the typed connector end
 * over that record.
 */
#include "zdom2/defaults/DefaultConnectorEndData.h"

#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

namespace zdom2 {

shared_ptr<ConnectorEndData> CreateDefaultConnectorEndData(const std::string& target)
{
    auto present = zdom2::make_shared<XFieldsData>();
    // Stored as a reference value rather than a string value, so its generic type still marks it
    // as an object id.
    present->Set("target", zdom2::make_shared<XRefData>(target));
    const auto record =
        zdom2::make_shared<XProductData>("connectorEnd", present, zdom2::make_shared<XFieldsData>());
    return zdom2::make_shared<ConnectorEndData>(record, NoOpChangeHook);
}

} // namespace zdom2
