#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/scene/CameraDef.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Projection.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/image/Image.h"
#include "render/image/ImageBuffer.h"
#include "render/image/JPEGWriter.h"
#include "render/image/MipmapJobs.h"
#include "render/image/PNGWriter.h"
#include "render/backend/MeshData.h"
#include "render/backend/RenderBackendGL21.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/TextureObject.h"
#include "render/backend/VertexBufferObject.h"
#include "render/image/ImageModel.h"
#include "render/scene/EntityKinds.h"
#include "text/FontManager.h"

namespace zavra::render {

namespace {

constexpr const char* kRendererName = "Renderer";

Renderer* g_renderer = nullptr;

// A state no command uses, so that the first command of a frame always
// applies its own.
RenderState UnusedRenderState() {
    RenderState state;
    state.blend = false;
    state.srcFactor = BlendFactor::SrcAlpha;
    state.dstFactor = BlendFactor::SrcAlpha;
    return state;
}

RenderState DefaultRenderState() {
    RenderState state;
    state.blend = true;
    state.srcFactor = BlendFactor::One;
    state.dstFactor = BlendFactor::OneMinusSrcAlpha;
    return state;
}

uint32_t StencilFuncFor(int32_t stencilTest) {
    switch (stencilTest) {
        case 1: return StencilFunc::Equal;
        case 2: return StencilFunc::NotEqual;
        default: return StencilFunc::None;
    }
}

void LogCore(unsigned level, const std::string& message) { Log(level, kLogTagCore, message); }

}  // namespace

Renderer::Renderer()
    : moviePlayer_(std::make_unique<NullMoviePlayer>()),
      currentState_(UnusedRenderState()),
      defaultRenderState_(DefaultRenderState()) {
    imageManager_.SetResources(&textureCache_, &vertexBufferCache_, &GetJobSystem());
    totalTimer_.Start();
    recorder_.Clear();
    endOfFrameTasks_.reserve(1024);
}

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
    currentTarget_ = nullptr;
    fsaaTarget_.reset();
    // Without Unload the GPU objects are left to the dying context; the
    // caches must not reach a back end that is gone.
    shaderCache_.GetLoader().SetBackend(nullptr);
    textureCache_.SetBackend(nullptr);
    vertexBufferCache_.SetBackend(nullptr);
    if (ShapeModel::GetVertexBufferCache() == &vertexBufferCache_) ShapeModel::SetVertexBufferCache(nullptr);
    backend_.reset();
}

Renderer* Renderer::Get() { return g_renderer; }
RenderBackend* Renderer::GetBackend() { return g_renderer ? g_renderer->backend_.get() : nullptr; }
ImageManager* Renderer::GetImageManager() { return g_renderer ? &g_renderer->imageManager_ : nullptr; }
ShaderCache* Renderer::GetShaderCache() { return g_renderer ? &g_renderer->shaderCache_ : nullptr; }
TextureCache* Renderer::GetTextureCache() { return g_renderer ? &g_renderer->textureCache_ : nullptr; }
VertexBufferCache* Renderer::GetVertexBufferCache() {
    return g_renderer ? &g_renderer->vertexBufferCache_ : nullptr;
}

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
    for (int32_t id = ProgramId::Canvas; id < ProgramId::Count; ++id) {
        shaderCache_.Get(static_cast<uint64_t>(id), table[id]);
    }

    const Matrix4f identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VertexBufferData quad;
    quad.mesh = MakeQuadMesh(identity.data());
    quad.vertexKind = kVertexKindP;
    vertexBufferCache_.fixed.Get(kUnitQuadId, quad);

    ResetGpuStateCache();
    recorder_.Clear();
    initialized_ = true;
    StartMoviePlayer();
}

void Renderer::StartMoviePlayer() {
    if (moviePlayer_ && moviePlayer_->IsInitialized()) return;
    if (!moviePlayer_) moviePlayer_ = std::make_unique<NullMoviePlayer>();
    LogCore(kLogInfo, "Initializing scaleform");
    if (!moviePlayer_->Init(true)) LogCore(kLogError, "Failed to initialize scaleform");
}

