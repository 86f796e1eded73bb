/*
 * Random operations run against both the real timelines with their session and a plain reference
 * model, and error text, clock, staging state and reads are compared after each step. The model
 * keeps frames as half-open ranges and finds one by linear scan, so it can judge both the timing
 * rules and the lookup of the real code. A second test builds timelines of chosen sizes and checks
 * the lookup alone. The remaining tests pin single situations with literal numbers: refusals,
 * restaging, closing, flushing and recording a value taken from the same timeline. All of them
 * rest on one clock rule: a new head first commits pending stages for one tick, then takes a tick
 * of its own, while staging writes at the next time and leaves the clock alone.
 */
#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XTypeRecord.h"

#include "tests/zdom2/runtime/SessionTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2 {
namespace timeline_test {

using test_support::AdvanceTo;
using test_support::ErrorOf;

shared_ptr<XTypeRecord> Int(int v)
{
    return shared_ptr<XTypeRecord>(new XIntRecord(v));
}

// The int a record holds, or -999 for any other record.
int ValueOf(const shared_ptr<XTypeRecord>& r)
{
    // The null test and the tag test must both come before the cast. The random values lie in
    // 0..999, so -999 can't be mistaken for one of them.
    return r && r->GetTag() == XTypeTag::INT ? static_cast<const XIntRecord&>(*r).value : -999;
}

// "v<value>" or "!<error text>": one comparable outcome per read.
std::string Read(const RecordTimeline& tl, int t)
{
    // Just std::runtime_error becomes text. Any other exception, such as std::bad_function_call,
    // leaves this function and fails the test instead of being compared as an outcome.
    try {
        return "v" + std::to_string(ValueOf(tl.Get(Time(t))));
    } catch (const std::runtime_error& e) {
        return std::string("!") + e.what();
    }
}

// The model never invokes change callbacks; invoking this empty one would
// throw std::bad_function_call and fail the step that did it. (A callback
// with a target needs the document's patch class, which this layer leaves
// incomplete.)
const ChangePatchFunction kMustNotRun;

// ---------------------------------------------------------------------------
// The reference model: frames as (start, end, value), read by a linear scan,
// with the clock and the pending stages kept beside them.

struct ModelFrame {
    // A frame covers start <= t < end. Closing a timeline at its last start gives start == end, a
    // frame that covers no time at all.
    int start;
    int end; // -1 open
    int value;
};

// Frames of one timeline stay in time order and touch: each frame ends where the next one starts,
// and an end of -1 can occur on the last frame alone. Reading relies on this, since a time that no
// frame covers must then lie before the first start or at or after the last end.
struct Model {
    int time = 0;
    std::map<int, int> pending; // zdomId -> staging count, only its presence matters
    // Indexed by zdomId, which the random test hands out in order of creation. An inner vector
    // starts with one frame and never shrinks, so front() and back() are valid.
    std::vector<std::vector<ModelFrame>> timelines;

    // Static and given its frames, so that the bisection test can use it without a clock or
    // stages.
    static std::string Read(const std::vector<ModelFrame>& frames, int t)
    {
        const ModelFrame& last = frames.back();
        // -1 stands for Time::NOW and has to be handled before the scan, because as a plain number
        // it would lie before the first start. NOW means the last frame, even a staged one that
        // starts after the clock. For a last end of 12 the message names 11, the last time still
        // covered.
        if (t == -1) {
            if (last.end == -1)
                return "v" + std::to_string(last.value);
            return "!Queried time was Time::NOW, but object is not alive there. Last active time was " +
                   std::to_string(last.end - 1);
        }
        // With frames (5, 8, 1) and (8, -1, 2), time 7 gives v1 and time 8 gives v2. An empty
        // frame (8, 8) matches nothing, so time 8 falls through to the closed message below.
        for (const ModelFrame& f : frames)
            if (f.start <= t && (f.end == -1 || t < f.end))
                return "v" + std::to_string(f.value);
        if (t < frames.front().start)
            return "!Timeline is not active at queried time. First active time: " +
                   std::to_string(frames.front().start) + ", however queried time is " + std::to_string(t);
        return "!Timeline is closed at queried time. Last active time: " + std::to_string(last.end - 1) +
               ", however queried time is " + std::to_string(t);
    }

