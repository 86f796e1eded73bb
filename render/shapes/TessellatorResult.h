#pragma once

// What one tessellation produces: a single mesh of float32 positions and
// 16-bit indices, cut into draw batches of at most maxVertices vertices each.
// Sets with the same fill and primitive merge into one batch while it fits.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Rectangle.h"
#include "render/shapes/FillStyle.h"
#include "render/shapes/SharedFill.h"
#include "render/backend/MeshData.h"
#include "render/shapes/Tessellator.h"

namespace zavra {
class MemoryStream;
}

namespace zavra::render {

// One draw call over a contiguous index range; its indices are relative to
// firstVertex. The fill is shared with every batch that paints alike.
struct TessellatorBatch {
    enum Primitive : int32_t { kLines = 1, kTriangles = 2 };

    SharedFill fill;
    int32_t primitive = 0;
    Rectangle bounds;
    uint32_t firstVertex = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class TessellatorResult : public Tessellator::Callback {
public:
    static constexpr int32_t kDefaultMaxVertices = 65535;

    explicit TessellatorResult(int32_t maxVertices = kDefaultMaxVertices);
    // Reads the byte form back. Bytes that do not form a consistent result
    // are logged and leave the result empty.
    TessellatorResult(const void* data, uint32_t size);
    ~TessellatorResult() override;
    TessellatorResult(TessellatorResult&&) noexcept;
    TessellatorResult& operator=(TessellatorResult&&) noexcept;

    void OnPolygons(const TessellatorPolygons& polygons) override;

    // The byte form, built on the first call and kept.
    const MemoryStream* Serialize();
    uint32_t SerializedSize();

    MeshData mesh{8, 0, 0};
    std::vector<TessellatorBatch> batches;
    int32_t maxVertices = kDefaultMaxVertices;

private:
    void Append(const TessellatorPolygons& set, int32_t primitive, bool sameKey);
    void Split(const TessellatorPolygons& set, int32_t primitive);
    Rectangle AppendVertices(const double* xy, int32_t begin, int32_t end);
    void AppendIndices(const std::vector<uint16_t>& indices);
    uint32_t VertexCount() const { return uint32_t(mesh.vertexBytes.size() / 8); }
    uint32_t IndexCount() const { return uint32_t(mesh.indexBytes.size() / 2); }
    bool Read(const void* data, uint32_t size);

    std::unique_ptr<MemoryStream> serialised;
};

} // namespace zavra::render
