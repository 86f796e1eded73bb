/*
 * Each function compares the byte count a stream read returns with the value's size; on false,
 * outputs may already be partly overwritten.
 */
#include "render/shapes/CheckedReads.h"

#include <cmath>

#include "foundation/Stream.h"

namespace zavra::render {

bool ReadDoubles(Stream& stream, std::initializer_list<double*> values)
{
    for (double* v : values)
        if (stream.ReadDouble(*v) != 8 || !std::isfinite(*v))
            return false;
    return true;
}

bool ReadInt32Value(Stream& stream, int32_t& value) { return stream.ReadInt32(value) == 4; }

bool ReadUInt32Value(Stream& stream, uint32_t& value) { return stream.ReadUInt32(value) == 4; }

bool ReadCount(Stream& stream, int32_t& count, uint32_t elementBytes)
{
    if (stream.ReadInt32(count) != 4 || count < 0)
        return false;
    const int64_t left = stream.Size() - stream.Tell();
    // Both factors are widened to 64 bits so the product cannot overflow; 3 elements of 24 bytes
    // need 72 left.
    return int64_t(count) * int64_t(elementBytes) <= left;
}

} // namespace zavra::render
