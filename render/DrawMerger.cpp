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
    if (appended_) ++pass_;
    appended_ = false;
    solidWritten_ = false;
    vertices_.Clear();
    gradientVertices_.Clear();
    for (Buffer<uint32_t>& indices : indices_) indices.Clear();
    reordered_ = false;
}

void DrawMerger::Premultiply(const float* color, float alpha, float (&premultiplied)[4]) {
    const float a = color[3] * alpha;
    premultiplied[0] = color[0] * a;
    premultiplied[1] = color[1] * a;
    premultiplied[2] = color[2] * a;
    premultiplied[3] = a;
}

bool DrawMerger::Append(const DrawCommand& command, Span& span, const float** appended) {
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
    float premultiplied[4];
    Premultiply(u.color, u.alpha, premultiplied);
    const auto* positions = reinterpret_cast<const float*>(mesh.vertexBytes.data() + (base + *low) * kPositionBytes);
    span = AppendSolid(u.mvp, premultiplied, positions, uint32_t(*high - *low) + 1, source, command.indexCount, *low);
    if (appended != nullptr) *appended = positions;
    return true;
}

DrawMerger::Span DrawMerger::AppendSolid(const float* mvp, const float (&premultiplied)[4], const float* positions,
                                         uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                         uint32_t indexBase) {
    const size_t first = vertices_.Size();
    WriteSolid(mvp, premultiplied, positions, vertexCount, vertices_.Grow(vertexCount));
    solidWritten_ = true;
    return AppendIndices(kSolid, indices, indexCount, static_cast<uint32_t>(first) - indexBase);
}

void DrawMerger::WriteGradient(const VertexGradient& model, const float* positions, uint32_t vertexCount,
                               VertexGradient* out) {
    for (uint32_t i = 0; i < vertexCount; ++i) {
        out[i] = model;
        out[i].x = positions[2 * i];
        out[i].y = positions[2 * i + 1];
    }
}

DrawMerger::Span DrawMerger::AppendIndices(Stream stream, const uint16_t* indices, uint32_t indexCount,
                                           uint32_t shift) {
    Buffer<uint32_t>& buffer = indices_[stream];
    appended_ = true;
    const Span span{static_cast<uint32_t>(buffer.Size()), indexCount};
    uint32_t* target = buffer.Grow(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i) target[i] = indices[i] + shift;
    return span;
}

void DrawMerger::Reorder(std::vector<DrawCommand>& commands, const std::vector<uint32_t>& order) {
    uint32_t next[kStreamCount] = {};
    for (int stream = 0; stream < kStreamCount; ++stream) ordered_[stream].Resize(indices_[stream].Size());
    for (uint32_t i : order) {
        DrawCommand& command = commands[i];
        if (command.mergedCount == 0) continue;
        const Stream stream = StreamOf(command.programId);
        std::memcpy(ordered_[stream].Data() + next[stream], indices_[stream].Data() + command.mergedFirst,
                    command.mergedCount * sizeof(uint32_t));
        command.mergedFirst = next[stream];
        next[stream] += command.mergedCount;
    }
    reordered_ = true;
}

}  // namespace zavra::render
