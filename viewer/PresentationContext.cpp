/*
 * Joins one document's views, logo and canvas interaction to a camera controller and draws them in
 * a window. Init takes down the previous document's parts before it builds new ones, and Reset
 * leaves the context without a document. The document, scene and navigation system are held as
 * plain pointers, so they must stay alive until the next Init or Reset. Window size and content
 * scale come from OnWindowResized and are kept across documents. Render paints the background,
 * then the views, then the logo, so the logo ends up on top.
 */
#include "viewer/PresentationContext.h"

#include "viewer/views/LogoView.h"
#include "viewer/views/TextView.h"
#include "viewer/views/ViewSet.h"

#include <cmath>
#include <vector>

#include "foundation/Log.h"
#include "foundation/platform/RenderWindow.h"
#include "render/RendererInterface.h"
#include "render/scene/Projection.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/FillStyle.h"
#include "viewer/OpenDocument.h"
#include "viewer/navigation/CanvasInteraction.h"
#include "viewer/navigation/INavigationSystem.h"
#include "viewer/scene/Logo.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/SceneBackground.h"
#include "viewer/views/EntityView.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/MaybeLogo.h"
#include "zdom2/types/Zavra.h"

namespace zavra::viewer {

namespace {

// The proportions the document fixes, as a : b; 0 : 0 for none.
Vector2<int> AspectOf(const OpenDocument* document) {
    switch (document != nullptr ? document->GetAspectRatio() : DocumentAspect::None) {
        case DocumentAspect::Ratio16x9:
            return {16, 9};
        case DocumentAspect::Ratio4x3:
            return {4, 3};
        case DocumentAspect::None:
            break;
    }
    return {0, 0};
}

// A radial gradient from the viewport's centre that reaches its end colour
// at the corners, in single precision.
render::FillStyle RadialBackground(const HasFill& fill, const IntRect& rect) {
    const float halfWidth = static_cast<float>(rect.width) * 0.5f;
    const float halfHeight = static_cast<float>(rect.height) * 0.5f;
    const float cx = static_cast<float>(rect.x) + halfWidth;
    const float cy = static_cast<float>(rect.y) + halfHeight;
    // Half the diagonal, which is the distance from the centre to each corner. A 1600 by 1200
    // rectangle at the origin has its centre at 800, 600 and a radius of 1000.
    const float radius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    const std::vector<render::ColorStop> stops = {
        {fill.gradStartColor.WithAlpha(fill.gradStartAlpha), 0.0},
        {fill.gradEndColor.WithAlpha(fill.gradEndAlpha), 1.0},
    };
    return render::FillStyle::FromStopsRadial(stops, 0, 1, cx, cy, radius, cx, cy);
}

class ViewerCanvasInteractionPart final : public PresentationContext::CanvasInteraction {
public:
    ViewerCanvasInteractionPart(Scene& scene, CameraController& controller, INavigationSystem& navigation)
        : interaction_(scene, controller, navigation) {}
    bool HandleEvent(const platform::Event& event) override { return interaction_.HandleEvent(event); }

private:
    // The qualifier is needed: inside this class the bare name would mean the base class,
    // PresentationContext's own CanvasInteraction.
    viewer::CanvasInteraction interaction_;
};

class ViewerViewsPart final : public PresentationContext::Views {
public:
    void Build(Scene& scene) override { views_.Build(scene); }
    void Clear() override { views_.Clear(); }
    void Update() override { views_.Update(); }
    void Render(const Camera& camera, const IntRect& viewport, const Vector2f& contentScale,
                render::RendererInterface& renderer) override {
        views_.Render(renderer, camera, viewport, contentScale);
    }
    std::unordered_map<std::string, std::vector<AssetRequest*>> GetTextFontRequests() override {
        return views_.GetTextFontRequests();
    }

private:
    ViewSet views_;
};

// The shared_ptr built over an empty owner has no reference count, so copies of it neither keep
// the scene alive nor delete it.
class ViewerLogoViewPart final : public PresentationContext::LogoView {
public:
    // The context drops the logo view before it empties and releases the
    // logo's render scene, so the view may hold the scene without owning it.
    ViewerLogoViewPart(render::Scene& logoScene, Logo& logo)
        : view_(std::shared_ptr<render::Scene>(std::shared_ptr<render::Scene>(), &logoScene), logo) {}
    bool HasImage() const override { return view_.GetRenderEntity() != nullptr; }
    void SetViewport(int width, int height, const Vector2f& contentScale) override {
        view_.SetViewport(width, height, contentScale.x, contentScale.y);
    }
    void Load(AssetManager& assets) override { view_.Load(assets); }
    void Update() override { view_.Update(); }

private:
    viewer::LogoView view_;
};

}  // namespace

std::unique_ptr<PresentationContext::Views> PresentationContext::ViewerViews() {
    return std::make_unique<ViewerViewsPart>();
}

PresentationContext::LogoViewFactory PresentationContext::ViewerLogoView() {
    return [](render::Scene& logoScene, Logo& logo) -> std::unique_ptr<PresentationContext::LogoView> {
        return std::make_unique<ViewerLogoViewPart>(logoScene, logo);
    };
}

PresentationContext::CanvasInteractionFactory PresentationContext::ViewerCanvasInteraction() {
    return [](Scene& scene, CameraController& controller,
              INavigationSystem* navigation) -> std::unique_ptr<PresentationContext::CanvasInteraction> {
        // The interaction takes the navigation system by reference, so without one there is none
        // to make; HandleEvent then reports every event as not handled.
        if (navigation == nullptr) {
            return nullptr;
        }
        return std::make_unique<ViewerCanvasInteractionPart>(scene, controller, *navigation);
    };
}

// `views` must not be null, as even the destructor calls it without a test. `makeLogoView` may be
// empty, which leaves the context without a logo view. `makeCanvasInteraction` is called untested
// as soon as Init is given a scene.
PresentationContext::PresentationContext(std::unique_ptr<Views> views, LogoViewFactory makeLogoView,
                                         CanvasInteractionFactory makeCanvasInteraction)
    : makeLogoView_(std::move(makeLogoView)),
      makeCanvasInteraction_(std::move(makeCanvasInteraction)),
      views_(std::move(views)) {}

PresentationContext::~PresentationContext() { DropDocumentParts(); }

// The order matters: the logo view was made from references to the logo and the logo scene, so it
// goes before both. The canvas interaction is not dropped here; Init replaces it.
void PresentationContext::DropDocumentParts() {
    views_->Clear();
    logoView_.reset();
    logo_.reset();
    if (logoScene_) {
        logoScene_->Clear();
        logoScene_.reset();
    }
}

void PresentationContext::Init(OpenDocument* document, Scene* scene, INavigationSystem* navigationSystem,
                               render::RendererInterface& renderer) {
    DropDocumentParts();
    document_ = document;
    scene_ = scene;
    navigationSystem_ = navigationSystem;
    // With no scene nothing is built, and Render and HandleEvent do nothing until a later Init
    // brings one.
    if (scene_ == nullptr) {
        return;
    }
    // The new interaction replaces the previous one, which goes first.
    canvasInteraction_.reset();
    canvasInteraction_ = makeCanvasInteraction_(*scene_, cameraController_, navigationSystem_);
    views_->Build(*scene_);
    // Works from the window size last recorded by OnWindowResized, so a document opened later gets
    // its viewport without a new resize.
    UpdateViewport();
    CreateLogo(renderer);
}

void PresentationContext::Reset() {
    DropDocumentParts();
    document_ = nullptr;
    scene_ = nullptr;
    navigationSystem_ = nullptr;
}

// Fits the viewport to the document's proportions. A 16:9 document passes 16 and 9 to
// FitAspectRatio, while one that fixes none gives 0 : 0, fails the test and gets the whole window.
void PresentationContext::UpdateViewport() {
    IntRect rect{0, 0, windowSize_.x, windowSize_.y};
    const Vector2<int> aspect = AspectOf(document_);
    if (aspect.x > 0) {
        rect = FitAspectRatio(rect, aspect.x, aspect.y);
    }
    cameraController_.StopSmoothing();
    cameraController_.SetViewport(rect);
    if (navigationSystem_ != nullptr) {
        // Told last, so that the navigation system finds the new viewport already set in the
        // controller.
        navigationSystem_->OnViewportChanged();
    }
}

void PresentationContext::CreateLogo(render::RendererInterface& renderer) {
    logoScene_ = renderer.CreateScene();
    // Overlay entities sit in screen space: the quadtree's culling would
    // test them against the canvas.
    if (auto* local = dynamic_cast<render::SceneLocal*>(logoScene_.get())) {
        local->cullingDisabled = true;
    }
    // Leaving here keeps the logo scene without a logo; Render still passes it to the renderer.
    if (document_ == nullptr || !document_->GetRoot()) {
        return;
    }
    const zdom2::shared_ptr<zdom2::MaybeLogo> maybe = document_->GetRoot()->GetMutableLogo();
    if (!maybe || !maybe->IsJust()) {
        return;
    }
    // Made before its view, which takes the logo by reference.
    logo_ = std::make_unique<Logo>(maybe->GetMutableElement());
    if (makeLogoView_) {
        logoView_ = makeLogoView_(*logoScene_, *logo_);
    }
    LayOutLogo();
}

void PresentationContext::LayOutLogo() {
    if (logoView_ && logoView_->HasImage()) {
        logoView_->SetViewport(windowSize_.x, windowSize_.y, contentScale_);
    }
}

void PresentationContext::SetLogoVisible(bool visible) {
    if (!logoView_) {
        return;
    }
    // A logo view exists only together with its logo, so logo_ needs no test of its own. Hiding
    // sets the alpha to zero and keeps the view, so showing the logo again needs no new load.
    logo_->alpha = visible ? 1.0f : 0.0f;
    logoView_->Update();
}

void PresentationContext::LoadLogo(AssetManager& assets) {
    if (logoView_) {
        logoView_->Load(assets);
    }
}

void PresentationContext::OnWindowResized(const platform::RenderWindow& window) {
    window.GetSize(windowSize_.x, windowSize_.y);
    window.GetPixelScale(contentScale_.x, contentScale_.y);
    window.GetPixelSize(framebufferSize_.x, framebufferSize_.y);
    // A resize before Init only records the sizes; Init applies them through its own
    // UpdateViewport.
    if (navigationSystem_ != nullptr) {
        UpdateViewport();
    }
    LayOutLogo();
}

bool PresentationContext::HandleEvent(const platform::Event& event) {
    // The test of scene_ is needed besides the one of the interaction: after Reset the old
    // interaction object still exists, and no event may reach it once its scene has been given up.
    return scene_ != nullptr && canvasInteraction_ != nullptr && canvasInteraction_->HandleEvent(event);
}

void PresentationContext::Update(double dtMs) {
    cameraController_.Update(static_cast<float>(dtMs));
    views_->Update();
}

void PresentationContext::Render(render::RendererInterface& renderer) {
    if (scene_ == nullptr) {
        return;
    }
    const Camera& camera = cameraController_.GetCamera();
    const IntRect& viewport = cameraController_.GetViewport();
    RenderBackground(renderer, viewport);
    views_->Render(camera, viewport, contentScale_, renderer);
    if (logoScene_) {
        // Covers the whole window and not the fitted viewport, so the logo is placed against the
        // window's edges even when the document fixes its proportions.
        render::ViewDef screen = MakeScreenViewDef(IntRect{0, 0, windowSize_.x, windowSize_.y}, contentScale_);
        renderer.RenderScene(logoScene_, screen);
    }
}

void PresentationContext::RenderBackground(render::RendererInterface& renderer, const IntRect& viewport) {
    // scene_ is used without a test because Render, the caller, has already returned when it is
    // null.
    const SceneBackground* background = scene_->GetBackground();
    if (background == nullptr) {
        return;
    }
    // Scaled before the style is made, since the radial gradient takes its centre and radius from
    // the same rectangle that is filled.
    const IntRect rect = render::ScaleRect(viewport, contentScale_.x, contentScale_.y);
    const HasFill& fill = background->fill;
    // The radial case is built here because CreateFillStyle is given only the fill and cannot know
    // the rectangle.
    const render::FillStyle style =
        fill.fillType == FillKind::RadialGradient ? RadialBackground(fill, rect) : CreateFillStyle(fill);
    renderer.FillRect(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                      static_cast<float>(rect.height), style);
}

}  // namespace zavra::viewer