    // Both refusals come before any change, so a refused call leaves clock, stages and frames as
    // they were. The empty string returned on success is what ErrorOf yields when nothing is
    // thrown.
    std::string NewHead(int id, int value)
    {
        auto& frames = timelines[static_cast<size_t>(id)];
        if (frames.back().end != -1)
            return "NewHeadState() called with frozen timeline";
        // The start is compared with the clock before the flush below. A staged timeline starts at
        // time + 1 and is therefore refused, although the flush would have brought the clock level
        // with it.
        if (frames.back().start > time)
            return "NewHeadState() called with out of sync timeline";
        // Pending stages of any timeline are committed first and cost one tick. From time 7 the
        // new head lands at 8 with nothing pending, and at 9 with a stage pending.
        if (!pending.empty()) {
            pending.clear();
            ++time;
        }
        ++time;
        frames.back().end = time;
        frames.push_back({time, -1, value});
        return "";
    }

    // Writes at time + 1 without moving the clock, so several timelines can be staged for the same
    // coming tick.
    std::string Stage(int id, int value)
    {
        auto& frames = timelines[static_cast<size_t>(id)];
        if (frames.back().end != -1)
            return "TransientStage() called with frozen timeline";
        // A frame that already starts at the next time is overwritten, not followed by another.
        // That is the restaging case, but it also covers a timeline that was created at time + 1
        // and has just its first frame.
        if (frames.back().start == time + 1) {
            frames.back().value = value;
        } else if (frames.back().start > time) {
            return "TransientStage() called with out of sync timeline";
        } else {
            frames.back().end = time + 1;
            frames.push_back({time + 1, -1, value});
        }
        pending[id] = 1;
        return "";
    }

    // The clock plays no part: the end may lie in the future, and a stage pending for this
    // timeline stays pending. Being closed is tested first, so a second close reports the earlier
    // end even if its own time is also too small.
    std::string Close(int id, int t)
    {
        auto& last = timelines[static_cast<size_t>(id)].back();
        if (last.end != -1)
            return "Tried to close timeline at " + std::to_string(t) + ", however it was already closed at " +
                   std::to_string(last.end);
        // Strictly less: closing exactly at the last start is accepted and leaves an empty frame.
        if (t < last.start)
            return "Tried to close timeline at " + std::to_string(t) + ", however last frame started at " +
                   std::to_string(last.start);
        last.end = t;
        return "";
    }

