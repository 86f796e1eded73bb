#pragma once
// What the viewer needs to show one opened document and to react to it: the
// camera controller with the viewport fitted to the document's proportions,
// the canvas interaction that turns input into navigation, one view per
// scene object, the background fill, and the document's logo drawn over
// everything in a render scene of its own.
//
// The viewer owns one context for the whole run, sets it up for every
// opened document (Init), tears it down before the next (Reset) and hands it
// the window's sizes, the input events, the frame update and the render
// call. The navigation systems move the camera through the context's camera
// controller; the application reads the camera, viewport and sizes for its
// saved state and its performance log.
//
// The views, the logo's view and the canvas interaction are built by the
// view and navigation units; the context reaches them through the three
// small interfaces below, made per document by the factories it is given.
//
// Ownership: the document, the scene and the navigation system belong to the
// viewer and must outlive the next Reset or Init; the context owns the
// views, the canvas interaction, the logo, its view and its render scene.
// The window sizes, the content scale, the camera controller and the canvas
// interaction survive Reset.
//
// Threads: the frame thread only. Before Init nothing is drawn and input is
// not handled.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Vector2.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/CameraController.h"

namespace zavra::platform {
class RenderWindow;
struct Event;
}  // namespace zavra::platform

namespace zavra::render {
class RendererInterface;
class Scene;
}  // namespace zavra::render

namespace zavra::viewer {

class AssetManager;
class AssetRequest;
class INavigationSystem;
class Logo;
class OpenDocument;
class Scene;

class PresentationContext {
public:
    // One view per scene object and the background's views (the view set).
    class Views {
    public:
        virtual ~Views() = default;
        virtual void Build(Scene& scene) = 0;
        // Safe when empty.
        virtual void Clear() = 0;
        virtual void Update() = 0;
        // The background, then the canvas, through the camera into the
        // viewport (points) at the content scale.
        virtual void Render(const Camera& camera, const IntRect& viewport, const Vector2f& contentScale,
                            render::RendererInterface& renderer) = 0;
        // The font requests of the text views by the font families their
        // layouts use, for the asset manager's web-font download; none by
        // default.
        virtual std::unordered_map<std::string, std::vector<AssetRequest*>> GetTextFontRequests() { return {}; }
    };

    // The logo's view: lays the logo out in the lower left corner of the
    // window in the logo's render scene.
    class LogoView {
    public:
        virtual ~LogoView() = default;
        // Whether the logo has a picture to show (an online address).
        virtual bool HasImage() const = 0;
        virtual void SetViewport(int width, int height, const Vector2f& contentScale) = 0;
        virtual void Load(AssetManager& assets) = 0;
        // Carries the logo's alpha to what is drawn.
        virtual void Update() = 0;
    };
    // An empty factory (or an empty result) leaves the logo without a view.
    using LogoViewFactory = std::function<std::unique_ptr<LogoView>(render::Scene& logoScene, Logo& logo)>;

    // The input responder of the canvas.
    class CanvasInteraction {
    public:
        virtual ~CanvasInteraction() = default;
        // Whether the event was handled.
        virtual bool HandleEvent(const platform::Event& event) = 0;
    };
    using CanvasInteractionFactory = std::function<std::unique_ptr<CanvasInteraction>(
        Scene& scene, CameraController& cameraController, INavigationSystem* navigationSystem)>;
    // The viewer's canvas interaction (viewer/navigation/CanvasInteraction.h);
    // none without a navigation system, which it drives.
    static CanvasInteractionFactory ViewerCanvasInteraction();
    // The viewer's view set (viewer/views/ViewSet.h).
    static std::unique_ptr<Views> ViewerViews();
    // The viewer's logo view (viewer/views/LogoView.h).
    static LogoViewFactory ViewerLogoView();

    PresentationContext(std::unique_ptr<Views> views, LogoViewFactory makeLogoView,
                        CanvasInteractionFactory makeCanvasInteraction);
    PresentationContext(const PresentationContext&) = delete;
    PresentationContext& operator=(const PresentationContext&) = delete;
    ~PresentationContext();

    // Sets the context up for the document: a new canvas interaction over
    // the scene, the camera controller and the navigation system, the views,
    // the viewport, and the logo in a new render scene of `renderer`. A null
    // scene leaves the context empty.
    void Init(OpenDocument* document, Scene* scene, INavigationSystem* navigationSystem,
              render::RendererInterface& renderer);
    // Drops the views, the logo and its scene and forgets the document.
    void Reset();

    // Shows or hides the logo (its alpha 1 or 0); nothing without a logo.
    void SetLogoVisible(bool visible);
    // Asks for the logo's picture; nothing without a logo.
    void LoadLogo(AssetManager& assets);

    // Stores the window's size in points, its content scale and its size in
    // pixels; fits the viewport again once a navigation system is set, and
    // lays the logo out again.
    void OnWindowResized(const platform::RenderWindow& window);
    // The canvas interaction's answer; false before the first Init and
    // while no document is set up.
    bool HandleEvent(const platform::Event& event);
    // The camera's move for `dtMs` milliseconds, then the views.
    void Update(double dtMs);
    // The background fill over the viewport, the views, then the logo over
    // the whole window; nothing while no document is set up.
    void Render(render::RendererInterface& renderer);

    Views& GetViews() { return *views_; }
    CameraController& GetCameraController() { return cameraController_; }
    const CameraController& GetCameraController() const { return cameraController_; }
    const IntRect& GetViewport() const { return cameraController_.GetViewport(); }
    // In points.
    const Vector2<int>& GetWindowSize() const { return windowSize_; }
    // In pixels.
    const Vector2<int>& GetFramebufferSize() const { return framebufferSize_; }
    const Vector2f& GetContentScale() const { return contentScale_; }
    // The logo's render scene; null while no document is set up.
    const std::shared_ptr<render::Scene>& GetLogoScene() const { return logoScene_; }
    // The document's logo; null without one.
    Logo* GetLogo() const { return logo_.get(); }

private:
    void DropDocumentParts();
    void UpdateViewport();
    void CreateLogo(render::RendererInterface& renderer);
    void LayOutLogo();
    void RenderBackground(render::RendererInterface& renderer, const IntRect& viewport);

    LogoViewFactory makeLogoView_;
    CanvasInteractionFactory makeCanvasInteraction_;
    // Before the parts that hold it, so that it outlives them.
    CameraController cameraController_;
    OpenDocument* document_ = nullptr;
    Scene* scene_ = nullptr;
    INavigationSystem* navigationSystem_ = nullptr;
    std::unique_ptr<Views> views_;
    std::unique_ptr<CanvasInteraction> canvasInteraction_;
    Vector2f contentScale_{1.0f, 1.0f};
    Vector2<int> windowSize_{1, 1};
    Vector2<int> framebufferSize_{1, 1};
    std::unique_ptr<Logo> logo_;
    std::shared_ptr<render::Scene> logoScene_;
    // Declared after the logo and its scene: it goes first.
    std::unique_ptr<LogoView> logoView_;
};

}  // namespace zavra::viewer
