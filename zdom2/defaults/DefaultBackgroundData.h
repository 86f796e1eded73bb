#pragma once

// The default data of the document's background, and the step that gives
// the document root its document kind when the document states none. The
// XML reader starts every background element from CreateDefaultBackgroundData
// (the default layers of each kind are in DefaultBackgroundLayerData.h),
// and the default root stores its generic value as "background".
//
// Every call builds new values (no phantom fields) with the no-op change
// hook; nothing is shared. No state; on the document model's thread; fails
// only by exhausting memory.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/types/BackgroundData.h"

#include <set>
#include <string>

namespace zdom2 {

// A "background" with the layer type "opaque" and no layers or classes.
shared_ptr<BackgroundData> CreateDefaultBackgroundData();

// Stores "zavraType" = "kolvo" in phantom, replacing what it held there,
// unless present names "zavraType" (exact comparison).
void AddMissingZavraFields(const shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present);

} // namespace zdom2
