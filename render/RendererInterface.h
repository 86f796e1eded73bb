#pragma once
// The renderer as the engine and the application see it: lifecycle, frame
// brackets and the frame statistics. Frame thread only.

#include <cstdint>
#include <memory>

#include "render/RenderToTextureRequest.h"
#include "render/scene/Viewport.h"

namespace zavra {
class FontManager;
}

namespace zavra::render {

class FillStyle;
struct FrameStats;
class Scene;
struct ViewDef;

class RendererInterface {
public:
    // Sets up the GPU side on a ready GL context; nothing when already done.
    virtual void Init() = 0;
    // Drops every GPU object (context lost, restart, shutdown).
    virtual void Unload() = 0;
    virtual bool IsInitialized() const = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Never null.
    virtual FontManager* GetFontManager() = 0;
    virtual void SetFontManager(std::unique_ptr<FontManager> fontManager) = 0;
    // A new empty scene; the renderer keeps no reference until it is first
    // rendered.
    virtual std::shared_ptr<Scene> CreateScene() = 0;
    virtual void Reserved() {}
    // Prepares the scene's entities for drawing and registers the scene.
    virtual void AddScene(const std::shared_ptr<Scene>& scene) = 0;
    // Draws the scene through the view (updated in place) into the bound
    // framebuffer; between BeginFrame and EndFrame.
    virtual void RenderScene(const std::shared_ptr<Scene>& scene, ViewDef& view) = 0;
    // Fills the rectangle (frame pixels, origin top left) with the style at
    // once; between BeginFrame and EndFrame.
    virtual void FillRect(float x, float y, float width, float height, const FillStyle& fill) = 0;
    // Between the two the caller draws; both are called exactly once per
    // frame, and only while initialised.
    virtual void BeginFrame(int width, int height) = 0;
    virtual void EndFrame() = 0;
    // Valid as long as the renderer lives.
    virtual const FrameStats* GetStats() const = 0;
    // Queues the request; it is drawn at the start of a later frame.
    virtual RenderToTextureHandle QueueRenderToTexture(RenderToTextureRequest request) = 0;
    // Drops a pending or in-flight request without its callback.
    virtual void CancelRenderToTexture(RenderToTextureHandle handle) = 0;
    // Writes a rectangle of the bound framebuffer (pixels, origin bottom
    // left): JPEG for the extension "jpg", PNG otherwise. False when nothing
    // was written.
    virtual bool SaveScreenshot(const Path& path, const Viewport& rect) = 0;
    // Reads a rectangle of the bound framebuffer as B, G, R, A bytes; the
    // buffer holds width x height x 4 bytes.
    virtual void ReadPixels(const Viewport& rect, void* out) = 0;
    // The frame's drawing goes into a target factor times larger (factor at
    // least 1) until ResolveFSAARenderTarget draws it down onto the window.
    virtual void InitFSAARenderTarget(int factor) = 0;
    virtual void ResolveFSAARenderTarget(float alpha) = 0;

    virtual ~RendererInterface() = default;
};

}  // namespace zavra::render
