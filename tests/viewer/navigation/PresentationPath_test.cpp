// The presentation path built from a document's path, and the cursor that
// walks it. Cursor walks are checked against the list of every valid
// position enumerated directly from the step and action counts (positions
// in lexicographic order, each step from action 0 to its action count).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "NavigationFixtures.h"
#include "viewer/navigation/PathCursor.h"
#include "viewer/navigation/PresentationPath.h"

namespace zavra::viewer {
namespace presentation_path_test {

using namespace test::doc;
using Positions = std::vector<PathPosition>;

// Every position of a path with these action counts, in path order.
Positions AllPositions(const std::vector<int>& actionCounts) {
    // A step with n actions has n + 1 positions, since action 0 stands before the first action.
    // Counts {2, 0} give (0, 0), (0, 1), (0, 2), (1, 0).
    Positions all;
    for (size_t s = 0; s < actionCounts.size(); ++s)
        for (int a = 0; a <= actionCounts[s]; ++a) all.emplace_back(static_cast<int>(s), a);
    return all;
}

// Lets a test confirm that the loaded path really has the shape it asked for before the cursor is
// judged against that shape.
std::vector<int> ActionCounts(const PresentationPath& path) {
    std::vector<int> counts;
    for (int s = 0; s < path.GetStepCount(); ++s) counts.push_back(path.GetStep(s).GetActionCount());
    return counts;
}

// Appends every published position to `heard`.
void Listen(PathCursor& cursor, Positions& heard) {
    // The observer keeps a reference to `heard`, so the vector must live as long as the cursor can
    // still move. Adding the observer does not report the current position: only later changes
    // arrive.
    cursor.GetObservers().AddObserver(
        MakeObserver<PathPosition>([&heard](const PathPosition& p) { heard.push_back(p); }));
}

class PathFixture : public test::NavigationScene {};

TEST_F(PathFixture, BuildResolvesTargetsAndKeepsUnresolvableStepsInPlace) {
    Load(Objects({Square("a", 0, 0, 10), Square("b", 100, 0, 10), RectangleFrame("f", 0, 0, 300, 200)}),
         PathSteps({FlyTo("a", {FadeIn("b"), FadeOut("a"), ZoomTo("f"), ZoomToOverviewAction()}, "track-1"),
                    FlyToOverviewStep({}), FlyTo("missing", {FadeIn("nobody")}, ""), UnknownStep(),
                    FlyTo("f", {UnknownAction(), FadeIn("a")}, ""), FlyTo("b", {}, "")}));
    const PresentationPath& path = Path();
    ASSERT_EQ(path.GetStepCount(), 6);
    struct StepCase {
        const char* target;
        std::string track;
        std::vector<PresentationPathAction> actions;
    };
    // Nothing that fails to resolve is dropped, so later steps and actions keep their index. The
    // step to a missing object keeps its action with a null target, the unknown step becomes one
    // without target or actions, and the unknown action reads as a fade-in with a null target.
    const std::vector<StepCase> expected = {
        {"a", "track-1",
         {{PathActionType::FadeInObject, Object("b")}, {PathActionType::FadeOutObject, Object("a")},
          {PathActionType::ZoomToObject, Object("f")}, {PathActionType::ZoomToOverview, nullptr}}},
        {nullptr, "", {}},
        {nullptr, "", {{PathActionType::FadeInObject, nullptr}}},
        {nullptr, "", {}},
        {"f", "", {{PathActionType::FadeInObject, nullptr}, {PathActionType::FadeInObject, Object("a")}}},
        {"b", "", {}},
    };
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        const StepCase& e = expected[static_cast<size_t>(s)];
        const PresentationPathStep& step = path.GetStep(s);
        EXPECT_EQ(step.GetTarget(), e.target ? Object(e.target) : nullptr);
        EXPECT_EQ(step.GetTrackId(), e.track);
        EXPECT_EQ(step.GetActions(), e.actions);
        EXPECT_EQ(step.HasActions(), !e.actions.empty());
    }
    // One warning for each of three problems, in path order. The fade-in of "nobody" also has no
    // object, but it logs nothing: only a step's missing target does.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"Target of path step points to nonexistent object",
                                                    "Unknown PathStep type", "Unknown PathAction type"}));

    // The indexes 4 and 5 count the unresolvable steps at 2 and 3. Were those left out, f would be
    // found at 2 and b at 3.
    EXPECT_EQ(path.FindStep(Object("a")), 0);
    EXPECT_EQ(path.FindStep(Object("f")), 4);
    EXPECT_EQ(path.FindStep(Object("b")), 5);
    EXPECT_TRUE(path.IsActionTarget(Object("b")));
    // The object f is both the target of step 4 and of a zoom action in step 0, so being a step
    // does not keep an object from being an action target.
    EXPECT_TRUE(path.IsActionTarget(Object("f")));

    std::ostringstream dump;
    path.Dump(dump);
    EXPECT_EQ(dump.str(),
              "Path:\n- Steps: 6\n  step: (track_id_ track-1, # of actions 4\n  step: (track_id_ , # of actions 0\n"
              "  step: (track_id_ , # of actions 1\n  step: (track_id_ , # of actions 0\n"
              "  step: (track_id_ , # of actions 2\n  step: (track_id_ , # of actions 0\n");
}

