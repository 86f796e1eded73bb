// The topic-based navigation state machine over a small topic document
// (TopicFixtures.h), observed through a recording double of the actions
// interface: its reactions as a table of state and event against the next
// state and the actions called, the order of posted events, dropped events,
// the on-path flag, the machine's own operations, and the scripted moves.

#include "viewer/navigation/kolvo/NavigationSM.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/navigation/kolvo/MachineScript.h"
#include "tests/viewer/navigation/kolvo/RecordingActions.h"
#include "tests/viewer/navigation/kolvo/TopicFixtures.h"

namespace zavra::viewer::kolvo {
namespace {

using Calls = std::vector<std::string>;
using Words = std::vector<std::string>;

// Drives a navigation state machine with short event words and checks what it did from three
// sides: the state name, the recorded action calls, and the ids of focus, topic and flight ends. A
// test usually calls Prepare to start the machine, bring it into a state and empty the call list,
// then sends the event under test and compares the new calls. Tests share one scene, one recorder
// and one machine slot within their own body. Resetting the slot gives a fresh machine over the
// same scene and recorder, which is how the table loops keep one row from leaking into the next.
class KolvoMachine : public test::TopicScene {
protected:
    void SetUp() override { LoadBook(); }

    // Builds the machine on first use, over the path loaded at that moment. A test that wants
    // another document must therefore load it before its first call, and a machine_.reset() makes
    // the next call build a new, unstarted machine.
    NavigationSM& Machine() {
        if (machine_ == nullptr) machine_ = std::make_unique<NavigationSM>(actions_, Path());
        return *machine_;
    }
    // Starts the machine, plays the words, and forgets the calls made so far.
    void Prepare(const Words& words) {
        // Start is called on each Prepare, even if the current machine has already been started.
        // Without a reset in between, the words that follow have to set the position the test
        // relies on.
        Machine().Start();
        for (const std::string& w : words) Send(w);
        // Emptying the list here lets a test compare the complete list of later calls, with no
        // trace of the start or of the words that led up to it.
        actions_.Take();
    }
    void Send(const std::string& word) {
        // The lookup turns the ids inside a word into objects of the loaded scene, so "fly none"
        // can stand for a flight without a target object.
        test::Send(Machine(), word, [this](const std::string& id) { return ObjectOrNone(id); });
    }
    // Gives the id, or "none" when no object has the focus, which is the case while a flight is
    // under way.
    std::string Focus() { return test::IdOrNone(Machine().GetFocusObject()); }
    std::string Topic() { return test::IdOrNone(Machine().GetCurrentTopic()); }
    std::string State() { return Machine().GetActiveStateName(); }

