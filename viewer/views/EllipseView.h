#pragma once
// Draws circle frames, circles and oval shapes: a ring as wide as the
// object's thickness, or a filled ellipse when the thickness is not
// positive. Only the drawn area is hit: a ring's hole misses.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZCircle;
class ZCircleFrame;
class ZShape;
struct HasBorder;
struct HasFill;

class EllipseView : public EntityView {
public:
    EllipseView(const std::shared_ptr<render::Scene>& scene, ZCircleFrame& frame);
    EllipseView(const std::shared_ptr<render::Scene>& scene, ZCircle& circle);
    // A shape whose shape type is "oval".
    EllipseView(const std::shared_ptr<render::Scene>& scene, ZShape& shape);

    bool HitTest(const Vector2d& point) const override;

private:
    // Nothing is built, and no render entity attached, for a width or
    // height that is not positive.
    void Build(render::Scene& scene, const HasFill& fill, const HasBorder& border);
    std::shared_ptr<render::Shape2D> MakeOutline(const HasFill& fill, const HasBorder& border) const;

    double width_;
    double height_;
    // The ring's width; not positive for a filled ellipse.
    double thickness_;
};

}  // namespace zavra::viewer
