/*
 * Holds vertices and 16-bit indices in two GL buffers and draws them, with one class instantiation
 * per vertex format. Stores are allocated first and then updated; updating or orphaning a store
 * that has no GL buffer does nothing. Draw fills missing stores from the kept mesh, binds both
 * buffers and points the attributes at the requested vertices. Uploads and draws are added to
 * counters that the caller owns, and the byte totals combine GPU stores with heap memory.
 */
#include "render/backend/VertexBufferObjectGL.h"

#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/RenderBackendGL.h"

#include <cstddef>

namespace zavra::render {
namespace {

// Fixed attribute locations shared by every program.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kColorAttribute = 1;
constexpr GLuint kTexcoordAttribute = 2;

// While an array buffer is bound, GL reads the pointer argument as a byte offset into it. Base 160
// with an attribute at 8 gives 168.
const void* AtOffset(int32_t base, size_t attributeOffset) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(base) + attributeOffset);
}

// glVertexAttribPointer records the array buffer bound at the time of the call, so the vertex
// buffer must be bound first.
void EnableFloats(GLuint location, GLint count, int32_t base, size_t offset, GLsizei stride) {
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, count, GL_FLOAT, GL_FALSE, stride, AtOffset(base, offset));
}

void EnableColorBytes(int32_t base, size_t offset, GLsizei stride) {
    glEnableVertexAttribArray(kColorAttribute);
    // GL_TRUE normalises the bytes, so the shader sees 0..1: 255 arrives as 1.0 and 51 as 0.2.
    glVertexAttribPointer(kColorAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, AtOffset(base, offset));
}

// Attributes a format does not have are left as they are.
void SetAttributes(const VertexP*, int32_t base) {
    EnableFloats(kPositionAttribute, 2, base, offsetof(VertexP, x), sizeof(VertexP));
}
void SetAttributes(const VertexPC*, int32_t base) {
    EnableFloats(kPositionAttribute, 3, base, offsetof(VertexPC, x), sizeof(VertexPC));
    EnableColorBytes(base, offsetof(VertexPC, r), sizeof(VertexPC));
}
void SetAttributes(const VertexPT*, int32_t base) {
    EnableFloats(kPositionAttribute, 2, base, offsetof(VertexPT, x), sizeof(VertexPT));
    EnableFloats(kTexcoordAttribute, 2, base, offsetof(VertexPT, u), sizeof(VertexPT));
}
void SetAttributes(const VertexPTC*, int32_t base) {
    EnableFloats(kPositionAttribute, 2, base, offsetof(VertexPTC, x), sizeof(VertexPTC));
    EnableFloats(kTexcoordAttribute, 2, base, offsetof(VertexPTC, u), sizeof(VertexPTC));
    EnableColorBytes(base, offsetof(VertexPTC, r), sizeof(VertexPTC));
}

}  // namespace

namespace {

// A heap block of `bytes` as glibc's malloc hands it out: an 8-byte header,
// 16-byte granules, 32 bytes at least; nothing for an empty vector.
uint64_t BlockBytes(size_t bytes) {
    if (bytes == 0) return 0;
    // Adding 15 before the division rounds up to a whole granule: 24 bytes become 32, and 25 bytes
    // become 48.
    const uint64_t withHeader = (bytes + 8 + 15) / 16 * 16;
    return withHeader < 32 ? 32 : withHeader;
}

}  // namespace

uint64_t VertexBufferObject::GetMemoryBytes() const {
    uint64_t bytes = recordBytes_ + (records_ != nullptr ? records_->GetHeldBytes() : 0);
    // Capacity, not size, is what the vectors hold on the heap. The MeshData object itself lies
    // inside the buffer object, so sizeof counts it in GetHeldBytes.
    if (keptMesh_) bytes += BlockBytes(keptMesh_->vertexBytes.capacity()) + BlockBytes(keptMesh_->indexBytes.capacity());
    return bytes;
}

// Makes no GL call; both names stay 0 until a store is allocated.
template <typename Vertex>
VertexBufferObjectGL<Vertex>::VertexBufferObjectGL(BackendCounters& counters)
    : counters_(counters), usage_(GL_STATIC_DRAW) {}

template <typename Vertex>
VertexBufferObjectGL<Vertex>::~VertexBufferObjectGL() {
    if (!IsGLReleaseAllowed()) return;
    if (vertexBufferName_ != 0) glDeleteBuffers(1, &vertexBufferName_);
    if (indexBufferName_ != 0) glDeleteBuffers(1, &indexBufferName_);
}

// Calling this again keeps the GL name but replaces the store, so earlier contents are lost. The
// size and usage are remembered for OrphanVertices.
template <typename Vertex>
void VertexBufferObjectGL<Vertex>::AllocateVertices(int32_t bytes, bool dynamic) {
    vertexBytes_ = bytes;
    usage_ = dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    if (vertexBufferName_ == 0) glGenBuffers(1, &vertexBufferName_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBufferName_);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, usage_);
}

