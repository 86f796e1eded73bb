#pragma once
// Gives every scene object its view and owns the render scenes they draw
// into: the canvas scene of the objects and the background scene of the
// background layers (drawn without the quadtree query). The presentation
// context holds one view set; it builds it when a document has been opened,
// updates it every frame after the camera, renders it every frame, and
// clears it before the scene goes.
//
// Which view an object gets follows its type code: frames, shapes,
// connectors and strokes their shape views, pictures an ImageView, SWF
// graphics and PDF pages a SwfView, texts a TextView, videos a VideoView;
// groups, placeholders, invisible frames, zoom areas and shapes of an
// unknown shape type get none.
//
// Threads: the frame thread only.
// Ownership: views hold plain references to their scene objects and the
// objects point back to their views, so the scene must outlive the views.
// Clear destroys the views (last made first) before it empties the render
// scenes, so that no view outlives the render entities it still points to.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Vector2.h"
#include "render/scene/Viewport.h"
#include "viewer/scene/SceneEntity.h"

namespace zavra::render {
class RendererInterface;
class Scene;
}  // namespace zavra::render

namespace zavra::viewer {

class BackgroundView;
struct Camera;
class AssetRequest;
class EntityView;
class Scene;
class TextView;
class ZObject;

class ViewSet {
public:
    // Makes a new render scene; the renderer's by default.
    using SceneFactory = std::function<std::shared_ptr<render::Scene>()>;

    ViewSet();
    // For drawing into scenes that are not the renderer's (tests).
    explicit ViewSet(SceneFactory makeScene);
    ~ViewSet();
    ViewSet(const ViewSet&) = delete;
    ViewSet& operator=(const ViewSet&) = delete;

    // Clears, then makes both render scenes, the background view over the
    // scene's background layers and one view per scene object in scene
    // order, and finally rebuilds the scene's spatial index from the views'
    // bounds.
    void Build(Scene& scene);
    // Destroys the views and the background view, then empties and releases
    // both render scenes. Safe on an empty view set.
    void Clear();
    // Once per frame: the update of every view whose entity reported a
    // change since the last frame (alpha, visibility, a moved transform;
    // each view once, in the order of the first reports), then of every view
    // that has work on every frame (videos), in creation order. The render
    // entities end as if every view had been updated.
    void Update();
    // Draws the background scene (after the background's fade step) and
    // then the canvas scene, as the camera shows them in the viewport;
    // `pixelScale` turns viewport points into pixels.
    void Render(render::RendererInterface& renderer, const Camera& camera, const render::Viewport& viewport,
                const Vector2f& pixelScale);

    // The view of one object by its type code, in the render scene; null for
    // the types that get none.
    static std::unique_ptr<EntityView> CreateView(const std::shared_ptr<render::Scene>& scene, ZObject& object);

    const std::vector<std::unique_ptr<EntityView>>& GetViews() const { return views_; }
    // The text views among them, in the same order.
    const std::vector<TextView*>& GetTextViews() const { return texts_; }
    // Each family the text views' layouts use, with the font request of
    // every text view whose layout uses it, in view order (a view once per
    // face of the family it uses).
    std::unordered_map<std::string, std::vector<AssetRequest*>> GetTextFontRequests() const;
    const std::shared_ptr<render::Scene>& GetCanvasScene() const { return canvasScene_; }
    const std::shared_ptr<render::Scene>& GetBackgroundScene() const { return backgroundScene_; }
    BackgroundView* GetBackgroundView() const { return backgroundView_.get(); }

private:
    SceneFactory makeScene_;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<EntityView>> views_;
    std::vector<TextView*> texts_;
    // The views that are updated on every frame; the others only when their
    // entity is in the change list.
    std::vector<EntityView*> everyFrame_;
    std::shared_ptr<SceneEntityChanges> changes_;
    std::unique_ptr<BackgroundView> backgroundView_;
    std::shared_ptr<render::Scene> canvasScene_;
    std::shared_ptr<render::Scene> backgroundScene_;
};

}  // namespace zavra::viewer
