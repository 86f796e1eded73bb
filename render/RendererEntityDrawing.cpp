// The renderer's entity drawing: culling a scene for a view, each entity through
// its kind's row, and the choice of the shape and image levels to draw.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/Log.h"
#include "render/Renderer.h"
#include "render/DepthOrder.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/TextureObject.h"
#include "render/backend/VertexBufferObject.h"
#include "render/image/Image.h"
#include "render/image/ImageModel.h"
#include "render/image/MipmapJobs.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/EntityKinds.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Projection.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render {

namespace {

uint32_t StencilFuncFor(int32_t stencilTest) {
    switch (stencilTest) {
        case 1:
            return StencilFunc::Equal;
        case 2:
            return StencilFunc::NotEqual;
        default:
            return StencilFunc::None;
    }
}

// Serials of the views drawn, across every renderer; 0 is none.
std::atomic<uint64_t> g_viewSerials{0};
// Serials of the scene renders kept, across every renderer; 0 is none.
std::atomic<uint64_t> g_renderSerials{0};

constexpr size_t kEntityPrefetchDistance = 8;
// Adding a scene reads a few lines of each entity and little else.
constexpr size_t kAttachPrefetchDistance = 16;
// A scene drawn in full fills a table for another camera at least once in
// this many renders; so does a pan that has brought objects into view for
// kPartRunBeforeSparseFills renders in a row, drawing the others from a
// table filled up to kFillTableEvery - 1 renders before.
constexpr uint32_t kFillTableEvery = 4;
constexpr uint32_t kPartRunBeforeSparseFills = 8;

// The indices of a merged draw of a kept render after which the draws so
// far are handed to the GPU (about 2,700 quads): enough work for the GPU
// to start on while the next draws' vertices are taken in (in a frame of a
// few thousand objects too: its solid fills rasterize while its glyphs and
// pictures are taken in), few enough hand-overs that each costs nothing
// noticeable.
constexpr uint32_t kFlushAfterIndices = 16384;

// How many entities ahead a redraw of a kept render asks for the first step
// of what it reads; each further step half as far.
constexpr size_t kRedrawPrefetchDistance = 32;

// The lines of an entity's fields that culling and drawing read first.
void PrefetchEntity(const Entity* entity) {
    const char* bytes = reinterpret_cast<const char*>(entity);
    for (size_t offset = 0; offset < sizeof(CanvasEntityLocal); offset += 64) __builtin_prefetch(bytes + offset);
}

}  // namespace

std::shared_ptr<Scene> Renderer::CreateScene() {
    return std::make_shared<SceneLocal>(SceneResources{&imageManager_, &fontManager_});
}

void Renderer::AddScene(const std::shared_ptr<Scene>& scene) {
    auto* local = dynamic_cast<SceneLocal*>(scene.get());
    if (local == nullptr) {
        Log(kLogError, kLogTagCore, "Renderer::AddScene: not a scene of this renderer");
        return;
    }
    // The base levels the entities ask for are made together, on every core,
    // before AddScene returns: nothing is drawn without its level 0.
    ShapeModel::BaseLODBatch baseLevels;
    const std::vector<std::unique_ptr<Entity>>& entities = local->GetEntities();
    const size_t count = entities.size();
    int32_t lastKind = 0;
    const EntityKindRow* kind = nullptr;
    for (size_t i = 0; i < count; ++i) {
        // Entities lie all over the heap, and a canvas entity's attach reads
        // its shapes through two more pointers: the entities ahead are asked
        // for step by step, each step once the one before has arrived.
        if (i + kAttachPrefetchDistance < count) PrefetchEntity(entities[i + kAttachPrefetchDistance].get());
        for (int step = 0; step < CanvasEntityLocal::kShapePrefetchSteps; ++step) {
            const size_t ahead = i + kAttachPrefetchDistance * size_t(CanvasEntityLocal::kShapePrefetchSteps - step) /
                                         size_t(CanvasEntityLocal::kShapePrefetchSteps + 1);
            if (ahead < count && entities[ahead]->GetKind() == EntityKind::Canvas) {
                static_cast<const CanvasEntityLocal&>(*entities[ahead]).PrefetchShapes(step);
            }
        }
        Entity& entity = *entities[i];
        if (kind == nullptr || entity.GetKind() != lastKind) {
            lastKind = entity.GetKind();
            kind = FindEntityKind(lastKind);
        }
        if (kind != nullptr && kind->attach != nullptr) {
            kind->attach(entity);
        } else {
            entity.Invalidate();
        }
    }
    baseLevels.Finish();
    scenes_.push_back(scene);
    local->SetRegistered(true);
}

