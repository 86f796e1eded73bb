/*
 * Takes the draw commands queued during a frame, puts them in depth order, joins what it can into
 * large draws and hands them to an OpenGL 2.1 back end. Init creates the back end and lends it to
 * the caches; BeginFrame resets the frame, the Queue methods collect commands, FlushDrawCommands
 * issues them, and EndFrame runs deferred tasks, job completions and evictions. Commands whose
 * vertices can be merged are gathered into solid, gradient and textured streams, and from then on
 * are known by a span of indices in their stream. The current shader and render state are mirrored
 * to skip repeated changes, so code that goes round the mirror has to call ResetGpuStateCache.
 */
#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/backend/MeshData.h"
#include "render/backend/RenderBackendGL21.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/StreamingBuffer.h"
#include "render/backend/TextureObject.h"
#include "render/backend/VertexBufferObject.h"
#include "render/caches/VertexBufferLoader.h"
#include "render/image/Image.h"
#include "render/image/ImageModel.h"
#include "render/image/MipmapJobs.h"
#include "render/image/PNGWriter.h"
#include "render/scene/Matrix4.h"
#include "render/scene/SceneLocal.h"
#include "text/FontManager.h"

namespace zavra::render {

namespace {

constexpr const char* kRendererName = "Renderer";

// The one renderer of the process, set by the free function Init and deleted by Shutdown; the
// static accessors return null while it is null.
Renderer* g_renderer = nullptr;
// Kept outside the renderer so that a maker can be registered before one exists.
MoviePlayerMaker g_moviePlayerMaker = nullptr;

// A state no command uses, so that the first command of a frame always
// applies its own.
RenderState UnusedRenderState() {
    RenderState state;
    state.blend = false;
    // Blending off alone would not set this state apart: DrawFill's command turns it off too, with
    // the factors One and OneMinusSrcAlpha, so the factors have to differ as well.
    state.srcFactor = BlendFactor::SrcAlpha;
    state.dstFactor = BlendFactor::SrcAlpha;
    return state;
}

// Blending for premultiplied colours: the result is the source plus the destination times one
// minus the source alpha. Half-transparent red (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5).
RenderState DefaultRenderState() {
    RenderState state;
    state.blend = true;
    state.srcFactor = BlendFactor::One;
    state.dstFactor = BlendFactor::OneMinusSrcAlpha;
    return state;
}

void LogCore(unsigned level, const std::string& message) { Log(level, kLogTagCore, message); }

}  // namespace
Renderer::Renderer()
    : moviePlayer_(std::make_unique<NullMoviePlayer>()),
      currentState_(UnusedRenderState()),
      defaultRenderState_(DefaultRenderState()) {
    // The image manager gets pointers to caches that have no back end yet; Init supplies it before
    // anything is loaded through them.
    imageManager_.SetResources(&textureCache_, &vertexBufferCache_, &GetJobSystem());
    totalTimer_.Start();
    recorder_.Clear();
    endOfFrameTasks_.reserve(1024);
}

// Takes the parts down while what they rely on still stands: shapes and images first, then the
// movie player, then the caches' links to the back end, and the back end itself last.
Renderer::~Renderer() {
    fontManager_.ClearShapeCache(true);
    imageManager_.Release();
    // A partial window of frame intervals is still worth reporting.
    recorder_.Flush();
    stats_ = FrameStats();
    totalTimer_.Stop();
    endOfFrameTasks_.clear();
    // No PNG writer may report back to a renderer that is gone.
    ClearRenderToTexture();
    // The player's targets and shapes go while the back end is there.
    moviePlayer_.reset();
    currentTarget_ = nullptr;
    fsaaTarget_.reset();
    // Without Unload the GPU objects are left to the dying context; the
    // caches must not reach a back end that is gone.
    shaderCache_.GetLoader().SetBackend(nullptr);
    textureCache_.SetBackend(nullptr);
    vertexBufferCache_.SetBackend(nullptr);
    // The shape models reach the cache through a static pointer. It is cleared only when it still
    // points at this renderer's cache, so that one set by somebody else stays.
    if (ShapeModel::GetVertexBufferCache() == &vertexBufferCache_) ShapeModel::SetVertexBufferCache(nullptr);
    streamingBuffer_.reset();
    gradientStream_.reset();
    backend_.reset();
}

Renderer* Renderer::Get() { return g_renderer; }
RenderBackend* Renderer::GetBackend() { return g_renderer ? g_renderer->backend_.get() : nullptr; }
ImageManager* Renderer::GetImageManager() { return g_renderer ? &g_renderer->imageManager_ : nullptr; }
ShaderCache* Renderer::GetShaderCache() { return g_renderer ? &g_renderer->shaderCache_ : nullptr; }
TextureCache* Renderer::GetTextureCache() { return g_renderer ? &g_renderer->textureCache_ : nullptr; }
VertexBufferCache* Renderer::GetVertexBufferCache() { return g_renderer ? &g_renderer->vertexBufferCache_ : nullptr; }

// Builds the GPU side once; further calls do nothing until Unload has cleared initialized_. The
// back end has to be handed to the caches before the programs and the unit quad are made through
// them.
void Renderer::Init() {
    if (initialized_) return;
    currentTarget_ = nullptr;
    backend_ = RenderBackendGL21::Create();
    backend_->Init();
    shaderCache_.GetLoader().SetBackend(backend_.get());
    textureCache_.SetBackend(backend_.get());
    vertexBufferCache_.SetBackend(backend_.get());
    ShapeModel::SetVertexBufferCache(&vertexBufferCache_);
    fontManager_.SetTexturePool(&textureCache_.assets, backend_.get());
    imageManager_.Init(backend_->GetCaps()->maxTextureSize);

    backend_->SetRenderState(defaultRenderState_);
    backend_->Clear(clearFlags_);

    const ShaderProgramDef* table = backend_->GetShaderTable();
    // Programs are cached under their ProgramId, the key DrawFill and the warm-up pass to Find
    // later, so they have to be loaded before the first draw.
    for (int32_t id = ProgramId::Canvas; id < ProgramId::Count; ++id) {
        shaderCache_.Get(static_cast<uint64_t>(id), table[id]);
    }
    CreateMergedFillResources();

    const Matrix4f identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VertexBufferData quad;
    quad.mesh = MakeQuadMesh(identity.data());
    quad.vertexKind = kVertexKindP;
    // The quad DrawFill scales onto its rectangle, found again by kUnitQuadId. It lives in the
    // cache's fixed part, which Unload clears with a call of its own.
    vertexBufferCache_.fixed.Get(kUnitQuadId, quad);

    // The render state was set on the back end directly above, so the mirror is put back to
    // unknown.
    ResetGpuStateCache();
    recorder_.Clear();
    // Has to be set before the warm-up: DrawFill, IssueDrawCommand and the IsGathering tests all
    // refuse to work while it is false, and nothing would be warmed.
    initialized_ = true;
    WarmUpPipelines();
    StartMoviePlayer();
}

// Takes effect at the next StartMoviePlayer, and there only while the current player is not a
// built-in one.
void RegisterMoviePlayer(MoviePlayerMaker maker) { g_moviePlayerMaker = maker; }

// Makes the programs that draw merged streams, and a stream only where a program can draw it, so
// that a null stream later means that its fills are not gathered. A failed program is logged and
// costs speed, not pictures.
void Renderer::CreateMergedFillResources() {
    const auto create = [&](const ShaderProgramDef& def) -> ShaderObject* {
        ShaderObject* shader = backend_->CreateShader(def.name, def.layout, def.vertexSource, def.fragmentSource);
        if (shader->IsValid()) return shader;
        // Those fills are then drawn one by one with their own programs.
        LogCore(kLogError, StringFormat("Renderer: the program \"%s\" failed: %s", def.name, shader->GetLog().c_str()));
        // A program that failed to build is still an object of the back end, so it is given back
        // before null is returned.
        backend_->DestroyShader(shader);
        return nullptr;
    };
    mergedFillShader_ = create(*backend_->GetMergedFillProgram());
    // A new stream holds nothing. With the old contents still noted, UploadGatheredCommands could
    // take a matching frame as uploaded already and skip the fill.
    solidUploaded_ = DrawMerger::SolidContents();
    if (mergedFillShader_ != nullptr) streamingBuffer_ = backend_->CreateStreamingBuffer();
    mergedGradientShaders_[0] = create(*backend_->GetMergedGradientProgram(false));
    mergedGradientShaders_[1] = create(*backend_->GetMergedGradientProgram(true));
    // Both gradient programs are needed, since gathering is decided by the stream alone and a run
    // may then ask for either. The textured stream below makes do with one, because
    // GatherQueuedCommand asks for the program of each command.
    if (mergedGradientShaders_[0] != nullptr && mergedGradientShaders_[1] != nullptr) {
        gradientStream_ = backend_->CreateStreamingBuffer();
    }
    mergedTexturedShaders_[0] = create(*backend_->GetMergedTexturedProgram(false));
    mergedTexturedShaders_[1] = create(*backend_->GetMergedTexturedProgram(true));
    if (mergedTexturedShaders_[0] != nullptr || mergedTexturedShaders_[1] != nullptr) {
        texturedStream_ = backend_->CreateStreamingBuffer();
    }
}

// Draws once with the programs a first frame is likely to use, so that the driver builds their
// pipelines now and not in the middle of that frame. The frame size is set to 1 x 1 meanwhile
// because DrawFill derives its projection from it, and is put back at the end.
void Renderer::WarmUpPipelines() {
    const int width = width_;
    const int height = height_;
    width_ = 1;
    height_ = 1;
    backend_->SetViewport(Viewport{0, 0, 1, 1}, 1, 1);
    const Color white(1, 1, 1, 1);
    const Color black(0, 0, 0, 1);
    DrawFill(FillStyle::Solid(white), 0, 0, 1, 1);
    DrawFill(FillStyle::TwoColor(white, black), 0, 0, 1, 1);

    // One triangle over the whole viewport, in clip space.
    const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
    const uint32_t indices[3] = {0, 1, 2};
    if (streamingBuffer_ != nullptr) {
        // The corners (-1,-1), (3,-1) and (-1,3) are already clip positions. The long edge runs
        // along x + y = 2 and so touches (1,1), which leaves the whole square from -1 to 1 inside
        // one triangle.
        VertexClipColor vertices[3];
        for (int n = 0; n < 3; ++n) vertices[n] = {corners[n][0], corners[n][1], 0, 1, 1, 1, 1, 1};
        streamingBuffer_->Fill(vertices, sizeof(vertices), indices, 3);
        // Bound past the mirror of the current shader; the reset at the end of the warm-up makes
        // up for it.
        mergedFillShader_->Bind();
        backend_->SetRenderState(EntityState());
        streamingBuffer_->Draw(0, 3, false, ClipColorLayout());
    }
    if (gradientStream_ != nullptr) {
        VertexGradient vertices[3] = {};
        for (int n = 0; n < 3; ++n) {
            VertexGradient& v = vertices[n];
            // An identity matrix, so that the program leaves the corners where they are in clip
            // space; the 3 x 3 gradient matrix below is an identity too.
            v.mvp[0] = v.mvp[5] = v.mvp[10] = v.mvp[15] = 1;
            v.x = corners[n][0];
            v.y = corners[n][1];
            v.gradInvMatrix[0] = v.gradInvMatrix[4] = v.gradInvMatrix[8] = 1;
            v.points[2] = 1;
            for (int c = 0; c < 8; ++c) v.colors[c] = 1;
            v.params[1] = 1;
            v.params[3] = 1;
        }
        gradientStream_->Fill(vertices, sizeof(vertices), indices, 3);
        backend_->SetRenderState(EntityState());
        for (ShaderObject* shader : mergedGradientShaders_) {
            shader->Bind();
            gradientStream_->Draw(0, 3, false, GradientLayout());
        }
    }
    WarmUpTexturedPrograms();
    // Wipes what the warm-up drew before the first frame is shown.
    backend_->Clear(clearFlags_);
    width_ = width;
    height_ = height;
    ResetGpuStateCache();
}

// Warms the textured programs that the current settings will use. The mirror is reset first
// because the caller has just bound merged programs without it, and the draws below go through
// IssueDrawCommand, which trusts it.
void Renderer::WarmUpTexturedPrograms() {
    // Pictures show the placeholder until they have loaded, and small texts
    // are drawn from the glyph atlas's luminance pages. While textured draws
    // are gathered, a first frame draws them with the merged programs alone
    // (each with its kind of texture); otherwise with the image program on
    // the placeholder's model and texture and the text program on a
    // page-like texture and a quad of the glyphs' vertex kind. Each program
    // warmed costs the driver a pipeline build, so only those are.
    ResetGpuStateCache();
    const bool gathered = IsGatheringTextured();
    ImageModel* placeholder = imageManager_.GetPlaceholderModel();
    Image* gray = imageManager_.FindImage("_gray");
    ShaderObject* imageShader = shaderCache_.Find(ProgramId::Image);
    if (!gathered && placeholder != nullptr && gray != nullptr && imageShader != nullptr && imageShader->IsValid()) {
        // The model's quad spans 0..1; this matrix spreads it over the viewport.
        const float cover[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
        ImageUniforms uniforms;
        // The matrix takes a corner at 0 to 4 * 0 - 1 = -1 and one at 1 to 4 * 1 - 1 = 3, so the
        // quad covers the viewport's -1 to 1 on both axes.
        std::copy(cover, cover + 16, uniforms.mvp);
        uniforms.clipMaxs[0] = uniforms.clipMaxs[1] = 1;
        uniforms.uvScaleMin[0] = uniforms.uvScaleMin[1] = uniforms.uvScaleMax[0] = uniforms.uvScaleMax[1] = 1;
        DrawCommand command;
        command.programId = ProgramId::Image;
        command.shader = imageShader;
        command.uniforms = &uniforms;
        command.texture = gray->GetTexture();
        command.state = EntityState();
        command.vertexBuffer = placeholder->GetVertexBuffer();
        // IssueDrawCommand reads 2 as triangles and other values as lines.
        command.primitive = 2;
        command.indexCount = 6;
        if (command.texture != nullptr && command.vertexBuffer != nullptr) IssueDrawCommand(command);
    }
    ShaderObject* textShader = shaderCache_.Find(ProgramId::TextSampler);
    if (textShader == nullptr || !textShader->IsValid()) return;
    TextureObject* page = backend_->CreateTexture(4, 4, TextureFormat::Luminance, 1, true);
    // The same covering triangle, with texture coordinates from 0 to 2 so that the visible half of
    // each edge spans the texture once, from 0 to 1.
    const VertexPTC vertices[3] = {{-1, -1, 0, 0, 255, 255, 255, 255},
                                   {3, -1, 2, 0, 255, 255, 255, 255},
                                   {-1, 3, 0, 2, 255, 255, 255, 255}};
    // Stays null while textured draws are gathered, which skips the draw with the text program
    // below and the clean-up at the end.
    VertexBufferObject* buffer = nullptr;
    if (!gathered) {
        VertexBufferData triangle;
        triangle.vertexKind = kVertexKindPTC;
        triangle.mesh.vertexSize = sizeof(VertexPTC);
        triangle.mesh.indexSize = sizeof(uint16_t);
        const uint16_t indices[3] = {0, 1, 2};
        const auto* vertexBytes = reinterpret_cast<const uint8_t*>(vertices);
        const auto* indexBytes = reinterpret_cast<const uint8_t*>(indices);
        triangle.mesh.vertexBytes.assign(vertexBytes, vertexBytes + sizeof(vertices));
        triangle.mesh.indexBytes.assign(indexBytes, indexBytes + sizeof(indices));
        buffer = CreateVertexBuffer(*backend_, std::move(triangle));
    }
    if (page != nullptr && buffer != nullptr) {
        TextSamplerUniforms uniforms;
        uniforms.mvp[0] = uniforms.mvp[5] = uniforms.mvp[10] = uniforms.mvp[15] = 1;
        DrawCommand command;
        command.programId = ProgramId::TextSampler;
        command.shader = textShader;
        command.uniforms = &uniforms;
        command.texture = page;
        command.state = EntityState();
        command.vertexBuffer = buffer;
        command.primitive = 2;
        command.indexCount = 3;
        IssueDrawCommand(command);
    }
    if (gathered) {
        // The same three corners in the merged stream's vertex layout, with w = 1 so that they
        // count as clip positions.
        VertexClipTexture merged[3];
        for (int n = 0; n < 3; ++n) {
            merged[n] = {vertices[n].x, vertices[n].y, 0, 1, vertices[n].u, vertices[n].v, 255, 255, 255, 255, 1};
        }
        const uint32_t order[3] = {0, 1, 2};
        texturedStream_->Fill(merged, sizeof(merged), order, 3);
        backend_->SetRenderState(EntityState());
        const std::pair<ShaderObject*, TextureObject*> programs[2] = {
            {mergedTexturedShaders_[0], page}, {mergedTexturedShaders_[1], gray != nullptr ? gray->GetTexture() : nullptr}};
        for (const auto& [shader, texture] : programs) {
            // Either program may have failed to build and either texture may be lacking; the other
            // pair is still warmed.
            if (shader == nullptr || texture == nullptr) continue;
            shader->Bind();
            texture->Bind();
            texturedStream_->Draw(0, 3, false, TexturedLayout());
        }
    }
    if (buffer != nullptr) backend_->DestroyVertexBuffer(buffer);
    if (page != nullptr) backend_->DestroyTexture(page);
}

// Starts the live-movie player, first replacing one that is not built in by what the registered
// maker returns. A running player is kept, and a maker that returns null leaves the current player
// in place.
void Renderer::StartMoviePlayer() {
    if (moviePlayer_ && moviePlayer_->IsInitialized()) return;
    if (!moviePlayer_) moviePlayer_ = std::make_unique<NullMoviePlayer>();
    if (!moviePlayer_->IsBuiltIn() && g_moviePlayerMaker != nullptr) {
        if (std::unique_ptr<MoviePlayerBridge> made = g_moviePlayerMaker()) moviePlayer_ = std::move(made);
    }
    if (!moviePlayer_->IsBuiltIn()) {
        // Nothing is wrong: this build has no movie kit, and SWF content is
        // drawn from its converted shapes. Said once, not at every restart.
        if (!movieKitAbsenceSaid_) {
            LogCore(kLogInfo, "No live-movie player is built in; SWF movies are drawn as converted shapes");
        }
        movieKitAbsenceSaid_ = true;
        return;
    }
    LogCore(kLogInfo, "Initializing scaleform");
    // A failed start is only logged. The player stays, and BeginFrame, EndFrame and the statistics
    // go on calling it, so a player must accept those calls after its Init returned false.
    if (!moviePlayer_->Init(true)) LogCore(kLogError, "Failed to initialize scaleform");
}

// Releases the GPU side but keeps the renderer, so that Init can build it again. What points at
// GPU objects (entities, queued commands, kept replays) is emptied before the back end goes, since
// it would otherwise hold pointers into a back end that no longer exists.
void Renderer::Unload() {
    LogCore(kLogInfo, "Renderer unloading...");
    if (!initialized_) return;
    // Scenes are held weakly, so those already destroyed are passed over. The cast requires every
    // scene in this list to be a SceneLocal.
    for (const std::weak_ptr<Scene>& weak : scenes_) {
        if (std::shared_ptr<Scene> scene = weak.lock()) static_cast<SceneLocal&>(*scene).InvalidateEntities();
    }
    scenes_.clear();
    imageManager_.Clear();
    shaderCache_.Clear();
    textureCache_.Clear();
    vertexBufferCache_.Clear();
    vertexBufferCache_.fixed.Clear();
    ClearRenderToTexture();
    // The next Init starts a new player.
    moviePlayer_ = std::make_unique<NullMoviePlayer>();
    fontManager_.ReleaseAllGlyphTextures();
    fontManager_.SetTexturePool(&textureCache_.assets, nullptr);
    ui_.ReleaseResources();
    endOfFrameTasks_.clear();
    // Queued commands hold plain pointers to shaders, textures and vertex buffers that have just
    // been released.
    ClearQueue();
    ResetGpuStateCache();
    currentTarget_ = nullptr;
    fsaaTarget_.reset();
    fsaaFactor_ = 0;
    fullscreenQuadId_ = 0;
    if (ShapeModel::GetVertexBufferCache() == &vertexBufferCache_) ShapeModel::SetVertexBufferCache(nullptr);
    streamingBuffer_.reset();
    // The stream's stores are gone, so nothing counts as uploaded any more.
    solidUploaded_ = DrawMerger::SolidContents();
    // A kept render holds copies of draw commands with their shader and texture pointers, which
    // must not be drawn again with the next back end.
    for (SceneReplay& kept : replays_) kept = SceneReplay();
    gradientStream_.reset();
    texturedStream_.reset();
    mergedFillShader_ = nullptr;  // the back end's, destroyed with them
    mergedGradientShaders_[0] = mergedGradientShaders_[1] = nullptr;
    mergedTexturedShaders_[0] = mergedTexturedShaders_[1] = nullptr;
    // The caches outlive the back end here and are used again after the next Init, so they must
    // let go of it before it is destroyed.
    shaderCache_.GetLoader().SetBackend(nullptr);
    textureCache_.SetBackend(nullptr);
    vertexBufferCache_.SetBackend(nullptr);
    backend_.reset();
    initialized_ = false;
}

// Calls are not counted: however many Suspend calls came before, one Resume ends them. Before Init
// only the flag changes.
void Renderer::Suspend() {
    if (suspended_) return;
    suspended_ = true;
    if (initialized_) backend_->Suspend();
}

void Renderer::Resume() {
    if (!suspended_) return;
    suspended_ = false;
    if (initialized_) backend_->Resume();
}

void Renderer::SetFontManager(std::unique_ptr<FontManager> fontManager) {
    // Never null: a null manager keeps the current one.
    fontManager_.SetFontManager(std::move(fontManager));
}

// Null puts NullMoviePlayer back, so that the frame methods can call the player without a test.
// The player is not started here; StartMoviePlayer does that from Init.
void Renderer::SetMoviePlayer(std::unique_ptr<MoviePlayerBridge> player) {
    moviePlayer_ = player ? std::move(player) : std::make_unique<NullMoviePlayer>();
}

// Forgets which shader and state are thought to be set, so that the next command applies both.
// Needed after anything that changes them without IssueDrawCommand or IssueMergedRun, such as a
// movie player or a direct Bind.
void Renderer::ResetGpuStateCache() {
    currentShader_ = nullptr;
    currentState_ = UnusedRenderState();
}

// Starts a frame of the given size in pixels; without Init it logs an error and changes nothing.
// The size is stored before the reset below, which takes the viewport, scissor and flush viewport
// from it.
void Renderer::BeginFrame(int width, int height) {
    if (!initialized_) {
        LogCore(kLogError, "Renderer::BeginFrame: renderer is not initialized");
        return;
    }
    // EndFrame marks a second time and clears the request, so that the two marks enclose one
    // frame.
    if (markFrameRequested) backend_->MarkFrame(markFrameLabel);
    frameTimer_.Start();
    width_ = width;
    height_ = height;
    backend_->GetCounters() = BackendCounters();
    fontManager_.DestroyReleasedGlyphTextures();
    // Runs before the frame's reset, so that whatever these pictures change in the viewport, the
    // scissor, the queue or the mirrored state is set anew for the frame itself.
    ProcessRenderToTextureQueue();
    ResetFrameState();
    moviePlayer_->BeginFrame(width, height);
}

void Renderer::ResetFrameState() {
    backend_->SetViewport(Viewport{0, 0, width_, height_}, width_, height_);
    backend_->SetScissor(0, 0, width_, height_, width_, height_);
    backend_->Clear(clearFlags_);
    stats_.ResetFrameCounters();
    // The size in which the planner measures pixels, here that of the whole frame.
    flushViewport_ = Viewport{0, 0, width_, height_};
    ClearQueue();
    frameUniforms_.clear();
    ResetGpuStateCache();
}

// Mask commands are kept apart: they are neither gathered nor sorted, and a flush issues them in
// queue order ahead of all others. Gathering writes into a copy, so the caller's command is left
// as it was.
void Renderer::QueueDrawCommand(const DrawCommand& command, bool mask) {
    if (mask) {
        maskCommands_.push_back(command);
        return;
    }
    DrawCommand queued = command;
    GatherQueuedCommand(queued);
    AppendQueued(queued);
}

void Renderer::AppendQueued(const DrawCommand& command) {
    if (command.mergedCount != 0) {
        // A gathered command is drawn from its span alone.
        QueueGathered(command.sortKey, command.programId, command.primitive, command.state,
                      {command.mergedFirst, command.mergedCount}, command.texture);
        return;
    }
    // Notes whether the keys ever go down. For the keys 5, 9, 7 the third clears the flag while
    // the highest key stays 9, and the flush then splits joined runs before it sorts.
    if (command.sortKey < lastQueuedKey_) queueInOrder_ = false;
    lastQueuedKey_ = std::max(lastQueuedKey_, command.sortKey);
    sortedCommands_.push_back(command);
}

// Adds a command that stands for a span of a merged stream. It has no uniforms and no vertex
// buffer, since IssueMergedRun picks the program from the program id and draws the indices
// straight from the stream. The span must not be empty: a count of 0 marks a command of its own.
void Renderer::QueueRun(uint64_t key, uint8_t programId, uint32_t primitive, const RenderState& state,
                        const DrawMerger::Span& span, TextureObject* texture) {
    DrawCommand& run = sortedCommands_.emplace_back();
    run.sortKey = key;
    run.programId = programId;
    run.shader = DrawMerger::StreamOf(programId) == DrawMerger::kTextured ? MergedTexturedShader(programId) : nullptr;
    run.texture = texture;
    run.primitive = primitive;
    run.state = state;
    run.mergedFirst = span.firstIndex;
    run.mergedCount = span.indexCount;
}

bool Renderer::IsGathering() const {
    return streamSolidFills && streamingBuffer_ != nullptr && mergedFillShader_ != nullptr && initialized_;
}

// The stream alone is tested, because it is created only when both gradient programs are there.
bool Renderer::IsGatheringGradients() const {
    return streamSolidFills && gradientStream_ != nullptr && initialized_;
}

// The stream may exist with just one of its two programs, so a caller has to ask
// MergedTexturedShader for its own program too.
bool Renderer::IsGatheringTextured() const {
    return streamSolidFills && texturedStream_ != nullptr && initialized_;
}

// Tries to move the command's vertices into the textured or the solid stream and writes the
// resulting index span into the command. A count still 0 on return means that it was not gathered
// and will be drawn with its own buffer and uniforms; the fields are cleared first because a
// copied command may bring an old span along.
void Renderer::GatherQueuedCommand(DrawCommand& command) {
    command.mergedFirst = 0;
    command.mergedCount = 0;
    if (IsGatheringTextured() && MergedTexturedShader(command.programId) != nullptr &&
        DrawMerger::CanMergeTextured(command)) {
        DrawMerger::Span span;
        // Read before the append, which moves the count on: it is where this command's vertices
        // will begin.
        const uint32_t firstVertex = merger_.GetTexturedVertexCount();
        const float* source = nullptr;
        uint32_t vertexCount = 0;
        if (!merger_.AppendTextured(command, span, &source, &vertexCount)) return;
        // While a render is recorded for use under a moved camera, its table learns where the
        // vertices went and which uniform record they came from.
        if (recording_ && recordingMoved_) {
            recorded_->moved.NoteUniformTextured(command.uniforms, source, DrawMerger::SourceFloats(command.programId),
                                                 vertexCount, firstVertex);
        }
        command.mergedFirst = span.firstIndex;
        command.mergedCount = span.indexCount;
        return;
    }
    if (!IsGathering() || !DrawMerger::CanMerge(command)) return;
    DrawMerger::Span span;
    const uint32_t firstVertex = merger_.GetSolidCursor().vertex;
    const float* positions = nullptr;
    if (!merger_.Append(command, span, &positions)) return;
    if (recording_ && recordingMoved_) {
        // The cursor's advance is the number of vertices added: 120 before and 124 after make 4.
        recorded_->moved.NoteUniformSolid(*static_cast<const TextCanvasUniforms*>(command.uniforms), positions,
                                          merger_.GetSolidCursor().vertex - firstVertex, firstVertex);
    }
    command.mergedFirst = span.firstIndex;
    command.mergedCount = span.indexCount;
}

// Issues what is queued and empties the queue. The steps build on one another: joined runs are
// split before sorting, sorting gives the draw order, planning rearranges the indices, and only
// then are the streams uploaded and drawn. With skipDrawCommands set it returns at once and leaves
// the queue filled, until the next frame's reset.
void Renderer::FlushDrawCommands() {
    if (skipDrawCommands) return;
    for (const DrawCommand& command : maskCommands_) IssueDrawCommand(command);
    maskCommands_.clear();
    // A joined run carries one key for several spans. When keys came out of order, another command
    // may belong between those spans, so the run has to be taken apart before sorting.
    if (!queueInOrder_) SplitQueuedRuns();
    SortQueuedCommands();
    const bool planned = PlanMergedDraws();
    UploadGatheredCommands();
    // Noted after planning, so that the table keeps the indices in the order in which they are
    // really drawn.
    if (recording_ && recordingMoved_) {
        recorded_->moved.NoteStreams(static_cast<uint32_t>(merger_.GetVertices().size()),
                                     merger_.GetIndices(DrawMerger::kSolid), merger_.GetGradientVertexCount(),
                                     merger_.GetIndices(DrawMerger::kGradient), merger_.GetTexturedVertexCount(),
                                     merger_.GetIndices(DrawMerger::kTextured));
    }
    if (planned) {
        // The draw list of the plan: an empty run stands for a command of its own, any other for a
        // merged draw with the state and texture of its first command.
        for (const PlannedDraw& draw : plannedDraws_) {
            const DrawCommand& command = sortedCommands_[draw.command];
            if (recording_) recorded_->draws.push_back({command, draw.run});
            if (draw.run.indexCount == 0) {
                IssueDrawCommand(command);
            } else {
                IssueMergedRun(command, draw.run);
            }
        }
        ClearQueue();
        return;
    }
    const size_t count = commandOrder_.size();
    for (size_t n = 0; n < count;) {
        const DrawCommand& first = sortedCommands_[commandOrder_[n++]];
        if (first.mergedCount == 0) {
            if (recording_) recorded_->draws.push_back({first, {}});
            IssueDrawCommand(first);
            continue;
        }
        // Without a plan, neighbours in draw order are joined while they share program, primitive,
        // state and texture and the next span begins where the run ends. {0, 6} followed by {6,
        // 12} becomes {0, 18}, one draw in place of two.
        DrawMerger::Span run{first.mergedFirst, first.mergedCount};
        while (mergeDrawCommands && n < count) {
            const DrawCommand& next = sortedCommands_[commandOrder_[n]];
            if (next.mergedCount == 0 || next.programId != first.programId ||
                next.mergedFirst != run.firstIndex + run.indexCount || next.primitive != first.primitive ||
                !(next.state == first.state) || next.texture != first.texture)
                break;
            run.indexCount += next.mergedCount;
            ++n;
        }
        if (recording_) recorded_->draws.push_back({first, run});
        IssueMergedRun(first, run);
    }
    ClearQueue();
}

// Regroups the gathered spans so that those of one kind share a draw even when others were queued
// between them. The planner gives each span a batch from its key and the pixels it covers, and the
// index lists are then laid out batch by batch. False means that nothing was moved and the caller
// draws in sorted order.
bool Renderer::PlanMergedDraws() {
    // An infinite gap says that no order depends on a distance, which PlanHoldsUnder accepts under
    // any camera; that fits a flush that is not rearranged.
    planGap_ = std::numeric_limits<float>::infinity();
    planPad_ = 0;
    if (!mergeDrawCommands || merger_.IsEmpty()) return false;
    // The keys of the gathered runs (program, primitive, state and
    // texture), each numbered by its first run in draw order.
    planKeyCommands_.clear();
    // Looks for an earlier command of the same kind and returns its number, or adds this one as a
    // new kind. The search is linear, so its cost grows with the number of different kinds, not
    // with equal commands.
    const auto keyOf = [&](uint32_t n) {
        const DrawCommand& command = sortedCommands_[n];
        int32_t key = 0;
        while (size_t(key) < planKeyCommands_.size()) {
            const DrawCommand& other = sortedCommands_[planKeyCommands_[size_t(key)]];
            if (other.programId == command.programId && other.primitive == command.primitive &&
                other.texture == command.texture && other.state == command.state)
                break;
            ++key;
        }
        if (size_t(key) == planKeyCommands_.size()) planKeyCommands_.push_back(n);
        return key;
    };
    // A flush of one key draws in the order queued: its runs are not split
    // into their spans (one per entity drawn) for nothing.
    for (const uint32_t n : commandOrder_) {
        if (sortedCommands_[n].mergedCount != 0) keyOf(n);
    }
    if (planKeyCommands_.size() < 2) return false;
    // The gathered spans in draw order, each with its key; the commands of
    // their own between.
    planUnits_.clear();
    // Moves through queuedSpans_ along with the draw order. That works because SplitQueuedRuns
    // empties the list when keys came out of order; a list still filled here has queue order and
    // draw order the same.
    size_t span = 0;
    for (const uint32_t n : commandOrder_) {
        const DrawCommand& command = sortedCommands_[n];
        if (command.mergedCount == 0) {
            // Key -1 marks a command of its own, which has no indices in a stream.
            planUnits_.push_back({n, 0, 0, -1, 0});
            continue;
        }
        const int32_t key = keyOf(n);
        if (queuedSpans_.empty()) {
            planUnits_.push_back({n, command.mergedFirst, command.mergedCount, key, 0});
            continue;
        }
        // A run joined at queue time: its spans, in queue order.
        for (uint32_t left = command.mergedCount; left != 0 && span < queuedSpans_.size(); ++span) {
            planUnits_.push_back({n, queuedSpans_[span].first, queuedSpans_[span].count, key, 0});
            left -= std::min(left, queuedSpans_[span].count);
        }
    }

    planner_.Begin(float(flushViewport_.width), float(flushViewport_.height));
    // A command of its own gets a box that counts as everywhere, since what it covers is not
    // worked out here.
    for (PlanUnit& unit : planUnits_) {
        DrawPlanner::Box box;
        box.everywhere = true;
        if (unit.key >= 0) {
            const DrawCommand& command = sortedCommands_[unit.command];
            box = PlanBoxOf(DrawMerger::StreamOf(command.programId), unit.first, unit.count, command.primitive);
        }
        unit.batch = planner_.Place(unit.key, box);
    }
    planGap_ = planner_.GetMinGap();
    planPad_ = planner_.GetMaxPad();

    // The units batch after batch, each batch in draw order.
    const size_t batches = planner_.GetBatchCount();
    // A counting sort by batch. For three units in the batches 0, 1, 0 the counts are {0, 2, 1},
    // the sums give the starts {0, 2, 3}, and the order becomes units 0, 2, 1: batch 0 first, its
    // units still in draw order.
    planBatchStarts_.assign(batches + 1, 0);
    for (const PlanUnit& unit : planUnits_) ++planBatchStarts_[unit.batch + 1];
    for (size_t b = 0; b < batches; ++b) planBatchStarts_[b + 1] += planBatchStarts_[b];
    planOrder_.resize(planUnits_.size());
    {
        // planMoved_ serves as scratch space for the next free place of each batch; Rearrange
        // fills it with its real contents afterwards.
        std::vector<uint32_t>& next = planMoved_;
        next.assign(planBatchStarts_.begin(), planBatchStarts_.end() - 1);
        for (size_t u = 0; u < planUnits_.size(); ++u) planOrder_[next[planUnits_[u].batch]++] = uint32_t(u);
    }
    planRanges_.clear();
    for (const uint32_t u : planOrder_) {
        const PlanUnit& unit = planUnits_[u];
        // Commands of their own add no range, so planRanges_ and planMoved_ count gathered units
        // only, and the counter `range` below has to skip those commands in the same way.
        if (unit.key < 0) continue;
        planRanges_.push_back(
            {DrawMerger::StreamOf(sortedCommands_[unit.command].programId), unit.first, unit.count});
    }
    merger_.Rearrange(planRanges_, planMoved_);
    plannedDraws_.clear();
    size_t range = 0;
    for (size_t b = 0; b < batches; ++b) {
        const uint32_t begin = planBatchStarts_[b], end = planBatchStarts_[b + 1];
        if (begin == end) continue;
        const PlanUnit& first = planUnits_[planOrder_[begin]];
        // One draw is made for such a batch, from its first unit, so this relies on the planner
        // giving every command of its own a batch to itself.
        if (first.key < 0) {
            plannedDraws_.push_back({first.command, {}});
            continue;
        }
        // A batch's spans lie one after the other in their stream.
        DrawMerger::Span run{planMoved_[range], 0};
        // The run starts where the batch's first range was moved to and is as long as its units
        // together: units of 6, 6 and 12 indices make a run of 24.
        for (uint32_t at = begin; at < end; ++at) run.indexCount += planUnits_[planOrder_[at]].count;
        range += end - begin;
        plannedDraws_.push_back({first.command, run});
    }
    return true;
}

// Finds the rectangle in window pixels that a span of indices covers, from the vertices as they
// will be drawn. PlanMergedDraws calls it before the indices are rearranged, while the unit's span
// still holds.
DrawPlanner::Box Renderer::PlanBoxOf(DrawMerger::Stream stream, uint32_t first, uint32_t count,
                                     uint32_t primitive) const {
    DrawPlanner::Box box;
    box.pad = primitive == Primitive::Triangles ? DrawPlanner::kTrianglePad : DrawPlanner::kLinePad;
    const std::span<const uint32_t> indices = merger_.GetIndices(stream).subspan(first, count);
    // The box starts inside out at infinity, so that the first point sets all four sides.
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
    float x1 = -x0, y1 = -x0;
    bool bounded = true;
    // Window pixels of a clip-space position; none behind the eye.
    const auto add = [&](float x, float y, float w) {
        // Written as a negated test so that a w that is not a number is refused as well. One such
        // point makes the whole box count as everywhere.
        if (!(w > 0.0f)) {
            bounded = false;
            return;
        }
        // In a viewport 800 pixels wide, x = 1 with w = 2 lands at (0.5 + 1) * 0.5 * 800 = 600.
        const float px = (x / w + 1.0f) * 0.5f * float(flushViewport_.width);
        const float py = (y / w + 1.0f) * 0.5f * float(flushViewport_.height);
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
    };
    if (stream == DrawMerger::kSolid) {
        const std::span<const VertexClipColor> vertices = merger_.GetVertices();
        for (const uint32_t i : indices) add(vertices[i].x, vertices[i].y, vertices[i].w);
    } else if (stream == DrawMerger::kTextured) {
        const std::span<const VertexClipTexture> vertices = merger_.GetTexturedVertices();
        for (const uint32_t i : indices) add(vertices[i].x, vertices[i].y, vertices[i].w);
    } else {
        // The merged gradient programs move them by their matrix.
        const std::span<const VertexGradient> vertices = merger_.GetGradientVertices();
        for (const uint32_t i : indices) {
            const VertexGradient& v = vertices[i];
            // The matrix is stored column by column, and the vertices lie in the plane z = 0, so
            // its third column drops out. The z row is not needed for a box on the screen.
            add(v.mvp[0] * v.x + v.mvp[4] * v.y + v.mvp[12], v.mvp[1] * v.x + v.mvp[5] * v.y + v.mvp[13],
                v.mvp[3] * v.x + v.mvp[7] * v.y + v.mvp[15]);
        }
    }
    box.everywhere = !bounded || indices.empty();
    box.x0 = x0;
    box.y0 = y0;
    box.x1 = x1;
    box.y1 = y1;
    return box;
}

Renderer::KeptPlan Renderer::MapOfView(const ViewDef& view) {
    // A planar view-projection: w is m[15] at every point of the canvas,
    // and window pixels follow x and y through a 2x2 map.
    KeptPlan plan;
    const Matrix4& m = view.viewProjection;
    plan.planar = m.IsPlanar() && m[15] > 0.0;
    if (!plan.planar) return plan;
    const double sx = 0.5 * double(view.viewport.width) / m[15];
    const double sy = 0.5 * double(view.viewport.height) / m[15];
    plan.map[0] = sx * m[0];
    plan.map[1] = sx * m[4];
    plan.map[2] = sy * m[1];
    plan.map[3] = sy * m[5];
    return plan;
}

// Tells whether a draw order planned under one camera may be used under another. The order relies
// on boxes being apart by at least the plan's gap, so it holds while that gap, shrunk as far as
// the new view can shrink it, still exceeds the pads of both boxes.
bool Renderer::PlanHoldsUnder(const KeptPlan& plan, const ViewDef& view) {
    if (!(plan.gap < std::numeric_limits<float>::infinity())) return true;
    const KeptPlan now = MapOfView(view);
    if (!plan.planar || !now.planar) return false;
    // L = now * before^-1; its smallest singular value is the least any
    // distance between points of the canvas can shrink by in window pixels.
    const double* a = plan.map;
    const double det = a[0] * a[3] - a[1] * a[2];
    // A map that flattens the canvas to a line has no inverse, and the two views cannot be
    // compared.
    if (det == 0.0) return false;
    const double inverse[4] = {a[3] / det, -a[1] / det, -a[2] / det, a[0] / det};
    const double* b = now.map;
    const double l[4] = {b[0] * inverse[0] + b[1] * inverse[2], b[0] * inverse[1] + b[1] * inverse[3],
                         b[2] * inverse[0] + b[3] * inverse[2], b[2] * inverse[1] + b[3] * inverse[3]};
    // The squared singular values of a 2 x 2 matrix are half of F plus or minus sqrt(F * F - 4 * d
    // * d), with F the sum of its squared entries and d its determinant. For a zoom out to half
    // size F is 0.5 and d is 0.25, the root is 0 and the stretch is sqrt(0.25) = 0.5, so a gap of
    // 10 pixels counts as 5.
    const double frobenius = l[0] * l[0] + l[1] * l[1] + l[2] * l[2] + l[3] * l[3];
    const double d = std::fabs(l[0] * l[3] - l[1] * l[2]);
    // Rounding can push the difference slightly below 0 when both singular values are equal, as in
    // a plain zoom; the limit keeps the square root from returning a NaN.
    const double root = std::sqrt(std::max(0.0, frobenius * frobenius - 4.0 * d * d));
    const double stretch = std::sqrt(std::max(0.0, 0.5 * (frobenius - root))) * (1.0 - 1e-6);
    // Both pads, with room for the rounding of the positions.
    return stretch * double(plan.gap) > 2.0 * double(plan.pad) + 1.0 / 64.0;
}

// Commands, queued spans and the merger's streams are emptied together, because the spans are
// positions in those streams and mean nothing without them.
void Renderer::ClearQueue() {
    sortedCommands_.clear();
    maskCommands_.clear();
    queuedSpans_.clear();
    queueInOrder_ = true;
    lastQueuedKey_ = 0;
    merger_.Clear();
}

// Replaces each joined run by one command per span, with the span's own key. A run of 12 indices
// made of 6 at key 5 and 6 at key 9 becomes two commands, between which one with key 7 can then be
// sorted.
void Renderer::SplitQueuedRuns() {
    splitScratch_.clear();
    size_t next = 0;
    for (const DrawCommand& command : sortedCommands_) {
        if (command.mergedCount == 0) {
            splitScratch_.push_back(command);
            continue;
        }
        for (uint32_t left = command.mergedCount; left != 0 && next < queuedSpans_.size(); ++next) {
            const QueuedSpan& span = queuedSpans_[next];
            DrawCommand& one = splitScratch_.emplace_back(command);
            one.sortKey = span.key;
            one.mergedFirst = span.first;
            one.mergedCount = span.count;
            left -= std::min(left, span.count);
        }
    }
    // Swapping keeps the memory of both lists for later flushes.
    sortedCommands_.swap(splitScratch_);
    queuedSpans_.clear();
    // The flag now means that no joined run is left to split. The keys may still be out of order,
    // which SortQueuedCommands checks for itself.
    queueInOrder_ = true;
}

// Fills commandOrder_ with positions in sortedCommands_ and leaves the commands in place, so
// readers have to go through commandOrder_ for the draw order.
void Renderer::SortQueuedCommands() {
    const size_t count = sortedCommands_.size();
    commandOrder_.resize(count);
    // Scenes mostly queue in depth order already.
    bool sorted = true;
    for (size_t i = 1; i < count && sorted; ++i) sorted = sortedCommands_[i - 1].sortKey <= sortedCommands_[i].sortKey;
    if (sorted) {
        for (size_t i = 0; i < count; ++i) commandOrder_[i] = static_cast<uint32_t>(i);
        return;
    }
    // The keys with their queue positions: sorting the pairs keeps equal
    // keys in queue order and moves 16 bytes instead of whole commands.
    sortScratch_.resize(count);
    for (size_t i = 0; i < count; ++i) sortScratch_[i] = {sortedCommands_[i].sortKey, static_cast<uint32_t>(i)};
    // Pairs compare by key first and by position second: the keys 7, 3, 7 give the order 1, 0, 2.
    std::sort(sortScratch_.begin(), sortScratch_.end());
    for (size_t i = 0; i < count; ++i) commandOrder_[i] = sortScratch_[i].second;
    // The merger follows the new order because runs are joined only where one span begins at the
    // end of the one before. In a queue that was sorted already this holds without it.
    if (!merger_.IsEmpty()) merger_.Reorder(sortedCommands_, commandOrder_);
}

// Sends the streams that have indices to the GPU; it has to run after sorting and planning, which
// still change the indices. A flush without solid items leaves the solid store and the note of its
// contents alone, so that a later flush can still match them.
void Renderer::UploadGatheredCommands() {
    const std::span<const uint32_t> indices = merger_.GetIndices(DrawMerger::kSolid);
    if (!indices.empty() && streamingBuffer_ != nullptr) {
        // A stream that holds what the last one uploaded is drawn from the
        // stores that one filled.
        if (!merger_.IsSolidAsIn(solidUploaded_)) {
            const std::span<const VertexClipColor> vertices = merger_.GetVertices();
            streamingBuffer_->Fill(vertices.data(), vertices.size_bytes(), indices.data(), indices.size());
            ++streamFills_;
        }
        solidUploaded_ = merger_.GetSolidContents();
    }
    const std::span<const uint32_t> gradientIndices = merger_.GetIndices(DrawMerger::kGradient);
    if (!gradientIndices.empty() && gradientStream_ != nullptr) {
        const std::span<const VertexGradient> vertices = merger_.GetGradientVertices();
        gradientStream_->Fill(vertices.data(), vertices.size_bytes(), gradientIndices.data(), gradientIndices.size());
        ++streamFills_;
    }
    const std::span<const uint32_t> texturedIndices = merger_.GetIndices(DrawMerger::kTextured);
    if (!texturedIndices.empty() && texturedStream_ != nullptr) {
        const std::span<const VertexClipTexture> vertices = merger_.GetTexturedVertices();
        texturedStream_->Fill(vertices.data(), vertices.size_bytes(), texturedIndices.data(), texturedIndices.size());
        ++streamFills_;
    }
}

// Draws a span of a merged stream with the state and texture of its first command. No uniforms are
// set, since matrix and colours are already in the vertices.
void Renderer::IssueMergedRun(const DrawCommand& first, const DrawMerger::Span& run) {
    const DrawMerger::Stream stream = DrawMerger::StreamOf(first.programId);
    if (stream == DrawMerger::kTextured) {
        ShaderObject* shader = MergedTexturedShader(first.programId);
        // Without a program or a texture there is nothing to draw the run with, and it is dropped
        // before the mirrored state changes.
        if (shader == nullptr || first.texture == nullptr) return;
        if (shader != currentShader_) {
            currentShader_ = shader;
            currentShader_->Bind();
        }
        first.texture->Bind();
        if (!(first.state == currentState_)) {
            currentState_ = first.state;
            backend_->SetRenderState(currentState_);
        }
        // Whole, however large: handed over in pieces, a run of glyphs and
        // pictures cost this thread more than it won (some 3 ms a frame of
        // 25,000 quads, the frame no sooner done).
        texturedStream_->Draw(run.firstIndex, run.indexCount, false, TexturedLayout());
        return;
    }
    const bool solid = stream == DrawMerger::kSolid;
    // Index 1 holds the program created with `true`, the radial one; other gradient runs take
    // index 0.
    ShaderObject* shader =
        solid ? mergedFillShader_ : mergedGradientShaders_[first.programId == ProgramId::RadialGradient ? 1 : 0];
    if (shader != currentShader_) {
        currentShader_ = shader;
        currentShader_->Bind();
    }
    if (!(first.state == currentState_)) {
        currentState_ = first.state;
        backend_->SetRenderState(currentState_);
    }
    const bool lines = first.primitive != Primitive::Triangles;
    if (solid) {
        DrawInPieces(*streamingBuffer_, run, lines, ClipColorLayout());
    } else {
        DrawInPieces(*gradientStream_, run, lines, GradientLayout());
    }
}

void Renderer::DrawInPieces(StreamingBuffer& stream, const DrawMerger::Span& run, bool lines,
                            const StreamLayout& layout) {
    // A draw's vertices are all taken in on this thread before the GPU
    // rasterizes any of its triangles: a large draw handed over in pieces
    // keeps it rasterizing the first pieces while the later ones are taken
    // in. Each hand-over costs this thread a scene and a wake of every
    // rasterizing thread, so a run goes in kHandOverPieces pieces, of no
    // fewer than kHandOverIndices indices. A piece ends on a whole triangle
    // or line (the runs start on one).
    static_assert(kHandOverIndices % 6 == 0);
    uint32_t first = run.firstIndex;
    uint32_t left = run.indexCount;
    if (left > kDrawInPiecesAbove) {
        // The share is rounded up to a multiple of 6, which is whole for triangles (3) and lines
        // (2) alike: a share of 1000 becomes 1005 / 6 * 6 = 1002.
        const uint32_t share = (left + kHandOverPieces - 1) / kHandOverPieces;
        const uint32_t piece = std::max(kHandOverIndices, (share + 5) / 6 * 6);
        // The strict comparison leaves at least one index for the last draw after the loop, which
        // needs no flush because no further piece of this run follows.
        for (; left > piece; first += piece, left -= piece) {
            stream.Draw(first, piece, lines, layout);
            backend_->Flush();
        }
    }
    stream.Draw(first, left, lines, layout);
}

// Draws one command with its own shader, uniforms and buffer, changing shader and state only where
// they differ from the mirror. The shader is bound before the uniforms are set, as OpenGL sets
// them on the program in use.
void Renderer::IssueDrawCommand(const DrawCommand& command) {
    if (!initialized_) return;
    if (command.programId == kMovieProgramId) {
        // The player changes the GL state behind the renderer's back.
        if (command.movie != nullptr) {
            moviePlayer_->DrawMovie(command.movie);
            ResetGpuStateCache();
        }
        return;
    }
    if (command.shader == nullptr) return;
    if (command.shader != currentShader_) {
        currentShader_ = command.shader;
        currentShader_->Bind();
    }
    // Bound for each command that has one: textures are not mirrored as shader and state are.
    if (command.texture != nullptr) command.texture->Bind();
    if (!(command.state == currentState_)) {
        currentState_ = command.state;
        backend_->SetRenderState(currentState_);
    }
    if (command.uniforms != nullptr) command.shader->SetUniforms(command.uniforms);
    // A command without indices or buffer still applies its shader, texture and state, but draws
    // nothing.
    if (command.indexCount != 0 && command.vertexBuffer != nullptr) {
        command.vertexBuffer->Draw(static_cast<int32_t>(command.vertexOffset), static_cast<int32_t>(command.firstIndex),
                                   static_cast<int32_t>(command.indexCount),
                                   command.primitive == 2 ? Primitive::Triangles : Primitive::Lines);
    }
}

// Fills a rectangle given in frame pixels, with y running down from the top. Width and height must
// not be 0, as the gradient's transform divides by them. The draw is issued at once and not
// queued, so it lies under what a later flush draws.
void Renderer::DrawFill(const FillStyle& fill, float x, float y, float width, float height) {
    if (!enableBackground || !initialized_) return;
    // Maps the unit quad onto the rectangle: scale, then move to its centre.
    const Matrix4f r = {width / 2.0f,      0, 0, 0, 0, height / 2.0f, 0, 0, 0, 0, 1, 0, x + width / 2.0f,
                        y + height / 2.0f, 0, 1};

    Matrix4f projection{};
    // Maps frame pixels to clip space with y turned over: in a frame 600 pixels high, y = 0 goes
    // to 1 and y = 600 to -1.
    projection[0] = 2.0f / static_cast<float>(width_);
    projection[5] = -2.0f / static_cast<float>(height_);
    projection[10] = -2.0f;
    projection[12] = -1.0f;
    projection[13] = 1.0f;
    projection[14] = -1.0f;
    projection[15] = 1.0f;
    Matrix4f mvp{};
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // Column-major product, projection after rectangle. A rectangle that fills an 800 x
            // 600 frame gets the x scale 400 * 2 / 800 = 1 and the x offset 400 * 2 / 800 - 1 = 0.
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * r[col * 4 + k];
            mvp[col * 4 + row] = sum;
        }
    }

