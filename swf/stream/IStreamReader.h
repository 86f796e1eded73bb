#pragma once

#include <cstdint>

namespace xvg {

// Byte source of everything that reads SWF data. A reader never throws: a
// source that runs dry simply delivers fewer bytes.
class IStreamReader {
public:
    virtual ~IStreamReader() = default;

    // Position of the next byte, in the units of the lowest reader of a stack.
    virtual int32_t Tell() = 0;

    // Copies up to `count` bytes into `destination` and returns how many were
    // delivered. Readers that can skip accept a null destination.
    virtual int32_t Read(void* destination, int32_t count) = 0;
};

}  // namespace xvg