void Renderer::RenderScene(const std::shared_ptr<Scene>& scene, ViewDef& view) {
    if (skipSceneRendering) return;
    auto* local = dynamic_cast<SceneLocal*>(scene.get());
    if (local == nullptr || !initialized_) {
        Log(kLogError, kLogTagCore, "Renderer::RenderScene: no scene of this renderer or no renderer");
        return;
    }
    view.UpdateMatrices();
    const double vw = static_cast<double>(view.viewport.width);
    const double vh = static_cast<double>(view.viewport.height);
    const Matrix4& v = view.view;
    const Matrix4& p = view.projection;
    backend_->SetViewport(view.viewport, width_, height_);

    // Entities may be destroyed by nothing here, but the caller's reference
    // could be the last one.
    const std::shared_ptr<Scene> hold = scene;
    if (!local->IsRegistered()) AddScene(scene);
    local->UpdateIndex(view);
    UpdateViewSerial(view);
    if (ReplayScene(*local, view)) {
        serialView_ = nullptr;
        return;
    }

    const float limit = std::max(static_cast<float>(vh * std::fabs(p[5])), static_cast<float>(vw * std::fabs(p[0])));
    const double threshold = static_cast<double>(2.0f / (0.5f * limit));

    // The entities found, with what the size test and the depth order read
    // of each: a frame drawn wholly from a kept table reads only the
    // entities, one that is not draws them from the same query.
    entityScratch_.clear();
    foundFields_.clear();
    if (local->cullingDisabled || disableViewCulling) {
        local->GetAllEntities(entityScratch_, foundFields_);
    } else {
        local->Query(view.visibleBounds, entityScratch_, foundFields_);
    }
    if (SceneReplay* whole = FindTableForMovedCamera(*local, view);
        whole != nullptr && ReplayUnderMovedCamera(*whole, view, threshold)) {
        serialView_ = nullptr;
        return;
    }
    BeginSceneRecord(*local, FindTableForPan(*local));
    // The entities that pass the size test, in depth order (equal keys in
    // the order found): their commands are then queued in draw order, so
    // the vertices gathered for merged draws lie in the order they are
    // drawn in.
    const size_t found = entityScratch_.size();
    drawOrder_.clear();
    // The tree keeps what the test reads beside each entity: the entities
    // themselves are not read here.
    for (size_t i = 0; i < found; ++i) {
        const SceneQuadTree::SizeTestFields& fields = foundFields_[i];
        if (!disableViewCulling) {
            const Vector4d position{fields.x, fields.y, fields.z, 0.0};
            const bool culled = IsCulledBySize(position, fields.radius, v, p, threshold);
            if (recording_ && recordingMoved_) recorded_->moved.NoteSizeTest(position, fields.radius, culled);
            if (culled) {
                ++stats_.culledBySize;
                continue;
            }
        }
        drawOrder_.emplace_back(fields.depth, static_cast<uint32_t>(i));
    }
    SortByDepth(drawOrder_, drawOrderScratch_, depthCounts_);
    const size_t drawn = drawOrder_.size();
    // The entities the kept table drew, found by one walk of both in draw
    // order; those it holds are not read here, nor asked for ahead.
    tablePlaces_.assign(drawn, -1);
    if (tableFrom_ != nullptr) {
        size_t cursor = 0;
        for (size_t i = 0; i < drawn; ++i) {
            tablePlaces_[i] = tableFrom_->FindDrawn(entityScratch_[drawOrder_[i].second], drawOrder_[i].first, cursor);
        }
    }
    const auto fromTable = [&](size_t i) { return i < drawn && tablePlaces_[i] >= 0; };
    bool servedFromTable = false;
    const RenderState entityState = EntityState();
    for (size_t i = 0; i < drawn;) {
        if (fromTable(i)) {
            // The entities after it that lie after it in the table too are
            // drawn from it as one run, their buffers used and noted as one.
            const auto at = static_cast<size_t>(tablePlaces_[i]);
            size_t end = i + 1;
            while (end < drawn && tablePlaces_[end] == tablePlaces_[end - 1] + 1) ++end;
            const uint32_t solid = merger_.GetSolidCursor().vertex, gradient = merger_.GetGradientVertexCount();
            const size_t served =
                DrawFromTable(*tableFrom_, at, std::span(drawOrder_).subspan(i, end - i), view, entityState);
            if (served != 0) {
                servedFromTable = true;
                NoteDrawnFromTable(*tableFrom_, at, served, solid, gradient);
                i += served;
                // Past the run, or at the entity of it that takes the full path.
                if (i == end) continue;
            }
        }
        // What the draws of the entities ahead will read, each step once
        // the one before has arrived: the entity, its draw list, the cache
        // entries of its buffers.
        if (i + kEntityPrefetchDistance < drawn && !fromTable(i + kEntityPrefetchDistance)) {
            PrefetchEntity(entityScratch_[drawOrder_[i + kEntityPrefetchDistance].second]);
        }
        if (i + kEntityPrefetchDistance / 2 < drawn && !fromTable(i + kEntityPrefetchDistance / 2)) {
            PrefetchDrawList(*entityScratch_[drawOrder_[i + kEntityPrefetchDistance / 2].second], false);
        }
        if (i + kEntityPrefetchDistance / 4 < drawn && !fromTable(i + kEntityPrefetchDistance / 4)) {
            PrefetchDrawList(*entityScratch_[drawOrder_[i + kEntityPrefetchDistance / 4].second], true);
        }
        DrawEntity(*entityScratch_[drawOrder_[i].second], view, false);
        ++i;
    }
    if (servedFromTable) ++stats_.movedCameraPartReplays;
    serialView_ = nullptr;
    const size_t total = local->GetEntityCount();
    stats_.culledByTree += static_cast<uint32_t>(total > entityScratch_.size() ? total - entityScratch_.size() : 0);
    flushViewport_ = view.viewport;
    FlushDrawCommands();
    EndSceneRecord(*local, view);
}

namespace {

// The per-frame counters of the statistics that a scene render adds to.
constexpr uint32_t FrameStats::*kSceneCounters[] = {
    &FrameStats::visibleEntities,  &FrameStats::visibleCanvas,      &FrameStats::visibleImages,
    &FrameStats::visibleTexts,     &FrameStats::visibleSWFs,        &FrameStats::visibleXVGs,
    &FrameStats::culledByTree,     &FrameStats::culledBySize,       &FrameStats::culledByAlpha,
    &FrameStats::entityShapes,     &FrameStats::vectorGlyphs,       &FrameStats::bitmapGlyphs,
    &FrameStats::imageTiles,       &FrameStats::imagesNotLoaded,    &FrameStats::missingImageLevels,
    &FrameStats::missingTileTextures, &FrameStats::missingShapeLevels,
};

}  // namespace

uint32_t Renderer::SceneSwitches(const SceneLocal& scene) const {
    // Entities of kinds without a redraw are never drawn from a kept render.
    const bool switches[] = {disableViewCulling,   skipDrawCommands,     mergeDrawCommands,
                             streamSolidFills,     enableVectorEntities, scene.cullingDisabled,
                             enableTextEntities,   enableImageEntities};
    uint32_t bits = 0;
    for (size_t i = 0; i < std::size(switches); ++i) bits |= switches[i] ? 1u << i : 0u;
    return bits;
}

Renderer::SceneReplay* Renderer::FindSteadyRender(const SceneLocal& scene) {
    SceneReplay* found = nullptr;
    for (SceneReplay& kept : replays_) {
        if (kept.scene == &scene) found = &kept;
    }
    if (found == nullptr || found->changeSerial != scene.GetChangeSerial() || found->switches != SceneSwitches(scene) ||
        found->bufferRemovals != vertexBufferCache_.lru.GetRemovals() || !sortedCommands_.empty() ||
        !maskCommands_.empty())
        return nullptr;
    return found;
}

bool Renderer::ReplayScene(const SceneLocal& scene, const ViewDef& view) {
    SceneReplay* found = FindSteadyRender(scene);
    // The view serial stands for the view-projection and the viewport; the
    // size test also reads the projection alone.
    if (found == nullptr || found->viewSerial != viewSerial_ || found->fills != streamFills_ ||
        std::memcmp(found->projection.m.data(), view.projection.m.data(), sizeof(found->projection.m)) != 0 ||
        !RedrawKeptEntities(*found, view))
        return false;
    DrawKeptRender(*found);
    return true;
}

Renderer::SceneReplay* Renderer::FindTableForMovedCamera(const SceneLocal& scene, const ViewDef& view) {
    SceneReplay* found = FindSteadyRender(scene);
    // The entities' matrices are then planar products, which the table
    // computes from their planar terms.
    if (found == nullptr || !found->moved.IsUsable() || !found->movedOfKept || !viewPlanar_ ||
        !PlanHoldsUnder(found->plan, view))
        return nullptr;
    return found;
}

