#pragma once
// What a kept scene render needs to be drawn again under another camera,
// in draw order and in a few contiguous arrays, so that a frame whose only
// change is the camera reads them instead of every entity, draw list and
// cache slot of the scene:
//   - the entities the culling tree found, in the order found, with what
//     the size test reads of each (position and bounding radius) and what
//     it decided;
//   - each canvas entity drawn: the entity and its depth key, the planar
//     terms of its placement, the level of detail it was drawn at, the
//     cache slots of its buffers and its items; each entity of another
//     kind drawn (its kind's redraw rewrites the matrices of its commands)
//     with the items it gathered into the solid stream;
//   - each item: where its vertices lie in the merged stream it was
//     gathered into, its positions and indices (copied), its program and
//     primitive, its premultiplied colour or its gradient record; or the
//     record of a draw of its own that takes the matrix as a uniform; or,
//     for another kind, the uniform record its vertices were gathered
//     with, which holds the matrix (for a textured command, with its kept
//     vertices);
//   - the streams' vertex counts and indices, which a camera does not
//     change.
// The renderer fills it while it draws a render it may keep (Renderer's
// SceneReplay) and, under another camera, checks that the tree finds the
// same entities, that the size test and the levels decide as they did, and
// writes the streams' vertices as the draws of those entities would. When
// the tree finds other entities too, or fewer (a pan bringing rows into
// view), the canvas entities the render drew that the new one draws at
// the same level are drawn from the table, found by a walk in draw order,
// and the table filled meanwhile shares their records with it (only the
// places that change with the render are copied). It computes nothing of
// its own: the matrix, the level, the size test and the vertices come from
// the same functions the full path uses, so that the bits are the same.
// Frame thread only.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "render/TextPlacement.h"
#include "render/backend/StreamingBuffer.h"
#include "render/backend/UniformLayouts.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Projection.h"
#include "render/scene/Viewport.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::render {

class Entity;
class FillMaterial;

// Whether the size test leaves out an entity at `position` with the bounding
// radius under the view's matrices: its radius is below `threshold` pixels
// at its depth (ScreenScaleOf).
inline bool IsCulledBySize(const Vector4d& position, double radius, const Matrix4& view, const Matrix4& projection,
                           double threshold) {
    const Matrix4& v = view;
    const Matrix4& p = projection;
    const double d = (position.x + v[12]) * v[8] + (position.y + v[13]) * v[9] + (position.z + v[14]) * v[10];
    const double w = d * p[11] + p[15];
    return w * threshold > radius;
}

// The level of detail of a canvas entity drawn with the matrix: that of
// the on-screen scale of a unit square (ScreenScaleOf).
inline int LevelOfDetailFor(const Matrix4f& mvp, const Viewport& viewport) {
    return ShapeModel::LODForScale(std::sqrt(ProjectedAreaToPixels(1.0f, 1.0f, mvp, viewport)));
}

class MovedCameraTable {
public:
    MovedCameraTable();

    // Forgets everything; the table serves nothing until filled again.
    void Clear();
    // Whether what was noted can be drawn again under another camera: every
    // entity drawn was a canvas entity with a planar placement, and every
    // item one of the kinds below.
    bool IsUsable() const { return usable_; }
    void MarkUnusable() { usable_ = false; }