    // The gradient stays where it was in frame pixels while the geometry
    // becomes the unit quad.
    FillStyle local = fill;
    // The inverse of the rectangle's matrix: with x = 100 and width = 200, the frame positions 100
    // and 300 become 1 - 2 = -1 and 3 - 2 = 1.
    local.FollowTransform(2.0 / width, 0.0, 0.0, 2.0 / height, -(x + width / 2.0) * 2.0 / width,
                          -(y + height / 2.0) * 2.0 / height);
    const int32_t program = SelectFillProgram(local);
    // The material is kept in a member because the command below points at its uniforms, which
    // have to stay alive until the draw is done.
    fillMaterial_ = CreateFillMaterial(program, local, BoundingBox<float>({-1.0f, -1.0f}, {1.0f, 1.0f}));
    if (!fillMaterial_) return;
    fillMaterial_->SetMatrix(mvp);
    fillMaterial_->SetAlpha(1.0f);

    DrawCommand command;
    command.sortKey = 1000;
    command.programId = static_cast<uint8_t>(program);
    command.shader = shaderCache_.Find(static_cast<uint64_t>(program));
    command.uniforms = fillMaterial_->GetUniforms();
    // Without blending the fill replaces what is there, alpha included.
    command.state.blend = false;
    command.state.srcFactor = BlendFactor::One;
    command.state.dstFactor = BlendFactor::OneMinusSrcAlpha;
    command.vertexBuffer = vertexBufferCache_.fixed.Find(kUnitQuadId);
    command.indexCount = 6;
    if (!skipDrawCommands) IssueDrawCommand(command);
}

