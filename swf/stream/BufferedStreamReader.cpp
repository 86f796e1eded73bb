/*
 * Serves reads of any size from one block in memory, fetching another when it is used up. The
 * position is base_, the bytes of earlier blocks, plus position_ in the current one. Read and
 * Refill therefore advance base_ before SafeFill, which measures the remaining room from it.
 */
#include "swf/stream/BufferedStreamReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace xvg {

BufferedStreamReader::BufferedStreamReader(IStreamReader* source) : source_(source) {}

int32_t BufferedStreamReader::Tell() { return base_ + position_; }

int32_t BufferedStreamReader::SafeFill() {
    // A subclass may hand back any number; only [0, kBlockSize] is usable, and
    // the running total must stay representable as a position.
    int64_t produced = std::clamp<int64_t>(Fill(), 0, kBlockSize);
    // Once base_ reaches INT32_MAX the room is 0, which callers see as the end of the data.
    const int64_t room = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) - base_;
    return static_cast<int32_t>(std::min(produced, room));
}

int32_t BufferedStreamReader::Read(void* destination, int32_t count) {
    if (count <= 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    while (delivered < count) {
        if (position_ >= length_) {
            base_ += position_;
            position_ = 0;
            length_ = SafeFill();
            if (length_ == 0) break;
        }
        const int32_t take = std::min(count - delivered, length_ - position_);
        if (out) std::memcpy(out + delivered, buffer_ + position_, static_cast<size_t>(take));
        position_ += take;
        delivered += take;
    }
    return delivered;
}

int32_t BufferedStreamReader::Fill() {
    return source_ ? source_->Read(buffer_, kBlockSize) : 0;
}

void BufferedStreamReader::Refill() {
    // Counts the whole block, so unread bytes dropped here still advance Tell.
    base_ += length_;
    position_ = 0;
    length_ = SafeFill();
}

}  // namespace xvg