bool Renderer::ReplayUnderMovedCamera(SceneReplay& kept, const ViewDef& view, double threshold) {
    SceneReplay* found = &kept;
    MovedCameraTable& table = found->moved;
    if (!table.FoundTheSame(entityScratch_) ||
        (!disableViewCulling && !table.SizeTestsTheSame(view.view, view.projection, threshold)))
        return false;
    table.BeginOwnCopies();
    if (!RedrawKeptEntities(*found, view, &table))
        return false;
    // The vertices are written straight into the streams' next stores, which
    // UploadGatheredCommands would fill.
    StreamingBuffer* streams[3] = {
        !table.GetSolidIndices().empty() ? streamingBuffer_.get() : nullptr,
        !table.GetGradientIndices().empty() ? gradientStream_.get() : nullptr,
        !table.GetTexturedIndices().empty() ? texturedStream_.get() : nullptr,
    };
    const size_t bytes[3] = {table.GetSolidVertexCount() * sizeof(VertexClipColor),
                             table.GetGradientVertexCount() * sizeof(VertexGradient),
                             table.GetTexturedVertexCount() * sizeof(VertexClipTexture)};
    const std::span<const uint32_t> indices[3] = {table.GetSolidIndices(), table.GetGradientIndices(),
                                                  table.GetTexturedIndices()};
    void* stores[3] = {};
    bool drawn = true;
    for (int n = 0; n < 3; ++n) {
        if (streams[n] == nullptr) continue;
        stores[n] = streams[n]->BeginFill(bytes[n]);
        drawn = drawn && (stores[n] != nullptr || bytes[n] == 0);
        // The stores no longer hold what they held.
        ++streamFills_;
        if (n == 0) solidUploaded_ = DrawMerger::SolidContents();
    }
    drawn = drawn && table.WriteStreams(view.viewProjection, view.viewport, static_cast<VertexClipColor*>(stores[0]),
                                        static_cast<VertexGradient*>(stores[1]),
                                        static_cast<VertexClipTexture*>(stores[2]));
    // Unless all is written and kept, the full path fills the stores again.
    for (int n = 0; n < 3; ++n) {
        if (streams[n] != nullptr)
            drawn = streams[n]->EndFill(indices[n].data(), indices[n].size(), table.GetIndicesKey()) && drawn;
    }
    if (!drawn) return false;
    table.SetMaterialMatrices();
    // A frame under this view again draws what this one drew.
    found->viewSerial = viewSerial_;
    found->projection = view.projection;
    found->fills = streamFills_;
    found->partRun = 0;
    ++stats_.movedCameraReplays;
    stats_.movedCameraPlacedTexts += placedTexts_;
    DrawKeptRender(*found);
    return true;
}

bool Renderer::RedrawKeptEntities(const SceneReplay& kept, const ViewDef& view, MovedCameraTable* copies) {
    const size_t count = kept.others.size();
    // While no entity of another kind has been drawn since the render was
    // kept, each is as that render drew it: the table places the texts it
    // can without reading them.
    MovedCameraTable* const placing =
        copies != nullptr && kept.scene != nullptr && kept.otherDraws == kept.scene->GetOtherDraws() ? copies : nullptr;
    placedTexts_ = 0;
    for (size_t i = 0; i < count; ++i) {
        // Entities lie all over the heap and a redraw follows a few pointers
        // of each: ask for what the redraws ahead will read, each step once
        // the one before has arrived.
        for (int step = 0; step < kRedrawPrefetchSteps; ++step) {
            const size_t ahead = i + (kRedrawPrefetchDistance >> step);
            if (ahead >= count || (placing != nullptr && placing->MayPlace(ahead))) continue;
            const auto& [entity, row] = kept.others[ahead];
            if (row->prefetchRedraw != nullptr) row->prefetchRedraw(*entity, step);
        }
        const auto& [entity, row] = kept.others[i];
        if (placing != nullptr && placing->PlaceText(i, entity, view.viewProjection, view.viewport)) {
            // The buffers its redraw would find, and the decorations' ones it
            // would see are there.
            vertexBufferCache_.lru.FindSlots(placing->GetPlacedTextSlots(i));
            vertexBufferCache_.lru.CountHeld(static_cast<int32_t>(placing->GetPlacedTextDecorations(i)));
            ++placedTexts_;
            continue;
        }
        if (!row->redraw(*this, *entity, view, kept.serial)) return false;
        if (copies != nullptr) copies->CopyOwnRecords(entity);
    }
    return true;
}

void Renderer::DrawKeptRender(SceneReplay& kept) {
    kept.lastUse = ++replayUses_;
    vertexBufferCache_.lru.FindSlots(kept.bufferSlots);
    for (size_t i = 0; i < kSceneCounterCount; ++i) stats_.*kSceneCounters[i] += kept.counts[i];
    for (const SceneReplay::Draw& draw : kept.draws) {
        if (draw.run.indexCount != 0) {
            IssueMergedRun(draw.command, draw.run);
            // A large draw goes to the GPU at once: it rasterizes it while
            // the vertices of the draws after it are taken in.
            if (draw.run.indexCount >= kFlushAfterIndices && &draw != &kept.draws.back()) backend_->Flush();
        } else {
            IssueDrawCommand(draw.command);
        }
    }
}

Renderer::SceneReplay* Renderer::FindTableForPan(const SceneLocal& scene) {
    SceneReplay* found = FindSteadyRender(scene);
    // The size test and the alpha test are those the table was noted under.
    if (found == nullptr || !found->moved.IsUsable() || !viewPlanar_ || disableViewCulling) return nullptr;
    return found;
}

void Renderer::NoteDrawnFromTable(const MovedCameraTable& from, size_t first, size_t count, uint32_t solidVertex,
                                  uint32_t gradientVertex) {
    // The buffers they were drawn from are used as their draws would use them.
    const std::span<const uint32_t> slots = from.GetSlots(first, count);
    vertexBufferCache_.lru.FindSlots(slots);
    if (!recording_) return;
    recorded_->bufferSlots.insert(recorded_->bufferSlots.end(), slots.begin(), slots.end());
    if (recordingMoved_) recorded_->moved.NoteDrawnAgain(from, first, count, solidVertex, gradientVertex);
}