    // One tick commits all the stages together, however many there are. With none pending the
    // clock stays where it is.
    void Flush()
    {
        if (!pending.empty()) {
            pending.clear();
            ++time;
        }
    }
};

TEST(TimelineModelTest, RandomOperationsReadLikeTheReferenceModel)
{
    // The fixed seed and plain modulo give the same operations on each run and each standard
    // library, which the distribution classes don't promise. The generator lives outside the loop,
    // so the rounds differ from one another.
    std::mt19937 random(20261213);
    for (int round = 0; round < 20; ++round) {
        SessionImpl session;
        Model model;
        std::vector<shared_ptr<RecordTimeline>> timelines;
        auto addTimeline = [&](int value) {
            // New timelines start where a live insert puts them: at the next time,
            // or at the current one as a session does when it is built.
            const int start = (random() % 2 == 0) ? model.time : session.GetNextTime().Value();
            // The size before the push is the new index in both vectors, so one id addresses the
            // real timeline and its model.
            const int id = static_cast<int>(timelines.size());
            timelines.push_back(zdom2::make_shared<RecordTimeline>(Time(start), Int(value), id));
            model.timelines.push_back({{start, -1, value}});
        };
        // Two timelines to begin with: the modulo below never divides by zero, and a stage on one
        // can meet a new head on the other from the first steps on.
        addTimeline(0);
        addTimeline(1);
        for (int step = 0; step < 120; ++step) {
            const int id = static_cast<int>(random() % timelines.size());
            const int value = static_cast<int>(random() % 1000);
            std::string actual, expected, what;
            // Out of ten draws, three are new heads, three are stages, one is a close, two are
            // flushes and one adds a timeline.
            switch (random() % 10) {
            case 0:
            case 1:
            case 2:
                what = "NewHeadState";
                actual = ErrorOf([&] { NewHeadState(&session, *timelines[static_cast<size_t>(id)], Int(value), kMustNotRun); });
                expected = model.NewHead(id, value);
                break;
            case 3:
            case 4:
            case 5:
                what = "TransientStage";
                actual = ErrorOf([&] { TransientStage(&session, *timelines[static_cast<size_t>(id)], Int(value), kMustNotRun); });
                expected = model.Stage(id, value);
                break;
            case 6: {
                // Gives start - 1 to start + 2: one time that is refused, the one that leaves an
                // empty frame, and two ordinary ends.
                const int t = model.timelines[static_cast<size_t>(id)].back().start - 1 + static_cast<int>(random() % 4);
                what = "Close at " + std::to_string(t);
                actual = ErrorOf([&] { timelines[static_cast<size_t>(id)]->Close(Time(t)); });
                expected = model.Close(id, t);
                break;
            }
            case 7:
            case 8:
                what = "Flush";
                // Flushing and adding leave both texts empty, so for them the first comparison
                // below passes trivially and the clock and the reads do the checking.
                session.FlushTransientStages();
                model.Flush();
                break;
            default:
                what = "add";
                addTimeline(value);
                break;
            }
            // ASSERT stops at the first difference, since after it the two sides would drift apart
            // and later messages would mislead.
            ASSERT_EQ(actual, expected) << "round " << round << " step " << step << " " << what;
            ASSERT_EQ(session.GetTime().Value(), model.time) << "step " << step << " " << what;
            ASSERT_EQ(session.HasTransientStages(), !model.pending.empty());
            ASSERT_EQ(session.GetNextTime().Value(), model.time + (model.pending.empty() ? 1 : 2));
            // All timelines are read again after each step, so a change that disturbed a different
            // timeline shows up too. The range takes in NOW at -1, negative times that aren't NOW,
            // and staged frames at time + 1.
            for (size_t i = 0; i < timelines.size(); ++i)
                for (int t = -3; t <= model.time + 3; ++t)
                    ASSERT_EQ(Read(*timelines[i], t), Model::Read(model.timelines[i], t))
                        << "round " << round << " step " << step << " after " << what << ", timeline " << i
                        << " at " << t;
        }
    }
}

// Every time in and around the range of n frames reads the frame a linear
// scan finds, for sizes around the powers of two, open and closed.
TEST(TimelineModelTest, BisectionFindsTheFrameOfEveryTime)
{
    std::vector<int> sizes = {1, 2, 3};
    // k = 2 adds 3, 4 and 5, and k = 7 adds 127, 128 and 129.
    for (int k = 2; k <= 7; ++k)
        for (int d : {-1, 0, 1})
            sizes.push_back((1 << k) + d);
    for (const int n : sizes) {
        for (const bool closed : {false, true}) {
            SessionImpl session;
            AdvanceTo(session, 2);
            // Starting at 2 leaves times 0 and 1 in front of the first frame, where a lookup must
            // refuse.
            RecordTimeline tl(Time(2), Int(0), 7);
            std::vector<ModelFrame> model{{2, -1, 0}};
            for (int i = 1; i < n; ++i) {
                // Gaps of one or two times between heads.
                if (i % 3 == 0)
                    AdvanceTo(session, session.GetTime().Value() + 1);
                // Heads land at 3 and 4; at i = 3 the clock first goes to 5 and the head lands at
                // 6, so the frame from 4 covers two times.
                NewHeadState(&session, tl, Int(i), kMustNotRun);
                // The model takes its times from the session here, so this test judges lookup and
                // not the timing of heads.
                model.back().end = session.GetTime().Value();
                model.push_back({session.GetTime().Value(), -1, i});
            }
            if (closed) {
                const int end = session.GetTime().Value() + 2;
                tl.Close(Time(end));
                model.back().end = end;
            }
            ASSERT_EQ(tl.frames.size(), static_cast<size_t>(n));
            // A closed timeline ends at time + 2, so the last three times read lie at or past its
            // end.
            for (int t = -3; t <= session.GetTime().Value() + 4; ++t)
                ASSERT_EQ(Read(tl, t), Model::Read(model, t)) << n << " frames, closed " << closed << ", t " << t;
        }
    }
}

// ---------------------------------------------------------------------------
// The documented cases, each from a fixed starting state.

struct Case {
    const char* name;
    std::function<void(SessionImpl&, RecordTimeline&)> run; // may throw
    const char* error;                                       // "" when run succeeds
    // The clock after run, whether it succeeded or threw. The reads are also made after a failure
    // and show what a refused call left behind.
    int sessionTime;
    std::vector<std::pair<int, std::string>> reads; // time -> Read outcome
};

TEST(TimelineTest, DocumentedCases)
{
    const std::string notActive4 =
        "!Timeline is not active at queried time. First active time: 5, however queried time is 4";
    const std::vector<Case> cases = {
        {"fresh timeline at 5", [](SessionImpl&, RecordTimeline&) {}, "", 7,
         {{-1, "v1"}, {5, "v1"}, {1000, "v1"}, {4, notActive4}, {-2,
          "!Timeline is not active at queried time. First active time: 5, however queried time is -2"}}},
        {"new head at session time 7", [](SessionImpl& s, RecordTimeline& tl) { NewHeadState(&s, tl, Int(2), kMustNotRun); },
         "", 8, {{7, "v1"}, {8, "v2"}, {-1, "v2"}, {5, "v1"}}},
        {"stage then read", [](SessionImpl& s, RecordTimeline& tl) { TransientStage(&s, tl, Int(2), kMustNotRun); },
         "", 7, {{7, "v1"}, {8, "v2"}, {-1, "v2"}}},
        {"stage twice replaces in place",
         [](SessionImpl& s, RecordTimeline& tl) {
             // The first stage opens a frame at 8 and the second writes into it: two frames in
             // total, and time 8 reads v3.
             TransientStage(&s, tl, Int(2), kMustNotRun);
             TransientStage(&s, tl, Int(3), kMustNotRun);
             if (tl.frames.size() != 2)
                 throw std::logic_error("restaging added a frame");
         },
         "", 7, {{7, "v1"}, {8, "v3"}, {-1, "v3"}}},
        {"new head on a staged timeline is out of sync",
         [](SessionImpl& s, RecordTimeline& tl) {
             // The staged frame starts at 8 while the clock is at 7, so the new head is refused
             // and doesn't commit the timeline's own stage first.
             TransientStage(&s, tl, Int(2), kMustNotRun);
             NewHeadState(&s, tl, Int(3), kMustNotRun);
         },
         "NewHeadState() called with out of sync timeline", 7, {{8, "v2"}, {-1, "v2"}}},
        {"flush commits the stage",
         [](SessionImpl& s, RecordTimeline& tl) {
             // Flushing moves the clock to 8, where the staged frame starts. The timeline is then
             // no longer ahead, and the new head lands at 9.
             TransientStage(&s, tl, Int(2), kMustNotRun);
             s.FlushTransientStages();
             NewHeadState(&s, tl, Int(3), kMustNotRun);
         },
         "", 9, {{7, "v1"}, {8, "v2"}, {9, "v3"}}},
        {"close at 12 after a head at 8",
         [](SessionImpl& s, RecordTimeline& tl) {
             NewHeadState(&s, tl, Int(2), kMustNotRun);
             tl.Close(Time(12));
         },
         "", 8,
         {{11, "v2"}, {8, "v2"}, {7, "v1"},
          {12, "!Timeline is closed at queried time. Last active time: 11, however queried time is 12"},
          {-1, "!Queried time was Time::NOW, but object is not alive there. Last active time was 11"}}},
        {"close twice",
         [](SessionImpl&, RecordTimeline& tl) {
             tl.Close(Time(12));
             tl.Close(Time(13));
         },
         "Tried to close timeline at 13, however it was already closed at 12", 7, {{11, "v1"}}},
        {"close before the last start", [](SessionImpl&, RecordTimeline& tl) { tl.Close(Time(4)); },
         "Tried to close timeline at 4, however last frame started at 5", 7, {{-1, "v1"}}},
        {"close at the last start leaves an empty frame",
         [](SessionImpl& s, RecordTimeline& tl) {
             // The head at 8 closed at 8 covers nothing. The last active time is thus 7, which
             // belongs to the frame before it.
             NewHeadState(&s, tl, Int(2), kMustNotRun);
             tl.Close(Time(8));
         },
         "", 8,
         {{7, "v1"},
          {8, "!Timeline is closed at queried time. Last active time: 7, however queried time is 8"},
          {-1, "!Queried time was Time::NOW, but object is not alive there. Last active time was 7"}}},
        {"new head on a frozen timeline",
         [](SessionImpl& s, RecordTimeline& tl) {
             // A timeline counts as frozen once it has an end, even though that end, 9, is still
             // ahead of the clock at 7.
             tl.Close(Time(9));
             NewHeadState(&s, tl, Int(2), kMustNotRun);
         },
         "NewHeadState() called with frozen timeline", 7, {{8, "v1"}}},
        {"stage on a frozen timeline",
         [](SessionImpl& s, RecordTimeline& tl) {
             tl.Close(Time(9));
             TransientStage(&s, tl, Int(2), kMustNotRun);
         },
         "TransientStage() called with frozen timeline", 7, {{8, "v1"}}},
        {"new head while another timeline is staged lands at time + 2",
         [](SessionImpl& s, RecordTimeline& tl) {
             // The new head commits the other timeline's stage at 8 and takes 9 itself, so tl
             // still holds its old value at 8.
             RecordTimeline other(Time(0), Int(0), 99);
             TransientStage(&s, other, Int(1), kMustNotRun);
             NewHeadState(&s, tl, Int(2), kMustNotRun);
         },
         "", 9, {{8, "v1"}, {9, "v2"}}},
    };
    for (const Case& c : cases) {
        SessionImpl session;
        AdvanceTo(session, 7);
        RecordTimeline tl(Time(5), Int(1), 3);
        EXPECT_EQ(ErrorOf([&] { c.run(session, tl); }), c.error) << c.name;
        EXPECT_EQ(session.GetTime().Value(), c.sessionTime) << c.name;
        for (const auto& [t, outcome] : c.reads)
            EXPECT_EQ(Read(tl, t), outcome) << c.name << " at " << t;
    }
}

TEST(TimelineTest, OutOfSyncStagingAndNewHeadChangeNothing)
{
    SessionImpl session;
    AdvanceTo(session, 7);
    // With the clock at 7, a start of 9 is neither current nor the staging slot at 8, so both
    // calls must refuse.
    RecordTimeline ahead(Time(9), Int(1), 4);
    EXPECT_EQ(ErrorOf([&] { TransientStage(&session, ahead, Int(2), kMustNotRun); }),
              "TransientStage() called with out of sync timeline");
    EXPECT_EQ(ErrorOf([&] { NewHeadState(&session, ahead, Int(2), kMustNotRun); }),
              "NewHeadState() called with out of sync timeline");
    EXPECT_EQ(ahead.frames.size(), 1u);
    EXPECT_EQ(session.GetTime().Value(), 7);
    EXPECT_FALSE(session.HasTransientStages());
}

TEST(TimelineTest, StagingKeepsOneEntryPerTimelineAndFlushDropsThemUninvoked)
{
    SessionImpl session;
    RecordTimeline a(Time(0), Int(1), 10);
    RecordTimeline b(Time(0), Int(1), 11);
    TransientStage(&session, a, Int(2), kMustNotRun);
    TransientStage(&session, a, Int(3), kMustNotRun);
    TransientStage(&session, b, Int(4), kMustNotRun);
    ASSERT_EQ(session.GetTransientStages().size(), 2u);
    EXPECT_EQ(session.GetTransientStages().count(10), 1u);
    EXPECT_EQ(session.GetTransientStages().count(11), 1u);
    EXPECT_EQ(a.frames.size(), 2u);
    session.FlushTransientStages(); // noexcept: an invoked empty callback would terminate
    EXPECT_FALSE(session.HasTransientStages());
    EXPECT_EQ(session.GetTime().Value(), 1);
    session.FlushTransientStages(); // nothing pending: the clock stays
    EXPECT_EQ(session.GetTime().Value(), 1);
    EXPECT_EQ(Read(a, 0), "v1");
    EXPECT_EQ(Read(a, 1), "v3");
}

// The reference Get returns lives in the frame vector; recording the value
// it refers to on the same timeline must not read it after the vector moved.
// Run under AddressSanitizer this fails loudly if it does.
TEST(TimelineTest, RecordingAValueReadFromTheSameTimelineSurvivesGrowth)
{
    SessionImpl session;
    // No local keeps a share of this record, which is what lets the share count at the end equal
    // the number of frames.
    RecordTimeline tl(Time(0), Int(5), 1);
    // Each pass adds two frames, one for the head and one for the first stage, giving 1 + 2 * 100
    // = 201. The second stage overwrites a slot with the very value being read from it. The flush
    // is needed because the next head would otherwise be out of sync.
    for (int i = 0; i < 100; ++i) {
        NewHeadState(&session, tl, tl.Get(Time::NOW), kMustNotRun);
        TransientStage(&session, tl, tl.Get(Time::NOW), kMustNotRun);
        TransientStage(&session, tl, tl.Get(Time::NOW), kMustNotRun);
        session.FlushTransientStages();
    }
    EXPECT_EQ(tl.frames.size(), 201u);
    for (int t = 0; t <= session.GetTime().Value(); ++t)
        ASSERT_EQ(Read(tl, t), "v5");
    // One share per frame and none leaked or lost.
    EXPECT_EQ(tl.Get(Time::NOW).use_count(), 201);
}

TEST(TimelineTest, ExtensionFieldsTimelinesRecordNewHeads)
{
    SessionImpl session;
    // Both extension values hold the same empty sets, so they can be told apart by pointer alone,
    // as the checks below do.
    const auto empty = zdom2::make_shared<XFieldsRecord>();
    const auto first = zdom2::make_shared<NonVanillaFields>(empty, empty);
    const auto second = zdom2::make_shared<NonVanillaFields>(empty, empty);
    NonVanillaFieldsTimeline tl(Time(0), first, 0);
    NewHeadState(&session, tl, second, kMustNotRun);
    EXPECT_EQ(tl.Get(Time(0)).get(), first.get());
    EXPECT_EQ(tl.Get(Time::NOW).get(), second.get());
}

}  // namespace timeline_test
} // namespace zdom2
