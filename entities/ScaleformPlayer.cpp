/*
 * Runs SWF movies inside the frame loop and turns them into PNG snapshots on request. A movie
 * request goes from CreateMovie into the pending list, and a later BeginFrame attaches an instance
 * to an entry that clients find by id. The entry's clip, viewport, matrix and alpha place it, and
 * DrawMovie advances it by the time since its last advance and draws it. Snapshots take the same
 * placing and drawing path into an offscreen target, and a background job writes the file.
 */
#include "entities/ScaleformPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "entities/ScaleformAllocator.h"
#include "foundation/FileSystem.h"
#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/RenderTarget.h"
#include "render/image/ImageBuffer.h"
#include "render/image/MipmapJobs.h"

namespace zavra::render {

using ::xvg::player::Affine;
using ::xvg::player::MovieDefinition;
using ::xvg::player::MovieInstance;

namespace {

void LogCore(unsigned level, const std::string& message) { Log(level, kLogTagCore, message); }

uint64_t SteadyMicros() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The GL state a snapshot changes and puts back.
struct SavedTarget {
    GLint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLfloat clearColor[4] = {0, 0, 0, 0};

    // Restoring in the destructor covers each way out of the enclosing scope, such as the early
    // return in RenderSnapshot after the target has been cleared.
    SavedTarget() {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    }
    ~SavedTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    }
};

}  // namespace

// --- movie entries -----------------------------------------------------------

bool ScaleformPlayer::MovieEntry::Attach(std::unique_ptr<MovieInstance> instance, uint64_t nowMs) {
    movie = std::move(instance);
    if (!movie) return false;
    lastAdvanceMs = nowMs;
    const ::xvg::swf::RECT& stage = movie->GetDefinition().GetFrameRect();
    // Twips are twentieths of a pixel. The subtraction is done in 64 bits because the difference
    // of two extreme 32-bit edges would overflow, and a part pixel counts as a whole one: 11010
    // twips make 550.5 and are stored as 551.
    stageWidth = std::ceil(static_cast<float>(static_cast<int64_t>(stage.xMax) - stage.xMin) * 0.05f);
    stageHeight = std::ceil(static_cast<float>(static_cast<int64_t>(stage.yMax) - stage.yMin) * 0.05f);
    alpha = 1.0f;
    // A definition that did not load has no level-0 movie to play.
    if (movie->GetDefinition().GetState() != MovieDefinition::State::Loaded) return false;
    if (!FindRoot()) return false;
    frameRect = MeasureBounds();
    width = frameRect[2] - frameRect[0];
    height = frameRect[3] - frameRect[1];
    originX = frameRect[0];
    originY = frameRect[1];
    return true;
}

bool ScaleformPlayer::MovieEntry::FindRoot() {
    root = movie != nullptr;
    return root;
}

// Joins the boxes in twips and scales once at the end: (100, 100, 300, 200) and (200, 0, 400, 150)
// join to (100, 0, 400, 200), so the result is (5, 0, 20, 10). Without a non-empty child it is all
// zeros. As a side effect it can set dynamicContent.
std::array<float, 4> ScaleformPlayer::MovieEntry::MeasureBounds() {
    std::array<float, 4> r{};
    if (!movie) return r;
    const auto empty = [](float x0, float y0, float x1, float y1) { return x0 >= x1 || y0 >= y1; };
    for (const MovieInstance::Child& child : movie->GetChildren()) {
        if (!child.hasBounds) continue;
        const auto& b = child.bounds;
        const float x0 = static_cast<float>(b.xMin), y0 = static_cast<float>(b.yMin);
        const float x1 = static_cast<float>(b.xMax), y1 = static_cast<float>(b.yMax);
        if (empty(x0, y0, x1, y1)) continue;
        // The all-zero start counts as empty, so the first real box replaces it; joining with it
        // would pull the result towards the origin.
        if (empty(r[0], r[1], r[2], r[3])) {
            r = {x0, y0, x1, y1};
        } else {
            r = {std::min(r[0], x0), std::min(r[1], y0), std::max(r[2], x1), std::max(r[3], y1)};
        }
        // A mask layer on the first level keeps the movie live.
        if (child.clipDepth != 0) dynamicContent = true;
    }
    for (float& v : r) v *= 0.05f;
    return r;
}

