/*
 * Copies the geometry of draw commands out of the meshes their vertex buffers keep into vertex and
 * index streams shared by many draws. CanMerge or CanMergeTextured has to accept a command before
 * Append or AppendTextured gets it, as these read its mesh and uniforms without asking again. An
 * append checks its ranges before it writes and gives back the span of the indices it added.
 * Reorder and Rearrange then lay the indices out anew while the vertices stay where they are, and
 * Clear empties the streams for the next round.
 */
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
    // The uniforms come as untyped memory that starts with a layout number. Comparing it with that
    // of a default record tells whether Append may read the block as TextCanvasUniforms.
    if (command.uniforms == nullptr || *static_cast<const int32_t*>(command.uniforms) != TextCanvasUniforms().layout)
        return false;
    return command.vertexBuffer != nullptr && command.vertexBuffer->GetKeptMesh() != nullptr &&
           command.indexCount != 0;
}

bool DrawMerger::CanMergeTextured(const DrawCommand& command) {
    if (command.programId != ProgramId::TextSampler && command.programId != ProgramId::Image) return false;
    if (command.primitive != Primitive::Triangles || command.texture == nullptr) return false;
    if (command.shader == nullptr || !command.shader->IsValid() || command.uniforms == nullptr) return false;
    const int32_t layout = *static_cast<const int32_t*>(command.uniforms);
    if (command.programId == ProgramId::TextSampler) {
        const auto& record = *static_cast<const TextSamplerUniforms*>(command.uniforms);
        if (layout != TextSamplerUniforms().layout || record.textureUnit != 0) return false;
    } else {
        const auto& record = *static_cast<const ImageUniforms*>(command.uniforms);
        if (layout != ImageUniforms().layout || record.textureUnit != 0) return false;
    }
    const MeshData* mesh = command.vertexBuffer != nullptr ? command.vertexBuffer->GetKeptMesh() : nullptr;
    // WriteTextured steps through the vertices by a fixed number of floats, so a mesh with another
    // vertex size would be read out of step.
    return mesh != nullptr && mesh->vertexSize == SourceFloats(command.programId) * sizeof(float) &&
           command.indexCount != 0;
}

void DrawMerger::Clear() {
    // The pass number moves on only if something was appended, so clearing twice in a row advances
    // it once at most.
    if (appended_) ++pass_;
    appended_ = false;
    solidWritten_ = false;
    vertices_.Clear();
    gradientVertices_.Clear();
    texturedVertices_.Clear();
    for (Buffer<uint32_t>& indices : indices_) indices.Clear();
    reordered_ = false;
}

// Folds the draw's alpha into the colour's own and scales red, green and blue by the product.
// Colour (1, 0.5, 0, 0.5) with alpha 0.5 has a = 0.25 and gives (0.25, 0.125, 0, 0.25).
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
    // Added in 64 bits, so a large first index and count cannot wrap round to a small sum and
    // pass.
    if (uint64_t(command.firstIndex) + command.indexCount > meshIndices) return false;
    const uint16_t* source = reinterpret_cast<const uint16_t*>(mesh.indexBytes.data()) + command.firstIndex;
    // Only the vertices between the lowest and highest index used are taken: indices 10, 11, 12,
    // 12, 11, 13 need four vertices, 10 to 13. The range must not be empty, which CanMerge ensures
    // by refusing an index count of 0.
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

// Works as Append does, but for textured vertices, whose size comes from the mesh. On success
// `source` and `vertexCount`, where given, tell which kept vertices were copied; on refusal they
// are left untouched.
bool DrawMerger::AppendTextured(const DrawCommand& command, Span& span, const float** source,
                                uint32_t* vertexCount) {
    const MeshData& mesh = *command.vertexBuffer->GetKeptMesh();
    const uint32_t vertexBytes = mesh.vertexSize;
    const uint64_t meshIndices = mesh.indexBytes.size() / sizeof(uint16_t);
    const uint64_t meshVertices = mesh.vertexBytes.size() / vertexBytes;
    if (command.vertexOffset % vertexBytes != 0) return false;
    if (uint64_t(command.firstIndex) + command.indexCount > meshIndices) return false;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.indexBytes.data()) + command.firstIndex;
    const auto [low, high] = std::minmax_element(indices, indices + command.indexCount);
    const uint64_t base = command.vertexOffset / vertexBytes;
    if (base + *high >= meshVertices) return false;
    const auto* kept = reinterpret_cast<const float*>(mesh.vertexBytes.data() + (base + *low) * vertexBytes);
    const uint32_t count = uint32_t(*high - *low) + 1;
    // Taken before Grow, which changes the size: this is where the new vertices begin.
    const auto first = static_cast<uint32_t>(texturedVertices_.Size());
    WriteTextured(command.uniforms, kept, count, texturedVertices_.Grow(count));
    // The shift from mesh index to stream index. With 100 vertices already there and a lowest
    // index of 10 it is 90, so index 12 becomes 102, the third vertex copied.
    span = AppendIndices(kTextured, indices, command.indexCount, first - *low);
    if (source != nullptr) *source = kept;
    if (vertexCount != nullptr) *vertexCount = count;
    return true;
}

// Glyph and image records both start with their layout number, so it can be read before the
// record's type is known.
bool DrawMerger::IsGlyphRecord(const void* record) {
    return *static_cast<const int32_t*>(record) == TextSamplerUniforms().layout;
}

