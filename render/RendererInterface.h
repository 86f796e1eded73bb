#pragma once
// The renderer as the engine and the application see it: lifecycle, frame
// brackets and the frame statistics. Frame thread only.

#include <memory>

namespace zavra {
class FontManager;
}

namespace zavra::render {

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
    // Between the two the caller draws; both are called exactly once per
    // frame, and only while initialised.
    virtual void BeginFrame(int width, int height) = 0;
    virtual void EndFrame() = 0;
    // Valid as long as the renderer lives.
    virtual const FrameStats* GetStats() const = 0;

    virtual ~RendererInterface() = default;
};

}  // namespace zavra::render
