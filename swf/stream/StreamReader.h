#pragma once

#include "swf/stream/IStreamReader.h"

#include <cstdint>

namespace xvg {

// Reader over a block of memory that it does not own.
class StreamReader : public IStreamReader {
public:
    StreamReader(const void* data, uint64_t size);

    int32_t Tell() override;

    // A read that would pass the end zeroes the whole destination first and
    // then copies the bytes that are there. A null destination skips.
    int32_t Read(void* destination, int32_t count) override;

private:
    const uint8_t* data_;
    uint64_t size_;
    uint64_t position_ = 0;
};

}  // namespace xvg
