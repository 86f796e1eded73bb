/*
 * A byte stream over one block of memory, either a buffer it owns and enlarges as writes need, or
 * a caller's block of fixed size. Reads and writes share one position, which stays between 0 and
 * size_; the bounds arithmetic relies on that. Attaching goes through Clear, so an owned buffer is
 * released before the stream turns to other memory.
 */
#include "foundation/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Log.h"

namespace zavra {

MemoryStream::MemoryStream() = default;

MemoryStream::MemoryStream(int32_t capacity, int32_t growBy)
    : growBy_(growBy > 0 ? growBy : kDefaultGrowBy), owned_(true), writable_(true) {
    if (capacity > 0) {
        data_ = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
        if (data_ == nullptr) {
            // The stream stays owned and writable with size 0, so a later Write tries to allocate
            // again.
            Log(kLogError, kLogTagCore, StringFormat("MemoryStream::MemoryStream: cannot allocate %d bytes", capacity));
        } else {
            size_ = capacity;
        }
    }
}

MemoryStream::MemoryStream(const void* data, int32_t size) { Attach(data, size); }

MemoryStream::MemoryStream(void* data, int32_t size, bool writable) { Attach(data, size, writable); }

MemoryStream::~MemoryStream() { Clear(); }

void MemoryStream::Attach(const void* data, int32_t size) {
    Attach(const_cast<void*>(data), size, false);
}

void MemoryStream::Attach(void* data, int32_t size, bool writable) {
    // Frees an owned buffer first, so `data` must not point into it. The new block is not owned:
    // the caller keeps it alive while the stream uses it.
    Clear();
    data_ = static_cast<uint8_t*>(data);
    size_ = data_ != nullptr && size > 0 ? size : 0;
    writable_ = writable;
    position_ = 0;
}

void MemoryStream::Clear() {
    if (owned_) {
        delete[] data_;
    }
    data_ = nullptr;
    position_ = 0;
    size_ = 0;
    owned_ = false;
    // A cleared stream refuses writes until writable memory is attached.
    writable_ = false;
}

int32_t MemoryStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || buffer == nullptr) {
        return 0;
    }
    const int32_t n = std::min(count, size_ - position_);
    if (n <= 0) {
        return 0;
    }
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

bool MemoryStream::Grow(int64_t needed) {
    // At least doubles, so that n bytes written in small pieces cost O(n)
    // copying in all; never less than whole multiples of growBy, so a small
    // stream's first writes reallocate rarely too. Near the int32 limit the
    // buffer takes what is left rather than fail a write that still fits.
    if (needed > INT32_MAX) {
        return false;
    }
    // Always above `needed`: with a step of 64, 100 bytes give 128, and 128 give 192. If size_ is
    // already 1000, doubling wins and gives 2000.
    const int64_t stepped = static_cast<int64_t>(growBy_) * (needed / growBy_ + 1);
    const int64_t newSize = std::min<int64_t>(std::max(stepped, 2 * static_cast<int64_t>(size_)), INT32_MAX);
    auto* grown = new (std::nothrow) uint8_t[static_cast<size_t>(newSize)];
    if (grown == nullptr) {
        return false;
    }
    // Copies the whole old buffer, not just the part before position_, since a seek back may have
    // left data beyond it. A failed allocation has returned by now, with the old buffer untouched.
    if (size_ > 0) {
        std::memcpy(grown, data_, static_cast<size_t>(size_));
    }
    delete[] data_;
    data_ = grown;
    size_ = static_cast<int32_t>(newSize);
    return true;
}

int32_t MemoryStream::Write(const void* data, int32_t count) {
    if (!writable_) {
        Log(kLogError, kLogTagCore, "MemoryStream::Write: attempted to write to a read-only stream");
        return -1;
    }
    if (count <= 0 || data == nullptr) {
        return 0;
    }
    // Summed in 64 bits, because position_ + count can pass the int32 range.
    const int64_t end = static_cast<int64_t>(position_) + count;
    if (end > size_) {
        if (owned_) {
            if (!Grow(end)) {
                Log(kLogError, kLogTagCore, StringFormat("MemoryStream::Write: cannot grow the buffer to %lld bytes", end));
                return -1;
            }
        } else {
            // A caller's block cannot grow, so the write is cut to what fits. At the very end that
            // is 0 bytes, which returns 0 and not -1.
            count = size_ - position_;
        }
    }
    if (count > 0) {
        std::memcpy(data_ + position_, data, static_cast<size_t>(count));
        position_ += count;
    }
    return count;
}

// For an owned stream this is the whole buffer, including room not yet written; after plain
// sequential writes, Tell gives the number of bytes written.
int64_t MemoryStream::Size() { return size_; }

int64_t MemoryStream::Tell() { return position_; }

int64_t MemoryStream::Seek(int64_t offset, int32_t origin) {
    int64_t target = position_;
    switch (origin) {
        case kSeekSet:
            target = offset;
            break;
        case kSeekCurrent:
            if (__builtin_add_overflow(static_cast<int64_t>(position_), offset, &target)) {
                target = offset > 0 ? INT64_MAX : 0;
            }
            break;
        case kSeekEnd:
            // The offset counts back from the end: with size 100, an offset of 10 goes to 90, and
            // a negative one is clamped to 100.
            if (__builtin_sub_overflow(static_cast<int64_t>(size_), offset, &target)) {
                target = offset < 0 ? INT64_MAX : 0;
            }
            break;
        default:
            break;
    }
    // An unknown origin keeps the current position. Clamping to size_ means a seek never enlarges
    // the stream; only Write does.
    position_ = static_cast<int32_t>(std::clamp<int64_t>(target, 0, size_));
    return position_;
}

}  // namespace zavra
