#include "viewer/views/ViewSet.h"

#include <algorithm>
#include <utility>

#include "foundation/Log.h"
#include "render/Renderer.h"
#include "render/RendererInterface.h"
#include "render/scene/Scene.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/ViewDef.h"
#include "render/shapes/HelperThreads.h"
#include "viewer/navigation/Camera.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ArrowView.h"
#include "viewer/views/BackgroundView.h"
#include "viewer/views/BracketView.h"
#include "viewer/views/EllipseView.h"
#include "viewer/views/ImageView.h"
#include "viewer/views/LineView.h"
#include "viewer/views/MarkerView.h"
#include "viewer/views/PencilView.h"
#include "viewer/views/RectangleView.h"
#include "viewer/views/ShapeViewSupport.h"
#include "viewer/views/SwfView.h"
#include "viewer/views/TextView.h"
#include "viewer/views/TriangleView.h"
#include "viewer/views/VideoView.h"

namespace zavra::viewer {

namespace view_set_detail {

std::shared_ptr<render::Scene> MakeRendererScene() {
    render::RendererInterface* renderer = render::GetRendererInterface();
    if (renderer == nullptr) {
        Log(kLogError, kLogTagCore, "ViewSet: no renderer to make render scenes with");
        return nullptr;
    }
    return renderer->CreateScene();
}

template <typename TView, typename TObject>
std::unique_ptr<EntityView> Make(const std::shared_ptr<render::Scene>& scene, ZObject& object) {
    return std::make_unique<TView>(scene, static_cast<TObject&>(object));
}

// How many objects ahead ViewSet::Build asks for an object's memory, and how
// many 64-byte lines of it (the canvas objects take 550 to 650 bytes).
constexpr size_t kReadAhead = 3;
constexpr size_t kReadAheadLines = 10;

// The document's shape type codes.
constexpr int kOvalShape = 1;
constexpr int kRectangleShape = 2;
constexpr int kTriangleShape = 3;

std::unique_ptr<EntityView> MakeShapeView(const std::shared_ptr<render::Scene>& scene, ZShape& shape) {
    switch (shape.GetShapeType()) {
    case kOvalShape:
        return std::make_unique<EllipseView>(scene, shape);
    case kRectangleShape:
        return std::make_unique<RectangleView>(scene, shape);
    case kTriangleShape:
        return std::make_unique<TriangleView>(scene, shape);
    default:
        return nullptr;
    }
}

// The background layers' views: the picture and SWF views of this folder.
BackgroundView::LayerViewMakers LayerViews() {
    BackgroundView::LayerViewMakers makers;
    makers.image = [](const std::shared_ptr<render::Scene>& scene, BackgroundImage& layer) {
        return std::unique_ptr<EntityView>(std::make_unique<ImageView>(scene, layer));
    };
    makers.swf = [](const std::shared_ptr<render::Scene>& scene, BackgroundSwfGraphics& layer) {
        return std::unique_ptr<EntityView>(std::make_unique<SwfView>(scene, layer));
    };
    return makers;
}

}  // namespace view_set_detail

using namespace view_set_detail;

ViewSet::ViewSet() : ViewSet(MakeRendererScene) {}

ViewSet::ViewSet(SceneFactory makeScene) : makeScene_(std::move(makeScene)) {}

ViewSet::~ViewSet() { Clear(); }

std::unique_ptr<EntityView> ViewSet::CreateView(const std::shared_ptr<render::Scene>& scene, ZObject& object) {
    switch (object.GetType()) {
    case ZObjectType::BracketFrame:
        return Make<BracketView, ZBracketFrame>(scene, object);
    case ZObjectType::RectangleFrame:
        return Make<RectangleView, ZRectangleFrame>(scene, object);
    case ZObjectType::CircleFrame:
        return Make<EllipseView, ZCircleFrame>(scene, object);
    case ZObjectType::Line:
        return Make<LineView, ZLine>(scene, object);
    case ZObjectType::SwfGraphics:
        return Make<SwfView, ZSwfGraphics>(scene, object);
    case ZObjectType::Image:
        return Make<ImageView, ZImage>(scene, object);
    case ZObjectType::Square:
        return Make<RectangleView, ZSquare>(scene, object);
    case ZObjectType::Circle:
        return Make<EllipseView, ZCircle>(scene, object);
    case ZObjectType::Triangle:
        return Make<TriangleView, ZTriangle>(scene, object);
    case ZObjectType::Arrow:
        return Make<ArrowView, ZArrow>(scene, object);
    case ZObjectType::Text:
        return Make<TextView, ZText>(scene, object);
    case ZObjectType::Video:
        return Make<VideoView, ZVideo>(scene, object);
    case ZObjectType::Marker:
        return Make<MarkerView, ZMarker>(scene, object);
    case ZObjectType::Pencil:
        return Make<PencilView, ZPencil>(scene, object);
    case ZObjectType::Pdf:
        return Make<SwfView, ZPdf>(scene, object);
    case ZObjectType::Shape:
        return MakeShapeView(scene, static_cast<ZShape&>(object));
    default:
        // Groups, placeholders, invisible frames and zoom areas are not drawn.
        return nullptr;
    }
}

void ViewSet::Build(Scene& scene) {
    Clear();
    scene_ = &scene;
    canvasScene_ = makeScene_ ? makeScene_() : nullptr;
    backgroundScene_ = makeScene_ ? makeScene_() : nullptr;
    if (canvasScene_ == nullptr || backgroundScene_ == nullptr) {
        Log(kLogError, kLogTagCore, "ViewSet::Build: no render scenes; the document is not drawn");
        canvasScene_.reset();
        backgroundScene_.reset();
        return;
    }
    if (auto* local = dynamic_cast<render::SceneLocal*>(backgroundScene_.get())) {
        local->cullingDisabled = true;
    }
    const SceneBackground* background = scene.GetBackground();
    backgroundView_ = std::make_unique<BackgroundView>(
        backgroundScene_, scene.GetBackgroundLayers(), background != nullptr ? background->layerMode : 0, LayerViews());
    views_.reserve(scene.GetEntities().size());
    changes_ = std::make_shared<SceneEntityChanges>();
    // Nothing moves while the views are made and indexed (an opening's
    // batch, when one is open, takes this one in).
    const WorldBoundsBatch unmoved;
    // Texts alike are laid out once over the build.
    const TextLayoutMemo textLayouts;
    // And shapes alike share their outline.
    const shape_views::OutlineMemo outlines;
    const std::vector<ZObject*>& objects = scene.GetEntities();
    // Makes the views of objects[from...]; with `untilText`, stops after the
    // first text view laid out with a face and returns it, with the index
    // after its object in `from`.
    const auto makeViews = [&](size_t& from, bool untilText) -> const TextView* {
        for (size_t i = from; i < objects.size(); ++i) {
            // The objects lie apart in memory and a view reads most of its
            // object: the lines of one a few places ahead are asked for now.
            if (i + kReadAhead < objects.size()) {
                const char* ahead = reinterpret_cast<const char*>(objects[i + kReadAhead]);
                for (size_t line = 0; line < kReadAheadLines; ++line) {
                    __builtin_prefetch(ahead + 64 * line);
                }
            }
            ZObject* object = objects[i];
            std::unique_ptr<EntityView> view = CreateView(canvasScene_, *object);
            if (view == nullptr) {
                continue;
            }
            if (view->UpdatesEveryFrame()) {
                everyFrame_.push_back(view.get());
            } else {
                // Goes into the change list at once, for the first update.
                object->WatchChanges(changes_);
            }
            EntityView* made = views_.emplace_back(std::move(view)).get();
            if (object->GetType() == ZObjectType::Text) {
                texts_.push_back(static_cast<TextView*>(made));
            }
            const TextLayoutShare* share = TextLayoutShare::Active();
            if (share != nullptr && object->GetType() == ZObjectType::Text && share->LastWaits()) {
                continue;  // its bounds once its layout is in
            }
            // Worked out while the object and its view are at hand: the index
            // below reads them back instead of fetching every object, view and
            // render entity anew.
            object->GetWorldBounds();
            if (untilText && object->GetType() == ZObjectType::Text) {
                const auto* text = static_cast<const TextView*>(made);
                if (!text->GetFontFaces().empty()) {
                    from = i + 1;
                    return text;
                }
            }
        }
        from = objects.size();
        return nullptr;
    };
    size_t from = 0;
    const TextView* firstText = makeViews(from, true);
    if (firstText != nullptr) {
        // The texts after the first one are laid out with helper threads.
        TextLayoutShare share(*firstText, objects, from);
        if (share.HasWork()) {
            render::HelperThreads::Shared().Run(
                share.HelperCount(), [&share] { share.HelperWork(); }, [&] { makeViews(from, false); });
            share.Finish([](ZObject& object) { object.GetWorldBounds(); });
        } else {
            makeViews(from, false);
        }
    }
    // An object's bounds come from its view once it has one.
    scene.RebuildIndex();
}

void ViewSet::Clear() {
    // The views first: a view may still remove render entities of its own
    // (a video's spinner), which must then still be in their scene.
    scene_ = nullptr;
    everyFrame_.clear();
    texts_.clear();
    // The entities hold the list weakly: they stop reporting when it goes.
    // (They are not touched here: the scene may have gone before.)
    changes_.reset();
    while (!views_.empty()) {
        views_.pop_back();
    }
    backgroundView_.reset();
    if (canvasScene_ != nullptr) {
        canvasScene_->Clear();
    }
    if (backgroundScene_ != nullptr) {
        backgroundScene_->Clear();
    }
    canvasScene_.reset();
    backgroundScene_.reset();
}

std::unordered_map<std::string, std::vector<AssetRequest*>> ViewSet::GetTextFontRequests() const {
    std::unordered_map<std::string, std::vector<AssetRequest*>> requests;
    // A document's texts use a few families: the lists of the last ones
    // found are tried by their name before the table is searched.
    constexpr size_t kRecent = 8;
    std::pair<const std::string*, std::vector<AssetRequest*>*> recent[kRecent];
    size_t recentCount = 0;
    size_t nextRecent = 0;
    for (TextView* text : texts_) {
        for (const FontFaceId& face : text->GetFontFaces()) {
            const std::string& family = face.GetFamily();
            std::vector<AssetRequest*>* list = nullptr;
            for (size_t r = 0; r < recentCount; ++r) {
                if (*recent[r].first == family) {
                    list = recent[r].second;
                    break;
                }
            }
            if (list == nullptr) {
                auto& entry = *requests.try_emplace(family).first;
                list = &entry.second;
                recent[nextRecent] = {&entry.first, list};
                nextRecent = (nextRecent + 1) % kRecent;
                recentCount = std::min(recentCount + 1, kRecent);
            }
            list->push_back(&text->GetFontRequest());
        }
    }
    return requests;
}

void ViewSet::Update() {
    // A view's update only copies what changed in its entity, so the views
    // of entities that did not report a change have nothing to do.
    if (changes_ != nullptr) {
        changes_->Drain([](SceneEntity& entity) {
            if (entity.view != nullptr) {
                entity.view->Update();
            }
        });
    }
    for (EntityView* view : everyFrame_) {
        view->Update();
    }
}

void ViewSet::Render(render::RendererInterface& renderer, const Camera& camera, const render::Viewport& viewport,
                     const Vector2f& pixelScale) {
    if (backgroundScene_ != nullptr && backgroundView_ != nullptr) {
        render::ViewDef background =
            MakeBackgroundViewDef(camera, viewport, pixelScale, backgroundView_->GetMaxDepth());
        backgroundView_->Fade(background);
        renderer.RenderScene(backgroundScene_, background);
    }
    if (canvasScene_ != nullptr) {
        render::ViewDef canvas = MakeCanvasViewDef(camera, viewport, pixelScale);
        renderer.RenderScene(canvasScene_, canvas);
    }
}

}  // namespace zavra::viewer
