#pragma once

// Object ids translated while objects are copied: every object id and
// reference a copy converter copies goes through RemapId, every style
// selector through RemapSelectorIds. A null map leaves every id as it is
// (copies that keep their ids); with a map, an id the map lacks is an
// error, so no copy keeps a reference to an object it did not rename.
//
// Stateless; on the thread that owns the document. Failures are
// std::runtime_error with the texts below.

#include "zdom2/types/SimpleSelector.h"

#include <map>
#include <string>

namespace zdom2 {

// Old object id -> new object id.
using IdRemapMap = std::map<std::string, std::string>;

// The mapped id; the id itself without a map. Throws
// "Invalid ID found: <id>" when the map lacks it.
std::string RemapId(const IdRemapMap* map, std::string id);

// An id selector with its id mapped (element and class absent); any other
// selector, or any selector without a map, copied. Throws
// "Invalid ID found in selector: #<id>" when the map lacks the id.
SimpleSelector RemapSelectorIds(const IdRemapMap* map, const SimpleSelector& selector);

} // namespace zdom2
