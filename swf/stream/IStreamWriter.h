#pragma once

#include <cstdint>

namespace xvg {

// Byte sink of everything that writes SWF data.
class IStreamWriter {
public:
    virtual ~IStreamWriter() = default;

    // 0 when the sink now stands at `position`, -1 otherwise.
    virtual int32_t Seek(int32_t position) = 0;

    // Returns the number of bytes accepted.
    virtual int32_t Write(const void* data, int32_t count) = 0;
};

}  // namespace xvg
