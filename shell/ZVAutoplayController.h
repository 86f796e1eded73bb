#pragma once
// Autoplay: a timer that asks its delegate for the next path step every
// `interval` seconds while running, and holds still while a voice-over plays
// (path content): the step after a voice-over comes as soon as it ends, and
// the timer starts over from there.
//
// Main thread only: the timer lives on the main loop's RunLoop. The
// voice-over's begin and end may be reported from any thread with the
// Post... forms, which hand them to the main loop first.

#include <memory>

#include "shell/RunLoop.h"

namespace zavra::shell {

class ZVAutoplayController;

class ZVAutoplayControllerDelegate {
public:
    virtual ~ZVAutoplayControllerDelegate() = default;
    virtual void AutoplayControllerDidFire(ZVAutoplayController& controller) = 0;
};

class ZVAutoplayController {
public:
    explicit ZVAutoplayController(RunLoop& loop);
    ~ZVAutoplayController();
    ZVAutoplayController(const ZVAutoplayController&) = delete;
    ZVAutoplayController& operator=(const ZVAutoplayController&) = delete;

    // Not owned; the delegate outlives the controller or is reset first.
    void SetDelegate(ZVAutoplayControllerDelegate* delegate) { delegate_ = delegate; }

    void Start();
    void Stop();
    double Interval() const { return interval_; }
    // An equal value changes nothing; another one restarts a running timer.
    void SetInterval(double seconds);
    bool IsRunning() const { return running_; }
    bool IsPlayingPathContent() const { return playingPathContent_; }
    bool HasTimer() const { return timer_.IsValid(); }

    void DidBeginPlayingPathContent();
    void DidEndPlayingPathContent();
    // The same, from any thread: run on the main loop's next pass.
    void PostDidBeginPlayingPathContent();
    void PostDidEndPlayingPathContent();

private:
    void Fire();

    RunLoop& loop_;
    ZVAutoplayControllerDelegate* delegate_ = nullptr;
    double interval_ = 0.0;
    bool running_ = false;
    bool playingPathContent_ = false;
    TimerHandle timer_;
    // Lets posted calls find out whether the controller still exists.
    std::shared_ptr<ZVAutoplayController*> self_;
};

}  // namespace zavra::shell
