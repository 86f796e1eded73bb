/*
 * Rewrites the two button commands as Zoom commands sized from the camera's zoom target and passes
 * the rest on.
 */
#include "viewer/navigation/kolvo/ZoomInOutPreprocessor.h"

#include "viewer/navigation/CameraController.h"

namespace zavra::viewer::kolvo {

NavigationCommand ZoomInOutPreprocessor::Process(const NavigationCommand& command) {
    const Vector2d target = camera_.GetZoomTarget();
    switch (command.type) {
        case NavigationCommandType::ZoomIn:
            // A smaller size is closer: a target of 1400 by 700 becomes 1000 by 500, and ZoomOut
            // from there leads back.
            return NavigationCommand::Zoom(camera_.GetZoomAnchor(),
                                           Vector2d(target.x / kZoomFactor, target.y / kZoomFactor));
        case NavigationCommandType::ZoomOut:
            return NavigationCommand::Zoom(camera_.GetZoomAnchor(),
                                           Vector2d(target.x * kZoomFactor, target.y * kZoomFactor));
        default:
            return command;
    }
}

}  // namespace zavra::viewer::kolvo