size_t Renderer::DrawFromTable(const MovedCameraTable& from, size_t at,
                               std::span<const std::pair<uint64_t, uint32_t>> order, const ViewDef& view,
                               const RenderState& state) {
    // A cached level dropped since the table was kept may be one of theirs.
    if (vertexBufferCache_.lru.GetRemovals() != recordBufferRemovals_) return 0;
    uint32_t shapes = 0;
    size_t served = 0;
    // The command the last span joined or started, while the queue is in
    // key order: a gathered run of `state` without a texture, which the
    // next span extends when it is of the same program and primitive and
    // follows it in its stream (JoinLastRun's test, the rest known).
    DrawCommand* joining = nullptr;
    for (; served != order.size(); ++served) {
        const MovedCameraTable::Placed& placed = from.GetPlaced(at + served);
        const MovedCameraTable::Records& records = from.GetRecords(placed);
        const MovedCameraTable::Drawn& drawn = records.drawn[placed.at];
        if (drawn.ownDraws) break;
        Matrix4f mvp;
        Matrix4::PlanarProductToFloat(view.viewProjection, drawn.terms, mvp);
        if (LevelOfDetailFor(mvp, view.viewport) != drawn.level) break;
        shapes += drawn.shapes;
        const uint64_t key = order[served].first;
        for (uint32_t n = drawn.firstItem; n != drawn.firstItem + drawn.itemCount; ++n) {
            const MovedCameraTable::Item& item = records.items[n];
            const MovedCameraTable::ItemDraw& draw = records.itemDraws[n];
            const float* positions = records.PositionsOf(item);
            const uint16_t* indices = records.IndicesOf(draw);
            DrawMerger::Span span;
            if (item.kind == MovedCameraTable::ItemKind::Solid) {
                span = merger_.AppendSolid(mvp.data(), item.colour, positions, item.vertexCount, indices,
                                           draw.indexCount, 0);
            } else {
                const MovedCameraTable::Shade& shade = item.shade;
                if (const auto* linear = shade.material->As<LinearGradientUniforms>()) {
                    span = merger_.AppendGradient(mvp.data(), *linear, shade.alpha, positions, item.vertexCount,
                                                  indices, draw.indexCount, 0);
                } else if (const auto* radial = shade.material->As<RadialGradientUniforms>()) {
                    span = merger_.AppendGradient(mvp.data(), *radial, shade.alpha, positions, item.vertexCount,
                                                  indices, draw.indexCount, 0);
                }
            }
            // QueueGathered's steps.
            if (span.indexCount == 0) continue;
            queuedSpans_.push_back({key, span.firstIndex, span.indexCount});
            if (key < lastQueuedKey_) {
                queueInOrder_ = false;
                joining = nullptr;
            }
            lastQueuedKey_ = std::max(lastQueuedKey_, key);
            if (joining != nullptr && joining->programId == item.program && joining->primitive == item.primitive &&
                joining->mergedFirst + joining->mergedCount == span.firstIndex) {
                joining->mergedCount += span.indexCount;
                continue;
            }
            if (!queueInOrder_ || !JoinLastRun(item.program, item.primitive, state, span, nullptr))
                QueueRun(key, item.program, item.primitive, state, span, nullptr);
            joining = queueInOrder_ && mergeDrawCommands ? &sortedCommands_.back() : nullptr;
        }
    }
    stats_.visibleEntities += static_cast<uint32_t>(served);
    stats_.visibleCanvas += static_cast<uint32_t>(served);
    stats_.entityShapes += shapes;
    return served;
}

void Renderer::BeginSceneRecord(const SceneLocal& scene, SceneReplay* pan) {
    static_assert(std::size(kSceneCounters) == kSceneCounterCount);
    // The scene's own record, else the one used longest ago.
    SceneReplay* slot = &replays_[0];
    for (SceneReplay& kept : replays_) {
        if (kept.scene == &scene || kept.foundBy == &scene) {
            slot = &kept;
            break;
        }
        if (kept.lastUse < slot->lastUse) slot = &kept;
    }
    recorded_ = slot;
    // Where entities come and go every frame (a pan across a canvas larger
    // than the view) no table would ever serve: it is filled only when the
    // tree found what it found for the render before.
    const bool foundAsBefore = slot->foundBy == &scene && std::equal(slot->lastFound.begin(), slot->lastFound.end(),
                                                                     entityScratch_.begin(), entityScratch_.end());
    slot->foundBy = &scene;
    slot->lastFound.assign(entityScratch_.begin(), entityScratch_.end());
    slot->scene = nullptr;
    slot->serial = ++g_renderSerials;
    slot->bufferSlots.clear();
    slot->draws.clear();
    slot->others.clear();
    recording_ = !skipDrawCommands && sortedCommands_.empty() && maskCommands_.empty();
    // The table of the scene's kept render is read while this render fills
    // the next one; a pan that has brought objects into view for a while
    // fills one only now and then, and reads the table where it is until.
    tableFrom_ = nullptr;
    slot->partRun = pan == slot ? slot->partRun + 1 : 0;
    if (slot->partRun == 0) slot->partUnfilled = 0;
    const bool sparse = pan == slot && slot->partRun > kPartRunBeforeSparseFills && !foundAsBefore &&
                        ++slot->partUnfilled < kFillTableEvery;
    if (sparse) {
        tableFrom_ = &slot->moved;
        slot->movedOfKept = false;
        recordingMoved_ = false;
    } else {
        if (pan == slot) {
            std::swap(slot->moved, slot->previous);
            tableFrom_ = &slot->previous;
        }
        slot->moved.Clear();
        // A render that drew from a table fills the next; others now and
        // then, so that a pan that starts in full finds one.
        recordingMoved_ =
            recording_ && (foundAsBefore || tableFrom_ != nullptr || ++slot->unfilled >= kFillTableEvery);
        slot->movedOfKept = recordingMoved_;
        if (recordingMoved_) {
            slot->unfilled = 0;
            slot->partUnfilled = 0;
            slot->moved.NoteFound(entityScratch_);
        }
    }
    recordChangeSerial_ = scene.GetChangeSerial();
    recordBufferRemovals_ = vertexBufferCache_.lru.GetRemovals();
    recordUniforms_ = frameUniforms_.size();
    for (size_t i = 0; i < kSceneCounterCount; ++i) recordCounts_[i] = stats_.*kSceneCounters[i];
}

void Renderer::EndSceneRecord(const SceneLocal& scene, const ViewDef& view) {
    const bool keep = recording_;
    recording_ = false;
    recordingMoved_ = false;
    tableFrom_ = nullptr;
    if (!keep || scene.GetChangeSerial() != recordChangeSerial_ ||
        vertexBufferCache_.lru.GetRemovals() != recordBufferRemovals_ || frameUniforms_.size() != recordUniforms_)
        return;
    SceneReplay& kept = *recorded_;
    for (size_t i = 0; i < kSceneCounterCount; ++i) kept.counts[i] = stats_.*kSceneCounters[i] - recordCounts_[i];
    kept.scene = &scene;
    kept.changeSerial = scene.GetChangeSerial();
    kept.viewSerial = viewSerial_;
    kept.projection = view.projection;
    kept.switches = SceneSwitches(scene);
    kept.plan = MapOfView(view);
    kept.plan.gap = planGap_;
    kept.plan.pad = planPad_;
    kept.bufferRemovals = vertexBufferCache_.lru.GetRemovals();
    kept.otherDraws = scene.GetOtherDraws();
    kept.fills = streamFills_;
    kept.lastUse = ++replayUses_;
}

