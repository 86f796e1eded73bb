#pragma once

// Checks and edits shared by the data classes of the document model: typed
// faces over one immutable generic value and a change hook.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeData.h"

#include <cstdint>
#include <functional>

namespace zdom2::DataHelper {

// The value as a generic array. Throws
// "DataHelper::CheckXArray: GetTag() != XTypeTag::ARRAY" for any other kind.
XArrayData& CheckXArray(const shared_ptr<XTypeData>& value);

// Refuses (std::out_of_range) an insert position above the count, or a
// remove position at or above it, of the generic array. Values that are not
// arrays are left to CheckXArray.
void CheckEditIndex(const shared_ptr<XTypeData>& value, uint64_t index, bool inserting);

// Inserts element before position index: every holder of the value sees
// it.
void InsertArrayElem(const shared_ptr<XTypeData>& value, uint64_t index, const shared_ptr<XTypeData>& element);

// Erases the element at position index: every holder of the value sees it.
void RemoveArrayElem(const shared_ptr<XTypeData>& value, uint64_t index);

// Refuses (std::invalid_argument) a null value for the data object named
// className.
void CheckDataValue(const shared_ptr<XTypeData>& value, const char* className);

} // namespace zdom2::DataHelper
