#pragma once
// Turns the zoom buttons' requests (ZoomIn, ZoomOut) into a plain Zoom
// command about the camera controller's zoom anchor, one step of 1.4 times
// closer or farther than the zoom the controller now aims at, so the smart
// navigator after it can judge the zoom like any other.
//
// The camera controller is not owned and outlives the preprocessor.
// Threads: as NavCmdPreprocessor.

#include "viewer/navigation/NavCmdPreprocessor.h"

namespace zavra::viewer {
class CameraController;
}

namespace zavra::viewer::kolvo {

class ZoomInOutPreprocessor : public NavCmdPreprocessor {
public:
    // How much one button press zooms.
    static constexpr double kZoomFactor = 1.4;

    explicit ZoomInOutPreprocessor(CameraController& camera) : camera_(camera) {}

    // ZoomIn: Zoom to the controller's zoom target divided by the factor on
    // both axes; ZoomOut: multiplied by it. Other commands pass unchanged.
    NavigationCommand Process(const NavigationCommand& command) override;
    std::string GetName() const override { return "ZoomInOutPreprocessor"; }

private:
    CameraController& camera_;
};

}  // namespace zavra::viewer::kolvo
