#include "viewer/navigation/ClassicZoomTarget.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/OrientedRectangle.h"
#include "foundation/Rectangle.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/ContainmentMap.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer {

namespace {

// Objects whose area is below this share of the view's area are small
// enough to zoom to.
constexpr double kThresholdShare = 0.2;

// The object's local width and height scaled into canvas units.
Vector2d ScaledSize(const ZObject& object) {
    const Rectangle bounds = object.GetLocalBounds();
    const double scale = std::fabs(object.GetTransform().scale);
    return {bounds.width * scale, bounds.height * scale};
}

double AreaOf(const ZObject& object) {
    const Vector2d size = ScaledSize(object);
    return size.x * size.y;
}

double ExtentOf(const ZObject& object) {
    const Vector2d size = ScaledSize(object);
    return std::max(size.x, size.y);
}

bool InsideEdgesIncluded(const Rectangle& r, const Vector2d& p) {
    return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

bool IsFrameOrClosedShape(const ZObject& object) { return IsContainerType(object); }

OrientedRectangle OrientedBoundsOf(const ZObject& object) {
    return OrientedRectangle(object.GetLocalBounds(), object.GetTransform());
}

class ZoomTargetQuery {
public:
    ZoomTargetQuery(const ContainmentMap& containment, const Camera& camera)
        : containment_(containment), threshold_(kThresholdShare * camera.width * camera.height) {}

    // Of the object's containers below the threshold, the one of largest
    // extent (the first in set order on a tie); the object itself when none
    // qualifies.
    ZObject* BestContainerBelowThreshold(ZObject* object) const {
        ZObject* best = nullptr;
        double bestExtent = 0.0;
        for (ZObject* container : containment_.GetContainers(object)) {
            if (!(AreaOf(*container) < threshold_)) continue;
            const double extent = ExtentOf(*container);
            if (best == nullptr || extent > bestExtent) {
                best = container;
                bestExtent = extent;
            }
        }
        return best != nullptr ? best : object;
    }

    // The walk over the objects under the point, topmost first.
    ZObject* Visit(const std::vector<ZObject*>& objects, const Vector2d& point) {
        for (ZObject* object : objects) {
            const Vector2d local = object->GetTransform().ApplyInverse(point);
            if (!InsideEdgesIncluded(object->GetLocalBounds(), local)) continue;
            if (object->GetType() == ZObjectType::Group) {
                Compare(object->HasParent() ? object->GetParent() : object);
                continue;
            }
            if (IsHit(*object, local)) {
                ZObject* hit = object->HasParent() ? object->GetParent() : object;
                ZObject* candidate = BestContainerBelowThreshold(hit);
                if (best_ == nullptr || candidate == best_) return candidate;
                // A smaller candidate found earlier wins over one around it.
                if (OrientedBoundsOf(*candidate).ContainsAll(OrientedBoundsOf(*best_))) continue;
                return candidate;
            }
            if (!IsFrameOrClosedShape(*object)) continue;
            if (AreaOf(*object) < threshold_) {
                best_ = BestContainerBelowThreshold(object);
                continue;
            }
            Compare(object);
        }
        return best_;
    }

private:
    static bool IsHit(const ZObject& object, const Vector2d& local) {
        return object.IsDrawn() && object.view != nullptr && object.view->HitTest(local);
    }

    // The smaller object wins; of equal areas the later one.
    void Compare(ZObject* object) {
        if (best_ == nullptr || AreaOf(*object) <= AreaOf(*best_)) best_ = object;
    }

    const ContainmentMap& containment_;
    const double threshold_;
    ZObject* best_ = nullptr;
};

// A click on the object the camera rests on zooms out to its smallest
// container, unless the object stands alone.
ZObject* OneLevelUp(const ContainmentMap& containment, ZObject* focus) {
    if (!focus->HasChildren() && !focus->HasParent() && containment.GetContents(focus).empty()) {
        return focus;
    }
    ZObject* smallest = nullptr;
    double smallestExtent = 0.0;
    for (ZObject* container : containment.GetContainers(focus)) {
        const double extent = ExtentOf(*container);
        if (smallest == nullptr || extent < smallestExtent) {
            smallest = container;
            smallestExtent = extent;
        }
    }
    return smallest != nullptr ? smallest : focus;
}

}  // namespace

ZObject* GetClassicZoomTarget(const Scene& scene, const ContainmentMap& containment, const Camera& camera,
                              const ZObject* focus, const Vector2d& point) {
    const std::vector<ZObject*> objects = scene.GetZObjectsAt(point.x, point.y);
    if (objects.empty()) {
        return nullptr;
    }
    ZObject* result = ZoomTargetQuery(containment, camera).Visit(objects, point);
    if (result == nullptr || result != focus) {
        return result;
    }
    return OneLevelUp(containment, result);
}

}  // namespace zavra::viewer
