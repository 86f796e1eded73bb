/*
 * Serves reads from memory by copying at a position that moves forward by the bytes delivered.
 */
#include "swf/stream/StreamReader.h"

#include <cstring>

namespace xvg {

StreamReader::StreamReader(const void* data, uint64_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

int32_t StreamReader::Tell() { return static_cast<int32_t>(position_); }

int32_t StreamReader::Read(void* destination, int32_t count) {
    if (count <= 0) return 0;
    uint64_t wanted = static_cast<uint64_t>(count);
    // The position never passes the size, so this cannot wrap: with 10 bytes, position 8 and count
    // 5, it gives 2.
    const uint64_t available = size_ - position_;
    if (wanted > available) {
        if (destination) std::memset(destination, 0, wanted);
        wanted = available;
    }
    if (destination && wanted > 0) std::memcpy(destination, data_ + position_, wanted);
    position_ += wanted;
    return static_cast<int32_t>(wanted);
}

}  // namespace xvg
