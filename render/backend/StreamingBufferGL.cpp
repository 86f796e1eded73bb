#include "render/backend/StreamingBufferGL.h"

#include <cstddef>

#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/RenderBackendGL.h"

namespace zavra::render {
namespace {

// The attribute locations every program binds.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;

}  // namespace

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

void StreamingBufferGL::Write(uint32_t target, Store& store, const void* data, uint64_t bytes) {
    glBindBuffer(target, store.name);
    if (bytes > store.capacity) {
        // A quarter to spare, so that a scene growing a little does not
        // reallocate every frame.
        store.capacity = bytes + bytes / 4;
        glBufferData(target, static_cast<GLsizeiptr>(store.capacity), nullptr, GL_STREAM_DRAW);
    }
    if (bytes != 0) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

void StreamingBufferGL::Fill(const VertexClipColor* vertices, size_t vertexCount, const uint32_t* indices,
                             size_t indexCount) {
    current_ = (current_ + 1) % kRingSize;
    const uint64_t vertexBytes = vertexCount * sizeof(VertexClipColor);
    const uint64_t indexBytes = indexCount * sizeof(uint32_t);
    Write(GL_ARRAY_BUFFER, vertices_[current_], vertices, vertexBytes);
    Write(GL_ELEMENT_ARRAY_BUFFER, indices_[current_], indices, indexBytes);
    counters_.bufferUploads += 2;
    counters_.bufferUploadBytes += static_cast<int32_t>(vertexBytes + indexBytes);
}

void StreamingBufferGL::Draw(uint32_t firstIndex, uint32_t indexCount, bool lines) {
    if (indexCount == 0) return;
    constexpr auto stride = static_cast<GLsizei>(sizeof(VertexClipColor));
    glBindBuffer(GL_ARRAY_BUFFER, vertices_[current_].name);
    glEnableVertexAttribArray(kPositionAttribute);
    glVertexAttribPointer(kPositionAttribute, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(VertexClipColor, x)));
    glEnableVertexAttribArray(kColorAttribute);
    glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(VertexClipColor, r)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_[current_].name);
    glDrawElements(lines ? GL_LINES : GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * sizeof(uint32_t)));
    // Formats without a colour leave the colour array alone; it must not
    // keep pointing into this store.
    glDisableVertexAttribArray(kColorAttribute);
    counters_.drawElements += 1;
    if (!lines) counters_.triangles += static_cast<int32_t>(indexCount / 3);
}

uint64_t StreamingBufferGL::GetBytes() const {
    uint64_t bytes = 0;
    for (size_t i = 0; i < kRingSize; ++i) bytes += vertices_[i].capacity + indices_[i].capacity;
    return bytes;
}

}  // namespace zavra::render
