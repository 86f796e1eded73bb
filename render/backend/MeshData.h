#pragma once

// The byte form of one indexed mesh, and the record the vertex-buffer cache is
// given to create a GPU buffer from it.

#include <cstdint>
#include <memory>
#include <vector>

namespace zavra::render {

class BufferRecords;

// Vertices and indices packed back to back. Indices are always uint16.
struct MeshData {
    std::vector<uint8_t> vertexBytes;
    std::vector<uint8_t> indexBytes;
    uint32_t vertexSize = 8;
    uint32_t indexSize = 2;

    MeshData() = default;
    // Zero-filled storage for the given counts of vertices of vertexSize bytes
    // and of 16-bit indices.
    MeshData(uint32_t vertexSize, uint32_t vertexCount, uint32_t indexCount);

    uint32_t VertexCount() const { return vertexSize ? uint32_t(vertexBytes.size() / vertexSize) : 0; }
    uint32_t IndexCount() const { return indexSize ? uint32_t(indexBytes.size() / indexSize) : 0; }
};

// Vertex kinds of the GPU vertex formats.
enum VertexKind : int32_t {
    kVertexKindP = 0,
    kVertexKindPC = 1,
    kVertexKindPT = 2,
    kVertexKindPTC = 3,
};

struct VertexBufferData {
    MeshData mesh;
    int32_t vertexKind = kVertexKindP;
    // The buffer keeps a copy of the mesh, for merged draws.
    bool keepMesh = false;
    // Fill the GPU stores at once; otherwise (with a kept mesh) they are
    // filled when the buffer is first drawn on its own.
    bool upload = true;
    // Memory of records that live and die with the buffer, counted with it
    // (VertexBufferObject::SetRecordBytes).
    uint64_t recordBytes = 0;
    // Records kept by the buffer and gone with it (VertexBufferObject::KeepRecords).
    std::shared_ptr<const BufferRecords> records{};
};

// The unit quad (-1,-1) (1,-1) (1,1) (-1,1), each corner transformed by a 4x4
// column-major matrix, with the indices 0 1 3 1 2 3. Position-only (8-byte
// vertices) and position+texture (16-byte vertices, uv (0,0) (1,0) (1,1) (0,1)).
MeshData MakeQuadMesh(const float matrix[16]);
MeshData MakeTexturedQuadMesh(const float matrix[16]);

// A new id for a buffer of the vertex-buffer cache's evicting part, from one
// process-wide counter: the first is 1 and ids are never reused. Any thread.
uint64_t NewVertexBufferId();

} // namespace zavra::render
