#include "render/MovedCameraTable.h"

#include <algorithm>
#include <cstring>

#include "render/DrawMerger.h"
#include "render/shapes/FillMaterial.h"

namespace zavra::render {

void MovedCameraTable::Clear() {
    usable_ = false;
    found_.clear();
    sizes_.clear();
    culled_.clear();
    entities_.clear();
    items_.clear();
    positions_.clear();
    materialMatrices_.clear();
    solidIndices_.clear();
    gradientIndices_.clear();
    solidCount_ = gradientCount_ = 0;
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

void MovedCameraTable::NoteEntity(const Matrix4* transform, int level) {
    if (transform == nullptr) {
        usable_ = false;
        return;
    }
    entities_.push_back({transform->GetPlanarTerms(), level, 0});
}

void MovedCameraTable::NoteOwnMatrices() { entities_.push_back({{}, kOwnMatrices, 0}); }

void MovedCameraTable::NoteUniformSolid(const TextCanvasUniforms& uniforms, const float* positions,
                                        uint32_t vertexCount, uint32_t firstVertex) {
    if (entities_.empty() || entities_.back().level != kOwnMatrices) return MarkUnusable();
    Item& item = items_.emplace_back();
    item.kind = ItemKind::Uniform;
    item.vertexCount = vertexCount;
    item.firstVertex = firstVertex;
    item.positions = NotePositions(positions, vertexCount);
    DrawMerger::Premultiply(uniforms.color, uniforms.alpha, item.colour);
    item.uniforms = &uniforms;
    ++entities_.back().itemCount;
}

uint32_t MovedCameraTable::NotePositions(const float* positions, uint32_t vertexCount) {
    const auto at = static_cast<uint32_t>(positions_.size());
    positions_.insert(positions_.end(), positions, positions + 2 * size_t(vertexCount));
    return at;
}

void MovedCameraTable::NoteSolid(const float (&premultiplied)[4], const float* positions, uint32_t vertexCount,
                                 uint32_t firstVertex) {
    if (entities_.empty() || entities_.back().level == kOwnMatrices) return MarkUnusable();
    Item& item = items_.emplace_back();
    item.kind = ItemKind::Solid;
    item.vertexCount = vertexCount;
    item.firstVertex = firstVertex;
    item.positions = NotePositions(positions, vertexCount);
    std::copy(premultiplied, premultiplied + 4, item.colour);
    ++entities_.back().itemCount;
}

void MovedCameraTable::NoteGradient(const FillMaterial& material, float alpha, const float* positions,
                                    uint32_t vertexCount, uint32_t firstVertex) {
    if (entities_.empty() || entities_.back().level == kOwnMatrices ||
        (material.As<LinearGradientUniforms>() == nullptr &&
                              material.As<RadialGradientUniforms>() == nullptr))
        return MarkUnusable();
    Item& item = items_.emplace_back();
    item.kind = ItemKind::Gradient;
    item.vertexCount = vertexCount;
    item.firstVertex = firstVertex;
    item.positions = NotePositions(positions, vertexCount);
    item.alpha = alpha;
    // Only read: the record the gradient was gathered with.
    item.material = const_cast<FillMaterial*>(&material);
    ++entities_.back().itemCount;
}

void MovedCameraTable::NoteMaterial(FillMaterial& material, float alpha) {
    if (entities_.empty() || entities_.back().level == kOwnMatrices) return MarkUnusable();
    Item& item = items_.emplace_back();
    item.kind = ItemKind::Material;
    item.vertexCount = 0;
    item.firstVertex = 0;
    item.positions = 0;
    item.alpha = alpha;
    item.material = &material;
    ++entities_.back().itemCount;
}

void MovedCameraTable::NoteStreams(uint32_t solidVertices, std::span<const uint32_t> solidIndices,
                                   uint32_t gradientVertices, std::span<const uint32_t> gradientIndices) {
    if (!usable_) return;
    solidIndices_.assign(solidIndices.begin(), solidIndices.end());
    gradientIndices_.assign(gradientIndices.begin(), gradientIndices.end());
    // Each vertex of the streams belongs to one item: then writing the
    // items' vertices writes the whole streams.
    uint64_t solid = 0, gradient = 0;
    for (const Item& item : items_) {
        if (item.kind == ItemKind::Solid || item.kind == ItemKind::Uniform) {
            usable_ = usable_ && item.firstVertex == solid;
            solid += item.vertexCount;
        } else if (item.kind == ItemKind::Gradient) {
            usable_ = usable_ && item.firstVertex == gradient;
            gradient += item.vertexCount;
        }
    }
    usable_ = usable_ && solid == solidVertices && gradient == gradientVertices;
    solidCount_ = solidVertices;
    gradientCount_ = gradientVertices;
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
                                    VertexGradient* gradient) {
    materialMatrices_.clear();
    if ((solidCount_ != 0 && solid == nullptr) || (gradientCount_ != 0 && gradient == nullptr)) return false;
    const Item* item = items_.data();
    const float* positions = positions_.data();
    for (const Placed& entity : entities_) {
        if (entity.level == kOwnMatrices) {
            // Gathered with the matrix the entity's redraw wrote.
            for (const Item* end = item + entity.itemCount; item != end; ++item) {
                DrawMerger::WriteSolid(item->uniforms->mvp, item->colour, positions + item->positions,
                                       item->vertexCount, solid + item->firstVertex);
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
                    if (const auto* linear = item->material->As<LinearGradientUniforms>()) {
                        DrawMerger::WriteGradient(DrawMerger::GradientModel(mvp.data(), *linear, item->alpha),
                                                  positions + item->positions, item->vertexCount,
                                                  gradient + item->firstVertex);
                    } else if (const auto* radial = item->material->As<RadialGradientUniforms>()) {
                        DrawMerger::WriteGradient(DrawMerger::GradientModel(mvp.data(), *radial, item->alpha),
                                                  positions + item->positions, item->vertexCount,
                                                  gradient + item->firstVertex);
                    }
                    break;
                case ItemKind::Material:
                    materialMatrices_.emplace_back(item, mvp);
                    break;
                case ItemKind::Uniform:
                    break;
            }
        }
    }
    return true;
}

void MovedCameraTable::SetMaterialMatrices() {
    for (const auto& [item, mvp] : materialMatrices_) {
        item->material->SetMatrix(mvp);
        item->material->SetAlpha(item->alpha);
    }
}

}  // namespace zavra::render
