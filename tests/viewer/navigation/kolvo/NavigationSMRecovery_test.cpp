// The topic-based navigation state machine never gets stuck: whatever
// arrives (commands during flights, flight ends that come early or from
// inside the flight's own start, restores of records from a document that
// has since changed, positions the path does not have), a step forward
// afterwards still does something, unless the machine rests at the end of
// the path on the camera's position there.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/navigation/kolvo/MachineScript.h"
#include "tests/viewer/navigation/kolvo/RecordingActions.h"
#include "tests/viewer/navigation/kolvo/TopicFixtures.h"
#include "viewer/navigation/kolvo/NavigationSM.h"

namespace zavra::viewer::kolvo {
namespace {

using RecoveryWords = std::vector<std::string>;

// Where the recorded calls left the camera: resting on (or flying to) an
// object ("TransitionToObject(ID, ...)" gives "ID"), or "free" after a
// pan, zoom, rotation or SetCamera.
std::string CameraAfter(const std::vector<std::string>& calls, std::string camera) {
    for (const std::string& call : calls) {
        const std::string transition = "TransitionToObject(";
        if (call.rfind(transition, 0) == 0) {
            camera = call.substr(transition.size(), call.find(',') - transition.size());
        } else if (call.rfind("Pan(", 0) == 0 || call.rfind("Zoom(", 0) == 0 || call.rfind("Rotate(", 0) == 0 ||
                   call.rfind("SetCamera(", 0) == 0) {
            camera = "free";
        }
    }
    return camera;
}

class KolvoRecovery : public test::TopicScene {
protected:
    void SetUp() override { LoadBook(); }

    void Restart() {
        actions_.Take();
        machine_ = std::make_unique<NavigationSM>(actions_, Path());
        machine_->Start();
    }
    void Send(const std::string& word) {
        test::Send(*machine_, word, [this](const std::string& id) { return ObjectOrNone(id); });
    }
    // Plays the words from the start, then one step forward; returns what is
    // wrong with the machine afterwards, empty when nothing is.
    std::string StepAfter(const RecoveryWords& words) {
        Restart();
        for (const std::string& w : words) Send(w);
        const std::string camera = CameraAfter(actions_.Take(), "none");
        const std::string state = machine_->GetActiveStateName();
        const PathPosition position = machine_->GetPathPosition();
        Send("next");
        const bool somethingHappened = !actions_.calls.empty() || state != machine_->GetActiveStateName() ||
                                       position != machine_->GetPathPosition();
        if (somethingHappened) return "";
        const PathPosition last(Path().GetStepCount() - 1, Path().GetSteps().back().GetActionCount());
        const std::string atEnd = test::IdOrNone(machine_->GetTopicAt(last));
        if (state == "OnPathStopped" && position == last && camera == atEnd) return "";
        std::ostringstream fault;
        fault << "next does nothing in " << state << " at " << position << " with the camera on " << camera;
        return fault.str();
    }

