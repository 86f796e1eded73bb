// Timed animations, wait-then-fade sequences, the id-keyed player and the
// per-entity fades. Frame times come from an injected clock (a list of frame
// timestamps); alphas are checked against the closed form of a linear fade
// at the clock's time, which does not depend on how the time was cut into
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "scene/TestEntity.h"
#include "viewer/navigation/AnimationPlayer.h"
#include "viewer/navigation/AnimationSequence.h"
#include "viewer/navigation/EntityFades.h"
#include "viewer/navigation/TimedAnimation.h"

namespace zavra::viewer {
namespace animations_test {

using test::TestEntity;

// Frame times as a host's clock would give them: each Tick moves to the
// next timestamp and returns the milliseconds since the previous one.
class InjectedClock {
public:
    explicit InjectedClock(std::vector<double> timestamps) : timestamps_(std::move(timestamps)) {}
    bool HasNext() const { return next_ < timestamps_.size(); }
    float Tick() {
        // There is no bounds check here, so a loop must ask HasNext first; reading past the last
        // timestamp is undefined behaviour.
        const double now = timestamps_[next_++];
        // The difference is taken in double and narrowed afterwards, so rounding touches one step
        // and does not build up in last_. With {16.67, 33.33} the steps are 16.67 and 16.66.
        const float dt = static_cast<float>(now - last_);
        last_ = now;
        return dt;
    }
    double Now() const { return last_; }

private:
    std::vector<double> timestamps_;
    size_t next_ = 0;
    // Starting at 0 makes the first timestamp itself the first step: a list that begins with 0
    // gives a first frame of 0 ms, which some wait-then-fade cases use.
    double last_ = 0.0;
};

// The alpha of a linear fade `from` -> `to` that starts after `delay` and
// lasts `duration`, at time t.
// A fade of no duration jumps to `to` once its delay is over.
double FadeAt(double t, double delay, double duration, double from, double to) {
    // This case must come before the next line. With delay 0 and duration 0 at t = 0 the answer is
    // `to`, while the test t <= delay would return `from`. It also keeps the division below from
    // becoming 0 / 0.
    if (duration <= 0) return t >= delay ? to : from;
    if (t <= delay) return from;
    // Capping at 1 holds the end value once the fade is over: from 0.3 to 0.8 over 100 ms gives
    // 0.55 at t = 50 and 0.8 at t = 150.
    return from + (to - from) * std::min(1.0, (t - delay) / duration);
}

// A timed animation that records each progress it is given.
TimedAnimation Recording(std::vector<float>& seen, float duration, bool goOn = true) {
    // The function keeps a reference to `seen`, so that vector must outlive the animation. With
    // goOn false it asks to stop at its first update.
    return TimedAnimation(
        [&seen, goOn](float progress) {
            seen.push_back(progress);
            return goOn;
        },
        duration);
}

TEST(TimedAnimation, ProgressGrowsByTheStepAndEndsExactlyAtOne) {
    struct Case {
        const char* name;
        float duration;
        std::vector<float> steps;
        std::vector<float> progress;
        std::vector<bool> results;
    };
    // Progress is the summed time over the duration, capped at 1: steps of 100 and 1000 in 400 ms
    // give 0.25 and then 1, not 2.75. The fractions are exact in binary, so the vectors are
    // compared without a tolerance.
    const std::vector<Case> cases = {
        {"four even steps", 400, {100, 100, 100, 100}, {0.25f, 0.5f, 0.75f, 1.0f}, {true, true, true, false}},
        {"a step past the end", 400, {100, 1000}, {0.25f, 1.0f}, {true, false}},
        {"one step of the whole duration", 250, {250}, {1.0f}, {false}},
        {"a zero step changes nothing", 200, {0, 100, 0}, {0.0f, 0.5f, 0.5f}, {true, true, true}},
        // No duration: the first update ends it at 1 (never 0 / 0).
        {"zero duration, zero step", 0, {0}, {1.0f}, {false}},
        {"zero duration, a frame", 0, {16}, {1.0f}, {false}},
        {"negative duration", -5, {16}, {1.0f}, {false}},
        {"NaN duration", NAN, {16}, {1.0f}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> seen;
        TimedAnimation animation = Recording(seen, c.duration);
        std::vector<bool> results;
        for (float step : c.steps) results.push_back(animation.Update(step));
        EXPECT_EQ(seen, c.progress);
        EXPECT_EQ(results, c.results);
    }
}

TEST(TimedAnimation, TheFunctionCanStopItEarlyButNotProlongIt) {
    std::vector<float> seen;
    TimedAnimation stopping = Recording(seen, 400, false);
    // 100 of 400 ms leaves time to run, so this false comes from the function's own answer. The
    // progress is still recorded, because the function has to be called before it can answer.
    EXPECT_FALSE(stopping.Update(100));
    EXPECT_EQ(seen, std::vector<float>{0.25f});

    TimedAnimation empty(TimedAnimation::Function(), 100);
    EXPECT_THROW(empty.Update(10), std::bad_function_call);
}

TEST(TimedAnimation, WaitLastsItsDurationAndFadeFollowsTheClosedForm) {
    TimedAnimation wait = CreateWaitAnimation(300);
    EXPECT_TRUE(wait.Update(299));
    EXPECT_FALSE(wait.Update(1));

    struct Case {
        const char* name;
        float from, to, duration;
        std::vector<double> frames;
    };
    // Each list needs a last frame at or after the duration (516.6 for 500, 280 for 280, 150 for
    // 100), otherwise the fade would still be running when the frames end.
    const std::vector<Case> cases = {
        {"fade in, 60 Hz", 0, 1, 500, {16.67, 33.33, 50, 66.67, 250, 499.9, 516.6}},
        {"fade out, uneven frames", 1, 0, 280, {7, 40, 41, 200, 279, 280}},
        {"partial fade", 0.3f, 0.8f, 100, {1, 2, 50, 99, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEntity entity(SceneEntity::kViewerObject, 10, 10);
        entity.alpha = c.from;
        TimedAnimation fade = CreateAlphaFadeAnimation(entity, c.from, c.to, c.duration);
        InjectedClock clock(c.frames);
        bool running = true;
        while (clock.HasNext() && running) {
            running = fade.Update(clock.Tick());
            EXPECT_NEAR(entity.alpha, FadeAt(clock.Now(), 0, c.duration, c.from, c.to), 1e-5) << clock.Now();
        }
        EXPECT_FALSE(running);
        EXPECT_EQ(entity.alpha, c.to) << "the last update lands exactly on the end value";
    }
}

TEST(AnimationSequence, SplitsTheFrameAtTheBorderBetweenItsAnimations) {
    struct Case {
        const char* name;
        float first, second;
        std::vector<float> steps;
        std::vector<float> firstSeen, secondSeen;
        std::vector<bool> results;
    };
    // With 300 then 200 ms and steps of 250, the second step first gives the wait the 50 ms it
    // still needs, then hands the other 200 to the second animation, which reaches 200 / 200 = 1
    // and ends the sequence. When a step ends exactly on the border, the second animation is not
    // called yet, and the first gets one more update at 1 in the next step, hence its two entries
    // of 1.
    const std::vector<Case> cases = {
        {"wait 300 then 200, steps of 250", 300, 200, {250, 250},
         {250.f / 300, 1.0f}, {1.0f}, {true, false}},
        {"a step ending exactly at the border belongs to the first", 300, 200, {300, 100},
         {1.0f, 1.0f}, {0.5f}, {true, true}},
        {"wait of 0, first frame of 0 ms", 0, 280, {0, 140, 140},
         {1.0f, 1.0f}, {0.5f, 1.0f}, {true, true, false}},
        {"wait of 0, first frame 70 ms", 0, 280, {70}, {1.0f}, {0.25f}, {true}},
        // A fade of 0 ms after the wait still runs once, in the update that
        // ends the sequence, so its end value is set.
        {"wait and fade of 0 ms, frame of 0 ms", 0, 0, {0}, {1.0f}, {1.0f}, {false}},
        {"fade of 0 ms after a wait", 100, 0, {60, 60}, {0.6f, 1.0f}, {1.0f}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> firstSeen, secondSeen;
        AnimationSequence<TimedAnimation, TimedAnimation> sequence(Recording(firstSeen, c.first),
                                                                   Recording(secondSeen, c.second));
        EXPECT_EQ(sequence.GetDuration(), c.first + c.second);
        std::vector<bool> results;
        for (float step : c.steps) results.push_back(sequence.Update(step));
        EXPECT_EQ(results, c.results);
        // The lengths are asserted first because the loops index both vectors with the same i.
        // They also pin how often each animation was called.
        ASSERT_EQ(firstSeen.size(), c.firstSeen.size());
        for (size_t i = 0; i < firstSeen.size(); ++i) EXPECT_FLOAT_EQ(firstSeen[i], c.firstSeen[i]) << i;
        ASSERT_EQ(secondSeen.size(), c.secondSeen.size());
        for (size_t i = 0; i < secondSeen.size(); ++i) EXPECT_FLOAT_EQ(secondSeen[i], c.secondSeen[i]) << i;
    }
}

// Ids, cancellation and the order in which the player updates.
class PlayerOrder : public ::testing::Test {
protected:
    // An animation named `name` that records each of its updates and ends
    // after `updates` of them.
    TimedAnimation Named(const std::string& name, int updates) {
        // At 10 ms per frame the animation ends on its update number `updates`: Named("2", 3)
        // lasts 30 ms and ends in the third Update(10). The function returns true each time, so
        // the duration alone ends it.
        return TimedAnimation(
            [this, name](float) {
                log.push_back(name);
                return true;
            },
            static_cast<float>(updates) * 10.0f);
    }
    AnimationPlayer player;
    std::vector<std::string> log;
};

TEST_F(PlayerOrder, IdsStartAtOneAndAreNeverReused) {
    EXPECT_EQ(player.Add(Named("a", 1)), 1);
    EXPECT_EQ(player.Add(Named("b", 1)), 2);
    // Both last 10 ms and end here, leaving the player empty. The next id is still 3, and a
    // sequence draws from the same counter as a plain animation.
    player.Update(10);
    EXPECT_EQ(player.GetCount(), 0);
    EXPECT_FALSE(player.IsActive(1));
    EXPECT_EQ(player.Add(WaitThenAnimation(CreateWaitAnimation(5), Named("c", 1))), 3);
    EXPECT_TRUE(player.IsActive(3));
}

TEST_F(PlayerOrder, AnEndedAnimationSwapsWithTheLastOne) {
    player.Add(Named("1", 1));
    player.Add(Named("2", 3));
    player.Add(Named("3", 3));
    // "1" ends in the first slot, "3" moves there from the end, and the player looks at that slot
    // again before going on to "2". Stepping on after the swap would cost "3" its update in this
    // frame.
    player.Update(10);
    EXPECT_EQ(log, (std::vector<std::string>{"1", "3", "2"})) << "3 moved into 1's place is updated next";
    log.clear();
    player.Update(10);
    EXPECT_EQ(log, (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(player.GetCount(), 2);
}

TEST_F(PlayerOrder, ACancelledAnimationNeverUpdatesAgain) {
    const int32_t a = player.Add(Named("a", 5));
    const int32_t b = player.Add(Named("b", 5));
    const int32_t c = player.Add(Named("c", 5));
    player.Update(10);
    log.clear();
    player.Cancel(b);
    EXPECT_FALSE(player.IsActive(b)) << "inactive from the moment of cancelling";
    EXPECT_TRUE(player.IsActive(a));
    player.Cancel(999);  // no animation carries it
    EXPECT_EQ(player.GetCount(), 2);
    player.Update(10);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(player.IsActive(c));
    EXPECT_FALSE(player.IsActive(999));
}

TEST_F(PlayerOrder, AnimationsAddedOrCancelledWhileUpdatingWaitForTheNextUpdate) {
    // The lambda takes this by reference, because the id is known only once the adder has been
    // added. The adder goes in first so that it cancels the victim before the victim's turn.
    int32_t victim = 0;
    player.Add(TimedAnimation(
        [this, &victim](float) {
            log.push_back("adder");
            player.Add(Named("late", 1));
            player.Cancel(victim);
            return false;
        },
        100));
    victim = player.Add(Named("victim", 5));
    // The adder cancels the victim, yet the victim still has its turn in this pass, and "late" has
    // to wait. In the next pass the adder has ended itself, the victim is gone and "late" uses up
    // its 10 ms, so the count drops to 0.
    player.Update(10);
    EXPECT_EQ(log, (std::vector<std::string>{"adder", "victim"}));
    log.clear();
    player.Update(10);
    EXPECT_EQ(log, (std::vector<std::string>{"late"}));
    EXPECT_EQ(player.GetCount(), 0);
}

// Per-entity fades under the injected clock: a newer fade or an alpha set at
// once is never overwritten by an older fade.
TEST(EntityFades, ANewerFadeReplacesTheRunningOne) {
    TestEntity entity(SceneEntity::kViewerObject, 10, 10);
    entity.alpha = 0.0f;
    EntityFades fades;
    const int32_t first = fades.FadeTo(entity, 1.0f, 400);
    InjectedClock clock({16, 100, 200, 216, 300, 1000, 2000});
    fades.Update(clock.Tick());
    fades.Update(clock.Tick());
    fades.Update(clock.Tick());
    EXPECT_NEAR(entity.alpha, FadeAt(200, 0, 400, 0, 1), 1e-5);

    // Fade back out from where the first fade got to.
    const float reached = entity.alpha;
    const int32_t second = fades.FadeTo(entity, 0.0f, 300);
    EXPECT_NE(first, second);
    EXPECT_EQ(fades.GetFadeId(entity), second);
    // The first fade would have reached 1 at time 400, so the frames at 1000 and 2000 would show
    // it if it were still writing.
    while (clock.HasNext()) {
        fades.Update(clock.Tick());
        // The second fade began at 200 on the clock, from an alpha of about 0.5. At 216 it is 16
        // ms in, so the alpha is 0.5 * (1 - 16 / 300), about 0.473.
        EXPECT_NEAR(entity.alpha, FadeAt(clock.Now() - 200, 0, 300, reached, 0), 1e-5) << clock.Now();
    }
    EXPECT_EQ(entity.alpha, 0.0f);
    EXPECT_EQ(fades.GetCount(), 0);
    EXPECT_FALSE(fades.IsFading(entity));
}

TEST(EntityFades, AnAlphaSetAtOnceLeavesNoFadeRunning) {
    struct Case {
        const char* name;
        bool waitFirst;
        float delay;
    };
    const std::vector<Case> cases = {
        {"during a fade", false, 0},
        {"during the wait before a fade", true, 150},
        {"during a fade after a wait of 0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEntity entity(SceneEntity::kViewerObject, 10, 10);
        TestEntity other(SceneEntity::kViewerObject, 10, 10);
        entity.alpha = 0.0f;
        other.alpha = 0.0f;
        EntityFades fades;
        if (c.waitFirst) {
            fades.FadeAfter(entity, c.delay, 1.0f, 300);
        } else {
            fades.FadeTo(entity, 1.0f, 300);
        }
        fades.FadeTo(other, 1.0f, 300);
        // After 50 ms the cases stand a sixth into the fade, a third into the wait, and a sixth
        // into the fade behind the empty wait.
        fades.Update(50);
        fades.SetAlpha(entity, 0.25f);
        EXPECT_FALSE(fades.IsFading(entity));
        EXPECT_EQ(fades.GetCount(), 1) << "only the other entity's fade is left";
        // This clock starts at 0 again, so its times lag 50 ms behind the fades: at 300 the other
        // fade has had 350 ms and is past its end.
        InjectedClock clock({66, 116, 300, 500, 900});
        while (clock.HasNext()) {
            fades.Update(clock.Tick());
            EXPECT_EQ(entity.alpha, 0.25f) << clock.Now();
        }
        EXPECT_EQ(other.alpha, 1.0f);
    }
}

TEST(EntityFades, AWaitThenFadeHoldsTheAlphaThenFollowsTheClosedForm) {
    struct Case {
        const char* name;
        float delay, duration, from, to;
        std::vector<double> frames;
    };
    // Each list ends at or after delay + duration, which the count check after the loop needs: 366
    // for 150 + 200. In the page fade, frame 260 is 110 ms into 200, so the alpha is 0.55.
    const std::vector<Case> cases = {
        {"page fade", 150, 200, 0, 1, {0, 16.7, 100, 149.9, 150, 151, 260, 349, 350, 366}},
        {"topic flight", 450, 300, 1, 0, {33, 449, 451, 700, 760}},
        {"wait of 0, first frame of 0 ms", 0, 280, 0, 1, {0, 16, 140, 279, 300}},
        {"wait and fade of 0 ms", 0, 0, 1, 0, {0}},
        {"fade of 0 ms after a wait", 225, 0, 0, 1, {100, 224, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEntity entity(SceneEntity::kViewerObject, 10, 10);
        entity.alpha = c.from;
        EntityFades fades;
        fades.FadeAfter(entity, c.delay, c.to, c.duration);
        InjectedClock clock(c.frames);
        while (clock.HasNext()) {
            fades.Update(clock.Tick());
            EXPECT_NEAR(entity.alpha, FadeAt(clock.Now(), c.delay, c.duration, c.from, c.to), 1e-5)
                << clock.Now();
            EXPECT_FALSE(std::isnan(entity.alpha));
        }
        EXPECT_EQ(fades.GetCount(), 0);
        EXPECT_EQ(entity.alpha, c.to);
    }
}

TEST(EntityFades, CancelKeepsTheAlphaReached) {
    TestEntity entity(SceneEntity::kViewerObject, 10, 10);
    entity.alpha = 1.0f;
    EntityFades fades;
    fades.FadeTo(entity, 0.0f, 100);
    fades.Update(40);
    fades.Cancel(entity);
    // 40 of 100 ms took the alpha from 1 to 0.6. Had the fade survived the cancel, this update
    // would carry it to 0.
    fades.Update(100);
    EXPECT_FLOAT_EQ(entity.alpha, 0.6f);
    EXPECT_EQ(fades.GetFadeId(entity), 0);
    fades.Cancel(entity);  // nothing runs: no effect
    EXPECT_EQ(fades.GetCount(), 0);
}

}  // namespace animations_test
}  // namespace zavra::viewer