    // Must stay declared before machine_: members are destroyed in reverse order, so the machine
    // goes first and the actions it was built on outlive it.
    test::RecordingActions actions_;
    // Null until Machine() is first called, and again after a reset; tests reach the machine
    // through Machine() and touch this member just to drop it.
    std::unique_ptr<NavigationSM> machine_;
};

// One row per reaction (and per branch of its condition), plus the events a
// state drops. `before` leads from the start (at rest on "book" at (0, 0))
// into the state; the expectations hold once the event and everything it
// posted have been handled.
struct ReactionCase {
    // Goes into the trace message, so a failure inside the loop names its row.
    const char* what;
    // Event words played after the start; an empty list leaves the machine at rest on "book".
    Words before;
    const char* state;  // the state `before` leads to
    // A single word, though it may stand for several events: "move" produces a pan, a rotation and
    // a zoom.
    const char* event;
    // Compared with the state name, and its prefix also yields the expected on-path flag, so a row
    // needs no separate column for that.
    const char* next;
    // The complete list in call order. Empty means that the event must call nothing, whether it
    // was dropped, refused or handled silently.
    Calls calls;
    bool inFlight;
    // "none" stands for no focus: in flight, in free navigation after a pan, and at rest on the
    // overview step (4, 0).
    const char* focus;
    // The path cursor, which survives leaving the path: after "next" and a zoom it is still (1,
    // 0). A refused "goto 2 1" leaves it at (0, 0) too.
    PathPosition position;
};

// Repeated steps climb from normal flight to jet flight to slideshow. From the start, the first
// "next" moves the cursor to (1, 0); the second speeds up towards the same p1; the third places p1
// at once, still at (1, 0); the fourth goes on to (1, 1). The order of the two flight calls is
// part of the expectation: a plain step moves the camera first, while a restore or a reversed
// normal flight starts the path flight first. After a pan the topic is still "book", so a step
// back to it has the kind Action; from a flight to "loose" it is FlyToTopic.
const ReactionCase kReactionCases[] = {
    // RootState
    {"restore on the path", {}, "OnPathStopped", "restore-on p2 2 0", "OnPathStopped",
     {"StartPathFlight(p2, (2, 0), Instant)", "TransitionToObject(p2, Action)"}, false, "p2", {2, 0}},
    {"restore off the path", {"goto 2 0"}, "OnPathInNormalFlight", "restore-off", "OffPathFreeNavigation",
     {"StartPathFlight(none, (0, 0), Instant)", "SetCamera(Camera(px=5, py=6, r=0, sx=300, sy=200))"}, false,
     "none", {0, 0}},
    // OnPath
    {"step", {}, "OnPathStopped", "next", "OnPathInNormalFlight",
     {"TransitionToObject(p1, PageFade)", "StartPathFlight(p1, (1, 0), FlyToTopic)"}, true, "none", {1, 0}},
    {"step before the start", {}, "OnPathStopped", "prev", "OnPathStopped", {}, false, "book", {0, 0}},
    {"step past the end", {"goto 4 0", "flight-ended"}, "OnPathStopped", "next", "OnPathStopped", {}, false, "none",
     {4, 0}},
    {"go to a position", {}, "OnPathStopped", "goto 2 0", "OnPathInNormalFlight",
     {"TransitionToObject(p2, PageFade)", "StartPathFlight(p2, (2, 0), FlyToTopic)"}, true, "none", {2, 0}},
    {"go to a refused position", {}, "OnPathStopped", "goto 2 1", "OnPathStopped", {}, false, "book", {0, 0}},
    {"fly to an object on the path", {}, "OnPathStopped", "fly p2", "OnPathInNormalFlight",
     {"TransitionToObject(p2, FlyToOverview)", "StartPathFlight(p2, (2, 0), FlyToTopic)"}, true, "none", {2, 0}},
    {"fly to an object off the path", {}, "OnPathStopped", "fly a2", "OffPathInFlight",
     {"TransitionToObject(a2, FlyToOverview)", "StartPathFlight(p2, (0, 0), FlyToTopic)"}, true, "none", {0, 0}},
    {"fly to the overview", {}, "OnPathStopped", "fly none", "OffPathInFlight",
     {"TransitionToObject(none, FlyToOverview)", "StartPathFlight(none, (0, 0), FlyToOverview)"}, true, "none",
     {0, 0}},
    {"free navigation", {}, "OnPathStopped", "pan", "OffPathFreeNavigation", {"Pan(10, 20)"}, false, "none", {0, 0}},
    {"free navigation during a flight", {"next"}, "OnPathInNormalFlight", "zoom", "OffPathFreeNavigation",
     {"Zoom(1, 2, 300, 200)"}, false, "none", {1, 0}},
    // OnPathInFlight
    {"start a path flight", {"next"}, "OnPathInNormalFlight", "path-flight a2 next 2 0", "OnPathInNormalFlight",
     {"TransitionToObject(a2, FlyToTopic)", "StartPathFlight(p1, (1, 0), PageFade)"}, true, "none", {1, 0}},
    {"flight ends", {"next"}, "OnPathInNormalFlight", "flight-ended", "OnPathStopped", {}, false, "p1", {1, 0}},
    {"jet flight ends", {"next", "next"}, "OnPathInJetFlight", "flight-ended", "OnPathStopped", {}, false, "p1",
     {1, 0}},
    // OnPathInNormalFlight
    {"step on in a normal flight", {"next"}, "OnPathInNormalFlight", "next", "OnPathInJetFlight",
     {"TransitionToObject(p1, FlyToTopic)"}, true, "none", {1, 0}},
    {"reverse a normal flight", {"next"}, "OnPathInNormalFlight", "prev", "OnPathInJetFlight",
     {"StartPathFlight(book, (0, 0), FlyToTopic)", "TransitionToObject(book, FlyToTopic)"}, true, "none", {0, 0}},
    {"reverse a normal flight at the start", {"goto 0 0"}, "OnPathInNormalFlight", "prev", "OnPathInNormalFlight", {},
     true, "none", {0, 0}},
    // OnPathInJetFlight
    {"jet flight starts", {"next", "next"}, "OnPathInJetFlight", "jet", "OnPathInJetFlight",
     {"TransitionToObject(p1, FlyToTopic)"}, true, "none", {1, 0}},
    {"step on in a jet flight", {"next", "next"}, "OnPathInJetFlight", "next", "OnPathSlideshowMode",
     {"TransitionToObject(p1, Action)", "StartPathFlight(p1, (1, 0), Instant)", "StartSlideshow()"}, false, "p1",
     {1, 0}},
    {"reverse a jet flight", {"next", "next"}, "OnPathInJetFlight", "prev", "OnPathSlideshowMode",
     {"TransitionToObject(book, Action)", "StartPathFlight(book, (0, 0), Instant)", "StartSlideshow()"}, false,
     "book", {0, 0}},
    {"reverse a jet flight at the start", {"goto 0 0", "next"}, "OnPathInJetFlight", "prev", "OnPathInJetFlight", {},
     true, "none", {0, 0}},
    // OnPathSlideshowMode
    {"step on in the slideshow", {"next", "next", "next"}, "OnPathSlideshowMode", "next", "OnPathSlideshowMode",
     {"TransitionToObject(p1, Action)", "StartPathFlight(p1, (1, 1), Instant)", "StartSlideshow()"}, false, "p1",
     {1, 1}},
    {"reverse the slideshow", {"next", "next", "next"}, "OnPathSlideshowMode", "prev", "OnPathInNormalFlight",
     {"TransitionToObject(book, PageFade)", "StartPathFlight(book, (0, 0), FlyToTopic)"}, true, "none", {0, 0}},
    {"slideshow at the end", {"goto 4 0", "next", "next"}, "OnPathSlideshowMode", "next", "OnPathStopped", {}, false,
     "none", {4, 0}},
    {"slideshow jump", {"next", "next", "next"}, "OnPathSlideshowMode", "jump prev", "OnPathSlideshowMode",
     {"TransitionToObject(p1, Action)", "StartPathFlight(p1, (1, 0), Instant)", "StartSlideshow()"}, false, "p1",
     {1, 0}},
    {"slideshow ends", {"next", "next", "next"}, "OnPathSlideshowMode", "slideshow-ended", "OnPathStopped", {}, false,
     "p1", {1, 0}},
    // OffPath
    {"step off the path", {"pan"}, "OffPathFreeNavigation", "next", "OnPathInNormalFlight",
     {"TransitionToObject(book, PageFade)", "StartPathFlight(book, (0, 0), Action)"}, true, "none", {0, 0}},
    {"step during a flight off the path", {"fly loose"}, "OffPathInFlight", "prev", "OnPathInNormalFlight",
     {"TransitionToObject(book, PageFade)", "StartPathFlight(book, (0, 0), FlyToTopic)"}, true, "none", {0, 0}},
    {"go to the path", {"pan"}, "OffPathFreeNavigation", "goto 2 0", "OnPathInNormalFlight",
     {"TransitionToObject(p2, PageFade)", "StartPathFlight(p2, (2, 0), FlyToTopic)"}, true, "none", {2, 0}},
    {"go to a refused position off the path", {"pan"}, "OffPathFreeNavigation", "goto 9 0", "OffPathFreeNavigation",
     {}, false, "none", {0, 0}},
    {"fly back onto the path", {"pan"}, "OffPathFreeNavigation", "fly p3", "OnPathInNormalFlight",
     {"TransitionToObject(p3, FlyToOverview)", "StartPathFlight(p3, (3, 0), FlyToTopic)"}, true, "none", {3, 0}},
    {"fly from free navigation to an object off the path", {"pan"}, "OffPathFreeNavigation", "fly a3",
     "OffPathInFlight", {"TransitionToObject(a3, FlyToOverview)", "StartPathFlight(p3, (0, 0), FlyToTopic)"}, true,
     "none", {0, 0}},
    {"free navigation off the path", {"pan"}, "OffPathFreeNavigation", "move", "OffPathFreeNavigation",
     {"Pan(10, 20)", "Rotate(3, 4, 45)", "Zoom(1, 2, 300, 200)"}, false, "none", {0, 0}},
    // OffPathInFlight
    {"re-target a flight off the path", {"fly loose"}, "OffPathInFlight", "fly a2", "OffPathInFlight",
     {"TransitionToObject(a2, FlyToOverview)", "StartPathFlight(p2, (0, 0), FlyToTopic)"}, true, "none", {0, 0}},
    {"flight off the path ends", {"fly loose"}, "OffPathInFlight", "flight-ended", "OffPathFreeNavigation", {}, false,
     "loose", {0, 0}},
    {"free navigation ends a flight off the path", {"fly loose"}, "OffPathInFlight", "rotate", "OffPathFreeNavigation",
     {"Rotate(3, 4, 45)"}, false, "none", {0, 0}},
    // Dropped: no active state reacts.
    {"flight end at rest", {}, "OnPathStopped", "flight-ended", "OnPathStopped", {}, false, "book", {0, 0}},
    {"slideshow end at rest", {}, "OnPathStopped", "slideshow-ended", "OnPathStopped", {}, false, "book", {0, 0}},
    {"jet start at rest", {}, "OnPathStopped", "jet", "OnPathStopped", {}, false, "book", {0, 0}},
    {"jump at rest", {}, "OnPathStopped", "jump next", "OnPathStopped", {}, false, "book", {0, 0}},
    {"path flight at rest", {}, "OnPathStopped", "path-flight p2 next 0 0", "OnPathStopped", {}, false, "book",
     {0, 0}},
    {"slideshow end in flight", {"next"}, "OnPathInNormalFlight", "slideshow-ended", "OnPathInNormalFlight", {}, true,
     "none", {1, 0}},
    {"jump in a normal flight", {"next"}, "OnPathInNormalFlight", "jump next", "OnPathInNormalFlight", {}, true,
     "none", {1, 0}},
    {"flight end in free navigation", {"pan"}, "OffPathFreeNavigation", "flight-ended", "OffPathFreeNavigation", {},
     false, "none", {0, 0}},
    {"slideshow end off the path", {"pan"}, "OffPathFreeNavigation", "slideshow-ended", "OffPathFreeNavigation", {},
     false, "none", {0, 0}},
    {"jet start off the path", {"fly loose"}, "OffPathInFlight", "jet", "OffPathInFlight", {}, true, "none", {0, 0}},
    {"path flight off the path", {"pan"}, "OffPathFreeNavigation", "path-flight p2 next 0 0",
     "OffPathFreeNavigation", {}, false, "none", {0, 0}},
};

TEST_F(KolvoMachine, EachStateReactsToEachEventAsItsReactionSays) {
    for (const ReactionCase& c : kReactionCases) {
        SCOPED_TRACE(c.what);
        // Drops the machine of the previous row, so Prepare starts a new one from (0, 0).
        machine_.reset();
        Prepare(c.before);
        // Fatal on purpose: if `before` did not reach the intended state, the expectations below
        // would be judging some other reaction. It also ends the loop, so later rows do not run.
        ASSERT_EQ(State(), c.state);
        Send(c.event);
        EXPECT_EQ(State(), c.next);
        // Prepare emptied the list, so this holds the calls of the one event and of whatever it
        // posted.
        EXPECT_EQ(actions_.Take(), c.calls);
        EXPECT_EQ(Machine().IsInFlight(), c.inFlight);
        EXPECT_EQ(Focus(), c.focus);
        EXPECT_EQ(Machine().GetPathPosition(), c.position);
        // The on-path flag follows the state the machine is in.
        EXPECT_EQ(Machine().IsOnPath(), std::string(c.next).rfind("OnPath", 0) == 0);
    }
}

TEST_F(KolvoMachine, TopicsPositionsPagesAndMoveKindsFollowThePathAndTheTree) {
    // Creates the machine without starting it: the topic of a position is asked of the path and
    // does not depend on a current state.
    Machine();
    struct TopicCase {
        PathPosition position;
        const char* topic;
    };
    // The topic at a position is the latest camera target up to that action. In step 1, p1 holds
    // for actions 0 and 1, and a1 takes over from action 2. Steps run from 0 to 4, so -1 and 5 lie
    // just outside, while a too large action number within a valid step is still answered.
    const TopicCase topics[] = {
        {{0, 0}, "book"}, {{1, 0}, "p1"}, {{1, 1}, "p1"},  // a fade does not move the camera
        {{1, 2}, "a1"},   {{1, 3}, "a1"},                  // the zoom played at (1, 2) does
        {{4, 0}, "none"},                                  // the overview step
        {{1, 9}, "a1"},                                    // past the actions: the last zoom
        {{-1, 0}, "none"}, {{5, 0}, "none"},               // no such step
    };
    for (const TopicCase& c : topics) {
        SCOPED_TRACE(::testing::Message() << c.position);
        EXPECT_EQ(test::IdOrNone(Machine().GetTopicAt(c.position)), c.topic);
    }

    struct PageCase {
        const char* object;
        const char* pageOrChapter;
    };
    // The search begins with the object itself and goes outwards: p1 and sub are their own answer,
    // a1 is answered by the page around it, and an object with no page or chapter around it gives
    // none, as does a null object.
    const PageCase pages[] = {{"a1", "p1"}, {"p1", "p1"}, {"a3", "p3"}, {"sub", "sub"}, {"loose", "none"},
                              {"none", "none"}};
    for (const PageCase& c : pages) {
        SCOPED_TRACE(c.object);
        EXPECT_EQ(test::IdOrNone(NavigationSM::FindPageOrChapter(ObjectOrNone(c.object))), c.pageOrChapter);
    }

    struct MoveCase {
        const char* from;
        const char* to;
        // Matters when both topics are the same: p1 to p1 is Action forwards and Instant
        // backwards. Between p1 and p2 a backward move is still a PageFade.
        bool forward;
        EagleType kind;
    };
    // Equal topics are recognised before a missing target: none to none is Action, whereas p3 to
    // none is FlyToOverview. Testing for the missing target first would turn the former into a
    // flight to the overview.
    const MoveCase moves[] = {
        {"p1", "p1", true, EagleType::Action},        {"p1", "p1", false, EagleType::Instant},
        {"none", "none", true, EagleType::Action},    {"p1", "p2", false, EagleType::PageFade},
        {"p1", "sub", true, EagleType::PageFade},     {"p2", "p3", true, EagleType::FlyToTopic},
        {"book", "p1", true, EagleType::FlyToTopic},  {"none", "book", true, EagleType::FlyToTopic},
        {"p3", "none", true, EagleType::FlyToOverview},
        // Two roots share no parent: the old topic needs one.
        {"book", "loose", true, EagleType::FlyToTopic},
    };
    for (const MoveCase& c : moves) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(NavigationSM::ClassifyMove(ObjectOrNone(c.from), ObjectOrNone(c.to), c.forward), c.kind);
    }
}

// The lookup depends on the cursor, so the same object can have different positions, or none, as
// the cursor moves. A step of -1 is the answer for "not on the path".
TEST_F(KolvoMachine, PathPositionOfAnObjectLooksBackWithinTheCursorsStepFirst) {
    struct Case {
        Words cursorAt;
        const char* object;
        PathPosition position;
    };
    // With the cursor at (1, 3), p1 was shown by actions 0 and 1, and the later one wins, giving
    // (1, 1). With the cursor at (1, 1), the zoom to a1 at action 2 has not been played yet, and
    // no step targets a1, so the answer is (-1, 0).
    const Case cases[] = {
        {{}, "p2", {2, 0}},                                   // the first step targeting it
        {{"goto 1 3", "flight-ended"}, "p1", {1, 1}},         // the latest earlier action showing it
        {{"goto 1 3", "flight-ended"}, "a1", {1, 3}},         // shown at the cursor itself
        {{"goto 1 1", "flight-ended"}, "a1", {-1, 0}},        // its zoom lies ahead: not on the path
        {{}, "a2", {-1, 0}},
        {{}, "none", {-1, 0}},                                // even though step 4 is the overview
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        machine_.reset();
        // Puts the cursor where the row needs it, since the lookup takes the object alone and
        // reads the cursor from the machine.
        Prepare(c.cursorAt);
        EXPECT_EQ(Machine().FindPathPosition(ObjectOrNone(c.object)), c.position);
    }
}

TEST_F(KolvoMachine, EventsBeforeStartAreDroppedAndStartPlacesTheFirstTopicAtOnce) {
    int focusChanges = 0;
    // Registered before the first event, so the count of one at the end also shows that the
    // dropped events caused no focus notification.
    Machine().GetFocusObjectObservable().AddObserver(MakeObserver<ZObject*>([&](ZObject*) { ++focusChanges; }));
    for (const char* word : {"next", "goto 2 0", "fly p2", "pan", "flight-ended", "restore-off"}) {
        Send(word);
    }
    // Before the start no state is active and the name is an empty string. The getter returns a C
    // string, hence the comparison by content.
    EXPECT_STREQ(Machine().GetActiveStateName(), "");
    EXPECT_TRUE(actions_.calls.empty());
    // The cursor is at the first position from construction on; neither the dropped step nor the
    // dropped go-to has moved it.
    EXPECT_EQ(Machine().GetPathPosition(), PathPosition(0, 0));

    Machine().Start();
    EXPECT_EQ(State(), "OnPathStopped");
    EXPECT_TRUE(Machine().IsOnPath());
    // The first topic is placed with an Instant path flight and no flight state is entered, so the
    // machine rests at once without waiting for a flight end.
    EXPECT_EQ(actions_.Take(), (Calls{"StartPathFlight(book, (0, 0), Instant)", "TransitionToObject(book, Action)"}));
    EXPECT_EQ(Focus(), "book");
    EXPECT_EQ(Topic(), "book");
    // One notification, from nothing to "book". A flown step gives two, because the focus is first
    // cleared at take-off.
    EXPECT_EQ(focusChanges, 1);
}

TEST_F(KolvoMachine, StartOnAnEmptyPathRestsOnNothingAndCallsNoAction) {
    // Has to come before the first Machine() call, which hands the path loaded here to the new
    // machine.
    Load(test::topic_doc::BookObjects(), "");
    Machine().Start();
    // Even without a step to rest on, the machine counts as on the path and stopped; focus, topic
    // and both flight ends are simply null.
    EXPECT_EQ(State(), "OnPathStopped");
    EXPECT_TRUE(Machine().IsOnPath());
    EXPECT_EQ(Focus(), "none");
    EXPECT_EQ(Topic(), "none");
    EXPECT_EQ(Machine().GetFlightOrigin(), nullptr);
    EXPECT_EQ(Machine().GetFlightTarget(), nullptr);
    // No Prepare has emptied the list in this test, so this covers the start itself.
    EXPECT_TRUE(actions_.calls.empty());
}

TEST_F(KolvoMachine, PostedEventsRunAfterTheTransitionInTheOrderPosted) {
    Prepare({});
    // Record the state each action sees: the step's transition to the flight
    // state is complete before the posted path flight runs.
    std::vector<std::string> seen;
    // The hook runs from inside the recorded action, while the machine is still handling the
    // event, so State() shows what an action would see if it asked.
    actions_.afterCall = [&](const std::string& call) { seen.push_back(call + " in " + State()); };
    Send("next");
    EXPECT_EQ(seen, (Calls{"TransitionToObject(p1, PageFade) in OnPathInNormalFlight",
                           "StartPathFlight(p1, (1, 0), FlyToTopic) in OnPathInNormalFlight"}));

    // A fly-to on the path posts a go-to, which posts the path flight: two
    // generations of posted events, each after the transition before it.
    seen.clear();
    Send("flight-ended");
    Send("fly p3");
    EXPECT_EQ(seen, (Calls{"TransitionToObject(p3, FlyToOverview) in OnPathInNormalFlight",
                           "StartPathFlight(p3, (3, 0), FlyToTopic) in OnPathInNormalFlight"}));
    // The cursor has followed the go-to that the fly-to posted: p3 is the target of step 3.
    EXPECT_EQ(Machine().GetPathPosition(), PathPosition(3, 0));
}

TEST_F(KolvoMachine, EventsSentFromInsideAnActionWaitBehindThoseAlreadyPosted) {
    Prepare({});
    // From inside the flight's start: a step on (queued first) and the end
    // of the flight (queued second). The step makes a jet flight and posts
    // the jet start behind the flight end; the flight end lands the machine
    // at rest, where the jet start finds no reaction and is dropped.
    bool sent = false;
    actions_.afterCall = [&](const std::string& call) {
        // Lets just the first camera move through. The flag is set before the sends, so calls that
        // follow from them cannot send the two events again.
        if (sent || call.rfind("TransitionToObject", 0) != 0) return;
        sent = true;
        Send("next");
        Send("flight-ended");
    };
    Send("next");
    // A jet start that found its state would have added TransitionToObject(p1, FlyToTopic). Its
    // absence shows that the flight end was handled first.
    EXPECT_EQ(actions_.Take(),
              (Calls{"TransitionToObject(p1, PageFade)", "StartPathFlight(p1, (1, 0), FlyToTopic)"}));
    EXPECT_EQ(State(), "OnPathStopped");
    EXPECT_FALSE(Machine().IsInFlight());
    EXPECT_EQ(Focus(), "p1");
    // Stepping on during a normal flight speeds it up without moving the cursor, so the machine
    // lands at (1, 0) and not one position further.
    EXPECT_EQ(Machine().GetPathPosition(), PathPosition(1, 0));
}

// The typical moves: a step, two quick steps, three and more, and a reversal.
TEST_F(KolvoMachine, AStepFliesAndItsEndRestsOnTheTarget) {
    Prepare({});
    std::vector<std::string> focusHeard;
    // Added after Prepare, so the focus set by the start is not heard, and the list begins with
    // the step.
    Machine().GetFocusObjectObservable().AddObserver(
        MakeObserver<ZObject*>([&](ZObject* o) { focusHeard.push_back(test::IdOrNone(o)); }));
    Send("next");
    EXPECT_EQ(State(), "OnPathInNormalFlight");
    // During the flight the focus is null, so origin and target are what tell where the machine
    // comes from and goes to.
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightOrigin()), "book");
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightTarget()), "p1");
    Send("flight-ended");
    EXPECT_EQ(State(), "OnPathStopped");
    // The focus is cleared at take-off and set again on landing, giving two notifications for one
    // step.
    EXPECT_EQ(focusHeard, (Calls{"none", "p1"}));
    EXPECT_EQ(actions_.Take(),
              (Calls{"TransitionToObject(p1, PageFade)", "StartPathFlight(p1, (1, 0), FlyToTopic)"}));
}

