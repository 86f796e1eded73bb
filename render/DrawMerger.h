#pragma once
// Gathers the triangles and lines of solid-colour and two-stop gradient
// draw commands, and the glyph quads and picture tiles of textured ones,
// into three streams, one per vertex kind: a solid command's
// vertices are taken from the mesh its vertex buffer keeps, moved to clip
// space by its matrix and coloured as the text canvas program would colour
// them; a gradient command's carry its matrix and gradient record for the
// merged gradient programs; a textured command's are moved to clip space
// as the text sampler and image programs move them, with their texture
// coordinates and the alpha of its record. Consecutive commands of one program sharing a
// state then become one draw with the same pixels. The renderer appends a
// command when it is queued (its mesh and matrix are then fresh in the
// cache) and, should the commands need sorting, puts the index ranges in
// draw order. Used by Renderer; frame thread only. Owns its scratch arrays,
// kept between frames.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "render/backend/DrawCommand.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/StreamingBuffer.h"

namespace zavra::render {

class DrawMerger {
public:
    // Where a command's vertices landed in the gathered indices.
    struct Span {
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };

    // The three streams: vertices of VertexClipColor, of VertexGradient and
    // of VertexClipTexture.
    enum Stream { kSolid = 0, kGradient = 1, kTextured = 2, kStreamCount = 3 };
    // The stream of a merged command of the program.
    static Stream StreamOf(uint8_t programId) {
        if (programId == ProgramId::TextCanvas) return kSolid;
        if (programId == ProgramId::TextSampler || programId == ProgramId::Image) return kTextured;
        return kGradient;
    }
    // True for the programs whose draws can be gathered: the text canvas
    // program, the linear and radial gradient programs, the text sampler
    // and the image program (not the one with a colour transform).
    static bool IsMergedProgram(int32_t programId) {
        return programId == ProgramId::TextCanvas || programId == ProgramId::LinearGradient ||
               programId == ProgramId::RadialGradient || programId == ProgramId::TextSampler ||
               programId == ProgramId::Image;
    }

    // True for a command of the text canvas program with its uniform
    // record, drawing triangles or lines of a buffer that keeps its mesh.
    static bool CanMerge(const DrawCommand& command);
    // True for a command of the text sampler or image program with its
    // uniform record and a texture, drawing triangles of a buffer that keeps
    // its mesh (glyph quads, or picture tiles).
    static bool CanMergeTextured(const DrawCommand& command);
    // The floats a kept vertex of the program's meshes takes (the glyph
    // quads' colour bytes in one of them).
    static uint32_t SourceFloats(uint8_t programId) { return programId == ProgramId::TextSampler ? 5 : 4; }

    // Empties the streams, which starts a new pass when anything was
    // appended since the last Clear. The streams' memory keeps what the
    // ended pass wrote until the new one writes over it.
    void Clear();

