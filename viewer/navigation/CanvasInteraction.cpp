/*
 * Turns mouse, touch and gesture events into calls on the navigation system. Mouse drags and pan
 * gestures share Press, Drag and EndPan; clicks and taps share ZoomToObjectAt and ClickActionAt.
 * Pan, pinch and rotation each become active only after passing a threshold, and their flags
 * decide which later events count and whether an end event closes a gesture. New zoom sizes and
 * rotation angles are derived from the controller's pending targets rather than from the camera,
 * which may still be catching up.
 */
#include "viewer/navigation/CanvasInteraction.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/INavigationSystem.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/TextView.h"

namespace zavra::viewer {

namespace {

// The wheel zooms by this factor per event: in for a positive delta.
constexpr double kWheelZoomFactor = 1.05;
constexpr float kDegreesPerRadian = 57.29578f;

// The configuration service, or its defaults when none is registered.
std::shared_ptr<ZavraViewerConfig> Config() {
    // The service is looked up at each call, so flyOnSingleTap takes effect as soon as it changes.
    // The thresholds are copied once, in the constructor.
    std::shared_ptr<ZavraViewerConfig> config = ZavraViewerConfig::Get();
    return config != nullptr ? config : std::make_shared<ZavraViewerConfig>();
}

bool FlyOnSingleTap() { return Config()->flyOnSingleTap; }

}  // namespace

CanvasInteraction::CanvasInteraction(Scene& scene, CameraController& controller, INavigationSystem& navigation)
    : scene_(scene), controller_(controller), navigation_(navigation) {
    const std::shared_ptr<ZavraViewerConfig> config = Config();
    dragMinimumDistance_ = static_cast<float>(config->dragMinimumDistance);
    pinchMinimum_ = config->pinchMinimumDistance;
    rotateMinimumAngle_ = config->rotateMinimumAngle;
}

CanvasInteraction::~CanvasInteraction() = default;

bool CanvasInteraction::IsInside(const Pixel& pixel) const {
    const IntRect& v = controller_.GetViewport();
    // The right and bottom edges are excluded: a viewport at x = 0 with width 800 holds the pixels
    // 0 to 799.
    return v.x <= pixel.x && pixel.x < v.x + v.width && v.y <= pixel.y && pixel.y < v.y + v.height;
}

// Converts with the camera of this moment, so during a flight or smoothing the same pixel gives
// another canvas point a frame later.
Vector2d CanvasInteraction::ToCanvas(const Pixel& pixel) const {
    return controller_.ViewportToWorld({static_cast<float>(pixel.x), static_cast<float>(pixel.y)});
}

// Gesture positions arrive as floats and count as whole pixels.
CanvasInteraction::Pixel CanvasInteraction::GesturePixel(const platform::Event& event) {
    return {static_cast<int>(event.gestureX), static_cast<int>(event.gestureY)};
}

CanvasInteraction::Pixel CanvasInteraction::PointerPixel(const platform::Event& event) {
    return {event.mouse.x, event.mouse.y};
}

bool CanvasInteraction::OnMouseDown(const platform::Event& event) { return Press(PointerPixel(event)); }

bool CanvasInteraction::OnMouseUp(const platform::Event& event) {
    // Tested before the position so that a drag released outside the viewport still ends its
    // gesture. It also keeps the release of a drag from acting as a click.
    if (panning_) {
        EndPan();
        return true;
    }
    const Pixel pixel = PointerPixel(event);
    if (!IsInside(pixel)) {
        return false;
    }
    const int clicks = static_cast<int8_t>(event.clicks);
    if (clicks > 0) {
        // With flyOnSingleTap any positive click count flies. Without it only a count of exactly 2
        // does, and 1, 3 or more run the click action.
        if (FlyOnSingleTap() || clicks == 2) {
            ZoomToObjectAt(pixel);
        } else {
            ClickActionAt(pixel);
        }
    }
    return true;
}

bool CanvasInteraction::OnMouseDrag(const platform::Event& event) { return Drag(PointerPixel(event)); }

bool CanvasInteraction::OnMouseWheel(const platform::Event& event) {
    const Pixel pixel = PointerPixel(event);
    if (!IsInside(pixel)) {
        return false;
    }
    // A sideways scroll (a touchpad's or a tilting wheel's) carries no
    // vertical motion; taking it for a zoom out would shrink the view at
    // every sideways swipe.
    if (event.mouse.wheelY == 0) {
        return false;
    }
    // Only the sign of wheelY counts, not its amount. The world size is divided by the factor:
    // 1000 becomes about 952 for a step in and 1050 for a step out, and one step each way cancels
    // out. As the base is the pending target, quick steps add up.
    const double factor = event.mouse.wheelY > 0 ? kWheelZoomFactor : 1.0 / kWheelZoomFactor;
    navigation_.Zoom(ToCanvas(pixel), controller_.GetZoomTarget() / factor);
    return true;
}

bool CanvasInteraction::OnTouchBegin(const platform::Event&) {
    // Only the first finger down begins the gesture and only the last one up ends it. Two fingers
    // take the count through 1, 2, 1, 0 with one BeginGesture and one EndGesture from these two
    // handlers.
    if (touchCount_ == 0) {
        navigation_.BeginGesture();
    }
    ++touchCount_;
    return true;
}

bool CanvasInteraction::OnTouchEnd(const platform::Event&) {
    // An end without its begin (lost by the platform) must not push the
    // count below zero, or no later touch would begin a gesture.
    if (touchCount_ == 0) {
        return true;
    }
    if (--touchCount_ == 0) {
        navigation_.EndGesture();
    }
    return true;
}

bool CanvasInteraction::OnTap(const platform::Event& event) {
    const Pixel pixel = GesturePixel(event);
    if (!IsInside(pixel)) {
        return false;
    }
    if (FlyOnSingleTap()) {
        ZoomToObjectAt(pixel);
    } else {
        ClickActionAt(pixel);
    }
    return true;
}

bool CanvasInteraction::OnDoubleTap(const platform::Event& event) {
    const Pixel pixel = GesturePixel(event);
    if (!IsInside(pixel)) {
        return false;
    }
    ZoomToObjectAt(pixel);
    return true;
}

bool CanvasInteraction::OnPanGesture(const platform::Event& event, int phase) {
    switch (phase) {
        case kGestureBegin:
            return Press(GesturePixel(event));
        case kGestureChange:
            return Drag(GesturePixel(event));
        case kGestureEnd:
            // A pan that never passed the minimum distance began no gesture, so there is none to
            // end and the event is reported as not handled.
            if (!panning_) return false;
            EndPan();
            return true;
        default:
            return pressedInside_;
    }
}

bool CanvasInteraction::OnPinchGesture(const platform::Event& event, int phase) {
    switch (phase) {
        case kGestureBegin:
            pinchInside_ = IsInside(GesturePixel(event));
            if (pinchInside_) {
                // The pinch takes over from a pan. With pressedInside_ cleared, Drag refuses
                // further movement until a new press, so the remaining finger motion does not pan.
                panning_ = false;
                pressedInside_ = false;
            }
            return true;
        case kGestureChange:
            PinchChange(GesturePixel(event), event.scale);
            return true;
        case kGestureEnd:
            // pinching_ is set only once a step has passed the minimum in PinchChange, so a pinch
            // that never zoomed sends no EndGesture from here.
            if (pinching_) {
                pinching_ = false;
                navigation_.EndGesture();
            }
            return true;
        default:
            return true;
    }
}

bool CanvasInteraction::OnRotateGesture(const platform::Event& event, int phase) {
    switch (phase) {
        case kGestureEnd:
            if (!rotating_) return false;
            rotating_ = false;
            navigation_.EndGesture();
            return true;
        case kGestureChange:
            return RotationChange(GesturePixel(event), event.rotation);
        case kGestureBegin:
            // A begin while a rotation is still marked as running means that its end did not
            // arrive; the old gesture is closed before the new one is measured.
            if (rotating_) {
                rotating_ = false;
                navigation_.EndGesture();
            }
            rotateInside_ = IsInside(GesturePixel(event));
            // The target is read, not the camera's rotation. A second turn made while the camera
            // is still catching up thus continues from where the first one was heading.
            rotationStartAngle_ = controller_.GetRotationTarget();
            rotationAccumulated_ = 0.0f;
            return rotateInside_;
        default:
            return false;
    }
}

bool CanvasInteraction::Press(const Pixel& pixel) {
    pressPoint_ = pixel;
    pressedInside_ = IsInside(pixel);
    return pressedInside_;
}

bool CanvasInteraction::Drag(const Pixel& pixel) {
    // A drag counts only if it began inside the viewport; one that enters from outside is left
    // unhandled.
    if (!pressedInside_) {
        return false;
    }
    if (!IsInside(pixel)) {
        // The drag resumes from here when the pointer comes back, without a
        // jump.
        if (panning_) {
            pressPoint_ = pixel;
            panStartCentre_ = controller_.GetCamera().GetCenter();
        }
        return true;
    }
    const Vector2f delta{static_cast<float>(pixel.x - pressPoint_.x), static_cast<float>(pixel.y - pressPoint_.y)};
    if (!panning_) {
        // While a pinch or rotation is active no new pan may start, although the event still
        // counts as handled.
        if (rotating_ || pinching_) {
            return true;
        }
        // Squares are compared, which spares the root, and the distance must be exceeded. With a
        // minimum of 4, a move of (4, 0) gives 16 and waits, while (3, 3) gives 18 and starts the
        // pan. pressPoint_ stays where it was, so the first pan covers the whole way since the
        // press.
        if (delta.x * delta.x + delta.y * delta.y <= dragMinimumDistance_ * dragMinimumDistance_) {
            return true;
        }
        panStartCentre_ = controller_.GetCamera().GetCenter();
        // The flag is raised before BeginGesture and read again after it. If it was cleared during
        // that call, the drag stops here and sends no Pan.
        panning_ = true;
        navigation_.BeginGesture();
        if (!panning_) {
            return true;
        }
    }
    // The target is absolute (the start centre less the whole drag), so
    // repeated drag events accumulate no rounding.
    navigation_.Pan(panStartCentre_ - controller_.ViewportVectorToWorld(delta));
    return true;
}

void CanvasInteraction::EndPan() {
    // Cleared before EndGesture, so the pan already counts as over while the navigation system
    // handles the end.
    panning_ = false;
    navigation_.EndGesture();
}

bool CanvasInteraction::PinchChange(const Pixel& position, float scale) {
    if (!pinchInside_) {
        return false;
    }
    // Each event carries its own step of the pinch.
    if (std::fabs(scale - 1.0f) <= pinchMinimum_) {
        return true;
    }
    // BeginGesture follows on each step that passes the minimum, while the end of the pinch sends
    // one EndGesture, so the calls do not pair up one to one.
    pinching_ = true;
    const Vector2d anchor = ToCanvas(position);
    // A scale above 1 zooms in. Because the base is the pending target, steps multiply: two of 1.1
    // take 1000 to about 826.
    const Vector2d size = controller_.GetZoomTarget() / static_cast<double>(scale);
    navigation_.BeginGesture();
    navigation_.Zoom(anchor, size);
    return true;
}

bool CanvasInteraction::RotationChange(const Pixel& position, float radians) {
    if (!rotateInside_) {
        return false;
    }
    // Each event brings only its own step, so small steps are summed until they pass the minimum.
    // With a minimum of 10 degrees, a step of 0.1 radians gives 5.73 and waits; a second gives
    // 11.46 and starts the rotation. The whole sum is applied, including the part below the
    // minimum.
    rotationAccumulated_ += radians * kDegreesPerRadian;
    if (!rotating_) {
        if (std::fabs(rotationAccumulated_) <= rotateMinimumAngle_) {
            return true;
        }
        rotating_ = true;
        // Rotation takes over from a pan as a pinch does, and a new press is needed before
        // dragging works again.
        panning_ = false;
        pressedInside_ = false;
        navigation_.BeginGesture();
        if (!rotating_) {
            return true;
        }
    }
    navigation_.Rotate(ToCanvas(position), NormalizeDegrees(rotationStartAngle_ + rotationAccumulated_));
    return true;
}

void CanvasInteraction::ZoomToObjectAt(const Pixel& pixel) {
    // A null target means there is nothing to zoom to at this point, and the view then goes to the
    // overview.
    ZObject* target = navigation_.GetZoomTargetAt(ToCanvas(pixel));
    if (target != nullptr) {
        navigation_.FlyToObject(target);
    } else {
        navigation_.GoToOverview();
    }
}

void CanvasInteraction::ClickActionAt(const Pixel& pixel) {
    const Vector2d point = ToCanvas(pixel);
    // The first drawn video, or the first text whose link opens, ends the search. Other objects
    // are passed over, so an image ahead of a video in the list does not keep the click from it.
    for (ZObject* object : scene_.GetZObjectsAt(point.x, point.y)) {
        if (!object->IsDrawn()) {
            continue;
        }
        if (object->GetType() == ZObjectType::Video) {
            // The first click on a video flies to it; only a click while it has the focus plays
            // it.
            if (navigation_.GetFocusObject() == object) {
                navigation_.PlayVideo(object);
            } else {
                navigation_.FlyToObject(object);
            }
            return;
        }
        if (object->GetType() == ZObjectType::Text && OpenLinkAt(*object, point)) {
            return;
        }
    }
}

bool CanvasInteraction::OpenLinkAt(const ZObject& text, const Vector2d& point) const {
    // The cast gives null both for a text without a view and for a view of another class. Each
    // false result lets ClickActionAt go on to the next object.
    const auto* view = dynamic_cast<const TextView*>(text.view);
    if (view == nullptr) {
        return false;
    }
    // GetLinkAt is asked in the text's own coordinates, so the object's placement on the canvas
    // has to be undone first.
    const Vector2d local = text.GetTransform().ApplyInverse(point);
    const std::string link = view->GetLinkAt({static_cast<float>(local.x), static_cast<float>(local.y)});
    if (link.empty()) {
        return false;
    }
    std::shared_ptr<HostInterface> host = HostInterface::Get();
    if (host == nullptr) {
        Log(kLogWarn, kLogTagCore, "CanvasInteraction: no host to open the link '" + link + "'");
        return false;
    }
    // Only web addresses leave the viewer; the text comes from the document.
    return OpenTextLink(*host, link);
}

}  // namespace zavra::viewer