void Renderer::UpdateViewSerial(const ViewDef& view) {
    // Compared bit for bit: equal bits give equal matrices and levels.
    SerialView* slot = &serialViews_[0];
    bool same = false;
    for (SerialView& known : serialViews_) {
        same = known.serial != 0 && known.viewport == view.viewport &&
               std::memcmp(known.matrix.m.data(), view.viewProjection.m.data(), sizeof(known.matrix.m)) == 0;
        if (same) {
            slot = &known;
            break;
        }
        if (known.lastUse < slot->lastUse) slot = &known;
    }
    if (!same) {
        slot->serial = ++g_viewSerials;
        slot->matrix = view.viewProjection;
        slot->viewport = view.viewport;
    }
    slot->lastUse = ++serialUses_;
    viewSerial_ = slot->serial;
    serialView_ = &view;
    viewPlanar_ = view.viewProjection.IsPlanar();
}

void Renderer::DropKeptState() {
    for (SceneReplay& kept : replays_) {
        kept.scene = nullptr;
        kept.bufferSlots.clear();
        kept.draws.clear();
        kept.others.clear();
        kept.moved.Clear();
        kept.previous.Clear();
        kept.unfilled = 0;
        kept.partRun = 0;
        kept.partUnfilled = 0;
        kept.movedOfKept = false;
        kept.foundBy = nullptr;
        kept.lastFound.clear();
    }
    for (SerialView& known : serialViews_) known = SerialView();
    solidUploaded_ = DrawMerger::SolidContents();
    for (const std::weak_ptr<Scene>& weak : scenes_) {
        const std::shared_ptr<Scene> scene = weak.lock();
        auto* local = dynamic_cast<SceneLocal*>(scene.get());
        if (local == nullptr) continue;
        for (const std::unique_ptr<Entity>& entity : local->GetEntities()) {
            if (entity->GetKind() != EntityKind::Canvas) continue;
            CanvasDrawList& list = static_cast<CanvasEntityLocal&>(*entity).GetDrawList();
            list.Clear();
            list.GetPlacement() = CanvasDrawList::Placement();
        }
    }
}

ShaderObject* Renderer::FindShader(uint8_t programId) const { return shaderCache_.Find(programId); }

VertexBufferObject* Renderer::FindVertexBuffer(uint64_t id) { return vertexBufferCache_.Find(id); }

VertexBufferObject* Renderer::FindVertexBuffer(uint64_t id, uint32_t& slot) {
    return vertexBufferCache_.Find(id, slot);
}

TextureObject* Renderer::FindTexture(uint64_t id) { return textureCache_.assets.Find(id); }

void Renderer::DrawEntity(Entity& entity, const ViewDef& view, bool force) {
    if (!disableViewCulling && !force) {
        if (entity.GetAlpha() == 0.0f || entity.IsHidden()) {
            ++stats_.culledByAlpha;
            return;
        }
    }
    ++stats_.visibleEntities;
    // Rows stay where they are once registered: the last one found serves
    // the runs of entities of one kind.
    if (entity.GetKind() != lastKind_ || lastKindRow_ == nullptr) {
        lastKind_ = entity.GetKind();
        lastKindRow_ = FindEntityKind(lastKind_);
    }
    const EntityKindRow* kind = lastKindRow_;
    const bool drawn = kind != nullptr && (force || kind->enabled == nullptr || this->*(kind->enabled));
    // A render is drawn again from what was kept of it only with canvas
    // entities and entities of kinds whose redraw checks their draws again
    // (not live movies, whose frames move on by themselves).
    if (entity.GetKind() != EntityKind::Canvas && recording_) {
        if (!drawn || kind->redraw == nullptr) {
            recording_ = false;
        } else {
            recorded_->others.emplace_back(&entity, kind);
            if (recordingMoved_) recorded_->moved.NoteOwnMatrices(&entity, entity.GetDepth());
        }
    }
    if (!drawn) return;
    if (entity.GetKind() != EntityKind::Canvas && entity.GetScene() != nullptr) entity.GetScene()->NoteOtherDraw();
    if (kind->update != nullptr) kind->update(*this, entity, view);
    if (kind->draw != nullptr) kind->draw(*this, entity, view);
}

Renderer::ShapeLevel Renderer::SelectShapeLOD(ShapeModel& shape, int wanted) {
    wanted = std::clamp(wanted, 0, ShapeModel::kLODCount - 1);
    if (shape.HasLOD(wanted)) return {&shape.GetLOD(wanted), wanted};
    int found = -1;
    for (int n = wanted + 1; n < ShapeModel::kLODCount && found < 0; ++n) {
        if (shape.HasLOD(n)) found = n;
    }
    for (int n = wanted - 1; n >= 0 && found < 0; --n) {
        if (shape.HasLOD(n)) found = n;
    }
    if (found >= 0) {
        shape.GenerateLODAsync(wanted);
        return {&shape.GetLOD(found), found};
    }
    shape.GenerateLOD(wanted);
    return {&shape.GetLOD(wanted), wanted};
}

Renderer::ShapeLevel Renderer::FindShapeLevel(ShapeModel& shape, int wanted) {
    // The wanted level's buffer in one lookup, which also marks it used;
    // the search for another level only when it is missing.
    const ShapeModel::LOD& level = shape.GetLOD(wanted);
    const uint64_t id = level.vertexBufferId;
    if (VertexBufferObject* buffer = id != 0 ? vertexBufferCache_.Find(id, level.cacheSlot) : nullptr) {
        return {&level, wanted, buffer};
    }
    ShapeLevel chosen = SelectShapeLOD(shape, wanted);
    if (chosen.level != wanted) ++stats_.missingShapeLevels;
    const ShapeModel::LOD& found = *chosen.lod;
    chosen.buffer = found.vertexBufferId != 0 ? vertexBufferCache_.Find(found.vertexBufferId, found.cacheSlot) : nullptr;
    return chosen;
}

