#pragma once

// The seventeen generic value kinds of the document model. Kinds 0 to 4 are
// composite, 5 to 16 are leaves carrying one value.

#include <cstdint>

namespace zdom2 {

enum class XTypeTag : int32_t {
    RECORD = 0,
    CONSTRUCTOR = 1,
    ENUM = 2,
    ARRAY = 3,
    MAYBE = 4,
    REF = 5,
    BOOL = 6,
    COLOR = 7,
    DOUBLE = 8,
    INT = 9,
    RECTANGLE = 10,
    STRING = 11,
    TOKEN = 12,
    TEXT = 13,
    TRANSFORM2D = 14,
    SIMPLESELECTOR = 15,
    POINT = 16,
};

} // namespace zdom2
