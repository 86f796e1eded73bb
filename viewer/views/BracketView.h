#pragma once
// Draws a bracket frame: two square brackets facing each other, [ and ],
// across the frame's height. Only the brackets are hit, not the space
// between them.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZBracketFrame;

class BracketView : public EntityView {
public:
    BracketView(const std::shared_ptr<render::Scene>& scene, ZBracketFrame& frame);

    bool HitTest(const Vector2d& point) const override;

private:
    // Bar thickness and arm length.
    double thickness_;
    double armLength_;
};

}  // namespace zavra::viewer
