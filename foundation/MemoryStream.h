#pragma once
// A stream over bytes in memory: either a buffer it owns and grows, or
// outside bytes that it reads (and, when allowed, overwrites in place).
// Job inputs and results travel in memory streams. An owned buffer at least
// doubles when a write passes its end (in whole growBy steps), so writing n
// bytes in small pieces costs O(n) copying however large the result.

#include <cstdint>

#include "foundation/Stream.h"

namespace zavra {

class MemoryStream : public Stream {
public:
    static constexpr int32_t kDefaultGrowBy = 16384;

    // Empty: no buffer, neither owned nor writable.
    MemoryStream();
    // An owned, writable buffer of `capacity` uninitialised bytes; Size() is
    // the whole buffer, the bytes written so far are Tell().
    MemoryStream(int32_t capacity, int32_t growBy);
    // Outside bytes, read only, not owned.
    MemoryStream(const void* data, int32_t size);
    // Outside bytes that may be overwritten in place when writable; not owned.
    MemoryStream(void* data, int32_t size, bool writable);
    virtual ~MemoryStream();

    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    void Attach(const void* data, int32_t size);
    void Attach(void* data, int32_t size, bool writable);
    // Frees an owned buffer and forgets the bytes.
    void Clear();

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* data, int32_t count) override;
    int64_t Size() override;
    int64_t Tell() override;
    int64_t Seek(int64_t offset, int32_t origin) override;

    const uint8_t* GetData() const { return data_; }
    uint8_t* GetData() { return data_; }
    bool IsOwned() const { return owned_; }
    bool IsWritable() const { return writable_; }

private:
    bool Grow(int64_t needed);

    uint8_t* data_ = nullptr;
    int32_t position_ = 0;
    int32_t size_ = 0;
    int32_t growBy_ = kDefaultGrowBy;
    bool owned_ = false;
    bool writable_ = false;
};

}  // namespace zavra
