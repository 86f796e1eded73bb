#pragma once
// Gathers the triangles of solid-fill draw commands into one streaming
// buffer: each command's vertices are taken from the mesh its vertex buffer
// keeps, moved to clip space by its matrix and coloured as the text canvas
// program would colour them, so that consecutive commands sharing a state
// become one draw with the same pixels. Used by Renderer::FlushDrawCommands;
// frame thread only. Owns its scratch arrays, kept between frames.

#include <cstdint>
#include <vector>

#include "render/backend/DrawCommand.h"
#include "render/backend/StreamingBuffer.h"

namespace zavra::render {

class DrawMerger {
public:
    // Where a command's triangles landed in the gathered indices.
    struct Span {
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    // True for a command of the text canvas program with its uniform
    // record, drawing triangles of a buffer that keeps its mesh.
    static bool CanMerge(const DrawCommand& command);

    void Clear();
    // Appends the command's triangles and says where; false, with nothing
    // appended, when its index range or indices lie outside its mesh.
    bool Append(const DrawCommand& command, Span& span);

    const std::vector<VertexClipColor>& GetVertices() const { return vertices_; }
    const std::vector<uint32_t>& GetIndices() const { return indices_; }

private:
    std::vector<VertexClipColor> vertices_;
    std::vector<uint32_t> indices_;
};

}  // namespace zavra::render
