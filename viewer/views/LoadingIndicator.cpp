/*
 * Keeps a spinner picture in a render scene and links each live indicator into a doubly linked
 * list. The constructor puts the new indicator at the head and the destructor takes it out, while
 * Spin walks the list to turn them. Position and angle are stored in the indicator, and Place
 * writes both to the entity. An indicator without an entity still joins the list, and its setters
 * pass over the missing picture.
 */
#include "viewer/views/LoadingIndicator.h"

#include <cmath>

#include "foundation/Path.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/Scene.h"

namespace zavra::viewer {

namespace loading_indicator_detail {

// The first live indicator; the list is walked only on the frame thread.
LoadingIndicator* first = nullptr;

}  // namespace loading_indicator_detail

LoadingIndicator::LoadingIndicator(std::shared_ptr<render::Scene> scene) : scene_(std::move(scene)) {
    image_ = scene_ != nullptr ? scene_->CreateImageEntity(Path()) : nullptr;
    if (image_ != nullptr) {
        image_->SetImage(Path(PathRoot::Resources, kPicture));
        image_->SetSize(kDefaultSize, kDefaultSize);
    }
    Place();
    next_ = loading_indicator_detail::first;
    if (next_ != nullptr) {
        next_->previous_ = this;
    }
    loading_indicator_detail::first = this;
}

LoadingIndicator::~LoadingIndicator() {
    if (image_ != nullptr) {
        scene_->DestroyEntity(image_);
    }
    // Without a previous link this indicator is the head, so the head itself must move on.
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else {
        loading_indicator_detail::first = next_;
    }
    if (next_ != nullptr) {
        next_->previous_ = previous_;
    }
}

void LoadingIndicator::SetPosition(double x, double y) {
    position_ = {x, y};
    Place();
}

void LoadingIndicator::SetSize(float size) {
    if (image_ != nullptr) {
        image_->SetSize(size, size);
    }
}

void LoadingIndicator::SetDepthAbove(const render::Entity& entity, uint32_t offset) {
    if (image_ != nullptr) {
        image_->SetDepthAbove(entity, offset);
    }
}

// The scale stays 1 because the size is set separately through SetSize.
void LoadingIndicator::Place() {
    if (image_ != nullptr) {
        image_->SetPositionScaleRotation(position_, {1.0, 1.0}, angle_);
    }
}

void LoadingIndicator::Spin(int elapsedMs) {
    const double turns = static_cast<double>(elapsedMs) / 1000.0;
    // Only the fraction of a turn is kept: 2250 ms is 2.25 turns, so the angle is a quarter turn,
    // about 1.571 radians.
    const float angle = static_cast<float>((turns - std::floor(turns)) * 6.28318530718);
    for (LoadingIndicator* i = loading_indicator_detail::first; i != nullptr; i = i->next_) {
        i->angle_ = angle;
        i->Place();
    }
}

}  // namespace zavra::viewer
