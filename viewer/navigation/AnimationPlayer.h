#pragma once
// Runs the navigation systems' fades and waits, each under an integer id so
// that a running fade can be cancelled when a newer one starts on the same
// object. The systems advance the player once per frame; its count tells
// them whether any effect still runs (the in-flight flag).
//
// Ids start at 1, grow by one per added animation and are never reused; a
// cancelled id stays cancelled for the player's lifetime. The order of the
// running animations changes as animations end (an ending one swaps places
// with the last live one).
//
// Threads: the frame thread only; no locks. An animation function may add
// or cancel animations while the player updates: an added one first runs in
// the next update, a cancelled one is removed in the next update.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "viewer/navigation/AnimationSequence.h"
#include "viewer/navigation/TimedAnimation.h"

namespace zavra::viewer {

namespace detail {

// A running animation as the player holds it, whatever its type.
class AnimationBase {
public:
    virtual ~AnimationBase() = default;
    // True while the animation continues.
    virtual bool Update(float dtMs) = 0;
    int32_t GetId() const { return id_; }

protected:
    explicit AnimationBase(int32_t id) : id_(id) {}

private:
    int32_t id_;
};

template <typename T>
class AnimationHolder : public AnimationBase {
public:
    AnimationHolder(int32_t id, T animation) : AnimationBase(id), animation_(std::move(animation)) {}
    bool Update(float dtMs) override { return animation_.Update(dtMs); }

private:
    T animation_;
};

}  // namespace detail

using WaitThenAnimation = AnimationSequence<TimedAnimation, TimedAnimation>;

class AnimationPlayer {
public:
    AnimationPlayer();
    AnimationPlayer(const AnimationPlayer&) = delete;
    AnimationPlayer& operator=(const AnimationPlayer&) = delete;
    ~AnimationPlayer();

    // Takes a copy of the animation and returns its new id.
    int32_t Add(const TimedAnimation& animation);
    int32_t Add(const WaitThenAnimation& animation);

    // The animation with this id is removed before it updates again; an id
    // that no animation carries changes nothing in the list.
    void Cancel(int32_t id);
    // False once the id is cancelled; otherwise whether an animation with
    // this id is still held.
    bool IsActive(int32_t id) const;

    // Removes the cancelled animations, then updates every other one once;
    // those that end are destroyed.
    void Update(float dtMs);
    // The number of running animations, after removing the cancelled ones.
    int GetCount();

private:
    template <typename T>
    int32_t Append(const T& animation);
    void ApplyCancellations();

    int32_t lastId_ = 0;
    std::vector<std::unique_ptr<detail::AnimationBase>> animations_;
    std::unordered_set<int32_t> cancelled_;
};

}  // namespace zavra::viewer
