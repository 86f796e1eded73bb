#pragma once
// The OpenGL streaming buffer: a ring of GL array buffers of vertices and
// GL element buffers of 32-bit indices. A fill takes the next pair of the
// ring; a store is re-specified only when the fill outgrows it, otherwise
// rewritten in place. A pair comes round again only after kRingSize - 1
// other fills, by when its draws are normally done; the driver waits for
// them otherwise.

#include <array>

#include "render/backend/StreamingBuffer.h"

namespace zavra::render {

struct BackendCounters;

class StreamingBufferGL final : public StreamingBuffer {
public:
    explicit StreamingBufferGL(BackendCounters& counters);
    ~StreamingBufferGL() override;
    StreamingBufferGL(const StreamingBufferGL&) = delete;
    StreamingBufferGL& operator=(const StreamingBufferGL&) = delete;

    void Fill(const void* vertices, size_t vertexBytes, const uint32_t* indices, size_t indexCount) override;
    void* BeginFill(size_t vertexBytes) override;
    bool EndFill(const uint32_t* indices, size_t indexCount, uint64_t indicesKey = 0) override;
    void Draw(uint32_t firstIndex, uint32_t indexCount, bool lines, const StreamLayout& layout) override;
    uint64_t GetBytes() const override;

private:
    static constexpr size_t kRingSize = 3;
    struct Store {
        uint32_t name = 0;
        uint64_t capacity = 0;  // bytes
        // The key of the indices an index store holds (0: none known) and
        // their bytes.
        uint64_t key = 0;
        uint64_t keyBytes = 0;
    };
    // Writes the bytes into the store bound to `target`, growing it (with
    // room to spare) when they do not fit.
    void Write(uint32_t target, Store& store, const void* data, uint64_t bytes);
    // Binds the store to `target` and grows it when `bytes` do not fit.
    void Reserve(uint32_t target, Store& store, uint64_t bytes);

    BackendCounters& counters_;
    std::array<Store, kRingSize> vertices_;
    std::array<Store, kRingSize> indices_;
    size_t current_ = 0;
    // Between BeginFill and EndFill: the vertex bytes asked for, and whether
    // the store is mapped.
    uint64_t fillBytes_ = 0;
    bool mapped_ = false;
};

}  // namespace zavra::render
