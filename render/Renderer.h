#pragma once
// The one process-wide renderer: owns the back end, the asset caches, the
// image registry, the font manager, the live-movie player, the debug panel
// and the frame statistics. The engine creates it (render::Init),
// initialises it once the GL context is ready, brackets every frame with
// BeginFrame and EndFrame, and unloads and deletes it at shutdown.
//
// Frame thread only; nothing here is locked. Job completions run inside
// EndFrame, so every render job's callback runs between frames' draw work.
//
// The definitions follow the renderer's four jobs: Renderer.cpp (lifecycle
// and frame), RendererEntityDrawing.cpp (scenes, entities, level choice),
// RendererRenderToTexture.cpp (the off-screen queue) and
// RendererScreenshots.cpp (pixel reads, screenshots, anti-aliasing).

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Timer.h"
#include "render/DrawMerger.h"
#include "render/DrawPlanner.h"
#include "render/backend/DrawCommand.h"
#include "render/shapes/FillMaterial.h"
#include "render/FrameStats.h"
#include "render/FrameStatsRecorder.h"
#include "render/MoviePlayerBridge.h"
#include "render/MovedCameraTable.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/RenderState.h"
#include "render/backend/RenderTarget.h"
#include "render/backend/UniformLayouts.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/RendererInterface.h"
#include "render/scene/CanvasDrawList.h"
#include "render/scene/SceneQuadTree.h"
#include "render/gui/RendererUI.h"
#include "render/caches/ShaderLoader.h"
#include "render/shapes/ShapeModel.h"
#include "render/caches/TextureCache.h"
#include "render/caches/VertexBufferCache.h"
#include "render/image/ImageManager.h"

namespace zavra::render {

class CanvasEntityLocal;
class Entity;
struct EntityKindRow;
class ImageEntityLocal;
class ImageModel;
class SceneLocal;
class ShaderObject;
class ShapeModel;
class TextureObject;
class VertexBufferObject;
struct ViewDef;

// Id of the unit quad in the vertex-buffer cache's fixed part.
inline constexpr uint64_t kUnitQuadId = 1;

class Renderer final : public RendererInterface {
public:
    Renderer();
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // A merged draw of fills or lines of more indices than
    // kDrawInPiecesAbove is issued in kHandOverPieces pieces of the same
    // size (whole triangles and whole lines, the last one shorter), or of
    // kHandOverIndices when the draw is under kHandOverPieces times that,
    // each handed to the GPU before the next: a frame of tens of thousands
    // of objects is rasterized while the rest of its vertices are taken in.
    // Every hand-over wakes each of the driver's rasterizing threads and
    // starts a scene on this thread, which costs more the more cores
    // rasterize; a few pieces keep most of the overlap. The draws of a frame
    // of a few thousand (some 30,000 indices) go over whole: cut into
    // pieces, such frames took longer. Textured draws always go whole.
    static constexpr uint32_t kDrawInPiecesAbove = 49152;
    static constexpr uint32_t kHandOverIndices = 16380;
    static constexpr uint32_t kHandOverPieces = 4;

    // The singleton, or null before render::Init and after render::Shutdown.
    static Renderer* Get();
    // Members of the singleton, or null without one.
    static RenderBackend* GetBackend();
    static ImageManager* GetImageManager();
    static ShaderCache* GetShaderCache();
    static TextureCache* GetTextureCache();
    static VertexBufferCache* GetVertexBufferCache();