    // Where the solid stream stands: its pass and its next vertex and index.
    struct Cursor {
        uint64_t pass = 0;  // 0: nowhere
        uint32_t vertex = 0;
        uint32_t index = 0;
    };
    Cursor GetSolidCursor() const {
        return {pass_, static_cast<uint32_t>(vertices_.Size()), static_cast<uint32_t>(indices_[kSolid].Size())};
    }
    // True when the solid stream stands where `at` stood in the pass before
    // this one (its memory past that point, written in that pass, has not
    // been written or moved since): what was appended there then can be
    // taken again with KeepSolid instead of appended anew.
    bool HoldsFromLastPass(const Cursor& at) const {
        return at.pass != 0 && at.pass + 1 == pass_ && at.vertex == vertices_.Size() &&
               at.index == indices_[kSolid].Size() && !vertices_.Moved() && !indices_[kSolid].Moved();
    }
    // Takes the next `vertexCount` vertices and `indexCount` indices of the
    // solid stream as they are (see HoldsFromLastPass); returns where the
    // indices lie.
    Span KeepSolid(uint32_t vertexCount, uint32_t indexCount) {
        vertices_.Grow(vertexCount);
        const Span span{static_cast<uint32_t>(indices_[kSolid].Size()), indexCount};
        indices_[kSolid].Grow(indexCount);
        appended_ = true;
        return span;
    }
    // The vertices in the gradient and textured streams so far.
    uint32_t GetGradientVertexCount() const { return static_cast<uint32_t>(gradientVertices_.Size()); }
    uint32_t GetTexturedVertexCount() const { return static_cast<uint32_t>(texturedVertices_.Size()); }
    // What the solid stream holds, for the uploader: the pass, its sizes,
    // whether it was reordered, whether anything was written this pass.
    struct SolidContents {
        uint64_t pass = 0;
        size_t vertices = 0;
        size_t indices = 0;
        bool reordered = false;
    };
    SolidContents GetSolidContents() const {
        return {pass_, vertices_.Size(), indices_[kSolid].Size(), reordered_};
    }
    // True when the solid stream holds exactly what it held as `last` in the
    // pass before: nothing written since, nothing reordered, the same sizes.
    bool IsSolidAsIn(const SolidContents& last) const {
        return last.pass != 0 && last.pass + 1 == pass_ && !solidWritten_ && !reordered_ && !last.reordered &&
               last.vertices == vertices_.Size() && last.indices == indices_[kSolid].Size();
    }
    // Appends the command's vertices and indices and says where; false, with
    // nothing appended, when its index range or indices lie outside its mesh.
    // `positions`, when given, receives where the positions of the vertices
    // appended lie in the mesh.
    bool Append(const DrawCommand& command, Span& span, const float** positions = nullptr);
    // Appends a command that CanMergeTextured, as Append does; `source` and
    // `vertexCount`, when given, receive its kept vertices (SourceFloats
    // floats each) and their count.
    bool AppendTextured(const DrawCommand& command, Span& span, const float** source = nullptr,
                        uint32_t* vertexCount = nullptr);
    // The vertices AppendTextured writes for kept vertices of a command
    // whose uniform record is `record` (that of the text sampler or of the
    // image program), into `out`: the program's own arithmetic in its order
    // and in single precision (the picture's clipping to its box, then
    // u_mvp_matrix * vec4(x, y, 0, 1) as WriteSolid computes it).
    // Whether a textured command's uniform record is the text sampler's
    // (else the image program's): its layout tells.
    static bool IsGlyphRecord(const void* record);
    static void WriteTextured(const void* record, const float* source, uint32_t vertexCount,
                              VertexClipTexture* out);
    // Appends `vertexCount` positions (x, y pairs) moved by the column-major
    // matrix `mvp` and coloured `premultiplied`, and the indices, each minus
    // `indexBase` naming one of those positions (the caller has checked
    // that they do). Returns where the indices landed.
    // (Inline: it takes every solid item of a frame.)
    Span AppendSolid(const float* mvp, const float (&premultiplied)[4], const float* positions, uint32_t vertexCount,
                     const uint16_t* indices, uint32_t indexCount, uint32_t indexBase) {
        const size_t first = vertices_.Size();
        WriteSolid(mvp, premultiplied, positions, vertexCount, vertices_.Grow(vertexCount));
        solidWritten_ = true;
        return AppendIndices(kSolid, indices, indexCount, static_cast<uint32_t>(first) - indexBase);
    }
    // The colour the text canvas program paints with `color` at `alpha`.
    static void Premultiply(const float* color, float alpha, float (&premultiplied)[4]);
    // The vertices AppendSolid writes for the positions, into `out`: the
    // text canvas program's own arithmetic, in its order and in single
    // precision (u_mvp_matrix * vec4(x, y, 0, 1), and the colour), which
    // keeps the merged pixels equal to the separate ones.
    static void WriteSolid(const float* mvp, const float (&premultiplied)[4], const float* positions,
                           uint32_t vertexCount, VertexClipColor* out) {
        // The matrix and colour read once: the stores into `out` are floats,
        // which the compiler must otherwise assume may overwrite them.
        float m[16];
        std::memcpy(m, mvp, sizeof m);
        float colour[4];
        std::memcpy(colour, premultiplied, sizeof colour);
        for (uint32_t i = 0; i < vertexCount; ++i) {
            float clip[4];
            ToClip(m, positions[2 * i], positions[2 * i + 1], clip);
            std::memcpy(&out[i].x, clip, sizeof clip);
            std::memcpy(&out[i].r, colour, sizeof colour);
        }
    }
    // u_mvp_matrix * vec4(x, y, 0, 1) as the programs compute it, in single
    // precision: x, y, z and w alike, which the compiler does four at once.
    static void ToClip(const float (&m)[16], float x, float y, float (&clip)[4]) {
        for (int row = 0; row < 4; ++row) clip[row] = m[row] * x + m[4 + row] * y + m[12 + row];
    }
    // The vertex AppendGradient writes for every position, its own position
    // left at 0, 0.
    template <typename Gradient>
    static VertexGradient GradientModel(const float* mvp, const Gradient& record, float alpha);
    // The model at each position, into `out`.
    static void WriteGradient(const VertexGradient& model, const float* positions, uint32_t vertexCount,
                              VertexGradient* out);
    // Appends the positions as vertices of the gradient stream, each with
    // the matrix and the record of a linear or radial gradient (its
    // matrix and alpha ignored: `mvp` and `alpha` are used), and the
    // indices as AppendSolid does.
    template <typename Gradient>
    Span AppendGradient(const float* mvp, const Gradient& record, float alpha, const float* positions,
                        uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t indexBase);
    // Puts the gathered index ranges of the commands in the given order (the
    // commands' mergedFirst/mergedCount) one after the other and moves each
    // command's mergedFirst to its new place.
    void Reorder(std::vector<DrawCommand>& commands, const std::vector<uint32_t>& order);

