#pragma once

// The default template information of a document: what the XML reader
// starts a "templateInfo" element from, given the two ids the element must
// state, and what a copy with new ids starts from. Each call builds a new
// record (no phantom fields) with the no-op change hook; nothing is shared.
// On the document model's thread; checks no argument and fails only by
// exhausting memory (std::bad_alloc).

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/TemplateInfoData.h"

#include <string>

namespace zdom2 {

shared_ptr<TemplateInfoData> CreateDefaultTemplateInfoData(const std::string& baseId, const std::string& themeId);

} // namespace zdom2
