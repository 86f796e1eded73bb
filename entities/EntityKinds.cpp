#include "entities/EntityKinds.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "entities/SWFEntityLocal.h"
#include "entities/ScaleformPlayer.h"
#include "entities/TextEntityLocal.h"
#include "entities/XVGEntityLocal.h"
#include "render/FrameStats.h"
#include "render/Renderer.h"
#include "render/backend/DrawCommand.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/caches/VertexBufferCache.h"
#include "render/glyphs/GlyphAtlas.h"
#include "render/scene/EntityKinds.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::entities {
namespace {

using namespace render;

std::unique_ptr<Entity> CreateText(SceneLocal& scene) { return std::make_unique<TextEntityLocal>(&scene); }

void UpdateText(Renderer&, Entity& entity, const ViewDef& view) { static_cast<TextEntityLocal&>(entity).Update(view); }

// The decorations, then the glyphs: vector shapes at the level of the
// entity's screen scale, or the atlas batches of the chosen atlas level.
// Each command's matrix is written for the entity placed under the view;
// the command is queued and noted for a render that may be kept, or, for
// the redraw of a kept render (`kept` given), checked against the one
// noted, without asking for anything: false as soon as one differs.
bool VisitTextDraws(Renderer& renderer, TextEntityLocal& entity, const TextEntityLocal::ViewPlacement& placed,
                    const TextEntityLocal::DrawnRecord* kept) {
    FrameStats& stats = renderer.GetFrameStats();
    TextEntityLocal::DrawnRecord& drawn = entity.GetDrawnRecord();
    const Matrix4& viewModel = placed.viewModel;
    const float alpha = entity.GetAlpha();
    const float scale = placed.screenScale;
    const int lod = ShapeModel::LODForScale(scale);
    if (kept == nullptr) {
        drawn.commands.clear();
        drawn.level = lod;
    }

    size_t n = 0;
    const auto emit = [&](const DrawCommand& command) {
        const TextEntityLocal::DrawnCommand at{command.uniforms, command.vertexBuffer, command.texture,
                                               command.firstIndex, command.indexCount};
        if (kept != nullptr) return n < kept->commands.size() && kept->commands[n++] == at;
        renderer.QueueDrawCommand(command, false);
        drawn.commands.push_back(at);
        return true;
    };
    // A redraw compares only what DrawnCommand notes: it looks up no shader.
    const auto commandFor = [&](int32_t programId) {
        DrawCommand command;
        command.sortKey = entity.GetDepth();
        command.programId = static_cast<uint8_t>(programId);
        if (kept == nullptr) {
            command.shader = renderer.FindShader(command.programId);
            command.state = Renderer::EntityState();
        }
        command.primitive = 2;
        return command;
    };
    const DrawCommand shapeCommand = commandFor(ProgramId::TextCanvas);
    // A redraw at the level drawn, with no level released since the draw,
    // finds each shape's buffer where the draw found it: it reads neither
    // the shape nor its level, and makes the cache lookups the full path
    // makes, in its order.
    const size_t shapeCount = entity.GetDecorationShapes().size() +
                              (entity.IsVectorMode() ? entity.GetVisibleGlyphShapes().size() : 0);
    const bool direct = kept != nullptr && kept->level == lod && kept->shapeBuffers.size() == shapeCount &&
                        kept->releases == ShapeModel::ReleaseSerial();
    VertexBufferCache* const cache = direct ? ShapeModel::GetVertexBufferCache() : nullptr;
    if (kept == nullptr) {
        drawn.shapeBuffers.clear();
        drawn.releases = ShapeModel::ReleaseSerial();
    }
    bool everyAtLevel = true;
    size_t shapeAt = 0;
    const bool planar = viewModel.IsPlanar();
    const auto queueShapes = [&](const TextEntityLocal::ShapeList& shapes) {
        for (const std::shared_ptr<TextEntityLocal::VectorShapeData>& record : shapes) {
            DrawCommand command = shapeCommand;
            if (cache != nullptr) {
                const TextEntityLocal::ShapeBuffer& buffer = kept->shapeBuffers[shapeAt++];
                // Gone from the cache: the full path's test fails here too,
                // and empties the level.
                if (!cache->lru.HoldsAt(buffer.vertexBufferId, buffer.cacheSlot)) {
                    record->shape->HasLOD(lod);
                    return false;
                }
                cache->lru.Contains(buffer.vertexBufferId, buffer.cacheSlot);
                if (!buffer.queued) continue;
                command.vertexBuffer = renderer.FindVertexBuffer(buffer.vertexBufferId, buffer.cacheSlot);
                // The level's first batch, as drawn (a redraw with more
                // commands than the draw fails in emit below).
                if (n < kept->commands.size()) {
                    command.firstIndex = kept->commands[n].firstIndex;
                    command.indexCount = kept->commands[n].indexCount;
                }
            } else {
                // A redraw asks for no level: the kept draw had each one, and
                // draws it again only while it is there.
                Renderer::ShapeLevel slot;
                if (kept != nullptr) {
                    if (!record->shape->HasLOD(lod)) return false;
                    slot.lod = &std::as_const(*record->shape).GetLOD(lod);
                    slot.level = lod;
                } else {
                    slot = Renderer::SelectShapeLOD(*record->shape, lod);
                    everyAtLevel = everyAtLevel && slot.level == lod;
                    drawn.shapeBuffers.push_back(
                        {slot.lod->vertexBufferId, slot.lod->cacheSlot, !slot.lod->batches.empty()});
                }
                if (slot.lod->batches.empty()) continue;
                if (slot.level != lod) {
                    ++stats.missingShapeLevels;
                    renderer.StopKeepingRender();
                }
                command.vertexBuffer = renderer.FindVertexBuffer(slot.lod->vertexBufferId, slot.lod->cacheSlot);
                if (kept == nullptr) drawn.shapeBuffers.back().cacheSlot = slot.lod->cacheSlot;
                command.firstIndex = slot.lod->batches.front().firstIndex;
                command.indexCount = slot.lod->batches.front().indexCount;
            }
            const Transform2D& at = record->placement;
            TextCanvasUniforms& uniforms = record->drawParams;
            const Matrix4f mvp = PlacedShapeMatrix(viewModel, planar, at.scale, at.x, at.y);
            std::copy(mvp.begin(), mvp.end(), uniforms.mvp);
            const float color[4] = {record->color.r, record->color.g, record->color.b, record->color.a};
            std::copy(color, color + 4, uniforms.color);
            uniforms.alpha = alpha;
            command.uniforms = &uniforms;
            if (!emit(command)) return false;
            if (kept == nullptr) ++stats.vectorGlyphs;
        }
        return true;
    };
    if (!queueShapes(entity.GetDecorationShapes())) return false;
    if (entity.IsVectorMode()) {
        if (!queueShapes(entity.GetVisibleGlyphShapes())) return false;
    } else {
        const Matrix4f& mvp = placed.mvp;
        const DrawCommand quadCommand = commandFor(ProgramId::TextSampler);
        for (TextEntityLocal::AtlasBatch& batch : entity.GetAtlasBatches(entity.GetAtlasLevel())) {
            if (!GlyphBatchDrawnAt(batch.maxGlyphWidth, batch.maxGlyphHeight, scale)) continue;
            // Without its atlas texture a quad would sample whatever texture
            // is bound; the next update rebuilds the batch.
            TextureObject* texture = renderer.FindTexture(batch.textureId);
            if (texture == nullptr) {
                renderer.StopKeepingRender();
                continue;
            }
            std::copy(mvp.begin(), mvp.end(), batch.drawParams.mvp);
            batch.drawParams.alpha = alpha;
            batch.drawParams.textureUnit = 0;
            DrawCommand command = quadCommand;
            command.uniforms = &batch.drawParams;
            command.texture = texture;
            command.vertexBuffer = renderer.FindVertexBuffer(batch.vertexBufferId, batch.cacheSlot);
            command.indexCount = batch.indexCount;
            if (!emit(command)) return false;
            if (kept == nullptr) ++stats.bitmapGlyphs;
        }
    }
    if (kept != nullptr) return n == kept->commands.size();
    // A buffer noted where the cache does not hold it (a level without
    // batches is not looked up) would fail every redraw.
    VertexBufferCache* const noted = ShapeModel::GetVertexBufferCache();
    for (const TextEntityLocal::ShapeBuffer& buffer : drawn.shapeBuffers)
        everyAtLevel = everyAtLevel && noted != nullptr && noted->lru.HoldsAt(buffer.vertexBufferId, buffer.cacheSlot);
    if (!everyAtLevel) drawn.shapeBuffers.clear();
    ++stats.visibleTexts;
    return true;
}

// For a render kept with its table for another camera: how the text just
// drawn is placed, in the terms of its redraw, when the redraw would only
// write matrices (glyphs from the atlas, every decoration's level found
// where it was drawn).
void NoteTextPlacement(Renderer& renderer, TextEntityLocal& entity, const TextEntityLocal::ViewPlacement& placed) {
    const TextEntityLocal::DrawnRecord& drawn = entity.GetDrawnRecord();
    const TextEntityLocal::ShapeList& decorations = entity.GetDecorationShapes();
    if (!renderer.NotesTextPlacements() || drawn.render == 0 || !entity.IsSteady() || entity.IsVectorMode() ||
        drawn.shapeBuffers.size() != decorations.size() || !entity.BatchesOnAtlasPages(entity.GetAtlasLevel()))
        return;
    TextPlacement& placement = renderer.TextPlacementRecord();
    placement.Clear();
    placement.transform = entity.GetTransform();
    placement.scaleFactor = entity.GetScaleFactor();
    placement.glyphs = !entity.GetLayout().runs.glyphs.empty();
    placement.atlasLevel = entity.GetAtlasLevel();
    placement.shapeLevel = drawn.level;
    placement.decorations = static_cast<uint32_t>(decorations.size());
    placement.shapeReleases = drawn.releases;
    placement.atlasPages = GlyphAtlas::PageSerial(entity.GetAtlasLevel());
    TextEntityLocal::BatchList& batches = entity.GetAtlasBatches(entity.GetAtlasLevel());
    // Glyphs without batches are built again by the next update.
    if (placement.glyphs && batches.empty()) return;
    const VertexBufferCache* const cache = ShapeModel::GetVertexBufferCache();
    if (cache == nullptr) return;
    // The redraw's lookups, in its order: the level's batches tested, the
    // decorations drawn, the batches drawn. Each buffer where its slot
    // says, or where the cache holds it (a batch the size test left out may
    // not have been looked up since it was made: its redraw finds it by its
    // id); one the cache does not hold with an object leaves the text to
    // its redraw.
    const auto found = [&](uint64_t id, uint32_t slot) {
        if (!cache->lru.HoldsAt(id, slot)) slot = cache->lru.SlotOf(id);
        placement.slots.push_back(slot);
        return cache->lru.HoldsObjectAt(id, slot);
    };
    if (placement.glyphs) {
        for (const TextEntityLocal::AtlasBatch& batch : batches)
            if (!found(batch.vertexBufferId, batch.cacheSlot)) return;
    }
    for (size_t i = 0; i < decorations.size(); ++i) {
        const TextEntityLocal::ShapeBuffer& buffer = drawn.shapeBuffers[i];
        if (!buffer.queued) continue;
        if (!found(buffer.vertexBufferId, buffer.cacheSlot)) return;
        const Transform2D& at = decorations[i]->placement;
        placement.commands.push_back({decorations[i]->drawParams.mvp, false, at.scale, at.x, at.y});
    }
    for (const TextEntityLocal::AtlasBatch& batch : batches) {
        const bool drawnNow = GlyphBatchDrawnAt(batch.maxGlyphWidth, batch.maxGlyphHeight, placed.screenScale);
        placement.batches.push_back({batch.maxGlyphWidth, batch.maxGlyphHeight, drawnNow});
        if (!drawnNow) continue;
        if (!found(batch.vertexBufferId, batch.cacheSlot)) return;
        placement.commands.push_back({&batch.drawParams, true, 0.0, 0.0, 0.0});
    }
    // Each command drawn is one placed.
    if (placement.commands.size() != drawn.commands.size()) return;
    renderer.NoteTextPlacement(entity, placement);
}

void DrawText(Renderer& renderer, Entity& base, const ViewDef& view) {
    auto& entity = static_cast<TextEntityLocal&>(base);
    // Only an update that asked for nothing can be drawn again.
    if (!entity.IsSteady()) renderer.StopKeepingRender();
    const TextEntityLocal::ViewPlacement placed = entity.PlacementUnder(view);
    VisitTextDraws(renderer, entity, placed, nullptr);
    entity.GetDrawnRecord().render = renderer.KeptRenderSerial();
    NoteTextPlacement(renderer, entity, placed);
}

bool RedrawText(Renderer& renderer, Entity& base, const ViewDef& view, uint64_t kept) {
    auto& entity = static_cast<TextEntityLocal&>(base);
    const TextEntityLocal::DrawnRecord& drawn = entity.GetDrawnRecord();
    if (kept == 0 || drawn.render != kept) return false;
    // The check and the redraw read the same matrix and scale.
    const TextEntityLocal::ViewPlacement placed = entity.PlacementUnder(view);
    return entity.UpdatesAsLast(view, placed) && VisitTextDraws(renderer, entity, placed, &drawn);
}

void PrefetchTextRedraw(const Entity& entity, int step) {
    static_cast<const TextEntityLocal&>(entity).PrefetchForRedraw(step);
}

// Text has no levels to wait for: an off-screen render draws it at once.
bool TextReady(Renderer&, Entity&, const ViewDef&) { return true; }

std::unique_ptr<Entity> CreateSWF(SceneLocal& scene) { return std::make_unique<SWFEntityLocal>(&scene); }

void UpdateSWF(Renderer& renderer, Entity& entity, const ViewDef& view) {
    int width = 0, height = 0;
    renderer.GetViewportSize(width, height);
    static_cast<SWFEntityLocal&>(entity).Update(width, height, view);
}

// A movie on its snapshot draws nothing itself; a live movie is one command
// for the player.
void DrawSWF(Renderer& renderer, Entity& base, const ViewDef&) {
    auto& entity = static_cast<SWFEntityLocal&>(base);
    if (entity.IsShowingSnapshot() || entity.GetMovie() == nullptr) return;
    DrawCommand command;
    command.sortKey = entity.GetDepth();
    command.programId = kMovieProgramId;
    command.movie = entity.GetMovie();
    renderer.QueueDrawCommand(command, false);
    ++renderer.GetFrameStats().visibleSWFs;
}

std::unique_ptr<Entity> CreateXVG(SceneLocal& scene) { return std::make_unique<XVGEntityLocal>(&scene); }

void UpdateXVG(Renderer&, Entity& entity, const ViewDef& view) { static_cast<XVGEntityLocal&>(entity).Update(view); }

void CountXVG(Renderer& renderer, Entity&, const ViewDef&) { ++renderer.GetFrameStats().visibleXVGs; }


std::unique_ptr<MoviePlayerBridge> MakeMoviePlayer() { return std::make_unique<ScaleformPlayer>(); }

}  // namespace

void RegisterEntityKinds() {
    using render::Renderer;
    render::RegisterMoviePlayer(MakeMoviePlayer);
    render::RegisterEntityKind(render::EntityKind::Text,
                               {CreateText, nullptr, UpdateText, DrawText, TextReady, &Renderer::enableTextEntities,
                                RedrawText, PrefetchTextRedraw});
    render::RegisterEntityKind(render::EntityKind::SWF,
                               {CreateSWF, nullptr, UpdateSWF, DrawSWF, nullptr, &Renderer::enableSWFEntities});
    render::RegisterEntityKind(render::EntityKind::XVG,
                               {CreateXVG, nullptr, UpdateXVG, CountXVG, nullptr, &Renderer::enableXVGEntities});
}

}  // namespace zavra::entities
