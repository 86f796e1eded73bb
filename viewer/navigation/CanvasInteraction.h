#pragma once
// Turns the user's pointer, wheel, touch and gesture input on the canvas
// into navigation: dragging pans, the wheel and pinching zoom about the
// pointer, the rotation gesture turns the view about the fingers, a click on
// a video plays it (or first flies to it), a click on a link in a text opens
// the link, and a double click (or, when configured, a single click) flies
// to the object under the pointer or back to the overview.
//
// The presentation context creates it over the scene, the camera controller
// and the navigation system (none owned; all outlive it) and hands it every
// input event of the canvas. Every request goes through the navigation
// system's operations, so it passes the system's constraints. The drag,
// pinch and rotation thresholds are read once from the viewer configuration;
// "fly on single tap" at each click.
//
// Threads: the frame thread only.

#include "foundation/Vector2.h"
#include "viewer/views/UIResponder.h"

namespace zavra::viewer {

class CameraController;
class INavigationSystem;
class Scene;
class ZObject;

class CanvasInteraction : public UIResponder {
public:
    CanvasInteraction(Scene& scene, CameraController& controller, INavigationSystem& navigation);
    ~CanvasInteraction() override;
    CanvasInteraction(const CanvasInteraction&) = delete;
    CanvasInteraction& operator=(const CanvasInteraction&) = delete;

    // Each returns whether it consumed the event.
    bool OnMouseDown(const platform::Event& event) override;
    bool OnMouseUp(const platform::Event& event) override;
    bool OnMouseDrag(const platform::Event& event) override;
    // One zoom step of 5 % per event, whatever the size of its delta; an
    // event without vertical motion (a sideways scroll) zooms nothing and is
    // not consumed.
    bool OnMouseWheel(const platform::Event& event) override;
    bool OnTouchBegin(const platform::Event& event) override;
    bool OnTouchEnd(const platform::Event& event) override;
    bool OnTap(const platform::Event& event) override;
    bool OnDoubleTap(const platform::Event& event) override;
    bool OnPanGesture(const platform::Event& event, int phase) override;
    bool OnPinchGesture(const platform::Event& event, int phase) override;
    bool OnRotateGesture(const platform::Event& event, int phase) override;

private:
    struct Pixel {
        int x = 0;
        int y = 0;
    };

    static Pixel PointerPixel(const platform::Event& event);
    static Pixel GesturePixel(const platform::Event& event);
    bool IsInside(const Pixel& pixel) const;
    Vector2d ToCanvas(const Pixel& pixel) const;
    bool Press(const Pixel& pixel);
    bool Drag(const Pixel& pixel);
    bool PinchChange(const Pixel& position, float scale);
    bool RotationChange(const Pixel& position, float radians);
    void EndPan();
    void ZoomToObjectAt(const Pixel& pixel);
    void ClickActionAt(const Pixel& pixel);
    // Opens the web link of the text object under the canvas point; false
    // when there is none to open.
    bool OpenLinkAt(const ZObject& text, const Vector2d& point) const;

    Scene& scene_;
    CameraController& controller_;
    INavigationSystem& navigation_;
    bool pressedInside_ = false;
    bool panning_ = false;
    Pixel pressPoint_;
    Vector2d panStartCentre_{0.0, 0.0};
    float dragMinimumDistance_;
    bool pinchInside_ = false;
    bool pinching_ = false;
    float pinchMinimum_;
    bool rotateInside_ = false;
    bool rotating_ = false;
    float rotationStartAngle_ = 0.0f;  // degrees
    float rotationAccumulated_ = 0.0f;  // degrees
    float rotateMinimumAngle_;
    int touchCount_ = 0;
};

}  // namespace zavra::viewer
