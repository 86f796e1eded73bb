#pragma once

// The default data of the connector end that a line or an arrow holds at
// each end: a "connectorEnd" record attached to the given object id. The
// XML reader starts a connector end from it once it has read the mandatory
// "target"; it checks nothing, so any text is stored as it is.
//
// Every call builds a new value with no phantom fields; the object carries
// the no-op change hook. No state; fails only by exhausting memory.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/ConnectorEndData.h"

#include <string>

namespace zdom2 {

shared_ptr<ConnectorEndData> CreateDefaultConnectorEndData(const std::string& target);

} // namespace zdom2