    test::RecordingActions actions_;
    std::unique_ptr<NavigationSM> machine_;
};

// Every sequence of up to four events of this alphabet, from the start.
TEST_F(KolvoRecovery, NoSequenceOfEventsLeavesAStateInWhichNextDoesNothing) {
    const RecoveryWords alphabet = {
        "next", "prev", "goto 4 0", "goto 2 0",
        "goto 9 0",          // a step the path does not have
        "goto -1 -1",        // the command's "no position"
        "goto 1 4",          // past the step's actions
        "fly p2", "fly a2", "fly none", "pan", "flight-ended", "slideshow-ended",
        "restore-on loose 4 0",  // a position that now shows another topic
        "restore-on p2 7 3",     // a position the path no longer has
        "restore-off",
    };
    std::vector<std::string> faults;
    int sequences = 0;
    std::function<void(RecoveryWords&)> walk = [&](RecoveryWords& words) {
        ++sequences;
        const std::string fault = StepAfter(words);
        if (!fault.empty() && faults.size() < 10) {
            std::string text;
            for (const std::string& w : words) text += w + "; ";
            faults.push_back(text + "then " + fault);
        }
        if (words.size() == 4) return;
        for (const std::string& w : alphabet) {
            words.push_back(w);
            walk(words);
            words.pop_back();
        }
    };
    RecoveryWords words;
    walk(words);
    EXPECT_EQ(sequences, 1 + 16 + 16 * 16 + 16 * 16 * 16 + 16 * 16 * 16 * 16);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(KolvoRecovery, ARecordFromAChangedDocumentLandsOffThePathAndNextFliesBackToTheCursor) {
    struct Case {
        const char* what;
        RecoveryWords before;
        const char* restore;
        PathPosition cursor;
        const char* camera;
    };
    const Case cases[] = {
        // The record's position shows another topic now: the camera goes to
        // the record's focus, the cursor to the record's position.
        {"focus no longer at its position", {}, "restore-on loose 4 0", {4, 0}, "TransitionToObject(loose, Action)"},
        // The path is shorter now: the cursor stays where it was.
        {"position gone", {"goto 2 0", "flight-ended"}, "restore-on p2 7 3", {2, 0},
         "TransitionToObject(p2, Action)"},
        // An object id that no longer resolves reads as none.
        {"focus gone", {"goto 3 0", "flight-ended"}, "restore-on none 1 0", {1, 0},
         "TransitionToObject(none, Action)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        for (const std::string& w : c.before) Send(w);
        actions_.Take();
        Send(c.restore);
        const std::vector<std::string> calls = actions_.Take();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], c.camera);
        EXPECT_EQ(std::string(machine_->GetActiveStateName()), "OffPathFreeNavigation");
        EXPECT_FALSE(machine_->IsOnPath());
        EXPECT_EQ(machine_->GetPathPosition(), c.cursor);
        Send("next");
        EXPECT_EQ(machine_->GetPathPosition(), c.cursor);
        EXPECT_EQ(std::string(machine_->GetActiveStateName()), "OnPathInNormalFlight");
        EXPECT_EQ(CameraAfter(actions_.Take(), "?"), test::IdOrNone(machine_->GetTopicAt(c.cursor)));
    }
}

TEST_F(KolvoRecovery, ARestoreDuringAFlightEndsTheFlight) {
    Restart();
    Send("goto 3 0");
    ASSERT_TRUE(machine_->IsInFlight());
    Send("restore-on p2 2 0");
    EXPECT_FALSE(machine_->IsInFlight());
    EXPECT_EQ(std::string(machine_->GetActiveStateName()), "OnPathStopped");
    EXPECT_EQ(test::IdOrNone(machine_->GetFocusObject()), "p2");
    // The replaced flight never reports its end; the next step flies on.
    Send("next");
    EXPECT_EQ(machine_->GetPathPosition(), PathPosition(3, 0));
    EXPECT_TRUE(machine_->IsInFlight());
}

TEST_F(KolvoRecovery, PositionsThePathDoesNotHaveAreRefusedInEveryState) {
    const RecoveryWords states[] = {{}, {"next"}, {"next", "next"}, {"next", "next", "next"}, {"pan"},
                                    {"fly loose"}};
    const char* positions[] = {"goto 9 0", "goto 5 0", "goto -1 -1", "goto 1 4", "goto 0 1", "goto 2 -1"};
    for (const RecoveryWords& before : states) {
        for (const char* position : positions) {
            Restart();
            for (const std::string& w : before) Send(w);
            actions_.Take();
            const std::string state = machine_->GetActiveStateName();
            const PathPosition cursor = machine_->GetPathPosition();
            SCOPED_TRACE(state + " " + position);
            Send(position);
            EXPECT_EQ(std::string(machine_->GetActiveStateName()), state);
            EXPECT_EQ(machine_->GetPathPosition(), cursor);
            EXPECT_TRUE(actions_.calls.empty());
        }
    }
}

TEST_F(KolvoRecovery, AnEmptyPathTakesEveryEventWithoutMovingTheCursor) {
    Load(test::topic_doc::BookObjects(), "");
    for (const char* first : {"fly p2", "fly none", "pan", "restore-on p1 0 0", "restore-off"}) {
        SCOPED_TRACE(first);
        Restart();
        Send(first);
        for (const char* then : {"next", "prev", "goto 0 0", "flight-ended", "fly p3", "next"}) Send(then);
        EXPECT_EQ(machine_->GetPathPosition(), PathPosition(0, 0));
        // Nothing to fly back to: a step off the path stays off it.
        EXPECT_EQ(std::string(machine_->GetActiveStateName()).rfind("Off", 0), 0u)
            << machine_->GetActiveStateName();
    }
}

// Flights that end inside their own start (a camera already at its target
// may finish at once): the end is handled after the start's transition, and
// the whole path is walked forward and back as with flights that take time.
TEST_F(KolvoRecovery, FlightsEndingInsideTheirStartStillWalkThePath) {
    Restart();
    actions_.afterCall = [this](const std::string& call) {
        if (call.rfind("TransitionToObject(", 0) == 0 && call.find("Action") == std::string::npos) {
            machine_->ProcessEvent(EvFlightEnded());
        }
    };
    std::vector<PathPosition> forward;
    for (int i = 0; i < 9; ++i) {
        Send("next");
        EXPECT_EQ(std::string(machine_->GetActiveStateName()), "OnPathStopped");
        EXPECT_FALSE(machine_->IsInFlight());
        EXPECT_EQ(machine_->GetFocusObject(), machine_->GetTopicAt(machine_->GetPathPosition()));
        forward.push_back(machine_->GetPathPosition());
    }
    const std::vector<PathPosition> expected = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0},
                                                {3, 0}, {4, 0}, {4, 0}, {4, 0}};
    EXPECT_EQ(forward, expected);
    for (int i = 0; i < 7; ++i) Send("prev");
    EXPECT_EQ(machine_->GetPathPosition(), PathPosition(0, 0));
    EXPECT_EQ(test::IdOrNone(machine_->GetFocusObject()), "book");
    EXPECT_EQ(std::string(machine_->GetActiveStateName()), "OnPathStopped");
}

}  // namespace
}  // namespace zavra::viewer::kolvo
