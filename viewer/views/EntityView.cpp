#include "viewer/views/EntityView.h"

#include <cstdint>

#include "foundation/Log.h"
#include "render/scene/CanvasEntity.h"
#include "render/scene/Entity.h"
#include "render/scene/Scene.h"
#include "render/shapes/Shape2D.h"
#include "viewer/scene/SceneEntity.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer {

namespace {

// A NaN on either side counts as different, so it is copied.
bool AlphaDiffers(float a, float b) { return !(a == b); }

// M x diag(-1, 1, 1, 1): the image of the local x axis changes sign.
render::Matrix4 MirroredAlongX(render::Matrix4 m) {
    for (int row = 0; row < 4; ++row) {
        m[row] = -m[row];
    }
    return m;
}

}  // namespace

render::FillStyle CreateFillStyle(const HasFill& fill) {
    switch (fill.fillType) {
        case FillKind::LinearGradient:
            // Top to bottom across the shape's bounds, start colour on top.
            return render::FillStyle::TwoColor(fill.gradStartColor.WithAlpha(fill.gradStartAlpha),
                                               fill.gradEndColor.WithAlpha(fill.gradEndAlpha));
        case FillKind::Solid:
            return render::FillStyle::Solid(fill.color.WithAlpha(fill.alpha));
        default:
            Log(kLogWarn, kLogTagCore, "CreateFillStyle: unsupported fill style");
            return render::FillStyle::Solid(Color(0, 0, 0, 1));
    }
}

render::StrokeStyle CreateStrokeStyle(const HasBorder& border) {
    // Also -1 for a NaN thickness, which no shape could draw.
    return render::StrokeStyle(border.borderColor.WithAlpha(border.borderAlpha),
                               border.borderThickness >= 0.0 ? border.borderThickness : -1.0);
}

EntityView::EntityView(SceneEntity& entity) : entity_(entity) { entity_.view = this; }

void EntityView::Update() {
    if (entity_.IsTransformed()) {
        Transformed* transformed = entity_.GetTransformed();
        if (transformed != nullptr && transformed->transformChanged) {
            SyncTransform();
            transformed->transformChanged = false;
        }
    }
    if (renderEntity_ != nullptr && AlphaDiffers(entity_.alpha, renderEntity_->GetAlpha())) {
        renderEntity_->SetAlpha(entity_.alpha);
    }
}

Rectangle EntityView::GetLocalBounds() const {
    if (renderEntity_ != nullptr) {
        // A render entity without content (a stroke of fewer than two points)
        // has an inverted box; its corners at the float range's ends would
        // put the entity everywhere in the scene's index.
        const BoundingBox<float> box = renderEntity_->GetLocalBounds();
        if (!box.IsEmpty()) {
            return Rectangle(box);
        }
    }
    return entity_.GetBounds();
}

Rectangle EntityView::GetWorldBounds() const { return entity_.GetWorldBounds(); }

void EntityView::Load(AssetManager&) {}

void EntityView::ListFilesToLoad(const AssetManager&, std::vector<Path>&) const {}

bool EntityView::HitTest(const Vector2d& point) const {
    const Rectangle r = GetLocalBounds();
    return point.x >= r.x && point.x <= r.x + r.width && point.y >= r.y && point.y <= r.y + r.height;
}

void EntityView::AttachShape(std::shared_ptr<render::Shape2D> shape, render::Scene& scene) {
    render::CanvasEntity* canvas = scene.CreateCanvasEntity();
    canvas->AddShape(std::move(shape));
    SetRenderEntity(canvas);
}

void EntityView::SetRenderEntity(render::Entity* entity) {
    renderEntity_ = entity;
    if (renderEntity_ == nullptr) {
        return;
    }
    SyncTransform();
    // The render entity now stands where the entity does: the next update
    // has no placement left to copy.
    if (entity_.IsTransformed()) {
        if (Transformed* transformed = entity_.GetTransformed()) transformed->transformChanged = false;
    }
    // A background layer places itself by its depth instead of a layer.
    if (!renderEntity_->GetRenderOptions().projected) {
        renderEntity_->SetLayer(static_cast<uint32_t>(entity_.drawOrder));
    }
    if (AlphaDiffers(entity_.alpha, renderEntity_->GetAlpha())) {
        renderEntity_->SetAlpha(entity_.alpha);
    }
    renderEntity_->SetHidden(!entity_.IsVisible());
}

void EntityView::SyncTransform() {
    if (renderEntity_ == nullptr) {
        return;
    }
    renderEntity_->SetTransform2D(entity_.GetTransform());
    if (entity_.IsFlipped()) {
        renderEntity_->SetTransform(MirroredAlongX(renderEntity_->GetTransform()));
    }
}

}  // namespace zavra::viewer
