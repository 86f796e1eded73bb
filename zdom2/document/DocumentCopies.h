#pragma once

// The two ways a document, or part of one, is copied into a new document:
// chosen canvas objects with everything below them, ids kept
// (CopyObjectsById), and a whole document under fresh object ids
// (CopyWithNewIds). Both read the source through its interface, live or
// data, change nothing in it, and return a new immutable root that belongs
// to the caller and shares nothing with the source. The copies themselves
// are those of zdom2/copy/CopyWithNewIds.h.
//
// Called by nothing in the viewer: part of the document model's interface.
// On the thread that uses the document model. Failures are
// std::runtime_error with the texts below, or those of the copies, and
// abandon the whole copy.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/IZavra.h"
#include "zdom2/types/ZavraData.h"

#include <set>
#include <string>

namespace zdom2 {

// A new document of default values holding copies of the requested canvas
// objects and of every object below them (children of children included),
// in the source's order, and of the style declarations whose id selectors
// name one of them; every id is kept. An object reached twice (listed by
// two parents, or in a cycle) is copied once. Throws "Object id <id> is not
// unique" when two source objects share an id, and "Object with id <id>
// does not exist." for a requested or child id no object has.
shared_ptr<ZavraData> CopyObjectsById(const IZavra& source, const std::set<std::string>& ids);

// A copy of the whole document in which every canvas object has a new
// random id (32 to 64 lower-case hexadecimal characters, distinct within
// the copy) and every reference to an object (children, path targets,
// connector ends, smart structures, id selectors) names the new id. A
// reference to an id that no canvas object of the source has throws
// "Invalid ID found: <id>" (or "Invalid ID found in selector: #<id>").
shared_ptr<ZavraData> CopyWithNewIds(const IZavra& source);

} // namespace zdom2