    void Init() override;
    void Unload() override;
    bool IsInitialized() const override { return initialized_; }
    void Suspend() override;
    void Resume() override;
    FontManager* GetFontManager() override { return &fontManager_.GetFontManager(); }
    RendererFontManager& GetRendererFontManager() { return fontManager_; }
    void SetFontManager(std::unique_ptr<FontManager> fontManager) override;
    std::shared_ptr<Scene> CreateScene() override;
    void AddScene(const std::shared_ptr<Scene>& scene) override;
    void RenderScene(const std::shared_ptr<Scene>& scene, ViewDef& view) override;
    void FillRect(float x, float y, float width, float height, const FillStyle& fill) override {
        DrawFill(fill, x, y, width, height);
    }
    void BeginFrame(int width, int height) override;
    void EndFrame() override;
    const FrameStats* GetStats() const override { return &stats_; }
    RenderToTextureHandle QueueRenderToTexture(RenderToTextureRequest request) override;
    void CancelRenderToTexture(RenderToTextureHandle handle) override;
    bool SaveScreenshot(const Path& path, const Viewport& rect) override;
    void ReadPixels(const Viewport& rect, void* out) override;
    void InitFSAARenderTarget(int factor) override;
    void ResolveFSAARenderTarget(float alpha) override;
    size_t GetPendingRenderToTextureCount() const { return rtt_.pending.size(); }
    size_t GetInFlightRenderToTextureCount() const { return rtt_.inFlight.size(); }

    // Run by the next EndFrame, in the order queued. A task must not queue
    // another task.
    void QueueEndOfFrameTask(std::function<void()> task);
    void GetViewportSize(int& width, int& height) const;

    // Draws the rectangle (x, y)-(x + width, y + height) in frame pixels,
    // origin top left, filled with the style, at once.
    void DrawFill(const FillStyle& fill, float x, float y, float width, float height);
    // Queues a command for the next flush: mask commands first in the order
    // queued, then the others by sort key.
    void QueueDrawCommand(const DrawCommand& command, bool mask);
    // Issues the queued commands in that order. Solid fills (and the canvas
    // entities' linear and radial two-stop gradients) of buffers that keep
    // their meshes are gathered into the streaming buffers first, and
    // consecutive ones of one program and state become a single draw (each
    // its own draw with mergeDrawCommands off; each with its own program and
    // buffer with streamSolidFills off); the pixels are the same every way.
    void FlushDrawCommands();
    // Skips the program, state and texture work the previous command already did.
    void IssueDrawCommand(const DrawCommand& command);

    // Builds the commands of one entity through its kind's row of the
    // entity-kind table (render/scene/EntityKinds.h); force (off-screen
    // renders) skips the visibility test and the per-kind switches.
    void DrawEntity(Entity& entity, const ViewDef& view, bool force);
    // Reuses the entity's draw list while its levels and colour transform
    // stay; only the matrix and alpha change from frame to frame.
    void DrawCanvasEntity(CanvasEntityLocal& entity, const ViewDef& view);
    void DrawImageEntity(ImageEntityLocal& entity, const ViewDef& view);
    // The image's redraw for a kept render (EntityKindRow::redraw).
    bool RedrawImageEntity(ImageEntityLocal& entity, const ViewDef& view, uint64_t kept);

    // While a scene render that may be kept is drawn, the draw of an entity
    // of another kind than canvas notes what its kind's redraw checks
    // against this serial (unique across renderers; 0 when the render is
    // not being kept), or stops the keeping when its commands could not be
    // drawn again as they are (it asked for work, or drew something that
    // is not ready).
    uint64_t KeptRenderSerial() const { return recording_ ? recorded_->serial : 0; }
    void StopKeepingRender() { recording_ = false; }
    // Whether a text drawn now would note how it is placed under a camera
    // (NoteTextPlacement): the render is being kept with its table for
    // another camera.
    bool NotesTextPlacements() const { return recording_ && recordingMoved_; }
    // The placement of the text just drawn, for the table: filled in the
    // renderer's own record (TextPlacementRecord), which is reused.
    TextPlacement& TextPlacementRecord() { return textPlacement_; }
    void NoteTextPlacement(const Entity& entity, const TextPlacement& placement) {
        if (NotesTextPlacements()) recorded_->moved.NoteTextPlacement(&entity, placement);
    }

