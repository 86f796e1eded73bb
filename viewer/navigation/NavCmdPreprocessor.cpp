/*
 * Runs a copy of the command through the chain; an empty chain returns it unchanged, and None as
 * input still reaches the first preprocessor.
 */
#include "viewer/navigation/NavCmdPreprocessor.h"

namespace zavra::viewer {

NavigationCommand PreprocessCommand(const std::vector<NavCmdPreprocessor*>& chain, const NavigationCommand& command) {
    NavigationCommand current = command;
    for (NavCmdPreprocessor* preprocessor : chain) {
        current = preprocessor->Process(current);
        if (current.type == NavigationCommandType::None) {
            break;
        }
    }
    return current;
}

}  // namespace zavra::viewer