// Applies the record's matrix and alpha to each vertex, so draws that differ in them can share one
// stream. Both casts below are made, but only the one that fits the record is read.
void DrawMerger::WriteTextured(const void* record, const float* source, uint32_t vertexCount,
                               VertexClipTexture* out) {
    const bool glyphs = IsGlyphRecord(record);
    const auto* text = static_cast<const TextSamplerUniforms*>(record);
    const auto* image = static_cast<const ImageUniforms*>(record);
    // The matrix and alpha read once (see WriteSolid).
    float m[16];
    std::memcpy(m, glyphs ? text->mvp : image->mvp, sizeof m);
    const float alpha = glyphs ? text->alpha : image->alpha;
    const uint32_t floats = glyphs ? 5 : 4;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float* at = source + floats * i;
        float pos[2] = {at[0], at[1]};
        float texcoord[2] = {at[2], at[3]};
        if (glyphs) {
            // The fifth float of a glyph vertex is really four colour bytes, so they are copied as
            // they are, not converted.
            std::memcpy(&out[i].r, at + 4, 4);
        } else {
            // The image program's vertex stage: the quad clipped to the box
            // by moving its vertices, the texture coordinates moving with
            // them; GLSL's max(x, y) and min(x, y) give y when x < y and
            // when y < x.
            for (int c = 0; c < 2; ++c) {
                // With a lower bound of 2 and a minimum scale of 0.1, a vertex at 0 with
                // coordinate 0 moves to 2 and 0.2. With an upper bound of 8 and a maximum scale of
                // 0.1, one at 10 with coordinate 1 moves back to 8 and 0.8. A vertex inside the
                // box keeps both values.
                const float t = at[c] < image->clipMins[c] ? image->clipMins[c] : at[c];
                const float uv = at[2 + c] + (t - at[c]) * image->uvScaleMin[c];
                pos[c] = image->clipMaxs[c] < t ? image->clipMaxs[c] : t;
                texcoord[c] = uv + (pos[c] - t) * image->uvScaleMax[c];
            }
            // An image has no colour per vertex, so each channel is set to full.
            out[i].r = out[i].g = out[i].b = out[i].a = 255;
        }
        float clip[4];
        ToClip(m, pos[0], pos[1], clip);
        std::memcpy(&out[i].x, clip, sizeof clip);
        out[i].u = texcoord[0];
        out[i].v = texcoord[1];
        out[i].alpha = alpha;
    }
}

void DrawMerger::WriteGradient(const VertexGradient& model, const float* positions, uint32_t vertexCount,
                               VertexGradient* out) {
    for (uint32_t i = 0; i < vertexCount; ++i) {
        // The whole model goes first, since copying it after the position would overwrite x and y.
        out[i] = model;
        out[i].x = positions[2 * i];
        out[i].y = positions[2 * i + 1];
    }
}

// Packs the ranges of each stream from 0 in the order given; `moved` receives the new start of
// each range, in step with `order`. For one stream, ranges (first 6, count 3) and (first 0, count
// 6) move to 0 and 3. The counts naming a stream must not add up to more than it holds.
void DrawMerger::Rearrange(std::span<const Range> order, std::vector<uint32_t>& moved) {
    uint32_t next[kStreamCount] = {};
    std::span<const uint32_t> from[kStreamCount];
    for (int stream = 0; stream < kStreamCount; ++stream) {
        from[stream] = GetIndices(static_cast<Stream>(stream));
        rearranged_[stream].Resize(from[stream].size());
    }
    moved.clear();
    for (const Range& range : order) {
        std::memcpy(rearranged_[range.stream].Data() + next[range.stream], from[range.stream].data() + range.first,
                    range.count * sizeof(uint32_t));
        moved.push_back(next[range.stream]);
        next[range.stream] += range.count;
    }
    for (int stream = 0; stream < kStreamCount; ++stream) {
        // A stream no range names keeps its order.
        if (next[stream] == 0 && !from[stream].empty()) {
            // Copied even though nothing moves, because the swap below puts this buffer in place
            // for every stream.
            std::memcpy(rearranged_[stream].Data(), from[stream].data(), from[stream].size_bytes());
        }
        std::swap(ordered_[stream], rearranged_[stream]);
    }
    reordered_ = true;
}

// Lays the merged indices out in the order the commands will be drawn, `order` holding positions
// in `commands`. Commands with (first 0, count 6) and (first 6, count 3), drawn second one first,
// end with mergedFirst 3 and 0. It reads from the indices as appended, so mergedFirst must still
// be the place the append gave.
void DrawMerger::Reorder(std::vector<DrawCommand>& commands, const std::vector<uint32_t>& order) {
    uint32_t next[kStreamCount] = {};
    for (int stream = 0; stream < kStreamCount; ++stream) ordered_[stream].Resize(indices_[stream].Size());
    for (uint32_t i : order) {
        DrawCommand& command = commands[i];
        // A command that was not merged has no indices in the streams and keeps its fields.
        if (command.mergedCount == 0) continue;
        const Stream stream = StreamOf(command.programId);
        std::memcpy(ordered_[stream].Data() + next[stream], indices_[stream].Data() + command.mergedFirst,
                    command.mergedCount * sizeof(uint32_t));
        // Changed only after the copy above, which needs the old place.
        command.mergedFirst = next[stream];
        next[stream] += command.mergedCount;
    }
    reordered_ = true;
}

}  // namespace zavra::render
