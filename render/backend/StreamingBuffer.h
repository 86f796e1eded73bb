#pragma once
// A vertex and index store refilled every frame: the renderer gathers the
// triangles of many draw commands into it, already in clip space and
// coloured, and draws index ranges of it with the merged-fill program.
// Fills rotate over a few GL stores that are rewritten in place while large
// enough, so a frame neither reallocates nor waits for draws of the frames
// before it.
// Created through the RenderBackend and owned by whoever asked for it
// (destroy it before the back end). Frame thread only.

#include <cstddef>
#include <cstdint>

namespace zavra::render {

// A vertex of the merged-fill program: clip-space position and premultiplied
// colour.
struct VertexClipColor {
    float x, y, z, w;
    float r, g, b, a;
};
static_assert(sizeof(VertexClipColor) == 32);

class StreamingBuffer {
public:
    virtual ~StreamingBuffer() = default;

    // Moves to the next stores and fills them; draws already issued keep
    // reading the ones they were issued from.
    virtual void Fill(const VertexClipColor* vertices, size_t vertexCount, const uint32_t* indices,
                      size_t indexCount) = 0;
    // Draws `indexCount` indices from index `firstIndex` of the last fill:
    // triangles, or lines (pairs of indices) when `lines`.
    virtual void Draw(uint32_t firstIndex, uint32_t indexCount, bool lines) = 0;
    // Bytes of all the stores, as allocated.
    virtual uint64_t GetBytes() const = 0;
};

}  // namespace zavra::render
