#pragma once
// Draws the presentation's logo in screen space, in its own render scene:
// at most 250 x 100 points when the picture is larger than 400 x 160, its
// left edge 10 points from the viewport's left border and its bottom edge
// 13 points above the lower border. A logo without an online URL shows
// nothing.
//
// The presentation context owns it (and the logo and its render scene),
// tells it the viewport's size and pixel scale, and shows or hides the logo
// through the logo's alpha. Threads: the frame thread; the picture arrives
// through the asset manager's answer on that thread.

#include <memory>

#include "viewer/assets/AssetRequest.h"
#include "viewer/views/EntityView.h"

namespace zavra::render {
class ImageEntity;
class Scene;
}  // namespace zavra::render

namespace zavra::viewer {

class Logo;

class LogoView : public EntityView {
public:
    LogoView(const std::shared_ptr<render::Scene>& scene, Logo& logo);

    // Shows the picture at once when the package holds it, else asks the
    // asset manager for it.
    void Load(AssetManager& assets) override;
    bool HasAssets() const override { return true; }
    // Carries the logo's alpha; the logo has no placement of its own.
    void Update() override;
    // The viewport in points and the points-to-pixels scale; lays the logo
    // out again.
    void SetViewport(int width, int height, float scaleX, float scaleY);

private:
    void Layout();

    Logo& logo_;
    render::ImageEntity* image_ = nullptr;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    AssetRequest request_;
};

}  // namespace zavra::viewer
