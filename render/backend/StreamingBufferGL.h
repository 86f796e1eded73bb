#pragma once
// The OpenGL streaming buffer: a GL array buffer of VertexClipColor and a GL
// element buffer of 32-bit indices, re-specified at every fill.

#include "render/backend/StreamingBuffer.h"

namespace zavra::render {

struct BackendCounters;

class StreamingBufferGL final : public StreamingBuffer {
public:
    explicit StreamingBufferGL(BackendCounters& counters);
    ~StreamingBufferGL() override;
    StreamingBufferGL(const StreamingBufferGL&) = delete;
    StreamingBufferGL& operator=(const StreamingBufferGL&) = delete;

    void Fill(const VertexClipColor* vertices, size_t vertexCount, const uint32_t* indices,
              size_t indexCount) override;
    void DrawTriangles(uint32_t firstIndex, uint32_t indexCount) override;
    uint64_t GetBytes() const override { return bytes_; }

private:
    BackendCounters& counters_;
    uint32_t names_[2] = {};  // vertices, indices
    uint64_t bytes_ = 0;
};

}  // namespace zavra::render
