#pragma once
// The line-break class ranges, generated at build time from the machine's
// Unicode data (text/resources/GenerateLineBreakClasses.py). Range k runs from
// one past the end of range k - 1 (from 0 for k = 0) to its own end.

#include <cstddef>
#include <cstdint>

namespace zavra::text {

extern const size_t kLineBreakRangeCount;
extern const int32_t kLineBreakRangeEnds[];
extern const int32_t kLineBreakRangeClasses[];

}  // namespace zavra::text
