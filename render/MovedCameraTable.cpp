#include "render/MovedCameraTable.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "render/DrawMerger.h"
#include "render/shapes/FillMaterial.h"

namespace zavra::render {
namespace {

// How many Uniform and UniformTextured items ahead WriteStreams asks for
// their records.
constexpr size_t kOwnPrefetchDistance = 8;

}  // namespace

void MovedCameraTable::Clear() {
    usable_ = false;
    found_.clear();
    sizes_.clear();
    culled_.clear();
    placements_.clear();
    placed_.clear();
    items_.clear();
    itemDraws_.clear();
    positions_.clear();
    indices_.clear();
    slots_.clear();
    ownItems_.clear();
    materialMatrices_.clear();
    solidIndices_.clear();
    gradientIndices_.clear();
    texturedIndices_.clear();
    indicesKey_ = 0;
    solidCount_ = gradientCount_ = texturedCount_ = 0;
}

void MovedCameraTable::NoteFound(std::span<Entity* const> found) {
    Clear();
    usable_ = true;
    found_.assign(found.begin(), found.end());
}

void MovedCameraTable::NoteSizeTest(const Vector4d& position, double radius, bool culled) {
    sizes_.push_back({position.x, position.y, position.z, radius});
    culled_.push_back(culled ? 1 : 0);
}

void MovedCameraTable::NoteEntity(Entity* entity, uint64_t depth, const Matrix4* transform, int level,
                                  std::span<const uint32_t> slots, uint32_t shapes) {
    if (transform == nullptr) {
        usable_ = false;
        return;
    }
    NoteEntity(entity, depth, transform->GetPlanarTerms(), level, slots, shapes);
}

void MovedCameraTable::NoteEntity(Entity* entity, uint64_t depth, const Matrix4::PlanarTerms& terms, int level,
                                  std::span<const uint32_t> slots, uint32_t shapes) {
    const auto firstSlot = static_cast<uint32_t>(slots_.size());
    slots_.insert(slots_.end(), slots.begin(), slots.end());
    placements_.push_back({terms, level, 0});
    placed_.push_back({entity, depth, static_cast<uint32_t>(items_.size()), firstSlot,
                       static_cast<uint32_t>(slots.size()), shapes, false});
}

void MovedCameraTable::NoteDrawnAgain(const MovedCameraTable& from, size_t first, size_t count, uint32_t solidVertex,
                                      uint32_t gradientVertex) {
    if (count == 0) return;
    if (&from == this || first + count > from.placed_.size()) return MarkUnusable();
    // The entities' records lie one after the other in `from`, entity after
    // entity and item after item, each kind in one block: the blocks are
    // copied whole and the places in them moved by where they land (modulo
    // 2^32, as the places are kept).
    const Placed& last = from.placed_[first + count - 1];
    const uint32_t slotsFrom = from.placed_[first].firstSlot, slotsEnd = last.firstSlot + last.slotCount;
    const uint32_t itemsFrom = from.placed_[first].firstItem;
    const uint32_t itemsEnd = last.firstItem + from.placements_[first + count - 1].itemCount;
    const auto slotsTo = static_cast<uint32_t>(slots_.size()), itemsTo = static_cast<uint32_t>(items_.size());
    const size_t placedAt = placed_.size();
    placements_.insert(placements_.end(), from.placements_.begin() + first, from.placements_.begin() + first + count);
    placed_.insert(placed_.end(), from.placed_.begin() + first, from.placed_.begin() + first + count);
    bool blocks = slotsFrom <= slotsEnd && slotsEnd <= from.slots_.size() && itemsFrom <= itemsEnd &&
                  itemsEnd <= from.items_.size();
    uint32_t slotsAt = slotsFrom, itemsAt = itemsFrom;
    for (size_t n = placedAt; n != placed_.size(); ++n) {
        Placed& placed = placed_[n];
        blocks = blocks && !placed.ownDraws && placed.firstSlot == slotsAt && placed.firstItem == itemsAt;
        slotsAt += placed.slotCount;
        itemsAt += placements_[n].itemCount;
        placed.firstSlot = placed.firstSlot - slotsFrom + slotsTo;
        placed.firstItem = placed.firstItem - itemsFrom + itemsTo;
    }
    if (!blocks) return MarkUnusable();
    slots_.insert(slots_.end(), from.slots_.begin() + slotsFrom, from.slots_.begin() + slotsEnd);
    if (itemsFrom == itemsEnd) return;
    items_.insert(items_.end(), from.items_.begin() + itemsFrom, from.items_.begin() + itemsEnd);
    itemDraws_.insert(itemDraws_.end(), from.itemDraws_.begin() + itemsFrom, from.itemDraws_.begin() + itemsEnd);
    const uint32_t positionsFrom = items_[itemsTo].positions, indicesFrom = itemDraws_[itemsTo].indices;
    const auto positionsTo = static_cast<uint32_t>(positions_.size()), indicesTo = static_cast<uint32_t>(indices_.size());
    uint32_t positionsEnd = positionsFrom, indicesEnd = indicesFrom;
    // Gathered one after the other, each into its stream.
    for (size_t n = itemsTo; n != items_.size(); ++n) {
        Item& item = items_[n];
        ItemDraw& draw = itemDraws_[n];
        if (item.kind == ItemKind::Solid) {
            item.firstVertex = solidVertex;
            solidVertex += item.vertexCount;
        } else if (item.kind == ItemKind::Gradient) {
            item.firstVertex = gradientVertex;
            gradientVertex += item.vertexCount;
        } else {
            blocks = false;
        }
        blocks = blocks && item.positions == positionsEnd && draw.indices == indicesEnd;
        positionsEnd += 2 * item.vertexCount;
        indicesEnd += draw.indexCount;
        item.positions = item.positions - positionsFrom + positionsTo;
        draw.indices = draw.indices - indicesFrom + indicesTo;
    }
    if (!blocks || positionsEnd > from.positions_.size() || indicesEnd > from.indices_.size()) return MarkUnusable();
    positions_.insert(positions_.end(), from.positions_.begin() + positionsFrom, from.positions_.begin() + positionsEnd);
    indices_.insert(indices_.end(), from.indices_.begin() + indicesFrom, from.indices_.begin() + indicesEnd);
}

void MovedCameraTable::NoteOwnMatrices(Entity* entity, uint64_t depth) {
    placements_.push_back({{}, kOwnMatrices, 0});
    placed_.push_back({entity, depth, static_cast<uint32_t>(items_.size()), static_cast<uint32_t>(slots_.size()), 0,
                       0, true});
}

MovedCameraTable::Item& MovedCameraTable::AddItem(ItemKind kind, uint8_t program, uint8_t primitive,
                                                  uint32_t vertexCount, uint32_t firstVertex) {
    ++placements_.back().itemCount;
    itemDraws_.push_back({0, 0, nullptr, nullptr});
    Item& item = items_.emplace_back();
    item.kind = kind;
    item.program = program;
    item.primitive = primitive;
    item.vertexCount = vertexCount;
    item.firstVertex = firstVertex;
    item.positions = 0;
    return item;
}

MovedCameraTable::Item* MovedCameraTable::NoteOwnItem(ItemKind kind, const float* source, uint32_t floats,
                                                      uint32_t vertexCount, uint32_t firstVertex) {
    if (placements_.empty() || placements_.back().level != kOwnMatrices) {
        MarkUnusable();
        return nullptr;
    }
    ownItems_.push_back(static_cast<uint32_t>(items_.size()));
    Item& item = AddItem(kind, 0, 0, vertexCount, firstVertex);
    item.positions = static_cast<uint32_t>(positions_.size());
    positions_.insert(positions_.end(), source, source + size_t(floats) * vertexCount);
    return &item;
}

void MovedCameraTable::NoteUniformSolid(const TextCanvasUniforms& uniforms, const float* positions,
                                        uint32_t vertexCount, uint32_t firstVertex) {
    if (Item* item = NoteOwnItem(ItemKind::Uniform, positions, 2, vertexCount, firstVertex)) {
        DrawMerger::Premultiply(uniforms.color, uniforms.alpha, item->colour);
        itemDraws_.back().uniforms = &uniforms;
    }
}

void MovedCameraTable::NoteUniformTextured(const void* record, const float* source, uint32_t floats,
                                           uint32_t vertexCount, uint32_t firstVertex) {
    if (NoteOwnItem(ItemKind::UniformTextured, source, floats, vertexCount, firstVertex) != nullptr) {
        itemDraws_.back().record = record;
    }
}

MovedCameraTable::Item* MovedCameraTable::NoteItem(ItemKind kind, const float* positions, uint32_t vertexCount,
                                                   uint32_t firstVertex, const Indices& indices) {
    if (placements_.empty() || placements_.back().level == kOwnMatrices) {
        MarkUnusable();
        return nullptr;
    }
    Item& item = AddItem(kind, indices.program, indices.primitive, vertexCount, firstVertex);
    item.positions = static_cast<uint32_t>(positions_.size());
    positions_.insert(positions_.end(), positions, positions + 2 * size_t(vertexCount));
    ItemDraw& draw = itemDraws_.back();
    draw.indices = static_cast<uint32_t>(indices_.size());
    draw.indexCount = indices.count;
    // Appended as they are rebased, without zeroing the room first (a few
    // indices per item, for every item of a render that may be kept).
    std::transform(indices.indices, indices.indices + indices.count, std::back_inserter(indices_),
                   [base = indices.base](uint16_t index) { return static_cast<uint16_t>(index - base); });
    return &item;
}

void MovedCameraTable::NoteSolid(const float (&premultiplied)[4], const float* positions, uint32_t vertexCount,
                                 uint32_t firstVertex, const Indices& indices) {
    if (Item* item = NoteItem(ItemKind::Solid, positions, vertexCount, firstVertex, indices)) {
        std::copy(premultiplied, premultiplied + 4, item->colour);
    }
}

void MovedCameraTable::NoteGradient(const FillMaterial& material, float alpha, const float* positions,
                                    uint32_t vertexCount, uint32_t firstVertex, const Indices& indices) {
    if (material.As<LinearGradientUniforms>() == nullptr && material.As<RadialGradientUniforms>() == nullptr)
        return MarkUnusable();
    if (Item* item = NoteItem(ItemKind::Gradient, positions, vertexCount, firstVertex, indices)) {
        // Only read: the record the gradient was gathered with.
        item->shade = {alpha, const_cast<FillMaterial*>(&material)};
    }
}

void MovedCameraTable::NoteMaterial(FillMaterial& material, float alpha) {
    if (placements_.empty() || placements_.back().level == kOwnMatrices) return MarkUnusable();
    AddItem(ItemKind::Material, 0, 0, 0, 0).shade = {alpha, &material};
    placed_.back().ownDraws = true;
}

void MovedCameraTable::NoteStreams(uint32_t solidVertices, std::span<const uint32_t> solidIndices,
                                   uint32_t gradientVertices, std::span<const uint32_t> gradientIndices,
                                   uint32_t texturedVertices, std::span<const uint32_t> texturedIndices) {
    if (!usable_) return;
    solidIndices_.assign(solidIndices.begin(), solidIndices.end());
    gradientIndices_.assign(gradientIndices.begin(), gradientIndices.end());
    texturedIndices_.assign(texturedIndices.begin(), texturedIndices.end());
    static std::atomic<uint64_t> lastKey{0};
    indicesKey_ = ++lastKey;
    // Each vertex of the streams belongs to one item: then writing the
    // items' vertices writes the whole streams.
    uint64_t solid = 0, gradient = 0, textured = 0;
    for (const Item& item : items_) {
        if (item.kind == ItemKind::Solid || item.kind == ItemKind::Uniform) {
            usable_ = usable_ && item.firstVertex == solid;
            solid += item.vertexCount;
        } else if (item.kind == ItemKind::Gradient) {
            usable_ = usable_ && item.firstVertex == gradient;
            gradient += item.vertexCount;
        } else if (item.kind == ItemKind::UniformTextured) {
            usable_ = usable_ && item.firstVertex == textured;
            textured += item.vertexCount;
        }
    }
    usable_ = usable_ && solid == solidVertices && gradient == gradientVertices && textured == texturedVertices;
    solidCount_ = solidVertices;
    gradientCount_ = gradientVertices;
    texturedCount_ = texturedVertices;
}

bool MovedCameraTable::FoundTheSame(std::span<Entity* const> found) const {
    return found.size() == found_.size() &&
           (found.empty() || std::memcmp(found.data(), found_.data(), found.size_bytes()) == 0);
}

bool MovedCameraTable::SizeTestsTheSame(const Matrix4& view, const Matrix4& projection, double threshold) const {
    if (sizes_.size() != found_.size()) return false;
    // Every entity is tested, without a branch on the outcome, and the
    // outcomes compared once.
    uint32_t differing = 0;
    const size_t count = sizes_.size();
    for (size_t i = 0; i < count; ++i) {
        const Found& at = sizes_[i];
        const bool culled = IsCulledBySize({at.x, at.y, at.z, 0.0}, at.radius, view, projection, threshold);
        differing |= uint32_t(culled) ^ culled_[i];
    }
    return differing == 0;
}

bool MovedCameraTable::WriteStreams(const Matrix4& viewProjection, const Viewport& viewport, VertexClipColor* solid,
                                    VertexGradient* gradient, VertexClipTexture* textured) {
    materialMatrices_.clear();
    if ((solidCount_ != 0 && solid == nullptr) || (gradientCount_ != 0 && gradient == nullptr) ||
        (texturedCount_ != 0 && textured == nullptr))
        return false;
    const Item* item = items_.data();
    const float* positions = positions_.data();
    // The uniform records of the items a few ahead, written by the redraws
    // of every entity since: no longer near at hand.
    size_t own = 0;
    const auto prefetchOwn = [&] {
        if (own + kOwnPrefetchDistance < ownItems_.size()) {
            const ItemDraw& ahead = itemDraws_[ownItems_[own + kOwnPrefetchDistance]];
            const char* record = static_cast<const char*>(ahead.record != nullptr ? ahead.record : ahead.uniforms);
            __builtin_prefetch(record);
            __builtin_prefetch(record + 64);
        }
        ++own;
    };
    for (const Placement& entity : placements_) {
        if (entity.level == kOwnMatrices) {
            // Gathered with the matrix the entity's redraw wrote.
            for (const Item* end = item + entity.itemCount; item != end; ++item) {
                prefetchOwn();
                const ItemDraw& draw = itemDraws_[size_t(item - items_.data())];
                if (item->kind == ItemKind::UniformTextured) {
                    DrawMerger::WriteTextured(draw.record, positions + item->positions, item->vertexCount,
                                              textured + item->firstVertex);
                } else {
                    DrawMerger::WriteSolid(draw.uniforms->mvp, item->colour, positions + item->positions,
                                           item->vertexCount, solid + item->firstVertex);
                }
            }
            continue;
        }
        Matrix4f mvp;
        Matrix4::PlanarProductToFloat(viewProjection, entity.terms, mvp);
        if (LevelOfDetailFor(mvp, viewport) != entity.level) return false;
        for (const Item* end = item + entity.itemCount; item != end; ++item) {
            switch (item->kind) {
                case ItemKind::Solid:
                    DrawMerger::WriteSolid(mvp.data(), item->colour, positions + item->positions, item->vertexCount,
                                           solid + item->firstVertex);
                    break;
                case ItemKind::Gradient:
                    if (const auto* linear = item->shade.material->As<LinearGradientUniforms>()) {
                        DrawMerger::WriteGradient(DrawMerger::GradientModel(mvp.data(), *linear, item->shade.alpha),
                                                  positions + item->positions, item->vertexCount,
                                                  gradient + item->firstVertex);
                    } else if (const auto* radial = item->shade.material->As<RadialGradientUniforms>()) {
                        DrawMerger::WriteGradient(DrawMerger::GradientModel(mvp.data(), *radial, item->shade.alpha),
                                                  positions + item->positions, item->vertexCount,
                                                  gradient + item->firstVertex);
                    }
                    break;
                case ItemKind::Material:
                    materialMatrices_.emplace_back(item, mvp);
                    break;
                case ItemKind::Uniform:
                case ItemKind::UniformTextured:
                    break;
            }
        }
    }
    return true;
}

void MovedCameraTable::SetMaterialMatrices() {
    for (const auto& [item, mvp] : materialMatrices_) {
        item->shade.material->SetMatrix(mvp);
        item->shade.material->SetAlpha(item->shade.alpha);
    }
}

}  // namespace zavra::render
