#pragma once
// Lets any thread ask for path navigation while the navigation system lives
// on the frame thread: each operation only queues a call, and the viewer's
// per-frame Update runs the queued calls there, in queue order, against the
// navigation system attached at that moment. A call queued between two
// updates runs in the second update after it; one queued by a running call
// runs in the next update.
//
// The viewer owns one navigator for its whole life and attaches the
// navigation system of each opened document; the shell and the keyboard
// handling reach it through IAsyncNavigator. Calls still queued when the
// navigator is destroyed are dropped, never run.
//
// Threads: the five request operations from any thread; SetNavigationSystem
// and Update on the frame thread only.

#include "viewer/navigation/AsyncCommandQueue.h"
#include "viewer/navigation/PathPosition.h"

namespace zavra::viewer {

class INavigationSystem;

class IAsyncNavigator {
public:
    virtual void GoToOverview() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual void GoToPath(const PathPosition& position) = 0;
    virtual void GoToPath(int step, int action) = 0;

protected:
    // Not deleted through this interface: the viewer owns the navigator.
    ~IAsyncNavigator() = default;
};

class AsyncNavigator : public IAsyncNavigator {
public:
    AsyncNavigator() = default;
    AsyncNavigator(const AsyncNavigator&) = delete;
    AsyncNavigator& operator=(const AsyncNavigator&) = delete;
    virtual ~AsyncNavigator() = default;

    // Not owned; none detaches. Calls queued before a system is attached
    // run on the system attached when they run.
    void SetNavigationSystem(INavigationSystem* system) { system_ = system; }
    INavigationSystem* GetNavigationSystem() const { return system_; }

    void GoToOverview() override;
    void Next() override;
    void Previous() override;
    void GoToPath(const PathPosition& position) override;
    // The same as GoToPath(PathPosition(step, action)).
    void GoToPath(int step, int action) override;

    // Runs the queued calls that are due (see above). Without an attached
    // system it does nothing and the calls wait for one; a call that
    // detaches the system ends the update.
    void Update();

private:
    INavigationSystem* system_ = nullptr;
    AsyncCommandQueue queue_;
};

}  // namespace zavra::viewer