    // For the entity kinds' drawing: the counters of the frame being drawn,
    // the blending of canvas, image and text commands, and the GPU objects a
    // command refers to (null when not cached).
    FrameStats& GetFrameStats() { return stats_; }
    static RenderState EntityState();
    ShaderObject* FindShader(uint8_t programId) const;
    VertexBufferObject* FindVertexBuffer(uint64_t id);
    // The same, starting at the slot where the buffer was last found (see
    // VertexBufferCache::Find), which receives where it is.
    VertexBufferObject* FindVertexBuffer(uint64_t id, uint32_t& slot);
    TextureObject* FindTexture(uint64_t id);

    // The buffer is filled by FindShapeLevel only.
    using ShapeLevel = ShapeLevelChoice;
    // The wanted level when it has geometry, else the nearest finer one,
    // else the nearest coarser one (asking for the wanted one in the
    // background), else the wanted level made at once.
    static ShapeLevel SelectShapeLOD(ShapeModel& shape, int wanted);
    // SelectShapeLOD with the level's buffer from the cache (null when it
    // has none), counting a level other than the wanted one as missing.
    ShapeLevel FindShapeLevel(ShapeModel& shape, int wanted);
    // The smallest level that still covers the entity's on-screen size;
    // -1 for a model without levels.
    static int32_t WantedImageLevel(const ImageEntityLocal& entity, const ImageModel& model, const ViewDef& view);
    // The wanted level when ready for the box, else the nearest ready one
    // (asking for a level closer to the wanted one), else -1.
    static int32_t FindAvailableImageLevel(ImageModel& model, const BoundingBox<float>& box, int32_t wanted);
    // The part of the image (0..1 over the picture, cropped to the source
    // rectangle) that the view shows.
    static BoundingBox<float> VisibleImageBox(const ImageEntityLocal& entity, const ViewDef& view);

    // Puts the viewport, scissor, clear and per-frame counters back to the
    // start of a frame of the current size.
    void ResetFrameState();
    // Forgets everything frames keep for the frames after them (the kept
    // scene renders, the views' serials, each canvas entity's draw list,
    // placement and place in the merged stream, the stream last uploaded):
    // the next render draws as a renderer that kept nothing would. Lets a
    // check compare a frame with the same frame drawn from nothing.
    void DropKeptState();

    // The live-movie player; a player whose start fails is used until a movie
    // kit provides one. Replace before Init.
    void SetMoviePlayer(std::unique_ptr<MoviePlayerBridge> player);
    MoviePlayerBridge* GetMoviePlayer() const { return moviePlayer_.get(); }

    RendererUI& GetUI() { return ui_; }
    const RenderState& GetCurrentState() const { return currentState_; }
    ShaderObject* GetCurrentShader() const { return currentShader_; }
    int32_t GetRecordedFrames() const { return recorder_.GetCount(); }

