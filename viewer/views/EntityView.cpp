#include "viewer/views/EntityView.h"

#include <cstdint>

#include "render/scene/CanvasEntity.h"
#include "render/scene/Entity.h"
#include "render/scene/Scene.h"
#include "render/shapes/Shape2D.h"
#include "viewer/scene/SceneEntity.h"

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
        return Rectangle(renderEntity_->GetLocalBounds());
    }
    return entity_.GetBounds();
}

Rectangle EntityView::GetWorldBounds() const { return entity_.GetWorldBounds(); }

void EntityView::Load(AssetManager&) {}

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
