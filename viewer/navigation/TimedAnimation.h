#pragma once
// Small timed effects that the navigation systems play on scene entities:
// an animation function of a progress value in [0, 1], advanced by the frame
// time. A wait does nothing for its duration; an alpha fade moves an
// entity's alpha linearly from one value to another.
//
// Times are milliseconds. Frame thread only.

#include <functional>

namespace zavra::viewer {

class SceneEntity;

class TimedAnimation {
public:
    // Called with the progress after each update; returns true to go on.
    using Function = std::function<bool(float progress)>;

    TimedAnimation(Function function, float durationMs);

    // Advances the progress by dtMs / duration and calls the function with
    // it. Returns the function's answer while the end is not reached, false
    // from the update that reaches it: the function then sees exactly 1.
    // An animation of no duration (0, negative or NaN) ends in its first
    // update, so a fade of 0 ms sets its end value instead of NaN.
    // An empty function throws std::bad_function_call.
    bool Update(float dtMs);

    float GetDuration() const { return duration_; }
    float GetProgress() const { return progress_; }

private:
    Function function_;
    float duration_;
    float progress_ = 0.0f;
};

// Lasts exactly its duration and changes nothing.
TimedAnimation CreateWaitAnimation(float durationMs);

// Sets the entity's alpha to from + (to - from) x progress at each update.
// The entity is not owned and must outlive the animation.
TimedAnimation CreateAlphaFadeAnimation(SceneEntity& entity, float from, float to, float durationMs);

}  // namespace zavra::viewer
