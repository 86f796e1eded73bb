#include "viewer/navigation/NavigationCommandDispatcher.h"

namespace zavra::viewer {

void NavigationCommandDispatcher::Notify(const NavigationCommandSource* sender,
                                         const NavigationCommand& command) const {
    if (owner_ == nullptr || sender != owner_) {
        return;
    }
    // A copy: a handler may replace the list while it runs.
    const std::vector<NavigationCommandHandler*> handlers = handlers_;
    for (NavigationCommandHandler* handler : handlers) {
        handler->HandleCommand(command);
    }
}

}  // namespace zavra::viewer
