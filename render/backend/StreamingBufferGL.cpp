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

StreamingBufferGL::StreamingBufferGL(BackendCounters& counters) : counters_(counters) { glGenBuffers(2, names_); }

StreamingBufferGL::~StreamingBufferGL() {
    if (IsGLReleaseAllowed()) glDeleteBuffers(2, names_);
}

void StreamingBufferGL::Fill(const VertexClipColor* vertices, size_t vertexCount, const uint32_t* indices,
                             size_t indexCount) {
    const auto vertexBytes = static_cast<GLsizeiptr>(vertexCount * sizeof(VertexClipColor));
    const auto indexBytes = static_cast<GLsizeiptr>(indexCount * sizeof(uint32_t));
    glBindBuffer(GL_ARRAY_BUFFER, names_[0]);
    glBufferData(GL_ARRAY_BUFFER, vertexBytes, vertices, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, indices, GL_STREAM_DRAW);
    bytes_ = static_cast<uint64_t>(vertexBytes + indexBytes);
    counters_.bufferUploads += 2;
    counters_.bufferUploadBytes += static_cast<int32_t>(bytes_);
}

void StreamingBufferGL::DrawTriangles(uint32_t firstIndex, uint32_t indexCount) {
    if (indexCount == 0) return;
    constexpr auto stride = static_cast<GLsizei>(sizeof(VertexClipColor));
    glBindBuffer(GL_ARRAY_BUFFER, names_[0]);
    glEnableVertexAttribArray(kPositionAttribute);
    glVertexAttribPointer(kPositionAttribute, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(VertexClipColor, x)));
    glEnableVertexAttribArray(kColorAttribute);
    glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(VertexClipColor, r)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names_[1]);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * sizeof(uint32_t)));
    // Formats without a colour leave the colour array alone; it must not
    // keep pointing into this store.
    glDisableVertexAttribArray(kColorAttribute);
    counters_.drawElements += 1;
    counters_.triangles += static_cast<int32_t>(indexCount / 3);
}

}  // namespace zavra::render
