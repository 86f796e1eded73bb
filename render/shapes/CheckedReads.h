#pragma once

// Checked reads shared by the byte forms of styles, shapes and tessellation
// results: every read must deliver all its bytes, doubles must be finite, and
// a count must fit in the bytes that are left.

#include <cstdint>
#include <initializer_list>

namespace zavra {
class Stream;
}

namespace zavra::render {

bool ReadDoubles(Stream& stream, std::initializer_list<double*> values);
bool ReadInt32Value(Stream& stream, int32_t& value);
bool ReadUInt32Value(Stream& stream, uint32_t& value);
// A non-negative count of elements of elementBytes each, all still present.
bool ReadCount(Stream& stream, int32_t& count, uint32_t elementBytes);

} // namespace zavra::render