    // While a render is drawn, in its order: the entities found, the size
    // test of each (unless view culling is off), then each canvas entity
    // drawn with its items, then the streams.
    void NoteFound(std::span<Entity* const> found);
    // (Inline: it takes every entity found.)
    [[gnu::always_inline]] void NoteSizeTest(const Vector4d& position, double radius, bool culled) {
        sizes_.push_back({position.x, position.y, position.z, radius});
        culled_.push_back(culled ? 1 : 0);
    }
    // A canvas entity with the depth key `depth` drawn at `level`, its
    // buffers in the cache slots `slots` and `shapes` shapes drawn;
    // `transform` null when its placement is not planar.
    void NoteEntity(Entity* entity, uint64_t depth, const Matrix4* transform, int level,
                    std::span<const uint32_t> slots, uint32_t shapes);
    // The same from the placement's planar terms.
    void NoteEntity(Entity* entity, uint64_t depth, const Matrix4::PlanarTerms& terms, int level,
                    std::span<const uint32_t> slots, uint32_t shapes);
    // The canvas entities noted at `first`..`first + count` in `from` drawn
    // again, in that order, as they were noted there (placements, cache
    // slots and items), their solid and gradient items gathered one after
    // the other from the vertices `solidVertex` and `gradientVertex` of
    // their streams on. A render that draws most of its entities from the
    // table of the one before notes them a run at a time: what this table
    // holds of its own copied in one block, their placements and items
    // shared with `from`.
    void NoteDrawnAgain(const MovedCameraTable& from, size_t first, size_t count, uint32_t solidVertex,
                        uint32_t gradientVertex);
    // An entity of another kind with the depth key `depth` drawn: its items
    // carry their own matrices, and a frame drawn partly from the table
    // draws it in full.
    void NoteOwnMatrices(Entity* entity, uint64_t depth);
    // How the text just noted (NoteOwnMatrices) is placed under a camera:
    // once the streams are noted, and when its commands are all gathered
    // items, PlaceText writes their matrices for another camera in place of
    // its redraw.
    void NoteTextPlacement(const Entity* entity, const TextPlacement& placement);
    // A command of such an entity gathered into the solid stream from its
    // vertex `firstVertex` on, with the uniform record whose matrix and
    // colour it was gathered with: the record's matrix is read again when
    // the streams are written, once the entity's redraw has rewritten it.
    void NoteUniformSolid(const TextCanvasUniforms& uniforms, const float* positions, uint32_t vertexCount,
                          uint32_t firstVertex);
    // A textured command of such an entity gathered into the textured
    // stream from its vertex `firstVertex` on, with the uniform record of
    // the text sampler or image program it was gathered with (read again
    // as above) and its kept vertices, `floats` floats each (copied).
    void NoteUniformTextured(const void* record, const float* source, uint32_t floats, uint32_t vertexCount,
                             uint32_t firstVertex);
    // An item's indices, each minus `base` naming one of its vertices, and
    // how the merged draws take them.
    struct Indices {
        const uint16_t* indices;
        uint32_t count;
        uint32_t base;
        uint8_t program;
        uint8_t primitive;
    };
    // A solid item gathered into the solid stream from its vertex
    // `firstVertex` on.
    void NoteSolid(const float (&premultiplied)[4], const float* positions, uint32_t vertexCount, uint32_t firstVertex,
                   const Indices& indices);
    // A gradient item gathered into the gradient stream, with the material's
    // record at `alpha`.
    // The table holds the material from then on.
    void NoteGradient(std::shared_ptr<FillMaterial> material, float alpha, const float* positions,
                      uint32_t vertexCount, uint32_t firstVertex, const Indices& indices);
    // An item drawn on its own through the material's record, which takes
    // the matrix and alpha as uniforms; held as above.
    void NoteMaterial(std::shared_ptr<FillMaterial> material, float alpha);
    // The streams as drawn: their vertex counts and their indices in draw
    // order. A table whose items do not cover the vertices is not usable.
    void NoteStreams(uint32_t solidVertices, std::span<const uint32_t> solidIndices, uint32_t gradientVertices,
                     std::span<const uint32_t> gradientIndices, uint32_t texturedVertices,
                     std::span<const uint32_t> texturedIndices);

