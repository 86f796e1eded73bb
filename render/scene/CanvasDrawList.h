#pragma once
// What a canvas entity's draw needs, in one block: for each of its shapes the
// level drawn and where the vertex-buffer cache keeps that level's buffer,
// and for each draw batch of those levels its program, range and colour,
// the batches that are gathered for merged draws (solid colours, linear and
// radial two-stop gradients) with their vertices and indices (copied when
// small, else pointing into the mesh the buffer keeps). Frames read the list
// instead of walking entity -> shapes -> levels -> batches -> materials ->
// buffers -> meshes, each a heap block of its own.
//
// The renderer builds the list when the levels it draws or the entity's
// colour transform change (Renderer::DrawCanvasEntity) and the entity drops
// it whenever its shapes change. Pointers into kept meshes stay valid while
// the buffers that keep them are in the cache, which the renderer checks at
// every draw through the recorded slots. Frame thread only; the list owns
// its block and the materials of its gradient batches.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/scene/Matrix4.h"
#include "render/shapes/FillMaterial.h"
#include "render/shapes/ShapeModel.h"

namespace zavra {
struct ColorTransform;
}

namespace zavra::render {

class VertexBufferObject;

// The level of a shape that a draw uses, and its buffer when cached.
struct ShapeLevelChoice {
    const ShapeModel::LOD* lod = nullptr;
    int level = 0;
    VertexBufferObject* buffer = nullptr;
};

class CanvasDrawList {
public:
    // A shape's level as drawn: its buffer id (0: the shape draws nothing)
    // and the cache slot the buffer was last found in.
    struct ShapeRef {
        uint64_t bufferId = 0;
        VertexBufferObject* buffer = nullptr;
        uint32_t slot = ~0u;
        int32_t level = 0;
    };
    enum class ItemKind : uint8_t {
        Solid,     // gathered from `positions` and `indices`, coloured `color`
        Gradient,  // gathered from `positions` and `indices` with `material`
        Material,  // drawn on its own from the shape's buffer with `material`
        Skip,      // paints nothing
    };
    struct Item {
        ItemKind kind = ItemKind::Skip;
        uint8_t primitive = 0;   // Primitive::Triangles or Primitive::Lines
        uint16_t shape = 0;      // index of its ShapeRef
        uint32_t vertexOffset = 0;  // bytes into the buffer, for a draw on its own
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
        // Solid and Gradient: the vertices the indices use, each index minus
        // indexBase naming one of them.
        uint32_t vertexCount = 0;
        uint32_t indexBase = 0;
        const float* positions = nullptr;  // x, y pairs
        const uint16_t* indices = nullptr;
        float color[4] = {};               // straight colour, transform applied
        FillMaterial* material = nullptr;  // Gradient and Material: the program's record
    };

    // Makes the list for the chosen level of each shape (the lod of a choice
    // may be null) and the colour transform. A batch to gather whose range
    // lies outside its kept mesh, or whose buffer keeps none, is drawn on its
    // own.
    void Build(std::span<const ShapeLevelChoice> levels, const ColorTransform* colors, uint32_t colorGeneration);
    void Clear();
    bool IsEmpty() const { return block_ == nullptr; }

    // True when the list was made for these levels (by buffer) and this
    // colour transform.
    bool Matches(std::span<const ShapeLevelChoice> levels, uint32_t colorGeneration) const;
    // Takes the cache slots of the levels it matches.
    void UpdateSlots(std::span<const ShapeLevelChoice> levels);

    std::span<ShapeRef> GetShapes() { return {shapes_, shapeCount_}; }
    std::span<const Item> GetItems() const { return {items_, itemCount_}; }
    uint32_t GetColorGeneration() const { return colorGeneration_; }
    // The shapes that have a level to draw.
    uint32_t GetDrawnShapeCount() const { return drawnShapes_; }
    // Whether every shape's level is `level` with its buffer cached, as it
    // was when built: then a frame that wants `level` may draw the list
    // after only checking that the buffers are still in the cache.
    bool IsCompleteAt(int level) const { return complete_ && level_ == level; }
    void SetComplete(int level, bool complete) {
        level_ = level;
        complete_ = complete;
    }
    // The matrix and level of detail of the entity's last draw, and what
    // they were computed for: the view (a renderer's serial for its matrices
    // and viewport, 0 for none) and the entity's transform generation.
    // Also whether the transform of that generation is planar
    // (Matrix4::IsPlanar), which the frames of a moving camera ask.
    struct Placement {
        uint64_t viewSerial = 0;
        uint32_t transformGeneration = 0;
        int32_t lod = 0;
        Matrix4f mvp{};
        uint32_t planarGeneration = 0;
        bool planarKnown = false;
        bool planar = false;
    };
    Placement& GetPlacement() { return placement_; }
    // Where the renderer's last draw of the list appended the vertices and
    // indices of its gathered solid items (pass 0: none since the list was
    // made), and the placement and opacity they were computed with.
    struct StreamRecord {
        uint64_t pass = 0;
        uint32_t vertex = 0;
        uint32_t index = 0;
        uint64_t viewSerial = 0;
        uint32_t transformGeneration = 0;
        float alpha = 0.0f;
    };
    StreamRecord& GetStreamRecord() { return streamRecord_; }

    // Asks for the first lines of the block.
    void Prefetch() const {
        const char* bytes = reinterpret_cast<const char*>(block_.get());
        if (bytes == nullptr) return;
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
        __builtin_prefetch(bytes + 128);
    }
    // Heap bytes of the block and the materials.
    uint64_t GetHeapBytes() const { return blockBytes_ + materialBytes_; }
    // An owner of the material of one of the list's items, for a record that
    // may outlive the list as built now; null for any other material. The
    // list holds its materials in the order of its items: looked for from
    // `next` on (then set past it), a walk over the items in order finds
    // each at once.
    std::shared_ptr<FillMaterial> ShareMaterial(const FillMaterial* material, size_t& next) const;

private:
    std::unique_ptr<std::byte[]> block_;
    uint64_t blockBytes_ = 0;
    uint64_t materialBytes_ = 0;
    ShapeRef* shapes_ = nullptr;
    Item* items_ = nullptr;
    uint32_t shapeCount_ = 0;
    uint32_t itemCount_ = 0;
    uint32_t drawnShapes_ = 0;
    uint32_t colorGeneration_ = 0;
    int32_t level_ = -1;
    bool complete_ = false;
    // Shared with the kept tables that noted them, which may draw them after
    // the list is built again.
    std::vector<std::shared_ptr<FillMaterial>> materials_;
    Placement placement_;
    StreamRecord streamRecord_;
};

}  // namespace zavra::render
