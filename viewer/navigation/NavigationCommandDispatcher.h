#pragma once
// How the classic navigation system delivers processed commands to itself:
// a dispatcher that forwards a command to its handlers only when the sender
// is the owner it was given, so no other object can inject commands.
//
// Threads: whichever thread uses the navigation system, one at a time.

#include <utility>
#include <vector>

#include "viewer/navigation/NavigationCommand.h"

namespace zavra::viewer {

class NavigationCommandHandler {
public:
    virtual void HandleCommand(const NavigationCommand& command) = 0;

protected:
    ~NavigationCommandHandler() = default;
};

// Marks an object as a sender of commands.
class NavigationCommandSource {};

class NavigationCommandDispatcher {
public:
    void SetOwner(const NavigationCommandSource* owner) { owner_ = owner; }
    // Replaces the whole list; the handlers are not owned.
    void SetHandlers(std::vector<NavigationCommandHandler*> handlers) { handlers_ = std::move(handlers); }
    // Calls every handler in list order when `sender` is the owner; does
    // nothing for any other sender, or before an owner is set.
    void Notify(const NavigationCommandSource* sender, const NavigationCommand& command) const;

private:
    const NavigationCommandSource* owner_ = nullptr;
    std::vector<NavigationCommandHandler*> handlers_;
};

}  // namespace zavra::viewer