// Canvas, image and text commands: the default premultiplied blending, no
// stencil.
RenderState Renderer::EntityState() { return DefaultRenderState(); }

// Runs the tasks in the order queued, skips empty ones, and then destroys them from the last to
// the first. A task must not queue another one: the list is being walked here, and growing it may
// move its elements.
void Renderer::RunEndOfFrameTasks() {
    for (std::function<void()>& task : endOfFrameTasks_) {
        if (task) task();
    }
    while (!endOfFrameTasks_.empty()) endOfFrameTasks_.pop_back();
}

// The task runs once, in the next EndFrame. Tasks still waiting when the renderer is unloaded or
// destroyed are dropped without being run.
void Renderer::QueueEndOfFrameTask(std::function<void()> task) { endOfFrameTasks_.push_back(std::move(task)); }

void Renderer::GetViewportSize(int& width, int& height) const {
    width = width_;
    height = height_;
}

// Closes the frame: the player first, then the deferred tasks, finished jobs, statistics and
// evicted objects. It does not flush, so commands still queued here are thrown away by the next
// frame's reset.
void Renderer::EndFrame() {
    if (!initialized_) {
        LogCore(kLogError, "Renderer::EndFrame: renderer is not initialized");
        return;
    }
    moviePlayer_->EndFrame();
    RunEndOfFrameTasks();
    // Read before the job completions run, so that frameCpuMs leaves them out and their time
    // budget can follow from what the frame has already used.
    const double elapsed = frameTimer_.GetElapsedMs();
    stats_.frameCpuMs = elapsed;
    const int32_t completions = GetJobSystem().ProcessCompleted(CompletionBudgetMs(elapsed));
    UpdateStatistics(elapsed, completions);
    // Objects evicted while drawing are destroyed only now that no command
    // of this frame refers to them.
    textureCache_.ReleaseEvicted();
    vertexBufferCache_.ReleaseEvicted();
    frameTimer_.Stop();
    if (markFrameRequested) {
        backend_->MarkFrame(markFrameLabel);
        markFrameRequested = false;
    }
}