void Renderer::DrawCanvasEntity(CanvasEntityLocal& entity, const ViewDef& view) {
    // The matrix the draws use and the level for the screen scale
    // (ScreenScaleOf) from it; kept from the last draw under the same view
    // while the transform stays.
    CanvasDrawList::Placement& placed = entity.GetDrawList().GetPlacement();
    const uint64_t serial = ViewSerialOf(view);
    const uint32_t generation = entity.GetTransformGeneration();
    if (serial == 0 || placed.viewSerial != serial || placed.transformGeneration != generation) {
        // The camera moves or the entity did: the product again, through
        // the planar terms alone when both matrices are planar (the
        // same bits), which is every frame of a flight.
        const Matrix4& transform = entity.GetTransform();
        if (!placed.planarKnown || placed.planarGeneration != generation) {
            placed.planar = transform.IsPlanar();
            placed.planarGeneration = generation;
            placed.planarKnown = true;
        }
        const bool viewPlanar = serial != 0 ? viewPlanar_ : view.viewProjection.IsPlanar();
        if (viewPlanar && placed.planar) {
            Matrix4::PlanarProductToFloat(view.viewProjection, transform, placed.mvp);
        } else {
            placed.mvp = (view.viewProjection * transform).ToFloat();
        }
        placed.lod = LevelOfDetailFor(placed.mvp, view.viewport);
        placed.viewSerial = serial;
        placed.transformGeneration = generation;
    }
    const int lod = placed.lod;
    if (!IsDrawListCurrent(entity, lod)) UpdateDrawList(entity, lod);
    if (recording_) {
        // The next render of the entity finds these buffers, where they are,
        // unless the list lacks a level (missing, asked for) or a buffer:
        // then it looks again.
        CanvasDrawList& list = entity.GetDrawList();
        recording_ = list.IsCompleteAt(lod);
        const size_t firstSlot = recorded_->bufferSlots.size();
        for (const CanvasDrawList::ShapeRef& shape : list.GetShapes()) {
            if (shape.bufferId == 0) continue;
            recording_ = recording_ && vertexBufferCache_.lru.HoldsAt(shape.bufferId, shape.slot);
            recorded_->bufferSlots.push_back(shape.slot);
        }
        if (recordingMoved_) {
            recorded_->moved.NoteEntity(&entity, entity.GetDepth(), placed.planar ? &entity.GetTransform() : nullptr,
                                        lod, std::span(recorded_->bufferSlots).subspan(firstSlot),
                                        list.GetDrawnShapeCount());
        }
    }
    QueueDrawList(entity);
    ++stats_.visibleCanvas;
}

void Renderer::PrefetchDrawList(Entity& entity, bool cacheEntries) {
    if (entity.GetKind() != EntityKind::Canvas) return;
    CanvasDrawList& list = static_cast<CanvasEntityLocal&>(entity).GetDrawList();
    if (!cacheEntries) {
        list.Prefetch();
        return;
    }
    for (const CanvasDrawList::ShapeRef& shape : list.GetShapes()) vertexBufferCache_.lru.Prefetch(shape.slot);
}

bool Renderer::IsDrawListCurrent(CanvasEntityLocal& entity, int level) {
    CanvasDrawList& list = entity.GetDrawList();
    if (!list.IsCompleteAt(level) || list.GetColorGeneration() != entity.GetColorTransformGeneration()) return false;
    for (CanvasDrawList::ShapeRef& shape : list.GetShapes()) {
        if (shape.bufferId != 0 && vertexBufferCache_.Find(shape.bufferId, shape.slot) != shape.buffer) return false;
    }
    return true;
}

void Renderer::UpdateDrawList(CanvasEntityLocal& entity, int level) {
    levelScratch_.clear();
    bool complete = true;
    for (const std::unique_ptr<ShapeModel>& shape : entity.GetShapes()) {
        ShapeLevel chosen;
        if (shape) chosen = FindShapeLevel(*shape, level);
        if (chosen.lod != nullptr && (chosen.level != level || chosen.buffer == nullptr)) complete = false;
        levelScratch_.push_back(chosen);
    }
    CanvasDrawList& list = entity.GetDrawList();
    const uint32_t generation = entity.GetColorTransformGeneration();
    if (!list.Matches(levelScratch_, generation)) {
        list.Build(levelScratch_, entity.GetColorTransform(), generation);
    } else {
        list.UpdateSlots(levelScratch_);
    }
    list.SetComplete(level, complete);
}

DrawMerger::Span Renderer::GatherGradient(const FillMaterial& material, const Matrix4f& mvp, float alpha,
                                          const CanvasDrawList::Item& item) {
    if (const auto* linear = material.As<LinearGradientUniforms>()) {
        return merger_.AppendGradient(mvp.data(), *linear, alpha, item.positions, item.vertexCount, item.indices,
                                      item.indexCount, item.indexBase);
    }
    if (const auto* radial = material.As<RadialGradientUniforms>()) {
        return merger_.AppendGradient(mvp.data(), *radial, alpha, item.positions, item.vertexCount, item.indices,
                                      item.indexCount, item.indexBase);
    }
    return {};
}

void Renderer::QueueDrawList(CanvasEntityLocal& entity) {
    CanvasDrawList& list = entity.GetDrawList();
    const CanvasDrawList::Placement& placed = list.GetPlacement();
    const Matrix4f& mvp = placed.mvp;
    const std::span<const CanvasDrawList::ShapeRef> shapes = list.GetShapes();
    const float alpha = entity.GetAlpha();
    const uint64_t key = entity.GetDepth();
    const RenderState state = EntityState();
    ShaderObject* solidShader = shaderCache_.Find(ProgramId::TextCanvas);
    const bool gather = IsGathering() && solidShader != nullptr && solidShader->IsValid();
    const bool gatherGradients = IsGatheringGradients();
    // The solid items' vertices and indices are those the last pass
    // appended at this very place when neither the list, its placement nor
    // the opacity changed since: they are taken as they lie.
    bool keep = false;
    if (gather) {
        CanvasDrawList::StreamRecord& record = list.GetStreamRecord();
        const DrawMerger::Cursor at{record.pass, record.vertex, record.index};
        keep = placed.viewSerial != 0 && record.viewSerial == placed.viewSerial &&
               record.transformGeneration == placed.transformGeneration && record.alpha == alpha &&
               merger_.HoldsFromLastPass(at);
        const DrawMerger::Cursor now = merger_.GetSolidCursor();
        record = {now.pass, now.vertex, now.index, placed.viewSerial, placed.transformGeneration, alpha};
    }
    // What a render under another camera needs of the items, while this
    // render may be kept.
    MovedCameraTable* table = recording_ && recordingMoved_ ? &recorded_->moved : nullptr;
    size_t nextMaterial = 0;  // where the list's next material is looked for
    for (const CanvasDrawList::Item& item : list.GetItems()) {
        if (item.kind == CanvasDrawList::ItemKind::Skip) continue;
        if (item.kind == CanvasDrawList::ItemKind::Solid && gather) {
            // Gathered: no command of its own, only its span in the stream.
            const uint32_t firstVertex = merger_.GetSolidCursor().vertex;
            float premultiplied[4];
            DrawMerger::Premultiply(item.color, alpha, premultiplied);
            DrawMerger::Span span;
            if (keep) {
                span = merger_.KeepSolid(item.vertexCount, item.indexCount);
            } else {
                span = merger_.AppendSolid(mvp.data(), premultiplied, item.positions, item.vertexCount, item.indices,
                                           item.indexCount, item.indexBase);
            }
            if (table != nullptr) {
                table->NoteSolid(premultiplied, item.positions, item.vertexCount, firstVertex,
                                 {item.indices, item.indexCount, item.indexBase, ProgramId::TextCanvas, item.primitive});
            }
            QueueGathered(key, ProgramId::TextCanvas, item.primitive, state, span);
            continue;
        }
        DrawCommand command;
        command.sortKey = key;
        command.state = state;
        command.primitive = item.primitive;
        command.vertexBuffer = shapes[item.shape].buffer;
        command.vertexOffset = item.vertexOffset;
        command.firstIndex = item.firstIndex;
        command.indexCount = item.indexCount;
        if (item.kind == CanvasDrawList::ItemKind::Solid) {
            command.programId = ProgramId::TextCanvas;
            command.shader = solidShader;
            TextCanvasUniforms& uniforms = frameUniforms_.emplace_back();
            std::copy(mvp.begin(), mvp.end(), uniforms.mvp);
            std::copy(item.color, item.color + 4, uniforms.color);
            uniforms.alpha = alpha;
            command.uniforms = &uniforms;
            if (table != nullptr) table->MarkUnusable();
        } else {
            FillMaterial& material = *item.material;
            command.programId = static_cast<uint8_t>(material.GetProgram());
            command.shader = shaderCache_.Find(command.programId);
            DrawMerger::Span span;
            const uint32_t firstVertex = merger_.GetGradientVertexCount();
            if (item.kind == CanvasDrawList::ItemKind::Gradient && gatherGradients && command.shader != nullptr &&
                command.shader->IsValid()) {
                span = GatherGradient(material, mvp, alpha, item);
            }
            if (span.indexCount != 0) {
                if (table != nullptr) {
                    table->NoteGradient(list.ShareMaterial(&material, nextMaterial), alpha, item.positions,
                                        item.vertexCount, firstVertex,
                                        {item.indices, item.indexCount, item.indexBase, command.programId,
                                         item.primitive});
                }
                QueueGathered(key, command.programId, item.primitive, state, span);
                continue;
            }
            // Nothing of it was gathered.
            if (table != nullptr && merger_.GetGradientVertexCount() != firstVertex) table->MarkUnusable();
            material.SetMatrix(mvp);
            material.SetAlpha(alpha);
            command.uniforms = material.GetUniforms();
            if (table != nullptr) table->NoteMaterial(list.ShareMaterial(&material, nextMaterial), alpha);
        }
        AppendQueued(command);
    }
    stats_.entityShapes += list.GetDrawnShapeCount();
}

