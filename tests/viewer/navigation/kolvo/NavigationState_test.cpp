// The navigation state record: its default, its equality field by field and
// its text form.

#include "viewer/navigation/kolvo/NavigationState.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tests/viewer/navigation/NavigationFixtures.h"

namespace zavra::viewer::kolvo {
namespace {

// Checks a plain record of where the viewer is: its defaults, its comparison and its printed form.
// The scene holds two squares, "a" and "b", because the record refers to objects by pointer and
// the tests need two distinct ones to compare and to name.
class NavigationStateRecord : public viewer::test::NavigationScene {
protected:
    void SetUp() override {
        Load(viewer::test::doc::Objects({viewer::test::doc::Square("a", 0, 0, 10),
                                         viewer::test::doc::Square("b", 50, 0, 10)}),
             "");
    }
};

TEST_F(NavigationStateRecord, DefaultRecordIsOffPathAtRestAtTheStartWithTheDefaultCamera) {
    const NavigationState state;
    EXPECT_FALSE(state.onPath);
    EXPECT_FALSE(state.inFlight);
    EXPECT_EQ(state.currentTopic, nullptr);
    EXPECT_EQ(state.focusObject, nullptr);
    EXPECT_EQ(state.pathPosition, PathPosition(0, 0));
    EXPECT_EQ(state.camera, Camera());
}

TEST_F(NavigationStateRecord, RecordsDifferingInAnyOneFieldAreUnequal) {
    ZObject* a = Object("a");
    ZObject* b = Object("b");
    // The base differs from the default in several fields, so that resetting one of them, such as
    // the topic to null or the step to 0, is a real change.
    NavigationState base;
    base.onPath = true;
    base.currentTopic = a;
    base.focusObject = a;
    base.pathPosition = {1, 2};
    struct Case {
        const char* field;
        // Changes one field of the copy it is given; the base stays as it is for the next row.
        std::function<void(NavigationState&)> change;
    };
    const Case cases[] = {
        {"on path", [](NavigationState& s) { s.onPath = false; }},
        {"in flight", [](NavigationState& s) { s.inFlight = true; }},
        {"topic", [b](NavigationState& s) { s.currentTopic = b; }},
        {"topic none", [](NavigationState& s) { s.currentTopic = nullptr; }},
        {"focus", [b](NavigationState& s) { s.focusObject = b; }},
        {"step", [](NavigationState& s) { s.pathPosition.step = 0; }},
        {"action", [](NavigationState& s) { s.pathPosition.action = 1; }},
        {"camera rotation", [](NavigationState& s) { s.camera.rotation = 1.0f; }},
        {"camera width", [](NavigationState& s) { s.camera.width = 999.0; }},
    };
    EXPECT_EQ(base, base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        NavigationState other = base;
        c.change(other);
        EXPECT_NE(other, base);
        // Checked besides the inequality above, since == and != could be separate operators that
        // disagree.
        EXPECT_FALSE(other == base);
    }
}

TEST_F(NavigationStateRecord, TextFormNamesObjectsById) {
    NavigationState state;
    state.onPath = true;
    // The focus is left null on purpose, so one text shows both forms: an object's id and "none".
    state.currentTopic = Object("a");
    state.pathPosition = {2, 1};
    std::ostringstream out;
    out << state;
    // The flags print as 1 and 0, and the path as step and action. The camera is the default one,
    // 1000 by 1000.
    EXPECT_EQ(out.str(),
              "NavigationState(on_path=1, in_flight=0, topic=a, focus=none, path=(2, 1), "
              "Camera(px=0, py=0, r=0, sx=1000, sy=1000))");
}

}  // namespace
}  // namespace zavra::viewer::kolvo
