/*
 * Swaps a Rotate command for an empty None command and returns a copy of any other command.
 */
#include "viewer/navigation/kolvo/RotateFilter.h"

namespace zavra::viewer::kolvo {

NavigationCommand RotateFilter::Process(const NavigationCommand& command) {
    if (command.type == NavigationCommandType::Rotate) {
        return NavigationCommand(NavigationCommandType::None);
    }
    return command;
}

}  // namespace zavra::viewer::kolvo