void Renderer::Unload() {
    LogCore(kLogInfo, "Renderer unloading...");
    if (!initialized_) return;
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
    fontManager_.ReleaseAllGlyphTextures();
    fontManager_.SetTexturePool(&textureCache_.assets, nullptr);
    ui_.ReleaseResources();
    endOfFrameTasks_.clear();
    sortedCommands_.clear();
    maskCommands_.clear();
    ResetGpuStateCache();
    currentTarget_ = nullptr;
    fsaaTarget_.reset();
    fsaaFactor_ = 0;
    fullscreenQuadId_ = 0;
    if (ShapeModel::GetVertexBufferCache() == &vertexBufferCache_) ShapeModel::SetVertexBufferCache(nullptr);
    shaderCache_.GetLoader().SetBackend(nullptr);
    textureCache_.SetBackend(nullptr);
    vertexBufferCache_.SetBackend(nullptr);
    backend_.reset();
    initialized_ = false;
}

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

void Renderer::SetMoviePlayer(std::unique_ptr<MoviePlayerBridge> player) {
    moviePlayer_ = player ? std::move(player) : std::make_unique<NullMoviePlayer>();
}

void Renderer::ResetGpuStateCache() {
    currentShader_ = nullptr;
    currentState_ = UnusedRenderState();
}

void Renderer::BeginFrame(int width, int height) {
    if (!initialized_) {
        LogCore(kLogError, "Renderer::BeginFrame: renderer is not initialized");
        return;
    }
    if (markFrameRequested) backend_->MarkFrame(markFrameLabel);
    frameTimer_.Start();
    width_ = width;
    height_ = height;
    backend_->GetCounters() = BackendCounters();
    fontManager_.DestroyReleasedGlyphTextures();
    ProcessRenderToTextureQueue();
    ResetFrameState();
    moviePlayer_->BeginFrame(width, height);
}

void Renderer::ResetFrameState() {
    backend_->SetViewport(Viewport{0, 0, width_, height_}, width_, height_);
    backend_->SetScissor(0, 0, width_, height_, width_, height_);
    backend_->Clear(clearFlags_);
    stats_.ResetFrameCounters();
    sortedCommands_.clear();
    maskCommands_.clear();
    ResetGpuStateCache();
}

void Renderer::QueueDrawCommand(const DrawCommand& command, bool mask) {
    (mask ? maskCommands_ : sortedCommands_).push_back(command);
}

void Renderer::FlushDrawCommands() {
    if (skipDrawCommands) return;
    for (const DrawCommand& command : maskCommands_) IssueDrawCommand(command);
    maskCommands_.clear();
    std::stable_sort(sortedCommands_.begin(), sortedCommands_.end(),
                     [](const DrawCommand& a, const DrawCommand& b) { return a.sortKey < b.sortKey; });
    for (const DrawCommand& command : sortedCommands_) IssueDrawCommand(command);
    sortedCommands_.clear();
}

void Renderer::IssueDrawCommand(const DrawCommand& command) {
    if (!initialized_) return;
    if (command.programId == kMovieProgramId) {
        // No live-movie player draws in this build; a movie command only
        // leaves the GL state unknown, as a player would.
        if (command.movie != nullptr) ResetGpuStateCache();
        return;
    }
    if (command.shader == nullptr) return;
    if (command.shader != currentShader_) {
        currentShader_ = command.shader;
        currentShader_->Bind();
    }
    if (command.texture != nullptr) command.texture->Bind();
    if (!(command.state == currentState_)) {
        currentState_ = command.state;
        backend_->SetRenderState(currentState_);
    }
    if (command.uniforms != nullptr) command.shader->SetUniforms(command.uniforms);
    if (command.indexCount != 0 && command.vertexBuffer != nullptr) {
        command.vertexBuffer->Draw(static_cast<int32_t>(command.vertexOffset), static_cast<int32_t>(command.firstIndex),
                                   static_cast<int32_t>(command.indexCount),
                                   command.primitive == 2 ? Primitive::Triangles : Primitive::Lines);
    }
}