    // Whether the tree found the entities it found, in the same order.
    bool FoundTheSame(std::span<Entity* const> found) const;
    // Whether the size test under the view decides for every entity found as
    // it did.
    bool SizeTestsTheSame(const Matrix4& view, const Matrix4& projection, double threshold) const;
    // Writes the streams' vertices for the view-projection, each entity's
    // matrix computed as its draw computes it, into `solid` and `gradient`
    // (room for the streams' vertex counts); false, with the streams left
    // half written, when an entity's level under the view is not the one it
    // was drawn at. Then SetMaterialMatrices gives the items drawn on their
    // own their matrices. The entities of other kinds must have been redrawn
    // under the view first.
    bool WriteStreams(const Matrix4& viewProjection, const Viewport& viewport, VertexClipColor* solid,
                      VertexGradient* gradient, VertexClipTexture* textured);
    void SetMaterialMatrices();
    // Under a new camera, the entities of other kinds are redrawn one after
    // the other, each writing its matrices into its commands' uniform
    // records, long before WriteStreams reads them back from all over the
    // heap. Before the redraws, BeginOwnCopies forgets the copies of the
    // last frame; right after the redraw of each such entity, in the order
    // noted, CopyOwnRecords copies what WriteStreams reads of its records
    // (the matrix of a Uniform item, the whole record of a UniformTextured
    // one) while they are at hand, into one array in item order. Once every
    // such entity has been copied, WriteStreams reads the copies, the same
    // bytes; an entity out of order stops the copying, and WriteStreams
    // reads the records.
    void BeginOwnCopies() { ownCopied_ = 0; }
    void CopyOwnRecords(const Entity* entity);
    // For the entity of another kind noted `index`-th, when it is a text
    // with its placement noted and the next to be copied: writes the copies
    // of its records under the view-projection as its redraw would write
    // the records, and counts it copied, when its redraw would draw what it
    // drew (the same atlas level, glyph batches and decoration level, no
    // atlas page or shape level gone since); else false, and its redraw must
    // run. The caller finds its buffers as the redraw would
    // (GetPlacedTextSlots, GetPlacedTextDecorations), and must know that
    // nothing but the camera has changed for it since its draw.
    bool PlaceText(size_t index, const Entity* entity, const Matrix4& viewProjection, const Viewport& viewport);
    // Whether the entity of another kind noted `index`-th may be placed by
    // PlaceText.
    bool MayPlace(size_t index) const { return index < ownEntities_.size() && ownEntities_[index].text >= 0; }
    std::span<const uint32_t> GetPlacedTextSlots(size_t index) const;
    uint32_t GetPlacedTextDecorations(size_t index) const;

    size_t GetSolidVertexCount() const { return solidCount_; }
    size_t GetGradientVertexCount() const { return gradientCount_; }
    size_t GetTexturedVertexCount() const { return texturedCount_; }
    std::span<const uint32_t> GetTexturedIndices() const { return texturedIndices_; }
    std::span<const uint32_t> GetSolidIndices() const { return solidIndices_; }
    std::span<const uint32_t> GetGradientIndices() const { return gradientIndices_; }
    // Names the three index lists as noted: no other lists, of this table
    // or any other, ever get the same key (0 before they are noted).
    uint64_t GetIndicesKey() const { return indicesKey_; }
    size_t GetEntityCount() const { return placed_.size(); }