namespace {

// The elements of (a * b).ToFloat() that the on-screen lengths of a box
// read (0, 1, 3, 4, 5, 7 and 15), to the bit; the others are left as they
// are. Each is the sum of the whole product's four terms from +0, in
// order, as the general product adds them up; the planar product leaves
// out only terms with a zero factor, which change no such sum.
void LengthElementsOfProduct(const Matrix4& a, const Matrix4& b, Matrix4f& out) {
    const auto element = [&](int row, int column) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += a.At(row, k) * b.At(k, column);
        out[static_cast<size_t>(4 * column + row)] = static_cast<float>(sum);
    };
    element(0, 0);
    element(1, 0);
    element(3, 0);
    element(0, 1);
    element(1, 1);
    element(3, 1);
    element(3, 3);
}

}  // namespace

int32_t Renderer::WantedImageLevel(const ImageEntityLocal& entity, const ImageModel& model, const ViewDef& view) {
    const std::vector<MipmapLevel>& levels = model.GetLevels();
    if (levels.empty()) return -1;
    Matrix4f matrix{};
    LengthElementsOfProduct(view.viewProjection, entity.GetTransform(), matrix);
    const Vector2<float> size = ProjectLengthsToPixels(entity.GetWidth(), entity.GetHeight(), matrix, view.viewport);
    for (int32_t i = static_cast<int32_t>(levels.size()) - 1; i >= 1; --i) {
        const TileGrid& grid = levels[static_cast<size_t>(i)].grid;
        if (static_cast<float>(grid.width) >= size.x && static_cast<float>(grid.height) >= size.y) return i;
    }
    return 0;
}

int32_t Renderer::FindAvailableImageLevel(ImageModel& model, const BoundingBox<float>& box, int32_t wanted) {
    const int32_t count = static_cast<int32_t>(model.GetLevels().size());
    if (wanted < 0 || count == 0) return -1;
    if (model.IsLevelReady(box, wanted)) return wanted;
    for (int32_t n = std::min(wanted, count) - 1; n >= 0; --n) {
        if (model.IsLevelReady(box, n)) {
            model.RequestLevel(box, wanted);
            return n;
        }
    }
    for (int32_t n = wanted + 1; n < count; ++n) {
        if (model.IsLevelReady(box, n)) {
            model.RequestLevel(box, n - 1);
            return n;
        }
    }
    return -1;
}

BoundingBox<float> Renderer::VisibleImageBox(const ImageEntityLocal& entity, const ViewDef& view) {
    BoundingBox<float> visible = view.visibleBounds;
    if (entity.GetRenderOptions().projected) {
        const Vector4d position = entity.GetPosition();
        const Matrix4& v = view.view;
        const double depth = position.x * v[2] + position.y * v[6] + position.z * v[10] + v[14];
        visible = ComputeVisibleBounds(view.projection, view.viewProjection, depth);
    }
    BoundingBox<float> box = InverseTransformBounds(entity.GetImageTransform(), visible);
    const BoundingBox<float>& source = entity.GetSourceRect();
    box.min.x = std::max(box.min.x, source.min.x);
    box.min.y = std::max(box.min.y, source.min.y);
    box.max.x = std::min(box.max.x, source.max.x);
    box.max.y = std::min(box.max.y, source.max.y);
    return box;
}

namespace {

// The matrix an image entity is drawn with under the view: the product
// narrowed, the planar one narrowed from its sums as they are added up.
Matrix4f ImageMatrix(const ImageEntityLocal& entity, const ViewDef& view) {
    const Matrix4& viewProjection = view.viewProjection;
    const Matrix4& transform = entity.GetImageTransform();
    if (!viewProjection.IsPlanar() || !transform.IsPlanar()) return viewProjection.GeneralProduct(transform).ToFloat();
    Matrix4f matrix;
    Matrix4::PlanarProductToFloat(viewProjection, transform, matrix);
    return matrix;
}

}  // namespace

bool Renderer::RedrawImageEntity(ImageEntityLocal& entity, const ViewDef& view, uint64_t kept) {
    // The decisions of DrawImageEntity, in its order, without its requests:
    // the kept draw asked for none.
    const ImageEntityLocal::DrawnRecord& drawn = entity.GetDrawnRecord();
    ImageModel* model = entity.GetCurrentModel();
    if (kept == 0 || drawn.render != kept || ui_.visible || model == nullptr || model != drawn.model ||
        model->GetState() != ImageModel::kReady)
        return false;
    const BoundingBox<float> box = VisibleImageBox(entity, view);
    const int32_t wanted = WantedImageLevel(entity, *model, view);
    if (wanted != drawn.level || wanted < 0 || !model->IsLevelReady(box, wanted)) return false;
    const std::vector<MipmapLevel>& levels = model->GetLevels();
    const MipmapLevel& record = levels[std::min(static_cast<size_t>(wanted), levels.size() - 1)];
    const std::vector<MipmapTile>& tiles = model->GetTiles();
    size_t drawnTiles = 0;
    for (int32_t i = 0; i < record.tileCount; ++i) {
        const size_t index = std::min(static_cast<size_t>(record.firstTile + i), tiles.size() - 1);
        if (!tiles[index].region.Intersects(box)) continue;
        Image* image = model->GetTileImage(static_cast<int32_t>(index));
        const TextureObject* texture = image != nullptr ? image->GetTexture() : nullptr;
        if (drawnTiles == drawn.tiles.size() ||
            drawn.tiles[drawnTiles] != std::pair<int32_t, const TextureObject*>(int32_t(index), texture))
            return false;
        ++drawnTiles;
    }
    if (drawnTiles != drawn.tiles.size()) return false;
    const Matrix4f mvp = ImageMatrix(entity, view);
    std::copy(mvp.begin(), mvp.end(), entity.GetMaterial().mvp);
    return true;
}

