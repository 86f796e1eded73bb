#pragma once
// Two timed animations played one after the other as one animation: the
// topic-based navigation waits, then fades. The frame time is split at the
// border between the two, so the second starts exactly where the first ends.
//
// A and B need Update(float dtMs) and GetDuration(). Frame thread only.

#include <algorithm>
#include <utility>

namespace zavra::viewer {

template <typename A, typename B>
class AnimationSequence {
public:
    AnimationSequence(A first, B second) : first_(std::move(first)), second_(std::move(second)) {}

    float GetDuration() const { return first_.GetDuration() + second_.GetDuration(); }

    // Returns true while the total duration is not reached; the inner
    // animations' answers are ignored. A step that ends exactly at the end
    // of the first animation belongs to the first. The update that reaches
    // the total always gives the second animation its turn, so a second
    // animation of no duration (a fade of 0 ms) still sets its end value.
    bool Update(float dtMs) {
        const float firstDuration = first_.GetDuration();
        const float total = GetDuration();
        const float old = elapsed_;
        const float reached = old + dtMs;
        elapsed_ = std::min(reached, total);
        const bool ends = !(reached < total);
        if (old <= firstDuration && (elapsed_ > firstDuration || ends)) {
            first_.Update(firstDuration - old);
            second_.Update(elapsed_ - firstDuration);
        } else if (elapsed_ <= firstDuration) {
            first_.Update(dtMs);
        } else {
            second_.Update(dtMs);
        }
        return !ends;
    }

    const A& GetFirst() const { return first_; }
    const B& GetSecond() const { return second_; }
    float GetElapsed() const { return elapsed_; }

private:
    A first_;
    B second_;
    float elapsed_ = 0.0f;
};

}  // namespace zavra::viewer