TEST_F(KolvoMachine, QuickStepsSpeedUpThenJumpUntilTheSlideshowPauseEnds) {
    Prepare({});
    Send("next");
    Send("next");  // the same target at triple speed
    Send("next");  // placed at once, the slideshow timer starts
    Send("next");  // one position further at once
    Send("next");
    // The five steps make 2 + 1 + 3 + 3 + 3 calls. From the third on, a step is a camera
    // placement, an instant path flight and a restart of the slideshow. At (1, 2) the two targets
    // differ: the camera goes to a1, the object zoomed to, while the path flight still names p1,
    // the target of the step.
    EXPECT_EQ(actions_.Take(), (Calls{
                                   "TransitionToObject(p1, PageFade)",
                                   "StartPathFlight(p1, (1, 0), FlyToTopic)",
                                   "TransitionToObject(p1, FlyToTopic)",
                                   "TransitionToObject(p1, Action)",
                                   "StartPathFlight(p1, (1, 0), Instant)",
                                   "StartSlideshow()",
                                   "TransitionToObject(p1, Action)",
                                   "StartPathFlight(p1, (1, 1), Instant)",
                                   "StartSlideshow()",
                                   "TransitionToObject(a1, Action)",
                                   "StartPathFlight(p1, (1, 2), Instant)",
                                   "StartSlideshow()",
                               }));
    EXPECT_EQ(State(), "OnPathSlideshowMode");
    // In the slideshow objects are placed at once, so nothing is in flight although steps keep
    // arriving.
    EXPECT_FALSE(Machine().IsInFlight());
    Send("slideshow-ended");
    EXPECT_EQ(State(), "OnPathStopped");
    // The end of the slideshow pause keeps what the last step placed: the zoom target a1 at (1,
    // 2).
    EXPECT_EQ(Focus(), "a1");
    EXPECT_TRUE(Machine().IsOnPath());
    // The jet flight's end, if it still comes, changes nothing.
    Send("flight-ended");
    EXPECT_EQ(State(), "OnPathStopped");
    // The list was emptied by the Take above, so this covers both the slideshow's end and the late
    // flight end.
    EXPECT_TRUE(actions_.calls.empty());
}