template <typename Vertex>
void VertexBufferObjectGL<Vertex>::AllocateIndices(int32_t bytes) {
    indexBytes_ = bytes;
    if (indexBufferName_ == 0) glGenBuffers(1, &indexBufferName_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferName_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
}

// The range must lie within the allocated size, since glBufferSubData cannot grow a store.
template <typename Vertex>
void VertexBufferObjectGL<Vertex>::UpdateVertices(int32_t byteOffset, int32_t byteCount, const void* data) {
    if (vertexBufferName_ == 0) return;  // nothing allocated yet
    glBindBuffer(GL_ARRAY_BUFFER, vertexBufferName_);
    glBufferSubData(GL_ARRAY_BUFFER, byteOffset, byteCount, data);
    counters_.bufferUploads += 1;
    counters_.bufferUploadBytes += byteCount;
}

template <typename Vertex>
void VertexBufferObjectGL<Vertex>::UpdateIndices(int32_t byteOffset, int32_t byteCount, const void* data) {
    if (indexBufferName_ == 0) return;  // nothing allocated yet
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferName_);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, byteOffset, byteCount, data);
    counters_.bufferUploads += 1;
    counters_.bufferUploadBytes += byteCount;
}

// Specifying the store again with null data lets the driver supply fresh memory while pending
// draws finish with the old. The contents are undefined afterwards, so whatever is drawn next must
// be written again.
template <typename Vertex>
void VertexBufferObjectGL<Vertex>::OrphanVertices() {
    if (vertexBufferName_ == 0) return;  // nothing allocated yet
    glBindBuffer(GL_ARRAY_BUFFER, vertexBufferName_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes_), nullptr, usage_);
}

template <typename Vertex>
void VertexBufferObjectGL<Vertex>::OrphanIndices() {
    if (indexBufferName_ == 0) return;  // nothing allocated yet
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferName_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes_), nullptr, GL_STATIC_DRAW);
}

template <typename Vertex>
void VertexBufferObjectGL<Vertex>::Draw(int32_t vertexByteOffset, int32_t firstIndex, int32_t indexCount,
                                        int32_t primitive) {
    // One missing store is enough to refill both from the kept mesh. Without a kept mesh the draw
    // is skipped and not counted.
    if ((vertexBufferName_ == 0 || indexBufferName_ == 0) && !UploadKeptMesh()) return;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBufferName_);
    // The null pointer is never read; its type picks the SetAttributes overload. Because the
    // attributes start at vertexByteOffset, index 0 means the vertex there, so 16-bit indices can
    // reach meshes placed far into a large store.
    SetAttributes(static_cast<const Vertex*>(nullptr), vertexByteOffset);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferName_);
    const bool triangles = primitive == Primitive::Triangles;
    // GL wants a byte offset, so index 6 becomes byte 12.
    const uintptr_t indexOffset = static_cast<uintptr_t>(firstIndex) * sizeof(uint16_t);
    glDrawElements(triangles ? GL_TRIANGLES : GL_LINES, indexCount, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(indexOffset));
    counters_.drawElements += 1;
    if (triangles) {
        // 36 indices count as 12 triangles, or as 18 lines in the other branch.
        counters_.triangles += indexCount / 3;
    } else {
        counters_.lines += indexCount / 2;
    }
}

// Allocation has to come first, because the updates return early while a name is 0. The mesh stays
// kept afterwards, and once both stores exist Draw no longer reads it, so a mesh kept later does
// not reach the GPU through Draw.
template <typename Vertex>
bool VertexBufferObjectGL<Vertex>::UploadKeptMesh() {
    if (!keptMesh_) return false;
    const auto vertexBytes = static_cast<int32_t>(keptMesh_->vertexBytes.size());
    const auto indexBytes = static_cast<int32_t>(keptMesh_->indexBytes.size());
    AllocateVertices(vertexBytes, false);
    AllocateIndices(indexBytes);
    UpdateVertices(0, vertexBytes, keptMesh_->vertexBytes.data());
    UpdateIndices(0, indexBytes, keptMesh_->indexBytes.data());
    return true;
}

template <typename Vertex>
uint64_t VertexBufferObjectGL<Vertex>::GetHeldBytes() const {
    uint64_t bytes = sizeof(*this) + kHeapBlockBytes + kBackendRecordBytes + GetMemoryBytes();
    // A store counts once its GL buffer exists: 4000 vertex bytes add 4000 + 1024 = 5024.
    if (vertexBufferName_ != 0) bytes += static_cast<uint64_t>(vertexBytes_) + kDriverBytesPerGLBuffer;
    if (indexBufferName_ != 0) bytes += static_cast<uint64_t>(indexBytes_) + kDriverBytesPerGLBuffer;
    return bytes;
}

// These match the extern template declarations in the header, which stop other sources from
// instantiating the members themselves. A new vertex format needs a line in both places and a
// SetAttributes overload.
template class VertexBufferObjectGL<VertexP>;
template class VertexBufferObjectGL<VertexPC>;
template class VertexBufferObjectGL<VertexPT>;
template class VertexBufferObjectGL<VertexPTC>;

}  // namespace zavra::render
