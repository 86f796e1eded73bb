/*
 * Streams vertices and indices to GL through a ring of buffer pairs, with `current_` naming the
 * pair that was filled last. A fill, either Fill or BeginFill followed by EndFill, first advances
 * `current_`, then writes into that pair; Draw reads the same pair, so the data must be filled
 * before it is drawn. The layouts built here tell Draw how to find each attribute inside a vertex.
 */
#include "render/backend/StreamingBufferGL.h"

#include <cstddef>

#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/RenderBackendGL.h"

namespace zavra::render {
namespace {

// The attribute locations the programs bind (ShaderObjectGL).
constexpr uint32_t kPositionAttribute = 0;
constexpr uint32_t kColorAttribute = 1;
constexpr uint32_t kTexcoordAttribute = 2;
constexpr uint32_t kMatrixAttribute = 3;  // four columns: 3 to 6
constexpr uint32_t kGradientMatrixAttribute = 7;  // three columns: 7 to 9
constexpr uint32_t kPointsAttribute = 10;
constexpr uint32_t kSecondColorAttribute = 11;
// Four floats in a gradient vertex, but only the alpha in a textured one.
constexpr uint32_t kParamsAttribute = 12;

constexpr StreamAttribute kClipColorAttributes[] = {
    {kPositionAttribute, 4, offsetof(VertexClipColor, x)},
    {kColorAttribute, 4, offsetof(VertexClipColor, r)},
};

// GL takes a matrix attribute as one vector per column at consecutive locations, so the 4x4
// columns lie 16 bytes apart and the 3x3 columns 12. `colors` holds both stops: the first goes to
// the common colour location, the second, 16 bytes on, to its own.
constexpr StreamAttribute kGradientAttributes[] = {
    {kMatrixAttribute, 4, offsetof(VertexGradient, mvp)},
    {kMatrixAttribute + 1, 4, offsetof(VertexGradient, mvp) + 16},
    {kMatrixAttribute + 2, 4, offsetof(VertexGradient, mvp) + 32},
    {kMatrixAttribute + 3, 4, offsetof(VertexGradient, mvp) + 48},
    {kPositionAttribute, 2, offsetof(VertexGradient, x)},
    {kGradientMatrixAttribute, 3, offsetof(VertexGradient, gradInvMatrix)},
    {kGradientMatrixAttribute + 1, 3, offsetof(VertexGradient, gradInvMatrix) + 12},
    {kGradientMatrixAttribute + 2, 3, offsetof(VertexGradient, gradInvMatrix) + 24},
    {kPointsAttribute, 4, offsetof(VertexGradient, points)},
    {kColorAttribute, 4, offsetof(VertexGradient, colors)},
    {kSecondColorAttribute, 4, offsetof(VertexGradient, colors) + 16},
    {kParamsAttribute, 4, offsetof(VertexGradient, params)},
};

constexpr StreamAttribute kTexturedAttributes[] = {
    {kPositionAttribute, 4, offsetof(VertexClipTexture, x)},
    {kColorAttribute, 4, offsetof(VertexClipTexture, r), true},
    {kTexcoordAttribute, 2, offsetof(VertexClipTexture, u)},
    {kParamsAttribute, 1, offsetof(VertexClipTexture, alpha)},
};

}  // namespace

// The layout only views the attribute array; both have static storage, so the reference stays
// valid for the whole run.
const StreamLayout& TexturedLayout() {
    static const StreamLayout layout{sizeof(VertexClipTexture), kTexturedAttributes};
    return layout;
}

const StreamLayout& ClipColorLayout() {
    static const StreamLayout layout{sizeof(VertexClipColor), kClipColorAttributes};
    return layout;
}

const StreamLayout& GradientLayout() {
    static const StreamLayout layout{sizeof(VertexGradient), kGradientAttributes};
    return layout;
}

// Only names are made here. Capacities start at 0, so the first nonempty write to a store
// allocates it.
StreamingBufferGL::StreamingBufferGL(BackendCounters& counters) : counters_(counters) {
    for (size_t i = 0; i < kRingSize; ++i) {
        glGenBuffers(1, &vertices_[i].name);
        glGenBuffers(1, &indices_[i].name);
    }
}

StreamingBufferGL::~StreamingBufferGL() {
    if (!IsGLReleaseAllowed()) return;
    for (size_t i = 0; i < kRingSize; ++i) {
        glDeleteBuffers(1, &vertices_[i].name);
        glDeleteBuffers(1, &indices_[i].name);
    }
}

// Leaves the store bound, which the callers' glBufferSubData and glMapBuffer rely on. Asking for
// 1000 bytes of a new store allocates 1250; a later 1200 fits, while 1251 reallocates to 1563.
void StreamingBufferGL::Reserve(uint32_t target, Store& store, uint64_t bytes) {
    glBindBuffer(target, store.name);
    if (bytes > store.capacity) {
        // A quarter to spare, so that a scene growing a little does not
        // reallocate every frame.
        store.capacity = bytes + bytes / 4;
        // glBufferData discards the old contents, so the key no longer describes what the store
        // holds.
        store.key = 0;
        glBufferData(target, static_cast<GLsizeiptr>(store.capacity), nullptr, GL_STREAM_DRAW);
    }
}

void StreamingBufferGL::Write(uint32_t target, Store& store, const void* data, uint64_t bytes) {
    Reserve(target, store, bytes);
    if (bytes != 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

void* StreamingBufferGL::BeginFill(size_t vertexBytes) {
    current_ = (current_ + 1) % kRingSize;
    fillBytes_ = vertexBytes;
    Reserve(GL_ARRAY_BUFFER, vertices_[current_], vertexBytes);
    // An empty fill maps nothing, so `mapped_` stays false and EndFill returns false.
    void* memory = vertexBytes != 0 ? glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY) : nullptr;
    mapped_ = memory != nullptr;
    return memory;
}

bool StreamingBufferGL::EndFill(const uint32_t* indices, size_t indexCount, uint64_t indicesKey) {
    // Unmapping acts on the bound buffer, and the caller may have bound another since BeginFill.
    glBindBuffer(GL_ARRAY_BUFFER, vertices_[current_].name);
    // The driver may have lost the mapped memory (GL_FALSE).
    const bool kept = mapped_ && glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
    mapped_ = false;
    const uint64_t indexBytes = indexCount * sizeof(uint32_t);
    Store& store = indices_[current_];
    counters_.bufferUploads += 1;
    counters_.bufferUploadBytes += static_cast<int32_t>(fillBytes_);
    // Each index store remembers its own key, so indices repeated under a new key are written once
    // per ring slot, in three fills, and skipped from the fourth. Key 0 never matches. The result
    // concerns the vertices alone.
    if (indicesKey != 0 && store.key == indicesKey && store.keyBytes == indexBytes) return kept;
    Write(GL_ELEMENT_ARRAY_BUFFER, store, indices, indexBytes);
    // Set after Write, since growing the store clears the key.
    store.key = indicesKey;
    store.keyBytes = indexBytes;
    counters_.bufferUploads += 1;
    counters_.bufferUploadBytes += static_cast<int32_t>(indexBytes);
    return kept;
}

void StreamingBufferGL::Fill(const void* vertices, size_t vertexBytes, const uint32_t* indices, size_t indexCount) {
    current_ = (current_ + 1) % kRingSize;
    const uint64_t indexBytes = indexCount * sizeof(uint32_t);
    Write(GL_ARRAY_BUFFER, vertices_[current_], vertices, vertexBytes);
    Write(GL_ELEMENT_ARRAY_BUFFER, indices_[current_], indices, indexBytes);
    // These indices have no name. A key left from an earlier EndFill could match later and skip a
    // write that is needed.
    indices_[current_].key = 0;
    counters_.bufferUploads += 2;
    counters_.bufferUploadBytes += static_cast<int32_t>(vertexBytes + indexBytes);
}

void StreamingBufferGL::Draw(uint32_t firstIndex, uint32_t indexCount, bool lines, const StreamLayout& layout) {
    if (indexCount == 0) return;
    const auto stride = static_cast<GLsizei>(layout.stride);
    // glVertexAttribPointer records the array buffer bound at the time of the call, so this
    // binding must precede the loop; the offsets are then bytes into that store.
    glBindBuffer(GL_ARRAY_BUFFER, vertices_[current_].name);
    for (const StreamAttribute& attribute : layout.attributes) {
        glEnableVertexAttribArray(attribute.location);
        glVertexAttribPointer(attribute.location, attribute.components,
                              attribute.normalizedBytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                              attribute.normalizedBytes ? GL_TRUE : GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(attribute.offset)));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_[current_].name);
    // The last argument is a byte offset into the bound index store: `firstIndex` 6 starts at byte
    // 24.
    glDrawElements(lines ? GL_LINES : GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * sizeof(uint32_t)));
    // Other formats leave these arrays alone (all but the position's); they
    // must not keep pointing into this store.
    for (const StreamAttribute& attribute : layout.attributes) {
        if (attribute.location != kPositionAttribute) glDisableVertexAttribArray(attribute.location);
    }
    counters_.drawElements += 1;
    if (!lines) counters_.triangles += static_cast<int32_t>(indexCount / 3);
}

// Sums capacities, spare room included, rather than the bytes of the last fill.
uint64_t StreamingBufferGL::GetBytes() const {
    uint64_t bytes = 0;
    for (size_t i = 0; i < kRingSize; ++i) bytes += vertices_[i].capacity + indices_[i].capacity;
    return bytes;
}

}  // namespace zavra::render
