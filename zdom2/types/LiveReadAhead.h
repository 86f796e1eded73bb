#pragma once

// The read-ahead of a walk in order over the elements of a live array of
// records (a scene built over the canvas objects, a path read step by
// step). A walk reads nearly every field of each element, and the records
// it meets are scattered over the heap: each level of an element (its
// timeline, its record, the field maps, the fields' timelines and records,
// the contents of array and optional fields, the extension fields) is asked
// of the memory system one element earlier than the level below it, so
// that when the walk reaches the element every level is on its way or
// there. Only hints: nothing is changed, no count is touched, and a record
// of any other shape is passed over.

#include "zdom2/runtime/XTypeRecord.h"

#include <cstddef>

namespace zdom2 {

void ReadAheadRecords(const RecordTimelineVector& elements, size_t index);

} // namespace zdom2
