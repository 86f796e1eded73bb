#pragma once
// One draw call as the renderer queues it: program, uniforms, texture, GPU
// state and geometry. A plain record copied by value; it owns nothing.

#include <cstdint>

#include "render/backend/RenderState.h"

namespace zavra::render {

class ShaderObject;
class TextureObject;
class VertexBufferObject;

// Program id of a command that advances and shows a live movie.
inline constexpr uint8_t kMovieProgramId = 255;

struct DrawCommand {
    // Commands are issued by ascending key; equal keys keep their order.
    uint64_t sortKey = 0;
    uint8_t programId = 0;
    ShaderObject* shader = nullptr;     // null: the program failed, the command is skipped
    const void* uniforms = nullptr;     // the program's parameter record
    TextureObject* texture = nullptr;
    RenderState state;
    void* movie = nullptr;              // for kMovieProgramId
    VertexBufferObject* vertexBuffer = nullptr;
    uint32_t primitive = 2;             // 2 triangles, anything else lines
    uint32_t vertexOffset = 0;          // bytes
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;            // 0 draws nothing
    // Where the renderer gathered the command's vertices for a merged draw:
    // an index range of its gathered indices; none when mergedCount is 0.
    uint32_t mergedFirst = 0;
    uint32_t mergedCount = 0;
};

}  // namespace zavra::render