TEST_F(PathFixture, TheTrackIdIsTheStepSoundsOnlineAssetId) {
    struct Case {
        const char* name;
        std::string sound;
        std::string track;
    };
    const std::vector<Case> cases = {
        {"no sound", "", ""},
        {"an empty sound", "<sound><nothing/></sound>", ""},
        {"a sound without an online id",
         "<sound><sound>" + Prop("assetSourceFilename", Str("voice.mp3")) + "</sound></sound>", ""},
        {"a sound with an online id", "<sound><sound>" + Prop("onlineAssetId", Str("s-17")) + "</sound></sound>",
         "s-17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sound is placed in an overview step, which has no target, so the scene can stay
        // empty and the track id is the only thing that varies.
        Load(Objects({}), PathSteps({"<flyToOverview>" + c.sound + "</flyToOverview>"}));
        ASSERT_EQ(Path().GetStepCount(), 1);
        EXPECT_EQ(Path().GetStep(0).GetTrackId(), c.track);
    }
}

TEST_F(PathFixture, AnObjectOnlyAnActionTargetsIsNoStepAndOffPathObjectsAreNeither) {
    Load(Objects({Square("step", 0, 0, 10), Square("acted", 50, 0, 10), Square("off", 90, 0, 10)}),
         PathSteps({FlyTo("step", {FadeIn("acted")}, "")}));
    // FindStep looks at the targets of steps and not at those of their actions, and -1 is its
    // answer for no step. IsActionTarget is the reverse, so "step" is not one below.
    EXPECT_EQ(Path().FindStep(Object("acted")), -1);
    EXPECT_EQ(Path().FindStep(Object("off")), -1);
    EXPECT_FALSE(Path().IsActionTarget(Object("off")));
    EXPECT_FALSE(Path().IsActionTarget(Object("step")));
}

TEST_F(PathFixture, NavigableMeansTwoStepsOrOneWithAnAction) {
    struct Case {
        std::vector<std::string> steps;
        bool navigable;
    };
    // What counts is having a second position to go to. A lone step without actions has only (0,
    // 0), while one action adds (0, 1) and a second step adds (1, 0).
    const std::vector<Case> cases = {
        {{}, false},
        {{FlyToOverviewStep({})}, false},
        {{FlyToOverviewStep({ZoomToOverviewAction()})}, true},
        {{FlyToOverviewStep({}), FlyToOverviewStep({})}, true},
    };
    for (const Case& c : cases) {
        Load(Objects({}), PathSteps(c.steps));
        EXPECT_EQ(Path().HasNavigableSteps(), c.navigable) << c.steps.size();
    }
    Load(Objects({}), "");  // a document without a path
    EXPECT_EQ(Path().GetStepCount(), 0);
    // Overview steps have no target either, but this path has no steps at all, so a null object
    // finds nothing.
    EXPECT_EQ(Path().FindStep(nullptr), -1);
}

// Fixture paths given as action counts per step, made of overview flights
// with zoom-to-overview actions (no targets needed).
std::string PathOfCounts(const std::vector<int>& counts) {
    std::vector<std::string> steps;
    // Counts {2, 0} become two overview steps, the first with two zoom actions and the second with
    // none.
    for (int n : counts) steps.push_back(FlyToOverviewStep(std::vector<std::string>(static_cast<size_t>(n),
                                                                                     ZoomToOverviewAction())));
    return PathSteps(steps);
}

TEST_F(PathFixture, NextAndPreviousVisitEveryPositionOnceEachWay) {
    // The shapes put steps without actions at the start, in the middle, in a row and at the end,
    // where crossing to the next step is easiest to get wrong. The path {0} has a single position,
    // so both walks are refused at once.
    const std::vector<std::vector<int>> shapes = {
        {2, 0}, {0}, {3}, {0, 0, 0}, {1, 0, 2, 0, 0, 4}, {0, 3}, {5, 0},
    };
    for (const std::vector<int>& counts : shapes) {
        Load(Objects({}), PathOfCounts(counts));
        ASSERT_EQ(ActionCounts(Path()), counts);
        const Positions all = AllPositions(counts);
        // Made after Load, so that it walks the path just built. Each shape gets a new cursor,
        // starting at (0, 0).
        PathCursor cursor(Path());
        Positions heard;
        Listen(cursor, heard);
        EXPECT_EQ(cursor.GetStepCount(), static_cast<int>(counts.size()));
        for (size_t s = 0; s < counts.size(); ++s) EXPECT_EQ(cursor.GetActionCount(static_cast<int>(s)), counts[s]);
        EXPECT_EQ(cursor.GetActionCount(static_cast<int>(counts.size())), 0) << "past the last step";

        // The starting position is put in by hand, because the loop adds only the positions
        // reached by a move.
        Positions forward{cursor.GetPosition()};
        while (cursor.Next()) forward.push_back(cursor.GetPosition());
        EXPECT_EQ(forward, all);
        EXPECT_EQ(cursor.GetPosition(), all.back()) << "the last action of the last step is reached";
        // A refused move at the end returns false and publishes nothing, which the comparison of
        // `heard` below would show.
        EXPECT_FALSE(cursor.Step(true));

        Positions backward{cursor.GetPosition()};
        while (cursor.Step(false)) backward.push_back(cursor.GetPosition());
        // Walking back must enter a step at its last action: with counts {2, 0}, the position
        // before (1, 0) is (0, 2) and not (0, 0).
        EXPECT_EQ(backward, Positions(all.rbegin(), all.rend()));
        EXPECT_FALSE(cursor.Previous());

        // Each move was heard exactly once, and nothing else.
        Positions moves(forward.begin() + 1, forward.end());
        // The first entry of each walk is where it started and not a move, so it is left out. For
        // {2, 0} that makes three moves forward and three back, six in all.
        moves.insert(moves.end(), backward.begin() + 1, backward.end());
        EXPECT_EQ(heard, moves);
    }
}

TEST_F(PathFixture, SetPositionTakesExactlyThePositionsOfThePath) {
    const std::vector<int> counts = {2, 0, 1};
    Load(Objects({}), PathOfCounts(counts));
    PathCursor cursor(Path());
    Positions heard;
    Listen(cursor, heard);
    const Positions all = AllPositions(counts);
    // Both ranges run past the path on either side, its steps being 0 to 2 and its largest action
    // count 2. Of the 49 pairs tried only 3 + 1 + 2 = 6 are valid.
    for (int s = -2; s <= 4; ++s) {
        for (int a = -2; a <= 4; ++a) {
            const PathPosition p(s, a);
            const bool valid = std::find(all.begin(), all.end(), p) != all.end();
            const PathPosition before = cursor.GetPosition();
            EXPECT_EQ(cursor.SetPosition(p), valid) << p;
            // A refused position must leave the cursor where it was, not move it to the nearest
            // valid one.
            EXPECT_EQ(cursor.GetPosition(), valid ? p : before) << p;
        }
    }
    // Each valid position heard once; the first, (0, 0), is where the
    // cursor started, so setting it changed nothing.
    EXPECT_EQ(heard, Positions(all.begin() + 1, all.end()));
    // The loop ends with the cursor on (2, 1), so the first Reset publishes (0, 0). The second
    // changes nothing and is not heard, which makes five positions from the loop and one from
    // here, as many as the path has.
    cursor.Reset();
    cursor.Reset();
    EXPECT_EQ(heard.back(), PathPosition(0, 0));
    EXPECT_EQ(heard.size(), all.size());
}

TEST_F(PathFixture, AnEmptyPathRefusesEveryMove) {
    Load(Objects({}), PathSteps({}));
    PathCursor cursor(Path());
    Positions heard;
    Listen(cursor, heard);
    // Even (0, 0) is refused, although it is what GetPosition reports on an empty path: without
    // steps no position is valid.
    EXPECT_FALSE(cursor.SetPosition({0, 0}));
    EXPECT_FALSE(cursor.Next());
    EXPECT_FALSE(cursor.Previous());
    // The cursor already stands at (0, 0), so Reset has nothing to publish here.
    cursor.Reset();
    EXPECT_EQ(cursor.GetPosition(), PathPosition(0, 0));
    EXPECT_EQ(cursor.GetActionCount(0), 0);
    EXPECT_EQ(cursor.GetActionCount(7), 0);
    EXPECT_TRUE(heard.empty());
}

}  // namespace presentation_path_test
}  // namespace zavra::viewer