void Renderer::DrawImageEntity(ImageEntityLocal& entity, const ViewDef& view) {
    // A render that draws the image is drawn again only while the image
    // draws the level it wants, every tile at hand, and asks for nothing.
    ImageEntityLocal::DrawnRecord& drawn = entity.GetDrawnRecord();
    drawn.render = 0;
    drawn.tiles.clear();
    ImageModel* model = entity.GetCurrentModel();
    if (model == nullptr || model->GetState() != ImageModel::kReady) {
        StopKeepingRender();
        if (model == nullptr || model->GetState() != ImageModel::kFailed) ++stats_.imagesNotLoaded;
        model = imageManager_.GetPlaceholderModel();
    }
    if (model == nullptr) return;
    const BoundingBox<float> box = VisibleImageBox(entity, view);
    const int32_t wanted = WantedImageLevel(entity, *model, view);
    const int32_t found = FindAvailableImageLevel(*model, box, wanted);
    const int32_t level = found >= 0 ? found : wanted;
    const std::vector<MipmapLevel>& levels = model->GetLevels();
    if (found != wanted || ui_.visible || entity.GetRenderOptions().stencilWrite != 0) StopKeepingRender();
    if (level < 0 || levels.empty()) return StopKeepingRender();
    if (level != wanted) ++stats_.missingImageLevels;
    const size_t levelIndex = std::min(static_cast<size_t>(level), levels.size() - 1);
    const MipmapLevel& record = levels[levelIndex];

    if (ui_.visible) {
        const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(model)) + static_cast<uint64_t>(wanted);
        int32_t frames = 0;
        if (level == wanted) {
            frames = previousLatency_[key];
        } else {
            auto previous = previousLatency_.find(key);
            if (previous != previousLatency_.end()) frames = ++previous->second;
            currentLatency_.emplace(key, frames);
        }
        stats_.imageLevelLatency[stats_.visibleImages % kImageLatencySlots] = static_cast<uint32_t>(frames);
    }

    ImageUniforms& uniforms = entity.GetMaterial();
    const Matrix4f mvp = ImageMatrix(entity, view);
    std::copy(mvp.begin(), mvp.end(), uniforms.mvp);
    uniforms.alpha = entity.GetAlpha();
    uniforms.textureUnit = 0;
    const ColorTransform* colorTransform = entity.GetColorTransform();
    if (colorTransform != nullptr) {
        const Color& mul = colorTransform->mul;
        const Color& add = colorTransform->add;
        const float mulValues[4] = {mul.r, mul.g, mul.b, mul.a};
        const float addValues[4] = {add.r, add.g, add.b, add.a};
        std::copy(mulValues, mulValues + 4, uniforms.colorTransformMul);
        std::copy(addValues, addValues + 4, uniforms.colorTransformAdd);
    }
    const BoundingBox<float>& source = entity.GetSourceRect();
    uniforms.clipMins[0] = source.min.x;
    uniforms.clipMins[1] = source.min.y;
    uniforms.clipMaxs[0] = source.max.x;
    uniforms.clipMaxs[1] = source.max.y;
    const Vector2<float> uvMin = model->GetTexCoordScale(static_cast<int32_t>(levelIndex), source.min);
    const Vector2<float> uvMax = model->GetTexCoordScale(static_cast<int32_t>(levelIndex), source.max);
    uniforms.uvScaleMin[0] = uvMin.x;
    uniforms.uvScaleMin[1] = uvMin.y;
    uniforms.uvScaleMax[0] = uvMax.x;
    uniforms.uvScaleMax[1] = uvMax.y;

    const EntityRenderOptions& options = entity.GetRenderOptions();
    DrawCommand command;
    command.sortKey = entity.GetDepth();
    command.programId = static_cast<uint8_t>(colorTransform != nullptr ? ProgramId::ImageCX : ProgramId::Image);
    command.shader = shaderCache_.Find(command.programId);
    command.uniforms = &uniforms;
    command.state = EntityState();
    command.state.stencilFunc = StencilFuncFor(options.stencilTest);
    command.state.stencilRef = static_cast<uint32_t>(options.stencilRef);
    command.vertexBuffer = model->GetVertexBuffer();
    command.primitive = 2;
    command.indexCount = 6;

    const std::vector<MipmapTile>& tiles = model->GetTiles();
    if (tiles.empty()) return StopKeepingRender();
    tileCommands_.clear();
    for (int32_t i = 0; i < record.tileCount; ++i) {
        const size_t index = std::min(static_cast<size_t>(record.firstTile + i), tiles.size() - 1);
        const MipmapTile& tile = tiles[index];
        if (!tile.region.Intersects(box)) continue;
        Image* image = model->GetTileImage(static_cast<int32_t>(index));
        TextureObject* texture = image != nullptr ? image->GetTexture() : nullptr;
        drawn.tiles.emplace_back(static_cast<int32_t>(index), texture);
        if (texture == nullptr) {
            Image* gray = imageManager_.FindImage("_gray");
            texture = gray != nullptr ? gray->GetTexture() : nullptr;
            ++stats_.missingTileTextures;
            StopKeepingRender();
        }
        command.texture = texture;
        command.firstIndex = static_cast<uint32_t>(tile.firstIndex);
        tileCommands_.push_back(command);
        if (options.stencilWrite != 0) {
            DrawCommand mask = command;
            mask.state = RenderState();
            mask.state.blend = false;
            mask.state.srcFactor = BlendFactor::One;
            mask.state.dstFactor = BlendFactor::OneMinusSrcAlpha;
            mask.state.stencilWrite = static_cast<uint32_t>(options.stencilWrite);
            maskCommands_.push_back(mask);
        }
        ++stats_.imageTiles;
    }
    for (const DrawCommand& tileCommand : tileCommands_) QueueDrawCommand(tileCommand, false);
    ++stats_.visibleImages;
    drawn.render = KeptRenderSerial();
    drawn.model = model;
    drawn.level = wanted;
}

}  // namespace zavra::render