    std::span<const VertexClipColor> GetVertices() const { return vertices_.View(); }
    std::span<const VertexGradient> GetGradientVertices() const { return gradientVertices_.View(); }
    std::span<const VertexClipTexture> GetTexturedVertices() const { return texturedVertices_.View(); }
    // A stream's indices in draw order: as appended, or as last reordered.
    std::span<const uint32_t> GetIndices(Stream stream = kSolid) const {
        return reordered_ ? ordered_[stream].View() : indices_[stream].View();
    }
    bool IsEmpty() const {
        return indices_[kSolid].Size() == 0 && indices_[kGradient].Size() == 0 && indices_[kTextured].Size() == 0;
    }
    // Puts the index ranges in the order given, each range of its stream
    // after the ranges of that stream before it, and writes where each
    // landed into `moved` (one per range).
    struct Range {
        Stream stream;
        uint32_t first;
        uint32_t count;
    };
    void Rearrange(std::span<const Range> order, std::vector<uint32_t>& moved);

private:
    // A growing array of plain values that, unlike a vector, leaves new
    // elements unwritten until the caller fills them.
    template <typename T>
    class Buffer {
    public:
        // Room for `count` more; returns where they go.
        T* Grow(size_t count) {
            if (size_ + count > capacity_) {
                Reserve(std::max(size_ + count, capacity_ * 2));
                moved_ = true;
            }
            T* at = data_.get() + size_;
            size_ += count;
            return at;
        }
        void Resize(size_t size) {
            if (size > capacity_) Reserve(size);
            size_ = size;
        }
        void Clear() {
            size_ = 0;
            moved_ = false;
        }
        size_t Size() const { return size_; }
        // Whether the elements moved to a larger block since Clear (which
        // keeps only those before the end).
        bool Moved() const { return moved_; }
        T* Data() { return data_.get(); }
        std::span<const T> View() const { return {data_.get(), size_}; }

    private:
        void Reserve(size_t capacity) {
            std::unique_ptr<T[]> grown(new T[capacity]);
            if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        std::unique_ptr<T[]> data_;
        size_t size_ = 0;
        size_t capacity_ = 0;
        bool moved_ = false;
    };

    Span AppendIndices(Stream stream, const uint16_t* indices, uint32_t indexCount, uint32_t shift) {
        Buffer<uint32_t>& buffer = indices_[stream];
        appended_ = true;
        const Span span{static_cast<uint32_t>(buffer.Size()), indexCount};
        uint32_t* target = buffer.Grow(indexCount);
        for (uint32_t i = 0; i < indexCount; ++i) target[i] = indices[i] + shift;
        return span;
    }

    Buffer<VertexClipColor> vertices_;
    Buffer<VertexGradient> gradientVertices_;
    Buffer<VertexClipTexture> texturedVertices_;
    Buffer<uint32_t> indices_[kStreamCount];
    Buffer<uint32_t> ordered_[kStreamCount];
    Buffer<uint32_t> rearranged_[kStreamCount];
    bool reordered_ = false;
    uint64_t pass_ = 1;
    bool appended_ = false;
    bool solidWritten_ = false;
};

template <typename Gradient>
VertexGradient DrawMerger::GradientModel(const float* mvp, const Gradient& record, float alpha) {
    VertexGradient model;
    std::memcpy(model.mvp, mvp, sizeof(model.mvp));
    model.x = model.y = 0.0f;
    std::memcpy(model.gradInvMatrix, record.gradInvMatrix, sizeof(model.gradInvMatrix));
    std::memcpy(model.points, record.p0, sizeof(record.p0));
    std::memcpy(model.points + 2, record.p1, sizeof(record.p1));
    std::memcpy(model.colors, record.colors, sizeof(model.colors));
    model.params[0] = record.steps[0];
    model.params[1] = record.steps[1];
    if constexpr (requires { record.radius; }) {
        model.params[2] = record.radius;
    } else {
        model.params[2] = 0.0f;
    }
    model.params[3] = alpha;
    return model;
}

template <typename Gradient>
DrawMerger::Span DrawMerger::AppendGradient(const float* mvp, const Gradient& record, float alpha,
                                            const float* positions, uint32_t vertexCount, const uint16_t* indices,
                                            uint32_t indexCount, uint32_t indexBase) {
    const auto first = static_cast<uint32_t>(gradientVertices_.Size());
    WriteGradient(GradientModel(mvp, record, alpha), positions, vertexCount, gradientVertices_.Grow(vertexCount));
    return AppendIndices(kGradient, indices, indexCount, first - indexBase);
}

}  // namespace zavra::render
