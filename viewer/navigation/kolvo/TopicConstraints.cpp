/*
 * Asks the controller for its current topic on each command, so the block follows that topic and
 * no state is kept here.
 */
#include "viewer/navigation/kolvo/TopicConstraints.h"

#include "viewer/navigation/kolvo/INavigationController.h"

namespace zavra::viewer::kolvo {

namespace {

bool IsFreeCameraMove(NavigationCommandType type) {
    switch (type) {
        case NavigationCommandType::Pan:
        case NavigationCommandType::Zoom:
        case NavigationCommandType::Rotate:
        case NavigationCommandType::MoveCamera:
            return true;
        // None lands here too, so a request already dropped stays None either way.
        default:
            return false;
    }
}

}  // namespace

NavigationCommand TopicConstraints::Process(const NavigationCommand& command) {
    if (controller_.GetCurrentTopic() != nullptr && IsFreeCameraMove(command.type)) {
        return NavigationCommand(NavigationCommandType::None);
    }
    return command;
}

}  // namespace zavra::viewer::kolvo