    // Switches read by the drawing code and shown by the debug panel.
    bool enableBackground = true;
    bool enableVectorEntities = true;
    bool enableImageEntities = true;
    bool enableTextEntities = true;
    bool enableXVGEntities = true;
    bool enableSWFEntities = true;
    int32_t textRenderingMode = 0;  // 0 Auto, 1 Vector, 2 Bitmap
    int32_t swfRenderingMode = 0;   // 0 Auto, 1 live movies, 2 converted shapes
    bool skipSceneRendering = false;
    bool disableViewCulling = false;
    bool skipDrawCommands = false;
    bool mergeDrawCommands = true;
    bool streamSolidFills = true;
    bool markFrameRequested = false;
    std::string markFrameLabel;

private:
    struct RTT {
        std::deque<RenderToTextureRequest> pending;
        std::deque<RenderToTextureRequest> inFlight;
        std::unique_ptr<RenderTarget> target;  // only while requests are pending
        RenderToTextureHandle lastHandle = 0;
    };
    // Draws the first pending request once its entities have their levels.
    void ProcessRenderToTextureQueue();
    // Ready means drawable at the wanted levels now; unsupported kinds and
    // entities gone from their scenes are reported apart.
    enum class Readiness { Ready, Waiting, Unsupported };
    Readiness PreloadLODs(const RenderToTextureRequest& request);
    bool EntitiesAlive(const RenderToTextureRequest& request) const;
    void FinishRenderToTexture(int32_t jobId, bool written);
    void ClearRenderToTexture();
    void BindCurrentTarget();
    void ResetGpuStateCache();
    void StartMoviePlayer();
    void RunEndOfFrameTasks();
    void UpdateStatistics(double elapsedMs, int32_t completions);
    // Whether queued solid fills, and gradients, are gathered into the
    // streaming buffers now.
    bool IsGathering() const;
    bool IsGatheringGradients() const;
    // Gathers a command about to be queued when it can be merged, and notes where.
    void GatherQueuedCommand(DrawCommand& command);
    // Puts a command at the end of the queue, noting whether the queue is
    // still in key order; a gathered one joins the run before it when it
    // can be drawn with it.
    void AppendQueued(const DrawCommand& command);
    // Queues the gathered span of a batch of the program under the key
    // (with the texture it samples, for a textured program).
    // Inline: every item drawn queues a span, and most join the run before.
    void QueueGathered(uint64_t key, uint8_t programId, uint32_t primitive, const RenderState& state,
                       const DrawMerger::Span& span, TextureObject* texture = nullptr) {
        if (span.indexCount == 0) return;
        queuedSpans_.push_back({key, span.firstIndex, span.indexCount});
        if (key < lastQueuedKey_) queueInOrder_ = false;
        lastQueuedKey_ = std::max(lastQueuedKey_, key);
        if (queueInOrder_ && JoinLastRun(programId, primitive, state, span, texture)) return;
        QueueRun(key, programId, primitive, state, span, texture);
    }
    // Extends the last queued command by the span when both are gathered
    // runs of one draw: same program, primitive, state and texture, the span
    // following the run in its stream, the queue in key order.
    bool JoinLastRun(uint8_t programId, uint32_t primitive, const RenderState& state, const DrawMerger::Span& span,
                     TextureObject* texture) {
        if (sortedCommands_.empty() || !mergeDrawCommands) return false;
        DrawCommand& last = sortedCommands_.back();
        if (last.mergedCount == 0 || last.programId != programId || last.primitive != primitive ||
            last.mergedFirst + last.mergedCount != span.firstIndex || !(last.state == state) ||
            last.texture != texture)
            return false;
        last.mergedCount += span.indexCount;
        return true;
    }
    // Queues a new gathered run of the span.
    void QueueRun(uint64_t key, uint8_t programId, uint32_t primitive, const RenderState& state,
                  const DrawMerger::Span& span, TextureObject* texture);
    // Whether textured commands are gathered now, and the merged program of
    // a textured command's program (null when it failed).
    bool IsGatheringTextured() const;
    ShaderObject* MergedTexturedShader(uint8_t programId) const {
        return mergedTexturedShaders_[programId == ProgramId::Image ? 1 : 0];
    }
    // With draws of more than one merged kind queued, puts them in as few
    // draws as their overlaps allow (DrawPlanner), the streams' indices in
    // that order, the draws into plannedDraws_; false, with nothing
    // changed, when there is nothing to plan.
    bool PlanMergedDraws();
    // The window-pixel box the gathered indices of the stream may touch.
    DrawPlanner::Box PlanBoxOf(DrawMerger::Stream stream, uint32_t first, uint32_t count, uint32_t primitive) const;

