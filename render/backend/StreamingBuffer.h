#pragma once
// A vertex and index store refilled every frame: the renderer gathers the
// triangles of many draw commands into it and draws index ranges of it with
// a merged program (the vertices of merged solid fills already in clip space
// and coloured; those of merged gradients with everything the gradient
// programs compute from). Fills rotate over a few GL stores that are
// rewritten in place while large enough, so a frame neither reallocates nor
// waits for draws of the frames before it.
// Created through the RenderBackend and owned by whoever asked for it
// (destroy it before the back end). Frame thread only.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zavra::render {

// A vertex of the merged-fill program: clip-space position and premultiplied
// colour.
struct VertexClipColor {
    float x, y, z, w;
    float r, g, b, a;
};
static_assert(sizeof(VertexClipColor) == 32);

// A vertex of the merged gradient programs: the draw's matrix (columns), the
// shape's position, and the gradient record of its batch (the inverse
// gradient matrix by columns, the two points, the two stop colours, the two
// stop offsets, the radius and the alpha), all as the gradient programs take
// them as uniforms, so that the merged programs compute the same values the
// same way.
struct VertexGradient {
    float mvp[16];
    float x, y;
    float gradInvMatrix[9];
    float points[4];  // p0, p1
    float colors[8];
    float params[4];  // steps[0], steps[1], radius, alpha
};
static_assert(sizeof(VertexGradient) == 43 * 4);

// A vertex of the merged textured programs (glyph quads from the atlas,
// picture tiles): its clip-space position, its texture coordinate, its
// colour as the glyph quads carry it (bytes, read as 0..1) and the alpha
// the separate draw takes as a uniform.
struct VertexClipTexture {
    float x, y, z, w;
    float u, v;
    uint8_t r, g, b, a;
    float alpha;
};
static_assert(sizeof(VertexClipTexture) == 32);

// Where a vertex's attributes lie: location, float count, byte offset.
struct StreamAttribute {
    uint32_t location;
    int32_t components;
    uint32_t offset;
    // Bytes read as 0..1 rather than floats.
    bool normalizedBytes = false;
};
struct StreamLayout {
    uint32_t stride;
    std::span<const StreamAttribute> attributes;
};

// The layouts of the three vertex kinds, at the attribute locations the
// programs bind (ShaderObjectGL).
const StreamLayout& ClipColorLayout();
const StreamLayout& GradientLayout();
const StreamLayout& TexturedLayout();

class StreamingBuffer {
public:
    virtual ~StreamingBuffer() = default;

    // Moves to the next stores and fills them; draws already issued keep
    // reading the ones they were issued from.
    virtual void Fill(const void* vertices, size_t vertexBytes, const uint32_t* indices, size_t indexCount) = 0;
    // Fill in two steps, for a caller that writes the vertices where they
    // are stored instead of copying them there: BeginFill moves to the next
    // stores and gives the vertex store's memory for `vertexBytes` (null
    // when it cannot be had; EndFill is due all the same), EndFill puts the
    // indices in and gives the memory back. False from EndFill: the
    // vertices written are lost, and the stores hold nothing to draw from
    // until the next fill. A nonzero `indicesKey` names the indices: no
    // other indices are ever given under it, so a store that last took
    // indices under the same key already holds them and is not written
    // again (a flight served from the same indices frame after frame).
    virtual void* BeginFill(size_t vertexBytes) = 0;
    virtual bool EndFill(const uint32_t* indices, size_t indexCount, uint64_t indicesKey = 0) = 0;
    // Draws `indexCount` indices from index `firstIndex` of the last fill:
    // triangles, or lines (pairs of indices) when `lines`, with the vertices
    // read as `layout` says.
    virtual void Draw(uint32_t firstIndex, uint32_t indexCount, bool lines, const StreamLayout& layout) = 0;
    // Bytes of all the stores, as allocated.
    virtual uint64_t GetBytes() const = 0;
};

}  // namespace zavra::render