void ScaleformPlayer::MovieEntry::SetViewport(int bufferWidth, int bufferHeight, int left, int top, int w, int h) {
    if (!movie) return;
    target.bufferWidth = bufferWidth;
    target.bufferHeight = bufferHeight;
    target.viewport = Viewport{left, top, w, h};
}

void ScaleformPlayer::MovieEntry::SetDisplayMatrix(const float m[2][4]) {
    if (!movie) return;
    // Moves the content's centre to the origin, so the matrix scales and rotates about it. After
    // SetClipRect the origin and clip.x add up to the clip's own left edge, so the clip's centre
    // is used instead.
    const float tX = static_cast<float>(-(static_cast<double>(width) / 2 + originX + clip.x));
    const float tY = static_cast<float>(-(static_cast<double>(height) / 2 + originY + clip.y));
    // Then moves that centre to the stage's centre, plus the caller's shift. AdvanceAndDisplay
    // later carries the stage's centre to the viewport's.
    const float addX = static_cast<float>(static_cast<double>(m[0][3]) + stageWidth / 2.0);
    const float addY = static_cast<float>(static_cast<double>(m[1][3]) + stageHeight / 2.0);
    // p -> L(p + T) + add over pixels, here over twips (p = twips / 20).
    Affine root;
    root.a = m[0][0] / 20.0;
    root.c = m[0][1] / 20.0;
    root.b = m[1][0] / 20.0;
    root.d = m[1][1] / 20.0;
    root.tx = static_cast<double>(m[0][0] * tX + m[0][1] * tY) + addX;
    root.ty = static_cast<double>(m[1][0] * tX + m[1][1] * tY) + addY;
    movie->SetRootMatrix(root);
}

void ScaleformPlayer::MovieEntry::SetAlpha(float value) {
    if (!movie) return;
    // Zero hides the movie and leaves the movie's own alpha as it was. AdvanceAndDisplay skips an
    // entry whose alpha is 0.
    if (value == 0.0f && movie->IsVisible()) {
        movie->SetVisible(false);
        alpha = 0.0f;
        return;
    }
    if (value != alpha) {
        if (!movie->IsVisible()) movie->SetVisible(true);
        movie->SetAlpha(value);
        alpha = value;
    }
}

// Changes width, height and clip, which SetDisplayMatrix reads, so the clip has to be set before
// the matrix for the two to agree.
void ScaleformPlayer::MovieEntry::SetClipRect(const Rectangle& rect) {
    if (!movie) return;
    movie->ClearMask();
    ::xvg::swf::RECT twips;
    twips.xMin = static_cast<int32_t>(20.0 * rect.x);
    twips.yMin = static_cast<int32_t>(20.0 * rect.y);
    twips.xMax = static_cast<int32_t>(20.0 * (rect.x + rect.width));
    twips.yMax = static_cast<int32_t>(20.0 * (rect.y + rect.height));
    movie->SetMask(twips);
    clip = Rectangle{rect.x - originX, rect.y - originY, rect.width, rect.height};
    width = static_cast<float>(rect.width);
    height = static_cast<float>(rect.height);
    dynamicContent = true;
}

// Masks and clips win over the other tests. Otherwise fewer than two frames, or a frame rate that
// is zero, negative or NaN, makes the movie static.
bool ScaleformPlayer::MovieEntry::IsStatic() const {
    if (dynamicContent) return false;
    if (!movie) return true;
    const MovieDefinition& definition = movie->GetDefinition();
    if (definition.GetFrameCount() < 2) return true;
    return !(definition.GetFrameRate() > 0.0f);
}

// --- lifecycle ---------------------------------------------------------------

ScaleformPlayer::ScaleformPlayer() : clock_(SteadyMicros) {}