    // A canvas entity drawn, as noted, in two records: what does not
    // change while it is drawn again at its level (its placement's planar
    // terms, its level and items), kept in the records of the table that
    // noted it and shared by the tables that draw it again after; and what
    // each table holds of its own (the entity and its depth key, its cache
    // slots, where its items' vertices begin in each stream), which a table
    // that draws it again copies.
    struct Drawn {
        Matrix4::PlanarTerms terms;
        int32_t level;
        uint32_t itemCount;
        uint32_t firstItem;
        uint32_t shapes;
        uint32_t vertexCount[3];  // of its items in the solid, gradient and textured streams
        bool ownDraws;            // an item drawn on its own, or an entity of another kind
    };
    struct Placed {
        Entity* entity;
        uint64_t depth;
        uint32_t records;  // which of the table's records hold it (0: those it noted itself)
        uint32_t at;       // its place there
        uint32_t firstSlot, slotCount;
        // Where its items' vertices begin in each stream (one after the
        // other), or, in a stream it has none in, would begin.
        uint32_t firstVertex[3];
    };
    // The level of an entity whose items carry their own matrices.
    static constexpr int32_t kOwnMatrices = -1;
    enum class ItemKind : uint8_t { Solid, Gradient, Material, Uniform, UniformTextured };
    // A gradient's or a material's record and the alpha it is drawn at.
    struct Shade {
        float alpha;
        FillMaterial* material;
    };
    // An item, in two records: the one WriteStreams reads, and its indices
    // and uniform record, read by a frame drawn partly from the table and
    // for the Uniform and UniformTextured items. Its vertices lie in its
    // stream after those of the entity's items before it.
    struct Item {
        ItemKind kind;
        uint8_t program;    // Solid, Gradient: the merged draws'
        uint8_t primitive;  // likewise
        uint32_t vertexCount;
        uint32_t positions;  // the first of its floats in its records' positions
        union {
            float colour[4];  // Solid, Uniform: premultiplied
            Shade shade;      // Gradient, Material
        };
    };
    struct ItemDraw {
        uint32_t indices;  // the first of its indices in its records', each naming one of its vertices
        uint32_t indexCount;
        const TextCanvasUniforms* uniforms;  // Uniform
        const void* record;                  // UniformTextured: its text sampler or image record
    };
    // The entity drawn at `at`, given that the entities drawn are walked in
    // draw order (depth keys not decreasing) with `cursor` starting at 0:
    // the place of `entity` among the entities noted, or -1 when the render
    // noted did not draw it there.
    int32_t FindDrawn(const Entity* entity, uint64_t depth, size_t& cursor) const {
        while (cursor < placed_.size() && placed_[cursor].depth < depth) ++cursor;
        if (cursor < placed_.size() && placed_[cursor].entity == entity && placed_[cursor].depth == depth)
            return static_cast<int32_t>(cursor++);
        return -1;
    }
    // The records of entities and items that a table notes while its render
    // is drawn; the tables that draw those entities again after share them
    // instead of copying them, so that a pan copies only what each table
    // holds of its own. Never changed once the table that noted them is
    // filled.
    struct Records {
        std::vector<Drawn> drawn;
        std::vector<Item> items;
        std::vector<ItemDraw> itemDraws;
        std::vector<float> positions;
        std::vector<uint16_t> indices;
        // The materials its items were noted with: a canvas entity's list
        // built again (its level changed in a frame that drew it in full)
        // makes new ones, while a table read for a while yet may draw it
        // again at this level with these.
        std::vector<std::shared_ptr<FillMaterial>> materials;

        const float* PositionsOf(const Item& item) const { return positions.data() + item.positions; }
        const uint16_t* IndicesOf(const ItemDraw& draw) const { return indices.data() + draw.indices; }
        void Clear();
    };
    const Placed& GetPlaced(size_t at) const { return placed_[at]; }
    const Records& GetRecords(const Placed& placed) const { return *holds_[placed.records]; }
    std::span<const uint32_t> GetSlots(const Placed& placed) const {
        return {slots_.data() + placed.firstSlot, placed.slotCount};
    }
    // Those of the entities noted at `first`..`first + count`, which lie
    // one after the other.
    std::span<const uint32_t> GetSlots(size_t first, size_t count) const {
        if (count == 0) return {};
        const Placed& last = placed_[first + count - 1];
        return {slots_.data() + placed_[first].firstSlot, last.firstSlot + last.slotCount - placed_[first].firstSlot};
    }

private:
    struct Found {
        double x, y, z, radius;
    };
    Item* NoteItem(ItemKind kind, const float* positions, uint32_t vertexCount, uint32_t firstVertex,
                   const Indices& indices);
    // Whether the entity noted last was noted by this table (not drawn
    // again from another one) and its items carry their own matrices or not.
    bool LastNotedHere(bool ownMatrices) const {
        return !placed_.empty() && placed_.back().records == 0 &&
               (own_->drawn.back().level == kOwnMatrices) == ownMatrices;
    }
    // A new item of the last entity noted, its draw record empty; its
    // vertices must follow those of the entity's items before it in their
    // stream, else the table is not usable.
    Item& AddItem(ItemKind kind, uint8_t program, uint8_t primitive, uint32_t vertexCount, uint32_t firstVertex);
    // The place in this table's records of those at `index` in `from`'s.
    uint32_t Share(const MovedCameraTable& from, uint32_t index);
    // An item of an entity of another kind: its kept vertices (`floats`
    // floats each, copied); null, with the table made unusable, when the
    // entity noted last is a canvas entity.
    // `record` and `bytes`: what WriteStreams reads of its uniform record.
    Item* NoteOwnItem(ItemKind kind, const void* record, uint32_t bytes, const float* source, uint32_t floats,
                      uint32_t vertexCount, uint32_t firstVertex);

