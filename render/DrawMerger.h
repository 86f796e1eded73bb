#pragma once
// Gathers the triangles and lines of solid-colour draw commands into one
// streaming buffer: each command's vertices are taken from the mesh its
// vertex buffer keeps, moved to clip space by its matrix and coloured as the
// text canvas program would colour them, so that consecutive commands
// sharing a state become one draw with the same pixels. The renderer
// appends a command when it is queued (its mesh and matrix are then fresh in
// the cache) and, once the commands are sorted, puts the index ranges in
// draw order. Used by Renderer; frame thread only. Owns its scratch arrays,
// kept between frames.

#include <cstdint>
#include <vector>

#include "render/backend/DrawCommand.h"
#include "render/backend/StreamingBuffer.h"

namespace zavra::render {

class DrawMerger {
public:
    // Where a command's vertices landed in the gathered indices.
    struct Span {
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    // True for a command of the text canvas program with its uniform
    // record, drawing triangles or lines of a buffer that keeps its mesh.
    static bool CanMerge(const DrawCommand& command);

    void Clear();
    // Appends the command's vertices and indices and says where; false, with
    // nothing appended, when its index range or indices lie outside its mesh.
    bool Append(const DrawCommand& command, Span& span);
    // Puts the gathered index ranges of the commands in the given order (the
    // commands' mergedFirst/mergedCount) one after the other and moves each
    // command's mergedFirst to its new place.
    void Reorder(std::vector<DrawCommand>& commands, const std::vector<uint32_t>& order);

    const std::vector<VertexClipColor>& GetVertices() const { return vertices_; }
    // The indices in draw order: as appended, or as last reordered.
    const std::vector<uint32_t>& GetIndices() const { return reordered_ ? ordered_ : indices_; }

private:
    std::vector<VertexClipColor> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<uint32_t> ordered_;
    bool reordered_ = false;
};

}  // namespace zavra::render