// Defined here because the header only declares RenderTarget, and destroying its unique_ptr needs
// the full type.
ScaleformPlayer::~ScaleformPlayer() { Shutdown(); }

ScaleformPlayer* ScaleformPlayer::Get() {
    Renderer* renderer = Renderer::Get();
    return renderer != nullptr ? dynamic_cast<ScaleformPlayer*>(renderer->GetMoviePlayer()) : nullptr;
}

bool ScaleformPlayer::Init(bool withRenderer) {
    ScaleformAllocator::Instance();
    LogCore(kLogInfo, "Scaleform Init...");
    // Set before the drawer is tried, so that Shutdown still takes down a drawer whose Init failed
    // instead of returning at once.
    initialized = true;
    framebufferId = framebufferWidth = framebufferHeight = 0;
    if (withRenderer) {
        drawer = std::make_unique<MovieDrawer>();
        if (!drawer->Init()) {
            LogCore(kLogError, "pRenderHAL->InitHAL failed");
            return false;
        }
    }
    InitLoader();
    return true;
}

void ScaleformPlayer::InitLoader() { loader = std::make_unique<::xvg::player::MovieLoader>(); }

void ScaleformPlayer::Shutdown() {
    if (!initialized) return;
    pending.clear();
    snapshotQueue.clear();
    if (loader) {
        loader->AbandonAll();
        loader.reset();
    }
    movies.clear();
    snapshotTarget.reset();
    LogCore(kLogInfo, "Scaleform HAL shutdown");
    if (drawer) drawer->Shutdown();
    drawer.reset();
    LogCore(kLogInfo, "Scaleform GFx::System shutdown");
    endOfFrame.clear();
    LogCore(kLogInfo, "Scaleform shutdown completed.");
    initialized = false;
}

void ScaleformPlayer::BeginFrame(int32_t width, int32_t height) {
    // Movies are created before snapshots are processed, so a movie made in this frame can have
    // its snapshot rendered in the same frame.
    UpdateRenderTarget(width, height);
    CreatePendingInstance();
    ProcessSnapshots();
}

void ScaleformPlayer::EndFrame() {
    // Callbacks posted while these run wait for the next frame.
    std::vector<std::function<void()>> callbacks = std::move(endOfFrame);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    // Callbacks append to this one while the local one is walked, which keeps the loop's iterators
    // good.
    endOfFrame.clear();
    for (std::function<void()>& callback : callbacks) callback();
    while (!callbacks.empty()) callbacks.pop_back();
}

void ScaleformPlayer::PostEndOfFrame(std::function<void()> callback) { endOfFrame.push_back(std::move(callback)); }

void ScaleformPlayer::UpdateRenderTarget(int32_t width, int32_t height) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    if (bound == 0) return;
    if (bound == framebufferId && width == framebufferWidth && height == framebufferHeight) return;
    framebufferId = bound;
    framebufferWidth = width;
    framebufferHeight = height;
    // The drawer draws into whatever is bound; binding again keeps the GL
    // state as a fresh target would leave it.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}

// --- movies ------------------------------------------------------------------

void ScaleformPlayer::CreateMovie(const MovieLoadDef& request, bool waitFlag) {
    // An id that is queued or already has a movie is answered at once and not loaded again; for a
    // queued one the movie does not exist yet when done runs. A null entry from an earlier failure
    // does not count, so the id can be tried again.
    const bool queued = std::any_of(pending.begin(), pending.end(),
                                    [&](const MovieLoadDef& entry) { return entry.id == request.id; });
    const auto held = movies.find(request.id);
    if (queued || (held != movies.end() && held->second != nullptr)) {
        request.done();
        return;
    }
    MovieLoadDef entry = request;
    entry.definition = loader ? loader->Load(request.path, waitFlag) : nullptr;
    if (!entry.definition) {
        LogCore(kLogError, StringFormat("CreateMovie failed: %s", request.path));
        // The client still hears back, at the next frame begin, and finds no
        // movie: it shows its failed state instead of loading for ever.
        entry.definition = std::make_shared<MovieDefinition>(::xvg::player::FileNameOf(request.path));
        entry.definition->Fail();
    }
    pending.push_back(std::move(entry));
}