void Renderer::UpdateStatistics(double /*elapsedMs*/, int32_t completions) {
    const double now = totalTimer_.GetElapsedMs();
    // -1 marks that no frame has ended yet, and the first interval then counts as 0. Later ones
    // run from end to end: 1000 ms and 1016 ms give 16.
    const double interval = stats_.prevFrameEndMs == -1.0 ? 0.0 : now - stats_.prevFrameEndMs;
    stats_.frameIntervalMs = interval;
    stats_.prevFrameEndMs = now;
    stats_.lastFrameEndMs = now;
    stats_.AddInterval(interval);
    stats_.pendingLoads = moviePlayer_->GetPendingMovies() + ImageModel::GetMipmapLoadsInFlight();
    stats_.pendingProcessing = moviePlayer_->GetPendingSnapshots() + ImageModel::GetMipmapWritesInFlight();
    IJobSystem& jobs = GetJobSystem();
    // Jobs that are done but whose completion has not run yet count as pending too.
    stats_.pendingJobs = jobs.GetPendingCount() + jobs.GetCompletedCount();
    stats_.completionsRun = completions;
    // The frame's latency data moves to the previous slot before the current one is emptied, so it
    // can be read for one more frame.
    previousLatency_ = currentLatency_;
    currentLatency_.clear();
    if (recorder_.Record(stats_.frameIntervalMs, stats_.IsIdle())) recorder_.Flush();
}