    // Splits the runs back into one command per gathered span, for a queue
    // that must be sorted.
    void SplitQueuedRuns();
    // Empties the queue and the gathered vertices.
    void ClearQueue();
    // The draw order of the queued commands into commandOrder_, their
    // gathered indices put in that order.
    void SortQueuedCommands();
    void UploadGatheredCommands();
    // Draws the run of merged commands that starts with `first`.
    void IssueMergedRun(const DrawCommand& first, const DrawMerger::Span& run);
    // Draws the run from `stream`, a run of more than kDrawInPiecesAbove
    // indices in pieces (kHandOverPieces), each handed to the GPU.
    void DrawInPieces(StreamingBuffer& stream, const DrawMerger::Span& run, bool lines, const StreamLayout& layout);
    void CreateMergedFillResources();
    // Draws one pixel with each program and state of a document's first
    // frame (the background's usual fills, the canvas's gathered fills,
    // pictures on the placeholder, texts from the glyph atlas) and clears
    // it again, so that the driver builds those pipelines at start rather
    // than in the frame that first shows a document.
    void WarmUpPipelines();
    // Its part for the textured programs: the driver builds a pipeline per
    // kind of texture a program samples.
    void WarmUpTexturedPrograms();
    // Asks for the lines of the entity's draw list, or for those of the cache
    // entries it names.
    void PrefetchDrawList(Entity& entity, bool cacheEntries);
    // True when the entity's draw list was made for the level and its
    // buffers are all still cached (each then marked used).
    bool IsDrawListCurrent(CanvasEntityLocal& entity, int level);
    // Chooses each shape's level (asking for missing ones) and remakes the
    // draw list when the choice or the colour transform changed.
    void UpdateDrawList(CanvasEntityLocal& entity, int level);
    // Gathers a linear or radial gradient item of a draw list.
    DrawMerger::Span GatherGradient(const FillMaterial& material, const Matrix4f& mvp, float alpha,
                                    const CanvasDrawList::Item& item);
    // Queues the list's draws under the matrix of its placement and the
    // entity's alpha.
    void QueueDrawList(CanvasEntityLocal& entity);
    // Draws the entities noted at `at`.. in the kept table `from`, one
    // after the other, under the view as their draws would (the keys of
    // `order`, one an entity): their matrices from the planar terms, their
    // items' vertices from the table's copies. Returns how many it drew:
    // it stops, with nothing done for it, at the first whose level under
    // the view is not the one noted or that has draws of its own, and draws
    // none when a cached level has left since the table was kept; those
    // take the full path. Their buffers are used and noted by
    // NoteDrawnFromTable. `state` is EntityState(), taken once for all.
    size_t DrawFromTable(const MovedCameraTable& from, size_t at, std::span<const std::pair<uint64_t, uint32_t>> order,
                         const ViewDef& view, const RenderState& state);
    // For the entities noted at `first`..`first + count` in `from`, drawn
    // from it one after the other with their items gathered from the
    // vertices `solidVertex` and `gradientVertex` on: uses their buffers
    // and notes them as their draws would, in order. Called before anything
    // else is drawn or noted after them.
    void NoteDrawnFromTable(const MovedCameraTable& from, size_t first, size_t count, uint32_t solidVertex,
                            uint32_t gradientVertex);

