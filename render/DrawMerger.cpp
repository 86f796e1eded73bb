#include "render/DrawMerger.h"

#include <algorithm>
#include <cstring>

#include "render/backend/MeshData.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/UniformLayouts.h"
#include "render/backend/VertexBufferObject.h"

namespace zavra::render {
namespace {

constexpr uint32_t kPositionBytes = 8;  // two floats per kept vertex

// The program's own arithmetic, in its order and in single precision:
// u_mvp_matrix * vec4(x, y, 0, 1), then colour.a * alpha and colour.rgb
// times that. Equal operations on equal floats round equally, which keeps
// the merged pixels equal to the separate ones.
void ToClip(const float* m, const float (&premultiplied)[4], float x, float y, VertexClipColor& v) {
    v.x = m[0] * x + m[4] * y + m[12];
    v.y = m[1] * x + m[5] * y + m[13];
    v.z = m[2] * x + m[6] * y + m[14];
    v.w = m[3] * x + m[7] * y + m[15];
    v.r = premultiplied[0];
    v.g = premultiplied[1];
    v.b = premultiplied[2];
    v.a = premultiplied[3];
}

}  // namespace

bool DrawMerger::CanMerge(const DrawCommand& command) {
    if (command.programId != ProgramId::TextCanvas) return false;
    if (command.primitive != Primitive::Triangles && command.primitive != Primitive::Lines) return false;
    if (command.shader == nullptr || !command.shader->IsValid() || command.texture != nullptr) return false;
    if (command.uniforms == nullptr || *static_cast<const int32_t*>(command.uniforms) != TextCanvasUniforms().layout)
        return false;
    return command.vertexBuffer != nullptr && command.vertexBuffer->GetKeptMesh() != nullptr &&
           command.indexCount != 0;
}

void DrawMerger::Clear() {
    vertices_.clear();
    indices_.clear();
    reordered_ = false;
}

bool DrawMerger::Append(const DrawCommand& command, Span& span) {
    const MeshData& mesh = *command.vertexBuffer->GetKeptMesh();
    const uint64_t meshIndices = mesh.indexBytes.size() / sizeof(uint16_t);
    const uint64_t meshVertices = mesh.vertexBytes.size() / kPositionBytes;
    if (mesh.vertexSize != kPositionBytes || command.vertexOffset % kPositionBytes != 0) return false;
    if (uint64_t(command.firstIndex) + command.indexCount > meshIndices) return false;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(mesh.indexBytes.data()) + command.firstIndex;
    const auto [low, high] = std::minmax_element(source, source + command.indexCount);
    const uint64_t base = command.vertexOffset / kPositionBytes;
    if (base + *high >= meshVertices) return false;

    const auto& u = *static_cast<const TextCanvasUniforms*>(command.uniforms);
    const float a = u.color[3] * u.alpha;
    const float premultiplied[4] = {u.color[0] * a, u.color[1] * a, u.color[2] * a, a};
    const size_t first = vertices_.size();
    const size_t count = size_t(*high - *low) + 1;
    vertices_.resize(first + count);
    VertexClipColor* out = vertices_.data() + first;
    const uint8_t* positions = mesh.vertexBytes.data() + (base + *low) * kPositionBytes;
    for (size_t i = 0; i < count; ++i) {
        float xy[2];
        std::memcpy(xy, positions + i * kPositionBytes, sizeof(xy));
        ToClip(u.mvp, premultiplied, xy[0], xy[1], out[i]);
    }
    span.firstIndex = static_cast<uint32_t>(indices_.size());
    span.indexCount = command.indexCount;
    indices_.resize(indices_.size() + command.indexCount);
    uint32_t* target = indices_.data() + span.firstIndex;
    const uint32_t shift = static_cast<uint32_t>(first) - *low;
    for (uint32_t i = 0; i < command.indexCount; ++i) target[i] = source[i] + shift;
    return true;
}

void DrawMerger::Reorder(std::vector<DrawCommand>& commands, const std::vector<uint32_t>& order) {
    ordered_.resize(indices_.size());
    uint32_t next = 0;
    for (uint32_t i : order) {
        DrawCommand& command = commands[i];
        if (command.mergedCount == 0) continue;
        std::memcpy(ordered_.data() + next, indices_.data() + command.mergedFirst,
                    command.mergedCount * sizeof(uint32_t));
        command.mergedFirst = next;
        next += command.mergedCount;
    }
    reordered_ = true;
}

}  // namespace zavra::render
