#include "viewer/navigation/AnimationPlayer.h"

#include <cstddef>
#include <utility>

namespace zavra::viewer {

AnimationPlayer::AnimationPlayer() { cancelled_.max_load_factor(1.0f); }

AnimationPlayer::~AnimationPlayer() = default;

template <typename T>
int32_t AnimationPlayer::Append(const T& animation) {
    ++lastId_;
    animations_.push_back(std::make_unique<detail::AnimationHolder<T>>(lastId_, animation));
    return lastId_;
}

int32_t AnimationPlayer::Add(const TimedAnimation& animation) { return Append(animation); }

int32_t AnimationPlayer::Add(const WaitThenAnimation& animation) { return Append(animation); }

void AnimationPlayer::Cancel(int32_t id) { cancelled_.insert(id); }

bool AnimationPlayer::IsActive(int32_t id) const {
    if (cancelled_.count(id) != 0) {
        return false;
    }
    for (const auto& animation : animations_) {
        if (animation->GetId() == id) {
            return true;
        }
    }
    return false;
}

namespace {

// Keeps the animations for which `keep` answers true in [0, n) and destroys
// the others: a dropped one swaps with the last live one, and the one moved
// into its place is asked next. Animations appended while `keep` runs lie
// past the first `count` and are neither asked nor dropped.
template <typename Keep>
void Sweep(std::vector<std::unique_ptr<detail::AnimationBase>>& animations, Keep keep) {
    const size_t count = animations.size();
    size_t n = count;
    size_t i = 0;
    while (i < n) {
        if (keep(*animations[i])) {
            ++i;
        } else {
            std::swap(animations[i], animations[n - 1]);
            --n;
        }
    }
    animations.erase(animations.begin() + static_cast<std::ptrdiff_t>(n),
                     animations.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

void AnimationPlayer::ApplyCancellations() {
    if (cancelled_.empty()) {
        return;
    }
    Sweep(animations_, [this](const detail::AnimationBase& animation) {
        return cancelled_.count(animation.GetId()) == 0;
    });
}

void AnimationPlayer::Update(float dtMs) {
    ApplyCancellations();
    Sweep(animations_, [dtMs](detail::AnimationBase& animation) { return animation.Update(dtMs); });
}

int AnimationPlayer::GetCount() {
    ApplyCancellations();
    return static_cast<int>(animations_.size());
}

}  // namespace zavra::viewer