    bool usable_ = false;
    std::vector<Entity*> found_;
    std::vector<Found> sizes_;
    std::vector<uint8_t> culled_;
    std::vector<Placed> placed_;
    std::vector<uint32_t> slots_;
    // The records this table notes into, and those its entities lie in
    // (the first its own), held for as long as it is.
    std::shared_ptr<Records> own_;
    std::vector<std::shared_ptr<const Records>> holds_;
    // The Uniform and UniformTextured items, in order: WriteStreams asks
    // ahead for their uniform records, which lie all over the heap.
    std::vector<uint32_t> ownItems_;
    // The entities of other kinds in the order noted, each with the first
    // of its items in ownRecords_; for each of those items (as ownItems_),
    // the bytes WriteStreams reads of its record and where their copy lies
    // in ownCopies_; the entities copied since BeginOwnCopies (kNoCopies:
    // one came out of order, or WriteStreams has read them).
    struct OwnEntity {
        const Entity* entity;
        uint32_t firstItem;
        int32_t text;  // its place in texts_ (-1: none)
    };
    struct OwnRecord {
        const void* record;
        uint32_t at;
        uint32_t bytes;
    };
    static constexpr size_t kNoCopies = ~size_t(0);
    std::vector<OwnEntity> ownEntities_;
    std::vector<OwnRecord> ownRecords_;
    std::vector<std::byte> ownCopies_;
    size_t ownCopied_ = 0;
    // The texts' placements (their lists in the arrays after) and, for each
    // of ownRecords_, the command of its text it is.
    struct PlacedText {
        Matrix4 transform;
        float scaleFactor;
        bool glyphs;
        int32_t atlasLevel;
        int32_t shapeLevel;
        uint32_t decorations;
        uint64_t shapeReleases;
        uint64_t atlasPages;
        uint32_t firstCommand, commandCount;
        uint32_t firstBatch, batchCount;
        uint32_t firstSlot, slotCount;
    };
    std::vector<PlacedText> texts_;
    std::vector<TextPlacement::Command> textCommands_;
    std::vector<TextPlacement::Batch> textBatches_;
    std::vector<uint32_t> textSlots_;
    std::vector<uint32_t> ownCommands_;
    // Matches each text's items to its commands; a text whose items are not
    // its commands one for one is not placed.
    void MatchTextCommands();
    // The items drawn on their own and their matrices, from the last
    // WriteStreams.
    std::vector<std::pair<const Item*, Matrix4f>> materialMatrices_;
    size_t solidCount_ = 0;
    size_t gradientCount_ = 0;
    size_t texturedCount_ = 0;
    std::vector<uint32_t> solidIndices_;
    std::vector<uint32_t> gradientIndices_;
    std::vector<uint32_t> texturedIndices_;
    uint64_t indicesKey_ = 0;
};

}  // namespace zavra::render
