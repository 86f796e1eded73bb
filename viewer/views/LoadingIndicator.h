#pragma once
// The spinner shown over a video whose file is still downloading: the
// picture "images/loading.png" of the resources, turning once a second.
// Every live indicator is in one process-wide list, so that the viewer turns
// them all with one call per frame (Spin).
//
// The video view owns its indicator and destroys it when the video is there
// or has failed; destroying it removes its picture from the render scene,
// which must still hold it (the view set destroys its views before it
// clears their render scenes).
//
// Threads: the frame thread only.

#include <memory>

#include "foundation/Vector2.h"

namespace zavra::render {
class Entity;
class ImageEntity;
class Scene;
}  // namespace zavra::render

namespace zavra::viewer {

class LoadingIndicator {
public:
    // The picture in the resources.
    static constexpr const char* kPicture = "images/loading.png";
    // Side of a new indicator.
    static constexpr float kDefaultSize = 100.0f;

    explicit LoadingIndicator(std::shared_ptr<render::Scene> scene);
    ~LoadingIndicator();
    LoadingIndicator(const LoadingIndicator&) = delete;
    LoadingIndicator& operator=(const LoadingIndicator&) = delete;

    void SetPosition(double x, double y);
    // Width and height alike.
    void SetSize(float size);
    // Drawn just above the entity: its depth key plus the offset.
    void SetDepthAbove(const render::Entity& entity, uint32_t offset);

    // Turns every live indicator to where it stands after `elapsedMs`
    // milliseconds of viewer time: one turn per second.
    static void Spin(int elapsedMs);

    render::ImageEntity* GetImageEntity() const { return image_; }
    float GetAngle() const { return angle_; }
    Vector2d GetPosition() const { return position_; }

private:
    void Place();

    std::shared_ptr<render::Scene> scene_;
    Vector2d position_{0.0, 0.0};
    float angle_ = 0.0f;
    render::ImageEntity* image_ = nullptr;
    // The links of the list of live indicators.
    LoadingIndicator* previous_ = nullptr;
    LoadingIndicator* next_ = nullptr;
};

}  // namespace zavra::viewer