    bool initialized_ = false;
    bool suspended_ = false;
    ImageManager imageManager_;
    ShaderCache shaderCache_{kShaderCacheCapacity};
    TextureCache textureCache_;
    VertexBufferCache vertexBufferCache_;
    RendererFontManager fontManager_;
    std::unique_ptr<MoviePlayerBridge> moviePlayer_;
    bool movieKitAbsenceSaid_ = false;
    bool moviePlayerStarted_ = false;
    FrameStatsRecorder recorder_;
    FrameStats stats_;
    Timer frameTimer_;
    Timer totalTimer_;
    std::unordered_map<uint64_t, int32_t> currentLatency_;
    std::unordered_map<uint64_t, int32_t> previousLatency_;
    std::unique_ptr<RenderBackend> backend_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    ShaderObject* currentShader_ = nullptr;
    RenderState currentState_;
    RenderState defaultRenderState_;
    int32_t clearFlags_ = ClearFlags::Color | ClearFlags::Depth | ClearFlags::Stencil;
    RendererUI ui_{*this};
    std::vector<std::function<void()>> endOfFrameTasks_;
    std::vector<DrawCommand> sortedCommands_;
    std::vector<DrawCommand> maskCommands_;
    // The queue in key order so far (then it needs no sorting and gathered
    // batches join into runs as they are queued), the last key queued, and
    // each gathered span with its key in queue order, from which the runs
    // are split again should a later command break the order.
    struct QueuedSpan {
        uint64_t key;
        uint32_t first;
        uint32_t count;
    };
    bool queueInOrder_ = true;
    uint64_t lastQueuedKey_ = 0;
    std::vector<QueuedSpan> queuedSpans_;
    std::vector<DrawCommand> splitScratch_;
    // Merged drawing: the programs (owned by the back end; null when they
    // failed), the buffers of the two vertex kinds, the vertices gathered
    // as commands are queued, and the queue positions of the commands in
    // draw order.
    ShaderObject* mergedFillShader_ = nullptr;
    ShaderObject* mergedGradientShaders_[2] = {};  // linear, radial
    ShaderObject* mergedTexturedShaders_[2] = {};  // glyphs, pictures
    std::unique_ptr<StreamingBuffer> streamingBuffer_;
    std::unique_ptr<StreamingBuffer> gradientStream_;
    std::unique_ptr<StreamingBuffer> texturedStream_;
    // The plan of the flush (PlanMergedDraws): the viewport its boxes are
    // measured in, the planner, the draws queued (command, with the
    // gathered range in its stream; an empty range for a command of its
    // own), and its scratch.
    Viewport flushViewport_{};
    DrawPlanner planner_;
    struct PlannedDraw {
        uint32_t command;
        DrawMerger::Span run;
    };
    std::vector<PlannedDraw> plannedDraws_;
    struct PlanUnit {
        uint32_t command;
        uint32_t first;
        uint32_t count;
        int32_t key;
        uint32_t batch;
    };
    std::vector<PlanUnit> planUnits_;
    std::vector<uint32_t> planKeyCommands_;  // per key, a command of it
    std::vector<uint32_t> planBatchStarts_;
    std::vector<uint32_t> planOrder_;
    std::vector<DrawMerger::Range> planRanges_;
    std::vector<uint32_t> planMoved_;
    // What the last flush's plan needs to hold under another camera.
    float planGap_ = 0;
    float planPad_ = 0;
    DrawMerger merger_;
    // What the streaming buffer's current stores hold of the solid stream.
    DrawMerger::SolidContents solidUploaded_;
    std::vector<uint32_t> commandOrder_;
    std::vector<std::pair<uint64_t, uint32_t>> sortScratch_;
    // Per frame scratch of DrawCanvasEntity: the chosen level of each shape.
    std::vector<ShapeLevel> levelScratch_;
    // The records of solid fills drawn on their own this frame (not
    // gathered); a deque, so that commands can point at them.
    std::deque<TextCanvasUniforms> frameUniforms_;
    std::vector<std::weak_ptr<Scene>> scenes_;
    std::vector<Entity*> entityScratch_;
    // In step with entityScratch_: what the size test and the depth order
    // read of each entity found, kept by the culling tree beside it.
    std::vector<SceneQuadTree::SizeTestFields> foundFields_;
    // The entity-kind row DrawEntity found last, and its kind.
    int32_t lastKind_ = 0;
    const EntityKindRow* lastKindRow_ = nullptr;
    // The serial of the view RenderScene is drawing (serialView_, null
    // outside RenderScene): that of the same matrices and viewport among the
    // last few views drawn (a frame draws a scene or three, each through
    // its own view), else a new one, unique across renderers, so that a
    // canvas entity whose transform did not change reuses the matrix and
    // level it was drawn with.
    uint64_t ViewSerialOf(const ViewDef& view) const { return &view == serialView_ ? viewSerial_ : 0; }
    void UpdateViewSerial(const ViewDef& view);
    const ViewDef* serialView_ = nullptr;
    uint64_t viewSerial_ = 0;
    // Whether that view's view-projection is planar (Matrix4::IsPlanar).
    bool viewPlanar_ = false;
    struct SerialView {
        Matrix4 matrix;
        Viewport viewport;
        uint64_t serial = 0;  // 0: none
        uint64_t lastUse = 0;
    };
    std::array<SerialView, 4> serialViews_{};
    uint64_t serialUses_ = 0;
    // The last render of each of the last few scenes drawn, to be drawn
    // again as it was by a render of the same scene through the same view
    // while nothing it was made from has changed: the scene's change
    // serial, the view, the switches, the vertex-buffer cache's entries and
    // the streams' stores (not filled since). Only a render of canvas
    // entities, each drawn at the level it wants with its buffers cached,
    // and of entities whose kind's redraw checks their draws again (texts
    // and pictures that asked for nothing) is kept: anything else asks for
    // work or reads state that changes without telling the scene.
    // Drawing it again does what the render's steady entities would have:
    // the same lookups of their buffers in the cache (which keeps them
    // recent), the same counts, the same draws from the same stores.
    static constexpr size_t kSceneCounterCount = 17;
public:
    // A kept render's order of draws: it moved draws in front of others
    // only where they were at least `gap` window pixels apart (infinity:
    // it moved none), each padded by at most `pad`, under a view whose
    // planar map from the canvas to window pixels was `map` (row-major
    // 2x2). A camera that changes that map by L keeps them apart while
    // the smallest stretch of L times the gap exceeds both pads.
    struct KeptPlan {
        float gap = 0;
        float pad = 0;
        double map[4] = {};
        bool planar = false;
    };

private:
    // Whether a kept render's order of draws still keeps the draws it moved
    // apart under the view.
    static bool PlanHoldsUnder(const KeptPlan& plan, const ViewDef& view);
    // The plan's map for the view.
    static KeptPlan MapOfView(const ViewDef& view);
    struct SceneReplay {
        const SceneLocal* scene = nullptr;  // null: nothing kept
        uint64_t serial = 0;                // that of the render being kept
        uint64_t changeSerial = 0;
        uint64_t viewSerial = 0;
        Matrix4 projection;
        uint32_t switches = 0;
        uint64_t bufferRemovals = 0;
        uint64_t fills = 0;
        uint64_t lastUse = 0;
        // The scene's GetOtherDraws when it was kept: while it stays, none of
        // its entities of other kinds than canvas has been drawn since.
        uint64_t otherDraws = 0;
        // What the render added to each per-frame counter of the statistics.
        std::array<uint32_t, kSceneCounterCount> counts{};
        // The cache slots of the buffers it found, in the order found.
        std::vector<uint32_t> bufferSlots;
        // The draws issued: a merged run (its span) or a command of its own.
        struct Draw {
            DrawCommand command;
            DrawMerger::Span run;
        };
        std::vector<Draw> draws;
        // The entities of other kinds than canvas it drew, in draw order,
        // with their rows, whose redraw checks and rewrites their commands.
        std::vector<std::pair<Entity*, const EntityKindRow*>> others;
        // The order of its draws.
        KeptPlan plan;
        // What drawing it again under another camera takes.
        MovedCameraTable moved;
        // The table of the render before, which the one being drawn reads
        // while it fills `moved`.
        MovedCameraTable previous;
        // Renders drawn in full since one filled a table; renders drawn
        // partly from a table in a row, and those since one filled it.
        uint32_t unfilled = 0;
        uint32_t partRun = 0;
        uint32_t partUnfilled = 0;
        // Whether `moved` was filled by the render kept: only then may it
        // serve a frame wholly. A pan that brings objects into view every
        // frame reads an older table, filled a few renders before.
        bool movedOfKept = false;
        // The entities the tree found for the scene in the last render drawn
        // in full: a table for another camera is kept only while the tree
        // finds what it found before.
        const SceneLocal* foundBy = nullptr;
        std::vector<Entity*> lastFound;
    };
    // The bits of the switches that a render's commands depend on.
    uint32_t SceneSwitches(const SceneLocal& scene) const;
    // The scene's kept render when nothing it was made from but the view
    // (and the streams' stores) has changed since; else null.
    SceneReplay* FindSteadyRender(const SceneLocal& scene);
    // Draws the kept render again when it is that of this scene and view
    // with nothing changed; false when not.
    bool ReplayScene(const SceneLocal& scene, const ViewDef& view);
    // Draws the kept render again under the view, its streams' vertices
    // written anew, when only the camera has changed and the view finds,
    // keeps and draws at their levels the entities it did (entityScratch_
    // holds what the tree found, `threshold` is the size test's); false
    // when not.
    bool ReplayUnderMovedCamera(SceneReplay& found, const ViewDef& view, double threshold);
    // The scene's kept render whose table may draw it again wholly under
    // the view, before the tree is asked; null when none can.
    SceneReplay* FindTableForMovedCamera(const SceneLocal& scene, const ViewDef& view);
    // The redraws of the kept render's entities of other kinds under the
    // view; false when one of them would draw otherwise. With `copies`,
    // each entity's uniform records are copied there once it is redrawn
    // (MovedCameraTable::CopyOwnRecords).
    bool RedrawKeptEntities(const SceneReplay& kept, const ViewDef& view, MovedCameraTable* copies = nullptr);
    // The kept render's lookups, counts and draws.
    void DrawKeptRender(SceneReplay& kept);
    // The scene's kept render whose table can serve the entities that a
    // view under a moved camera still draws, when the tree found others
    // too; else null.
    SceneReplay* FindTableForPan(const SceneLocal& scene);
    // Starts and ends the keeping of a render that is being drawn, from
    // what the tree found (entityScratch_). With `pan` (the scene's kept
    // render from FindTableForPan), the render reads its table (then
    // tableFrom_) while it fills a new one.
    void BeginSceneRecord(const SceneLocal& scene, SceneReplay* pan);
    void EndSceneRecord(const SceneLocal& scene, const ViewDef& view);
    std::array<SceneReplay, 4> replays_;
    uint64_t replayUses_ = 0;
    // Texts the last RedrawKeptEntities had its table place.
    uint32_t placedTexts_ = 0;
    TextPlacement textPlacement_;
    // The one kept for the scene being drawn, while it is drawn.
    SceneReplay* recorded_ = nullptr;
    // Whether the render being drawn can still be kept, and what it
    // started from.
    bool recording_ = false;
    // Whether the render being recorded also fills its table for another
    // camera.
    bool recordingMoved_ = false;
    // The table the render being drawn takes the entities it still draws
    // from, or null; and per entity in draw order its place there (-1: none).
    const MovedCameraTable* tableFrom_ = nullptr;
    std::vector<int32_t> tablePlaces_;
    uint64_t recordChangeSerial_ = 0;
    uint64_t recordBufferRemovals_ = 0;
    size_t recordUniforms_ = 0;
    std::array<uint32_t, kSceneCounterCount> recordCounts_{};
    // Counts the fills of either stream: the stores hold what the last one
    // put there.
    uint64_t streamFills_ = 0;

