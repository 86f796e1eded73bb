/*
 * Works out the camera for one object. GetObjectCamera takes the rectangle from GetFocusBounds,
 * fits a camera to it and keeps that camera only if IsUsableCamera accepts it. Nothing is cached,
 * so framing a chapter with a smart structure walks its descendants on each call.
 */
#include "viewer/scene/ObjectCamera.h"

#include <algorithm>
#include <cmath>

#include "viewer/scene/ZObject.h"

namespace zavra::viewer {

namespace {

bool IsFinitePoint(const Vector2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether the descendant is left out of its chapter's framing: a cover of
// the chapter or the baseline of its structure.
bool IsExcluded(const ZObject& chapter, const ZObject* descendant) {
    const std::vector<ZObject*>& covers = chapter.GetCovers();
    if (std::find(covers.begin(), covers.end(), descendant) != covers.end()) return true;
    // The caller must have checked that the structure exists. A null baseline matches no
    // descendant.
    return descendant == chapter.GetSmartStructure()->baseline;
}

}  // namespace

void ScaleAboutCentre(Rectangle& rect, double factor) {
    if (factor == 0.0 || !std::isfinite(factor)) return;
    const double cx = rect.x + rect.width / 2.0;
    const double cy = rect.y + rect.height / 2.0;
    rect.width *= factor;
    rect.height *= factor;
    // The centre is taken before the size changes: x 0 and width 100 with factor 1.2 become x -10
    // and width 120.
    rect.x = cx + factor * (rect.x - cx);
    rect.y = cy + factor * (rect.y - cy);
}

Rectangle GetFocusBounds(const ZObject& object) {
    Rectangle bounds = object.GetLocalBounds();
    if (object.IsChapter() && object.GetSmartStructure().has_value()) {
        const Transform2D worldToObject = object.GetTransform().Inverse();
        for (const ZObject* descendant : ZObject::GetDescendants(&object)) {
            if (IsExcluded(object, descendant)) continue;
            Vector2d corners[4];
            // All four corners are mapped, through world coordinates into the chapter's, because a
            // descendant may be turned relative to it.
            descendant->GetLocalBounds().GetCorners(corners);
            (worldToObject * descendant->GetTransform()).ApplyToPoints(4, corners, corners);
            for (const Vector2d& corner : corners) {
                if (IsFinitePoint(corner)) bounds.ExpandToInclude(corner);
            }
        }
    }
    ScaleAboutCentre(bounds, object.padding);
    return bounds;
}

Camera GetObjectCamera(const ZObject& object, const IntRect& viewport, bool* framed) {
    const Transform2D& transform = object.GetTransform();
    Camera camera;
    // Tested first because GetFocusBounds may invert this transform, and a scale of 0 has no
    // inverse.
    bool usable = transform.scale != 0.0 && std::isfinite(transform.scale);
    if (usable) {
        camera = CameraForRect(transform, GetFocusBounds(object), viewport);
        usable = IsUsableCamera(camera);
        if (!usable) camera = Camera();
    }
    if (framed != nullptr) *framed = usable;
    return camera;
}

}  // namespace zavra::viewer