ScaleformPlayer::MovieEntry* ScaleformPlayer::FindMovie(int32_t id) {
    const auto found = movies.find(id);
    return found == movies.end() ? nullptr : found->second.get();
}

void ScaleformPlayer::CreatePendingInstance() {
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        // Requests still loading are passed over, so a large movie does not hold up a later one
        // that is ready.
        if (it->definition->GetLoadedFrames() < it->definition->GetFrameCount()) continue;
        // Taken out of the list before done runs, because done may call CreateMovie and change the
        // list; the return below means the iterator is not used again.
        const MovieLoadDef entry = std::move(*it);
        pending.erase(it);
        // A null entry (an earlier failure) is replaced, so that a second
        // request for the id is answered too.
        std::unique_ptr<MovieEntry>& slot = movies[entry.id];
        if (slot == nullptr) {
            slot = CreateInstance(entry);
            // Runs after a failure too, when the slot holds null; FindMovie tells the client which
            // it was.
            if (entry.done) entry.done();
        }
        return;
    }
}

std::unique_ptr<ScaleformPlayer::MovieEntry> ScaleformPlayer::CreateInstance(const MovieLoadDef& request) {
    const MovieDefinition& definition = *request.definition;
    if (definition.GetState() != MovieDefinition::State::Loaded) {
        LogCore(kLogError, StringFormat("CreateInstance failed: %s", definition.GetFileName()));
        return nullptr;
    }
    auto entry = std::make_unique<MovieEntry>();
    if (!entry->Attach(std::make_unique<MovieInstance>(request.definition), NowMs())) {
        LogCore(kLogError, StringFormat("Failed to Load: %s", definition.GetFileName()));
        return nullptr;
    }
    return entry;
}

void ScaleformPlayer::AdvanceAndDisplay(MovieEntry& entry) {
    // An entry at alpha 0 keeps its old lastAdvanceMs, so the first draw after it is shown again
    // advances the movie by the whole hidden time. The negated test also turns away NaN.
    if (!(entry.alpha > 0.0f) || !entry.movie) return;
    const uint64_t now = NowMs();
    const uint64_t delta = now - entry.lastAdvanceMs;
    entry.lastAdvanceMs = now;
    entry.movie->Advance(static_cast<float>(static_cast<double>(delta) / 1000.0));
    if (!drawer) return;
    // The stage's centre is drawn at the viewport's centre, unscaled.
    const Affine stageRoot = entry.movie->GetRootMatrix();
    Affine centre;
    // With a viewport 256 wide and a stage 550 wide the shift is 128 - 275 = -147, which puts
    // stage x 275 at viewport x 128.
    centre.tx = entry.target.viewport.width / 2.0 - entry.stageWidth / 2.0;
    centre.ty = entry.target.viewport.height / 2.0 - entry.stageHeight / 2.0;
    entry.movie->SetRootMatrix(centre * stageRoot);
    MovieDrawer::Target target = entry.target;
    target.alpha = entry.alpha;
    drawer->Display(*entry.movie, entry.shapes, target);
    // Put back, or the shift would be added again at every draw.
    entry.movie->SetRootMatrix(stageRoot);
}

void ScaleformPlayer::DrawMovie(void* movie) {
    // Only an entry this bridge holds is drawn.
    for (const auto& [id, entry] : movies) {
        if (entry.get() == movie) {
            AdvanceAndDisplay(*entry);
            return;
        }
    }
}

// --- snapshots ---------------------------------------------------------------

void ScaleformPlayer::QueueSnapshot(const MovieRTTDef& request) { snapshotQueue.push_back(request); }