    // The depth keys and scratch positions of the entities a view draws,
    // and the working space of their sort.
    std::vector<std::pair<uint64_t, uint32_t>> drawOrder_;
    std::vector<std::pair<uint64_t, uint32_t>> drawOrderScratch_;
    std::vector<uint32_t> depthCounts_;
    std::vector<DrawCommand> tileCommands_;
    RTT rtt_;
    // The off-screen target the frame draws into (the FSAA target), or null
    // for the window.
    RenderTarget* currentTarget_ = nullptr;
    std::unique_ptr<RenderTarget> fsaaTarget_;
    FullscreenUniforms fullscreenUniforms_;
    uint64_t fullscreenQuadId_ = 0;
    int32_t fsaaFactor_ = 0;
    // The record of the latest DrawFill; its command refers to it.
    FillMaterialPtr fillMaterial_;
};

}  // namespace zavra::render

namespace zavra::render {
// Creates the singleton (a WARN when it exists) and assigns the job kinds.
void Init();
// Deletes the singleton (a WARN when there is none).
void Shutdown();
RendererInterface* GetRendererInterface();
FontManager* GetFontManager();
const FrameStats* GetStats();
// Drops the glyph-atlas textures and the unpinned glyph shapes of the
// renderer, when there is one.
void ClearGlyphCaches();
}  // namespace zavra::render