TEST_F(KolvoMachine, PreviousDuringAFlightSwapsOriginAndTargetAndFliesBackAtJetSpeed) {
    Prepare({"next", "flight-ended"});  // at rest on p1 at (1, 0)
    // A step within one topic is a flight too, with p1 as both origin and target; reversing it
    // would not show a swap, so the test moves on to p2 and p3.
    Send("next");                       // (1, 1): same topic
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightOrigin()), "p1");
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightTarget()), "p1");
    actions_.Take();
    // Prepares the same machine a second time, in the middle of a flight; the go-to and its flight
    // end bring it to rest at (2, 0).
    Prepare({"goto 2 0", "flight-ended"});  // at rest on p2
    Send("next");                           // towards p3
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightOrigin()), "p2");
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightTarget()), "p3");
    actions_.Take();
    // The cursor had already gone to (3, 0) at take-off, so the reversal takes it back one
    // position to (2, 0).
    Send("prev");
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightOrigin()), "p3");
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightTarget()), "p2");
    EXPECT_EQ(Machine().GetPathPosition(), PathPosition(2, 0));
    // The topic is already that of the new target while the flight back is still running.
    EXPECT_EQ(Topic(), "p2");
    // The path flight comes first here because the reversal starts it itself; the camera move
    // belongs to the jet start, which is handled afterwards.
    EXPECT_EQ(actions_.Take(), (Calls{"StartPathFlight(p2, (2, 0), FlyToTopic)", "TransitionToObject(p2, FlyToTopic)"}));
    EXPECT_EQ(State(), "OnPathInJetFlight");
    Send("flight-ended");
    EXPECT_EQ(Focus(), "p2");
    EXPECT_EQ(State(), "OnPathStopped");
}