void ScaleformPlayer::ProcessSnapshots() {
    for (auto it = snapshotQueue.begin(); it != snapshotQueue.end(); ++it) {
        MovieEntry* entry = FindMovie(it->id);
        if (entry == nullptr) continue;
        const MovieRTTDef request = std::move(*it);
        snapshotQueue.erase(it);
        if (GetFileSystem().Exists(request.path)) {
            request.done();
        } else {
            RenderSnapshot(*entry);
            SaveTexture(request);
        }
        break;
    }
    // Kept while requests remain, so a run of snapshots shares one target.
    if (snapshotQueue.empty()) snapshotTarget.reset();
}

bool ScaleformPlayer::CreateSnapshotTarget() {
    RenderBackend* backend = Renderer::GetBackend();
    snapshotTarget = backend != nullptr ? backend->CreateRenderTarget(kSnapshotSize, kSnapshotSize, true) : nullptr;
    if (!snapshotTarget) {
        LogCore(kLogError, "Scaleform could not create an rtt render target.");
        return false;
    }
    return true;
}

void ScaleformPlayer::RenderSnapshot(MovieEntry& entry) {
    if (!snapshotTarget && !CreateSnapshotTarget()) return;
    const SavedTarget saved;
    snapshotTarget->Bind();
    glViewport(0, 0, kSnapshotSize, kSnapshotSize);
    glClearColor(0, 0, 0, 0);
    // glClear obeys the stencil write mask, so a mask left by earlier drawing would leave old
    // stencil bits behind.
    glStencilMask(0xFF);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The target is already cleared here, so an entry without size saves as a transparent picture.
    // The tests also keep a zero or NaN size out of the divisions below.
    if (!entry.movie || !(entry.width > 0.0f) || !(entry.height > 0.0f)) return;
    entry.SetViewport(kSnapshotSize, kSnapshotSize, 0, 0, kSnapshotSize, kSnapshotSize);
    // Upside down: the rows read back bottom first come out top first.
    const float matrix[2][4] = {
        {static_cast<float>(kSnapshotSize / (kSnapshotMargin * entry.width)), 0, 0, 0},
        {0, static_cast<float>(-kSnapshotSize / (kSnapshotMargin * entry.height)), 0, 0}};
    // For content 100 wide the scale is 256 / 112.5, about 2.28, so it spans about 228 of the 256
    // pixels. Width and height scale separately, so wide or tall content is stretched to a square.
    entry.SetDisplayMatrix(matrix);
    AdvanceAndDisplay(entry);
}

void ScaleformPlayer::SaveTexture(const MovieRTTDef& request) {
    RenderBackend* backend = Renderer::GetBackend();
    if (!snapshotTarget || backend == nullptr) {
        request.done();
        return;
    }
    ImageBufferPtr picture = image::CreateImage(kSnapshotSize, kSnapshotSize, kImageFormatRGBA, kImageKindPNG, false);
    if (!picture) {
        request.done();
        return;
    }
    constexpr size_t kRow = size_t(kSnapshotSize) * 4;
    ScaleformAllocator& memory = ScaleformAllocator::Instance();
    auto* pixels = static_cast<uint8_t*>(memory.Alloc(kRow * kSnapshotSize, 16));
    if (pixels == nullptr) {
        request.done();
        return;
    }
    {
        const SavedTarget saved;
        snapshotTarget->Bind();
        backend->ReadPixels(Viewport{0, 0, kSnapshotSize, kSnapshotSize}, pixels, ReadFormat::RGBA);
    }
    for (int32_t y = 0; y < kSnapshotSize; ++y) std::copy_n(pixels + kRow * size_t(y), kRow, picture->Row(y));
    memory.Free(pixels, kRow * kSnapshotSize, 16);
    BackgroundPngWriterJobData data;
    data.target = request.path;
    data.picture = std::move(picture);
    // RenderSnapshot already drew upside down, so the rows are in file order.
    data.flipRows = false;
    // The lambda holds a copy of the request, because the caller's own may be gone by the time the
    // job finishes. It calls done whatever result the writer reports.
    GetJobSystem().Submit(1,
                          MakeJobHolder<BackgroundPngWriterJob>(std::move(data),
                                                                [request](int32_t, bool) { request.done(); }),
                          -1);
}

}  // namespace zavra::render
