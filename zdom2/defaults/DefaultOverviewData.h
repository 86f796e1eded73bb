#pragma once

// The default data of the document's overview and logo (the default smart
// structures are in DefaultSmartStructureData.h). The XML reader starts
// every "overview" and "logo" element from them, and the default root
// holds them; the overview's filler also serves the reader's generic
// record path with the names an element states.
//
// Every call builds new values with the no-op change hook; nothing is
// shared. No state; on the document model's thread; fails only by
// exhausting memory.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/types/LogoData.h"
#include "zdom2/types/OverviewData.h"

#include <set>
#include <string>

namespace zdom2 {

// An "overview" without minimum scale or smart structure, no classes, not
// using its smart structure; "usesChapters" false among the phantom fields.
shared_ptr<OverviewData> CreateDefaultOverviewData();

// Stores "usesChapters" = false in phantom, replacing what it held there,
// unless present names "usesChapters" (exact comparison).
void AddMissingOverviewFields(const shared_ptr<XFieldsData>& phantom, const std::set<std::string>& present);

// A "logo" whose four asset fields hold nothing and whose classes are none.
shared_ptr<LogoData> CreateDefaultLogoData();

} // namespace zdom2