TEST_F(KolvoMachine, TheFadeKindOfAStepFollowsTheChangeOfTopic) {
    struct Case {
        const char* what;
        Words from;
        const char* step;
        const char* fadeCall;
    };
    // Step 1 ends with action 3, so "next" from (1, 3) goes to (2, 0). From (1, 2) the two
    // directions stay on p1 and differ in kind alone: Instant back, Action forward. A go-to to the
    // current position is not refused but flown like any other.
    const Case cases[] = {
        {"back within a topic", {"goto 1 2", "flight-ended"}, "prev", "StartPathFlight(p1, (1, 1), Instant)"},
        {"forward within a topic", {"goto 1 2", "flight-ended"}, "next", "StartPathFlight(p1, (1, 3), Action)"},
        {"between pages of one chapter", {"goto 1 3", "flight-ended"}, "next", "StartPathFlight(p2, (2, 0), PageFade)"},
        {"to a step without target", {"goto 3 0", "flight-ended"}, "next",
         "StartPathFlight(none, (4, 0), FlyToOverview)"},
        {"to another topic", {"goto 2 0", "flight-ended"}, "next", "StartPathFlight(p3, (3, 0), FlyToTopic)"},
        {"the current position again", {"goto 2 0", "flight-ended"}, "goto 2 0",
         "StartPathFlight(p2, (2, 0), Action)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine_.reset();
        Prepare(c.from);
        Send(c.step);
        // Taken once and kept, because Take empties the list and the checks below need it twice.
        const Calls calls = actions_.Take();
        // Fatal, since the next line reads the second entry, which would be out of range in a
        // shorter list.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], c.fadeCall);
        EXPECT_EQ(State(), "OnPathInNormalFlight");
    }
}

TEST_F(KolvoMachine, AGoToPathFlightTypeIsTheKindOfTheCameraMove) {
    Prepare({});
    // Unlike plain "goto", which gives PageFade, this word carries the type FlyToOverview. That
    // changes the camera call alone: the path flight stays Action, as the topic remains "book".
    Send("goto1 0 0");
    EXPECT_EQ(actions_.Take(),
              (Calls{"TransitionToObject(book, FlyToOverview)", "StartPathFlight(book, (0, 0), Action)"}));
}

TEST_F(KolvoMachine, AFlyToAnObjectShownEarlierInTheStepGoesBackToThatAction) {
    Prepare({"goto 1 3", "flight-ended"});  // at rest on a1, zoomed in at (1, 2)
    Send("fly p1");
    // p1 was last shown at (1, 1), behind the cursor at (1, 3), so the machine goes back within
    // the step. The topic stays the same and the direction is backwards, which makes the path
    // flight Instant.
    EXPECT_EQ(actions_.Take(),
              (Calls{"TransitionToObject(p1, FlyToOverview)", "StartPathFlight(p1, (1, 1), Instant)"}));
    EXPECT_EQ(Machine().GetPathPosition(), PathPosition(1, 1));
    EXPECT_TRUE(Machine().IsOnPath());
    Send("flight-ended");
    EXPECT_EQ(Focus(), "p1");
}

TEST_F(KolvoMachine, FreeNavigationLeavesThePathAndAStepFliesBackToTheCursor) {
    Prepare({"goto 2 0", "flight-ended"});
    // Three events in one word: the pan leaves the path, and the rotation and zoom are then
    // handled in free navigation.
    Send("move");
    EXPECT_EQ(actions_.Take(), (Calls{"Pan(10, 20)", "Rotate(3, 4, 45)", "Zoom(1, 2, 300, 200)"}));
    EXPECT_FALSE(Machine().IsOnPath());
    EXPECT_EQ(Focus(), "none");
    Send("next");  // back to (2, 0), not on to (3, 0)
    EXPECT_TRUE(Machine().IsOnPath());
    EXPECT_EQ(Machine().GetPathPosition(), PathPosition(2, 0));
    // The kind is Action because free navigation kept p2 as the topic, and the cursor it returns
    // to shows p2 as well.
    EXPECT_EQ(actions_.Take(), (Calls{"TransitionToObject(p2, PageFade)", "StartPathFlight(p2, (2, 0), Action)"}));
}

TEST_F(KolvoMachine, AFlightOffThePathShowsTheTopicAroundItsTargetAndRestsThere) {
    Prepare({"goto 1 0", "flight-ended"});
    Send("fly a3");
    EXPECT_FALSE(Machine().IsOnPath());
    EXPECT_TRUE(Machine().IsInFlight());
    // The target a3 is no page or chapter itself, so the topic is p3, the page around it.
    EXPECT_EQ(Topic(), "p3");
    EXPECT_EQ(test::IdOrNone(Machine().GetFlightOrigin()), "p1");
    Send("flight-ended");
    // A flight that left the path ends in free navigation, with the focus on its target, and not
    // in OnPathStopped.
    EXPECT_EQ(State(), "OffPathFreeNavigation");
    EXPECT_EQ(Focus(), "a3");
    EXPECT_FALSE(Machine().IsInFlight());
    // The cursor stayed: a step returns to where the path was left.
    EXPECT_EQ(Machine().GetPathPosition(), PathPosition(1, 0));
}

TEST_F(KolvoMachine, RestoringARecordTakenDuringAFlightRestsOnTheFlightTarget) {
    Prepare({"goto 2 0"});
    // The record is filled by hand from the getters; the camera keeps its default.
    NavigationState state;
    state.onPath = Machine().IsOnPath();
    state.inFlight = Machine().IsInFlight();
    state.currentTopic = Machine().GetCurrentTopic();
    // Takes the flight target, because the focus object is null during a flight and the record
    // would otherwise name nothing to rest on.
    state.focusObject = Machine().GetFlightTarget();
    state.pathPosition = Machine().GetPathPosition();
    // The record outlives the machine it was read from. The objects it points to belong to the
    // scene, so they are still valid for the next machine.
    machine_.reset();
    Prepare({});
    // Sent directly, as the event has to carry the record built above. Although the record says
    // "in flight", the flight is not resumed: p2 is placed at once.
    Machine().ProcessEvent(EvRestoreNavigationState(state));
    EXPECT_EQ(actions_.Take(), (Calls{"StartPathFlight(p2, (2, 0), Instant)", "TransitionToObject(p2, Action)"}));
    EXPECT_EQ(State(), "OnPathStopped");
    EXPECT_EQ(Focus(), "p2");
    EXPECT_FALSE(Machine().IsInFlight());
}

// The machine's destruction runs no exit action and frees the observers it
// owns; nothing is called on the actions.
TEST_F(KolvoMachine, DestructionCallsNoActionAndFreesTheObservers) {
    // Leaves the machine in the middle of a jet flight with the call list emptied, so a call made
    // while it is torn down would show up at the end.
    Prepare({"next", "next"});
    bool freed = false;
    struct Guard {
        bool* freed;
        ~Guard() { *freed = true; }
    };
    auto guard = std::make_shared<Guard>(Guard{&freed});
    Machine().GetFocusObjectObservable().AddObserver(MakeObserver<ZObject*>([guard](ZObject*) {}));
    Machine().GetPathPositionObservable().AddObserver(MakeObserver<PathPosition>([guard](const PathPosition&) {}));
    guard.reset();
    machine_.reset();
    EXPECT_TRUE(freed);
    EXPECT_TRUE(actions_.calls.empty());
}

}  // namespace
}  // namespace zavra::viewer::kolvo