void Renderer::DrawFill(const FillStyle& fill, float x, float y, float width, float height) {
    if (!enableBackground || !initialized_) return;
    // Maps the unit quad onto the rectangle: scale, then move to its centre.
    const Matrix4f r = {width / 2.0f, 0, 0, 0, 0, height / 2.0f, 0, 0, 0, 0, 1, 0, x + width / 2.0f, y + height / 2.0f, 0, 1};

    Matrix4f projection{};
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
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * r[col * 4 + k];
            mvp[col * 4 + row] = sum;
        }
    }

    // The gradient stays where it was in frame pixels while the geometry
    // becomes the unit quad.
    FillStyle local = fill;
    local.FollowTransform(2.0 / width, 0.0, 0.0, 2.0 / height, -(x + width / 2.0) * 2.0 / width,
                          -(y + height / 2.0) * 2.0 / height);
    const int32_t program = SelectFillProgram(local);
    fillMaterial_ = CreateFillMaterial(program, local, BoundingBox<float>({-1.0f, -1.0f}, {1.0f, 1.0f}));
    if (!fillMaterial_) return;
    fillMaterial_->SetMatrix(mvp);
    fillMaterial_->SetAlpha(1.0f);

    DrawCommand command;
    command.sortKey = 1000;
    command.programId = static_cast<uint8_t>(program);
    command.shader = shaderCache_.Find(static_cast<uint64_t>(program));
    command.uniforms = fillMaterial_->GetUniforms();
    command.state.blend = false;
    command.state.srcFactor = BlendFactor::One;
    command.state.dstFactor = BlendFactor::OneMinusSrcAlpha;
    command.vertexBuffer = vertexBufferCache_.fixed.Find(kUnitQuadId);
    command.indexCount = 6;
    if (!skipDrawCommands) IssueDrawCommand(command);
}

std::shared_ptr<Scene> Renderer::CreateScene() {
    return std::make_shared<SceneLocal>(SceneResources{&imageManager_, &fontManager_});
}

void Renderer::AddScene(const std::shared_ptr<Scene>& scene) {
    auto* local = dynamic_cast<SceneLocal*>(scene.get());
    if (local == nullptr) {
        LogCore(kLogError, "Renderer::AddScene: not a scene of this renderer");
        return;
    }
    for (const std::unique_ptr<Entity>& entity : local->GetEntities()) {
        const EntityKindRow* kind = FindEntityKind(entity->GetKind());
        if (kind != nullptr && kind->attach != nullptr) {
            kind->attach(*entity);
        } else {
            entity->Invalidate();
        }
    }
    scenes_.push_back(scene);
    local->SetRegistered(true);
}

