#include "viewer/navigation/AsyncNavigator.h"

#include "viewer/navigation/INavigationSystem.h"

namespace zavra::viewer {

// The queued calls hold the navigator, not the system, so they act on the
// system attached when they run.
void AsyncNavigator::GoToOverview() {
    queue_.Push([this] { system_->GoToOverview(); });
}

void AsyncNavigator::Next() {
    queue_.Push([this] { system_->Next(); });
}

void AsyncNavigator::Previous() {
    queue_.Push([this] { system_->Previous(); });
}

void AsyncNavigator::GoToPath(const PathPosition& position) {
    queue_.Push([this, position] { system_->GoToPath(position); });
}

void AsyncNavigator::GoToPath(int step, int action) {
    IAsyncNavigator& self = *this;
    self.GoToPath(PathPosition(step, action));
}

void AsyncNavigator::Update() {
    // A call that detaches the system leaves the calls after it queued.
    AsyncCommandQueue::Command command;
    while (system_ != nullptr && queue_.TryPop(command)) {
        command();
    }
}

}  // namespace zavra::viewer

