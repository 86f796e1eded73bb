// The renderer's render-to-texture queue: requests wait until their entities
// have the levels the view wants, then draw off-screen one per frame.
#include <algorithm>
#include <utility>

#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "render/Renderer.h"
#include "render/image/ImageBuffer.h"
#include "render/image/MipmapJobs.h"
#include "render/image/PNGWriter.h"
#include "render/scene/Entity.h"
#include "render/scene/EntityKinds.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"

namespace zavra::render {

// The view's own viewport is replaced by the square of the off-screen target, whatever the caller
// set. The returned handle comes from a counter raised before use and is what
// CancelRenderToTexture takes later; the entities are kept as plain pointers and checked again
// before each use.
RenderToTextureHandle Renderer::QueueRenderToTexture(RenderToTextureRequest request) {
    request.view.viewport = Viewport{0, 0, kRenderToTextureSize, kRenderToTextureSize};
    // This follows the viewport change so that the matrices are worked out for the square target
    // and not for the caller's viewport.
    request.view.UpdateMatrices();
    request.rendered = false;
    request.jobId = 0;
    request.handle = ++rtt_.lastHandle;
    rtt_.pending.push_back(std::move(request));
    return rtt_.pending.back().handle;
}

// A request is in one of two lists: still waiting to be drawn, or drawn with its PNG job running.
// Handle 0 names no request and an unknown handle changes nothing. A cancelled request's onDone is
// not called from here.
void Renderer::CancelRenderToTexture(RenderToTextureHandle handle) {
    if (handle == 0) return;
    const auto named = [handle](const RenderToTextureRequest& r) { return r.handle == handle; };
    auto pending = std::find_if(rtt_.pending.begin(), rtt_.pending.end(), named);
    if (pending != rtt_.pending.end()) {
        rtt_.pending.erase(pending);
        // The off-screen target is kept only while requests are pending, so each place that
        // removes the last one also releases it.
        if (rtt_.pending.empty()) rtt_.target.reset();
        return;
    }
    auto inFlight = std::find_if(rtt_.inFlight.begin(), rtt_.inFlight.end(), named);
    if (inFlight != rtt_.inFlight.end()) {
        // The job id is read before the record goes. If the job still reports back,
        // FinishRenderToTexture finds no record for it and returns without calling onDone.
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
            // A scene that has been destroyed leaves an expired weak pointer behind, which counts
            // as holding nothing.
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

// The worst answer wins: one unsupported kind rejects the request at once, one entity that is not
// ready makes it wait. The entities are dereferenced here, so EntitiesAlive must have passed
// first.
Renderer::Readiness Renderer::PreloadLODs(const RenderToTextureRequest& request) {
    bool ready = true;
    const std::vector<Entity*> entities = request.entities;
    for (Entity* entity : entities) {
        const EntityKindRow* kind = FindEntityKind(entity->GetKind());
        if (kind == nullptr || kind->readyFor == nullptr) {
            Log(kLogError, kLogTagCore, "PreloadLODs: Unsupported entity type");
            return Readiness::Unsupported;
        }
        // The loop goes on after an entity that is not ready, so that readyFor is called for the
        // later ones in the same pass rather than one per frame.
        if (!kind->readyFor(*this, *entity, request.view)) ready = false;
    }
    return ready ? Readiness::Ready : Readiness::Waiting;
}

// A call draws at most one request, the front one. A front request that is waiting holds back
// those behind it, while one that can never be drawn is dropped and the next is tried in the same
// call.
void Renderer::ProcessRenderToTextureQueue() {
    while (!rtt_.pending.empty()) {
        RenderToTextureRequest& request = rtt_.pending.front();
        const bool alive = EntitiesAlive(request);
        if (!alive) Log(kLogWarn, kLogTagCore, "Render to texture: an entity of the request is gone; request dropped");
        const Readiness readiness = alive ? PreloadLODs(request) : Readiness::Unsupported;
        if (readiness == Readiness::Waiting) return;
        if (readiness == Readiness::Ready) break;
        // Such a request could never be drawn; it must not hold up the ones
        // behind it.
        std::function<void(bool)> onDone = std::move(request.onDone);
        // The callback has been moved out of the request and runs after the pop, so it may queue
        // or cancel requests itself; the loop then looks at the list afresh.
        rtt_.pending.pop_front();
        if (rtt_.pending.empty()) rtt_.target.reset();
        if (onDone) onDone(false);
    }
    if (rtt_.pending.empty()) return;
    RenderToTextureRequest& request = rtt_.pending.front();
    if (!rtt_.target) {
        rtt_.target = backend_->CreateRenderTarget(kRenderToTextureSize, kRenderToTextureSize, true);
        // The request stays at the front, so creating the target is tried again on the next call.
        if (!rtt_.target) return;
    }
    rtt_.target->Bind();
    // Drawing takes the frame size from width_ and height_, so they hold the square's size until
    // the picture is finished and are put back at the end on both the complete and the incomplete
    // path.
    const int32_t frameWidth = width_;
    const int32_t frameHeight = height_;
    width_ = kRenderToTextureSize;
    height_ = kRenderToTextureSize;
    ResetFrameState();
    backend_->SetViewport(request.view.viewport, kRenderToTextureSize, kRenderToTextureSize);
    bool complete = true;
    for (Entity* entity : request.entities) {
        const float alpha = entity->GetAlpha();
        // The picture shows the entity fully opaque even if it is fading on screen; its own alpha
        // is put back straight after the draw.
        entity->SetAlpha(1.0f);
        DrawEntity(*entity, request.view, true);
        entity->SetAlpha(alpha);
        // An incomplete entity abandons this attempt: nothing is flushed or read back, and the
        // request and the target stay for the next call.
        if (!stats_.IsComplete()) {
            complete = false;
            break;
        }
    }
    if (complete) {
        flushViewport_ = request.view.viewport;
        FlushDrawCommands();
        request.rendered = true;
        ImageBufferPtr picture =
            image::CreateImage(kRenderToTextureSize, kRenderToTextureSize, kImageFormatRGBA, kImageKindPNG, false);
        if (picture) {
            std::vector<uint8_t> bytes(size_t(kRenderToTextureSize) * kRenderToTextureSize * 4);
            backend_->ReadPixels(Viewport{0, 0, kRenderToTextureSize, kRenderToTextureSize}, bytes.data(),
                                 ReadFormat::RGBA);
            // The bytes are tightly packed while the picture has its own row stride, hence the
            // copy row by row. They arrive bottom row first and stay so here; flipRows leaves the
            // turning to the writer job.
            for (int32_t y = 0; y < kRenderToTextureSize; ++y) {
                std::copy_n(&bytes[size_t(y) * kRenderToTextureSize * 4], kRenderToTextureSize * 4, picture->Row(y));
            }
            BackgroundPngWriterJobData data;
            data.target = request.output;
            data.picture = std::move(picture);
            data.flipRows = true;
            // The id must be stored before the request moves to inFlight, because completion and
            // cancelling both go by it.
            request.jobId = GetJobSystem().Submit(
                1,
                MakeJobHolder<BackgroundPngWriterJob>(
                    std::move(data), [this](int32_t jobId, bool written) { FinishRenderToTexture(jobId, written); }),
                -1);
            rtt_.inFlight.push_back(std::move(request));
        } else {
            Log(kLogError, kLogTagCore, "Render to texture: no memory for the picture");
            if (request.onDone) request.onDone(false);
        }
        rtt_.pending.pop_front();
        if (rtt_.pending.empty()) rtt_.target.reset();
    }
    width_ = frameWidth;
    height_ = frameHeight;
    BindCurrentTarget();
}

// The record is erased before onDone runs, so the callback may change the lists. A job whose
// request was cancelled or cleared is not found and reports to nobody.
void Renderer::FinishRenderToTexture(int32_t jobId, bool written) {
    auto done = std::find_if(rtt_.inFlight.begin(), rtt_.inFlight.end(),
                             [jobId](const RenderToTextureRequest& r) { return r.jobId == jobId; });
    if (done == rtt_.inFlight.end()) return;
    std::function<void(bool)> onDone = std::move(done->onDone);
    rtt_.inFlight.erase(done);
    if (onDone) onDone(written);
}

}  // namespace zavra::render
