#include "viewer/navigation/TimedAnimation.h"

#include <utility>

#include "viewer/scene/SceneEntity.h"

namespace zavra::viewer {

TimedAnimation::TimedAnimation(Function function, float durationMs)
    : function_(std::move(function)), duration_(durationMs) {}

bool TimedAnimation::Update(float dtMs) {
    // Written so that a zero or NaN duration, and a NaN step, land on the end
    // rather than on a NaN progress.
    const float p = duration_ > 0.0f ? dtMs / duration_ + progress_ : 1.0f;
    const bool ended = !(p < 1.0f);
    progress_ = ended ? 1.0f : p;
    const bool goOn = function_(progress_);
    return !ended && goOn;
}

TimedAnimation CreateWaitAnimation(float durationMs) {
    return TimedAnimation([](float) { return true; }, durationMs);
}

TimedAnimation CreateAlphaFadeAnimation(SceneEntity& entity, float from, float to, float durationMs) {
    SceneEntity* target = &entity;
    return TimedAnimation(
        [target, from, to](float progress) {
            target->alpha = from + (to - from) * progress;
            return true;
        },
        durationMs);
}

}  // namespace zavra::viewer