void Renderer::RenderScene(const std::shared_ptr<Scene>& scene, ViewDef& view) {
    if (skipSceneRendering) return;
    auto* local = dynamic_cast<SceneLocal*>(scene.get());
    if (local == nullptr || !initialized_) {
        LogCore(kLogError, "Renderer::RenderScene: no scene of this renderer or no renderer");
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

    const float limit = std::max(static_cast<float>(vh * std::fabs(p[5])), static_cast<float>(vw * std::fabs(p[0])));
    const double threshold = static_cast<double>(2.0f / (0.5f * limit));

    entityScratch_.clear();
    if (local->cullingDisabled || disableViewCulling) {
        local->GetAllEntities(entityScratch_);
    } else {
        local->Query(view.visibleBounds, entityScratch_);
    }
    for (Entity* entity : entityScratch_) {
        if (!disableViewCulling) {
            const Vector4d position = entity->GetPosition();
            const double d = (position.x + v[12]) * v[8] + (position.y + v[13]) * v[9] + (position.z + v[14]) * v[10];
            const double w = d * p[11] + p[15];
            if (w * threshold > entity->GetBoundingRadius()) {
                ++stats_.culledBySize;
                continue;
            }
        }
        DrawEntity(*entity, view, false);
    }
    const size_t total = local->GetEntityCount();
    stats_.culledByTree += static_cast<uint32_t>(total > entityScratch_.size() ? total - entityScratch_.size() : 0);
    FlushDrawCommands();
}

// Canvas, image and text commands: the default premultiplied blending, no
// stencil.
RenderState Renderer::EntityState() { return DefaultRenderState(); }

ShaderObject* Renderer::FindShader(uint8_t programId) const { return shaderCache_.Find(programId); }

VertexBufferObject* Renderer::FindVertexBuffer(uint64_t id) { return vertexBufferCache_.Find(id); }

TextureObject* Renderer::FindTexture(uint64_t id) { return textureCache_.assets.Find(id); }

void Renderer::DrawEntity(Entity& entity, const ViewDef& view, bool force) {
    if (!disableViewCulling && !force) {
        if (entity.GetAlpha() == 0.0f || entity.IsHidden()) {
            ++stats_.culledByAlpha;
            return;
        }
    }
    ++stats_.visibleEntities;
    const EntityKindRow* kind = FindEntityKind(entity.GetKind());
    if (kind == nullptr || !(force || kind->enabled == nullptr || this->*(kind->enabled))) return;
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

void Renderer::DrawCanvasEntity(CanvasEntityLocal& entity, const ViewDef& view) {
    std::vector<FillMaterialPtr>& materials = entity.GetMaterials();
    materials.clear();
    const int lod = ShapeModel::LODForScale(entity.GetScreenScale(view));
    const Matrix4f mvp = (view.viewProjection * entity.GetTransform()).ToFloat();
    const ColorTransform* colorTransform = entity.GetColorTransform();
    DrawCommand command;
    command.sortKey = entity.GetDepth();
    command.state = EntityState();
    for (const std::unique_ptr<ShapeModel>& shape : entity.GetShapes()) {
        if (!shape) continue;
        const ShapeLevel chosen = SelectShapeLOD(*shape, lod);
        if (chosen.level != lod) ++stats_.missingShapeLevels;
        VertexBufferObject* buffer =
            chosen.lod->vertexBufferId != 0 ? vertexBufferCache_.Find(chosen.lod->vertexBufferId) : nullptr;
        for (const TessellatorBatch& batch : chosen.lod->batches) {
            FillStyle fill = batch.fill;
            if (colorTransform != nullptr) ApplyColorTransformToStops(fill, *colorTransform);
            const BoundingBox<float> box({static_cast<float>(batch.bounds.x), static_cast<float>(batch.bounds.y)},
                                         {static_cast<float>(batch.bounds.x + batch.bounds.width),
                                          static_cast<float>(batch.bounds.y + batch.bounds.height)});
            const int32_t program = SelectFillProgram(fill);
            FillMaterialPtr material = CreateFillMaterial(program, fill, box);
            if (!material) continue;
            material->SetMatrix(mvp);
            material->SetAlpha(entity.GetAlpha());
            command.programId = static_cast<uint8_t>(program);
            command.shader = shaderCache_.Find(static_cast<uint64_t>(program));
            command.uniforms = material->GetUniforms();
            command.vertexBuffer = buffer;
            command.primitive = static_cast<uint32_t>(batch.primitive);
            command.vertexOffset = batch.firstVertex * 8;
            command.firstIndex = batch.firstIndex;
            command.indexCount = batch.indexCount;
            materials.push_back(std::move(material));
            sortedCommands_.push_back(command);
        }
        ++stats_.entityShapes;
    }
    ++stats_.visibleCanvas;
}

int32_t Renderer::WantedImageLevel(const ImageEntityLocal& entity, const ImageModel& model, const ViewDef& view) {
    const std::vector<MipmapLevel>& levels = model.GetLevels();
    if (levels.empty()) return -1;
    const Matrix4f matrix = (view.viewProjection * entity.GetTransform()).ToFloat();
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

void Renderer::DrawImageEntity(ImageEntityLocal& entity, const ViewDef& view) {
    ImageModel* model = entity.GetCurrentModel();
    if (model == nullptr || model->GetState() != ImageModel::kReady) {
        if (model == nullptr || model->GetState() != ImageModel::kFailed) ++stats_.imagesNotLoaded;
        model = imageManager_.GetPlaceholderModel();
    }
    if (model == nullptr) return;
    const BoundingBox<float> box = VisibleImageBox(entity, view);
    const int32_t wanted = WantedImageLevel(entity, *model, view);
    const int32_t found = FindAvailableImageLevel(*model, box, wanted);
    const int32_t level = found >= 0 ? found : wanted;
    const std::vector<MipmapLevel>& levels = model->GetLevels();
    if (level < 0 || levels.empty()) return;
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
    const Matrix4f mvp = (view.viewProjection * entity.GetImageTransform()).ToFloat();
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
    if (tiles.empty()) return;
    tileCommands_.clear();
    for (int32_t i = 0; i < record.tileCount; ++i) {
        const size_t index = std::min(static_cast<size_t>(record.firstTile + i), tiles.size() - 1);
        const MipmapTile& tile = tiles[index];
        if (!tile.region.Intersects(box)) continue;
        Image* image = model->GetTileImage(static_cast<int32_t>(index));
        TextureObject* texture = image != nullptr ? image->GetTexture() : nullptr;
        if (texture == nullptr) {
            Image* gray = imageManager_.FindImage("_gray");
            texture = gray != nullptr ? gray->GetTexture() : nullptr;
            ++stats_.missingTileTextures;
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
    sortedCommands_.insert(sortedCommands_.end(), tileCommands_.begin(), tileCommands_.end());
    ++stats_.visibleImages;
}

RenderToTextureHandle Renderer::QueueRenderToTexture(RenderToTextureRequest request) {
    request.view.viewport = Viewport{0, 0, kRenderToTextureSize, kRenderToTextureSize};
    request.view.UpdateMatrices();
    request.rendered = false;
    request.jobId = 0;
    request.handle = ++rtt_.lastHandle;
    rtt_.pending.push_back(std::move(request));
    return rtt_.pending.back().handle;
}

void Renderer::CancelRenderToTexture(RenderToTextureHandle handle) {
    if (handle == 0) return;
    const auto named = [handle](const RenderToTextureRequest& r) { return r.handle == handle; };
    auto pending = std::find_if(rtt_.pending.begin(), rtt_.pending.end(), named);
    if (pending != rtt_.pending.end()) {
        rtt_.pending.erase(pending);
        if (rtt_.pending.empty()) rtt_.target.reset();
        return;
    }
    auto inFlight = std::find_if(rtt_.inFlight.begin(), rtt_.inFlight.end(), named);
    if (inFlight != rtt_.inFlight.end()) {
        GetJobSystem().Cancel(inFlight->jobId);
        rtt_.inFlight.erase(inFlight);
    }
}

void Renderer::ClearRenderToTexture() {
    for (const RenderToTextureRequest& request : rtt_.inFlight) GetJobSystem().Cancel(request.jobId);
    rtt_.target.reset();
    rtt_.pending.clear();
    rtt_.inFlight.clear();
}

bool Renderer::EntitiesAlive(const RenderToTextureRequest& request) const {
    // The request keeps plain pointers; an entity counts as alive only while
    // a scene of this renderer still holds it, found without touching it.
    for (const Entity* entity : request.entities) {
        bool found = false;
        for (const std::weak_ptr<Scene>& weak : scenes_) {
            const std::shared_ptr<Scene> scene = weak.lock();
            if (!scene) continue;
            for (const std::unique_ptr<Entity>& held : static_cast<const SceneLocal&>(*scene).GetEntities()) {
                if (held.get() == entity) {
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        if (!found) return false;
    }
    return true;
}

Renderer::Readiness Renderer::PreloadLODs(const RenderToTextureRequest& request) {
    bool ready = true;
    const std::vector<Entity*> entities = request.entities;
    for (Entity* entity : entities) {
        const EntityKindRow* kind = FindEntityKind(entity->GetKind());
        if (kind == nullptr || kind->readyFor == nullptr) {
            LogCore(kLogError, "PreloadLODs: Unsupported entity type");
            return Readiness::Unsupported;
        }
        if (!kind->readyFor(*this, *entity, request.view)) ready = false;
    }
    return ready ? Readiness::Ready : Readiness::Waiting;
}

void Renderer::ProcessRenderToTextureQueue() {
    while (!rtt_.pending.empty()) {
        RenderToTextureRequest& request = rtt_.pending.front();
        const bool alive = EntitiesAlive(request);
        if (!alive) LogCore(kLogWarn, "Render to texture: an entity of the request is gone; request dropped");
        const Readiness readiness = alive ? PreloadLODs(request) : Readiness::Unsupported;
        if (readiness == Readiness::Waiting) return;
        if (readiness == Readiness::Ready) break;
        // Such a request could never be drawn; it must not hold up the ones
        // behind it.
        std::function<void(bool)> onDone = std::move(request.onDone);
        rtt_.pending.pop_front();
        if (rtt_.pending.empty()) rtt_.target.reset();
        if (onDone) onDone(false);
    }
    if (rtt_.pending.empty()) return;
    RenderToTextureRequest& request = rtt_.pending.front();
    if (!rtt_.target) {
        rtt_.target = backend_->CreateRenderTarget(kRenderToTextureSize, kRenderToTextureSize, true);
        if (!rtt_.target) return;
    }
    rtt_.target->Bind();
    const int32_t frameWidth = width_;
    const int32_t frameHeight = height_;
    width_ = kRenderToTextureSize;
    height_ = kRenderToTextureSize;
    ResetFrameState();
    backend_->SetViewport(request.view.viewport, kRenderToTextureSize, kRenderToTextureSize);
    bool complete = true;
    for (Entity* entity : request.entities) {
        const float alpha = entity->GetAlpha();
        entity->SetAlpha(1.0f);
        DrawEntity(*entity, request.view, true);
        entity->SetAlpha(alpha);
        if (!stats_.IsComplete()) {
            complete = false;
            break;
        }
    }
    if (complete) {
        FlushDrawCommands();
        request.rendered = true;
        ImageBufferPtr picture =
            image::CreateImage(kRenderToTextureSize, kRenderToTextureSize, kImageFormatRGBA, kImageKindPNG, false);
        if (picture) {
            std::vector<uint8_t> bytes(size_t(kRenderToTextureSize) * kRenderToTextureSize * 4);
            backend_->ReadPixels(Viewport{0, 0, kRenderToTextureSize, kRenderToTextureSize}, bytes.data(),
                                 ReadFormat::RGBA);
            for (int32_t y = 0; y < kRenderToTextureSize; ++y) {
                std::copy_n(&bytes[size_t(y) * kRenderToTextureSize * 4], kRenderToTextureSize * 4, picture->Row(y));
            }
            BackgroundPngWriterJobData data;
            data.target = request.output;
            data.picture = std::move(picture);
            data.flipRows = true;
            request.jobId = GetJobSystem().Submit(
                1,
                MakeJobHolder<BackgroundPngWriterJob>(
                    std::move(data), [this](int32_t jobId, bool written) { FinishRenderToTexture(jobId, written); }),
                -1);
            rtt_.inFlight.push_back(std::move(request));
        } else {
            LogCore(kLogError, "Render to texture: no memory for the picture");
            if (request.onDone) request.onDone(false);
        }
        rtt_.pending.pop_front();
        if (rtt_.pending.empty()) rtt_.target.reset();
    }
    width_ = frameWidth;
    height_ = frameHeight;
    BindCurrentTarget();
}

void Renderer::FinishRenderToTexture(int32_t jobId, bool written) {
    auto done = std::find_if(rtt_.inFlight.begin(), rtt_.inFlight.end(),
                             [jobId](const RenderToTextureRequest& r) { return r.jobId == jobId; });
    if (done == rtt_.inFlight.end()) return;
    std::function<void(bool)> onDone = std::move(done->onDone);
    rtt_.inFlight.erase(done);
    if (onDone) onDone(written);
}

void Renderer::BindCurrentTarget() {
    if (currentTarget_ != nullptr) {
        currentTarget_->Bind();
    } else {
        backend_->BindDefaultFramebuffer();
    }
}

void Renderer::ReadPixels(const Viewport& rect, void* out) {
    if (!initialized_ || out == nullptr || rect.width <= 0 || rect.height <= 0) return;
    backend_->ReadPixels(rect, out, ReadFormat::BGRA);
}

bool Renderer::SaveScreenshot(const Path& path, const Viewport& rect) {
    if (!initialized_ || rect.width <= 0 || rect.height <= 0) {
        LogCore(kLogError, "SaveScreenshot: nothing to read");
        return false;
    }
    ImageBufferPtr picture = image::CreateImage(rect.width, rect.height, kImageFormatRGBA, kImageKindPNG, false);
    if (!picture) {
        LogCore(kLogError, "SaveScreenshot: no memory for the picture");
        return false;
    }
    std::vector<uint8_t> bytes(size_t(rect.width) * size_t(rect.height) * 4);
    backend_->ReadPixels(rect, bytes.data(), ReadFormat::RGBA);
    for (int32_t y = 0; y < rect.height; ++y) {
        std::copy_n(&bytes[size_t(y) * size_t(rect.width) * 4], size_t(rect.width) * 4, picture->Row(y));
    }
    image::FlipVertically(*picture);
    if (path.GetExtension() == "jpg") {
        return JPEG::WriteImage(path, rect.width, rect.height, picture->stride, picture->Pixels(), 90);
    }
    return PNG::WriteImage(path, rect.width, rect.height, picture->stride, picture->Pixels(), 4, false);
}

void Renderer::InitFSAARenderTarget(int factor) {
    if (!initialized_) return;
    factor = std::max(factor, 1);
    if (!fsaaTarget_ || factor != fsaaFactor_ || fsaaTarget_->GetWidth() != factor * width_ ||
        fsaaTarget_->GetHeight() != factor * height_) {
        fsaaTarget_.reset();
        // With a stencil: masked images clip in the larger frame as well.
        fsaaTarget_ = backend_->CreateRenderTarget(factor * width_, factor * height_, true);
        if (!fsaaTarget_) {
            LogCore(kLogError, "InitFSAARenderTarget: failed to create render target");
            backend_->BindDefaultFramebuffer();
            return;
        }
    }
    fsaaFactor_ = factor;
    width_ *= factor;
    height_ *= factor;
    fsaaTarget_->Bind();
    currentTarget_ = fsaaTarget_.get();
    moviePlayer_->UpdateRenderTarget(width_, height_);
    ResetFrameState();
}

void Renderer::ResolveFSAARenderTarget(float alpha) {
    if (!fsaaTarget_ || !initialized_) {
        LogCore(kLogError, "ResolveFSAARenderTarget: no target");
        return;
    }
    currentTarget_ = nullptr;
    backend_->BindDefaultFramebuffer();
    width_ /= std::max(fsaaFactor_, 1);
    height_ /= std::max(fsaaFactor_, 1);
    backend_->SetViewport(Viewport{0, 0, width_, height_}, width_, height_);
    VertexBufferObject* quad = fullscreenQuadId_ != 0 ? vertexBufferCache_.fixed.Find(fullscreenQuadId_) : nullptr;
    if (quad == nullptr) {
        const Matrix4f identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        VertexBufferData data;
        data.mesh = MakeTexturedQuadMesh(identity.data());
        data.vertexKind = kVertexKindPT;
        fullscreenQuadId_ = NewVertexBufferId();
        quad = vertexBufferCache_.fixed.Get(fullscreenQuadId_, data);
    }
    fullscreenUniforms_.alpha = alpha;
    fullscreenUniforms_.textureUnit = 0;
    DrawCommand command;
    command.sortKey = 1;
    command.programId = static_cast<uint8_t>(ProgramId::FullscreenTexture);
    command.shader = shaderCache_.Find(command.programId);
    command.uniforms = &fullscreenUniforms_;
    command.texture = fsaaTarget_->GetColorTexture();
    command.state = RenderState();
    command.state.blend = false;
    command.state.srcFactor = BlendFactor::One;
    command.state.dstFactor = BlendFactor::One;
    command.vertexBuffer = quad;
    command.primitive = 2;
    command.indexCount = 6;
    IssueDrawCommand(command);
}

void Renderer::RunEndOfFrameTasks() {
    for (std::function<void()>& task : endOfFrameTasks_) {
        if (task) task();
    }
    while (!endOfFrameTasks_.empty()) endOfFrameTasks_.pop_back();
}

void Renderer::QueueEndOfFrameTask(std::function<void()> task) { endOfFrameTasks_.push_back(std::move(task)); }

void Renderer::GetViewportSize(int& width, int& height) const {
    width = width_;
    height = height_;
}

void Renderer::EndFrame() {
    if (!initialized_) {
        LogCore(kLogError, "Renderer::EndFrame: renderer is not initialized");
        return;
    }
    moviePlayer_->EndFrame();
    RunEndOfFrameTasks();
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
    const double interval = stats_.prevFrameEndMs == -1.0 ? 0.0 : now - stats_.prevFrameEndMs;
    stats_.frameIntervalMs = interval;
    stats_.prevFrameEndMs = now;
    stats_.lastFrameEndMs = now;
    stats_.AddInterval(interval);
    stats_.pendingLoads = moviePlayer_->GetPendingMovies() + ImageModel::GetMipmapLoadsInFlight();
    stats_.pendingProcessing = moviePlayer_->GetPendingSnapshots() + ImageModel::GetMipmapWritesInFlight();
    IJobSystem& jobs = GetJobSystem();
    stats_.pendingJobs = jobs.GetPendingCount() + jobs.GetCompletedCount();
    stats_.completionsRun = completions;
    previousLatency_ = currentLatency_;
    currentLatency_.clear();
    if (recorder_.Record(stats_.frameIntervalMs, stats_.IsIdle())) recorder_.Flush();
}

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
    g_renderer = nullptr;
}

RendererInterface* GetRendererInterface() { return g_renderer; }

void ClearGlyphCaches() {
    if (g_renderer == nullptr) return;
    g_renderer->GetRendererFontManager().ReleaseGlyphTextures();
    g_renderer->GetRendererFontManager().ClearShapeCache(false);
}
FontManager* GetFontManager() { return g_renderer ? g_renderer->GetFontManager() : nullptr; }
const FrameStats* GetStats() { return g_renderer ? g_renderer->GetStats() : nullptr; }

}  // namespace zavra::render