// Creates the renderer object alone; its own Init still has to be called before it can draw. A
// second call warns and keeps the existing renderer.
void Init() {
    if (g_renderer == nullptr) {
        LogCore(kLogInfo, StringFormat("%s initializing...", kRendererName));
        g_renderer = new Renderer();
    } else {
        LogCore(kLogWarn, StringFormat("%s was already initialize", kRendererName));
    }
}

void Shutdown() {
    if (g_renderer == nullptr) {
        LogCore(kLogWarn, StringFormat("%s was not initialize", kRendererName));
        return;
    }
    LogCore(kLogInfo, StringFormat("%s shutdown", kRendererName));
    delete g_renderer;
    // Cleared after the destructor has run, so that code called from it still reaches the renderer
    // through the static accessors.
    g_renderer = nullptr;
}

RendererInterface* GetRendererInterface() { return g_renderer; }

// Drops the glyph textures and cached shapes of the running renderer; without one there is nothing
// to clear and it returns silently.
void ClearGlyphCaches() {
    if (g_renderer == nullptr) return;
    g_renderer->GetRendererFontManager().ReleaseGlyphTextures();
    g_renderer->GetRendererFontManager().ClearShapeCache(false);
}
FontManager* GetFontManager() { return g_renderer ? g_renderer->GetFontManager() : nullptr; }
const FrameStats* GetStats() { return g_renderer ? g_renderer->GetStats() : nullptr; }

}  // namespace zavra::render
