// The fade groups of a classic path: which objects each fade-in action
// shows (groups worked out by hand from small scenes), how the reset hides
// them, how playing an action fades them, and how the groups follow objects
// whose bounds change, moved through the scene's own per-frame update.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "navigation/NavigationFixtures.h"
#include "navigation/classic/ClassicFixtures.h"
#include "viewer/navigation/PathCursor.h"
#include "viewer/navigation/classic/ClassicFadeGroups.h"

namespace zavra::viewer {
namespace classic_fade_groups_test {

using namespace test::doc;
using Ids = std::set<std::string>;

// Each test builds a scene and a path through Build, then drives groups_ by hand: Reset hides the
// groups and rewinds cursor_, Play starts or applies one action, Update moves running fades on by
// milliseconds. Results are read back from the objects' own alpha and from the groups' lookups.
class FadeGroups : public test::NavigationScene {
protected:
    // The table tests call this once per case, so the groups and views of the last scene are
    // dropped before Load replaces its objects. The views must be attached before groups_->Build
    // runs, because an object without a view is left out of the groups.
    void Build(const std::string& objects, const std::string& path, const Ids& withoutView = {}) {
        groups_.reset();
        views_.clear();
        Load(objects, path);
        views_ = test::AttachViews(Scene(), withoutView);
        groups_ = std::make_unique<core::ClassicFadeGroups>(Path());
        cursor_ = std::make_unique<PathCursor>(Path());
        groups_->Build(Scene());
    }

    // Target id to member ids, for every object that has a group.
    std::map<std::string, Ids> AllGroups() {
        // An object without a group gets no entry, while a group without members would get an
        // empty set, so the two stay apart in a comparison. The sets drop order and repeated
        // members; tests that care about those look at the member list itself.
        std::map<std::string, Ids> all;
        for (ZObject* object : Scene().GetEntities()) {
            const core::ClassicFadeGroups::Members* members = groups_->GetGroup(object);
            if (members == nullptr) continue;
            Ids& ids = all[object->GetId()];
            for (ZObject* member : *members) ids.insert(member->GetId());
        }
        return all;
    }
    // The test is for exactly zero, so an object part way through a fade is not listed.
    Ids Transparent() {
        Ids ids;
        for (ZObject* object : Scene().GetEntities()) {
            if (object->alpha == 0.0f) ids.insert(object->GetId());
        }
        return ids;
    }
    const PresentationPathAction& Action(int step, int action) const { return Path().GetStep(step).GetAction(action); }
    // Sets the position, keeps the scale and raises the flag. The groups learn of it when
    // Scene().Update() reports the object to a listener that passes it on to OnEntitiesChanged.
    void Move(const std::string& id, double x, double y) {
        ZObject* object = Object(id);
        object->localToWorld = Transform2D(x, y, object->localToWorld.scale, 0);
        object->boundsChanged = true;
    }
    float Alpha(const std::string& id) { return Object(id)->alpha; }

    // Declared before the other members, so the durations are registered before any groups exist
    // and are withdrawn after the groups and views have been destroyed. The groups in turn go
    // before the views.
    test::ConfigScope config_{test::FadeTestSettings()};
    std::vector<std::unique_ptr<EntityView>> views_;
    std::unique_ptr<core::ClassicFadeGroups> groups_;
    std::unique_ptr<PathCursor> cursor_;
};

// The children are given by id and may stand later in the document, as c1 and c2 do in the first
// case below. The group has no size of its own here, only a transform that changes nothing.
std::string Group(const std::string& id, std::initializer_list<std::string> children) {
    return Kind("zGroup", id, Transform(0, 0, 1, 0) + Prop("children", Refs(children)));
}

TEST_F(FadeGroups, EachFadeInTargetShowsWhatLiesInsideItAndBelongsToNoEarlierTarget) {
    struct Case {
        const char* name;
        std::string objects;
        std::string path;
        Ids withoutView;
        std::map<std::string, Ids> groups;
        // In each case this is the union of the groups above: what no group holds must stay opaque
        // through the reset.
        Ids hiddenByReset;
    };
    // Positions are centres. In the third case F1 spans x from -300 to 300 and F2 from -100 to
    // 500. X spans 50 to 150 and lies in both, so it goes to F2, whose fade-in is in the first
    // step. Y spans -275 to -225 and lies in F1 alone. The object a step flies to plays no part:
    // both steps fly to F1.
    const std::vector<Case> cases = {
        {"a group shows its children that have a view, wherever they lie",
         Objects({Group("g", {"c1", "c2"}), Square("c1", 0, 0, 50), Square("c2", 3000, 0, 50),
                  Square("c3", 5000, 0, 50), Group("h", {"c3"})}),
         PathSteps({FlyTo("g", {FadeIn("g")}, "")}),
         {"c2"},
         {{"g", {"g", "c1"}}},
         {"g", "c1"}},
        {"a frame inside a frame keeps what it holds for its own later action",
         Objects({RectangleFrame("A", 0, 0, 1000, 1000), RectangleFrame("B", 0, 0, 400, 400), Square("C", 0, 0, 100)}),
         PathSteps({FlyTo("A", {FadeIn("A")}, ""), FlyTo("B", {FadeIn("B")}, "")}),
         {},
         {{"A", {"A"}}, {"B", {"B", "C"}}},
         {"A", "B", "C"}},
        {"an object inside two targets belongs to the earlier action in path order",
         Objects({RectangleFrame("F1", 0, 0, 600, 600), RectangleFrame("F2", 200, 0, 600, 600),
                  Square("X", 100, 0, 100), Square("Y", -250, 0, 50)}),
         PathSteps({FlyTo("F1", {FadeIn("F2")}, ""), FlyTo("F1", {FadeIn("F1")}, "")}),
         {},
         {{"F2", {"F2", "X"}}, {"F1", {"F1", "Y"}}},
         {"F1", "F2", "X", "Y"}},
        {"an object without a view is no member",
         Objects({RectangleFrame("A", 0, 0, 1000, 1000), Square("V", 100, 0, 50), Square("S", -100, 0, 50)}),
         PathSteps({FlyTo("A", {FadeIn("A")}, "")}),
         {"V"},
         {{"A", {"A", "S"}}},
         {"A", "S"}},
        {"fade-outs, zooms and fade-ins without a target make no group",
         Objects({RectangleFrame("A", 0, 0, 1000, 1000), Square("Q", 3000, 0, 100)}),
         PathSteps({FlyTo("A", {FadeOut("Q"), ZoomTo("Q"), ZoomToOverviewAction(), FadeIn("missing"), UnknownAction()},
                          "")}),
         {},
         {},
         {}},
        // The target of another kind of action keeps itself and its contents
        // out of the frame's group; with no group of its own to show it
        // again, the reset leaves it opaque.
        {"a zoom target inside a fade-in frame is never hidden",
         Objects({RectangleFrame("A", 0, 0, 1000, 1000), Square("Z", 0, 0, 300), Square("W", 0, 0, 100),
                  Square("S", 400, 400, 50)}),
         PathSteps({FlyTo("A", {FadeIn("A"), ZoomTo("Z")}, "")}),
         {},
         {{"A", {"A", "S"}}},
         {"A", "S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.objects, c.path, c.withoutView);
        EXPECT_EQ(AllGroups(), c.groups);
        for (const auto& [target, members] : c.groups) {
            for (const std::string& member : members) {
                // The target is a member of its own group, but the owner lookup is checked just
                // for the objects it brings along.
                if (member == target) continue;
                EXPECT_EQ(groups_->GetFadeOwner(Object(member)), Object(target)) << member;
            }
        }
        // Building the groups works out membership and leaves the alphas as they are; hiding is
        // left to Reset.
        EXPECT_EQ(Transparent(), Ids{}) << "nothing is hidden before the reset";
        groups_->Reset(*cursor_);
        EXPECT_EQ(Transparent(), c.hiddenByReset);
        // Plays forward and without a fade, so the alphas are final when Play returns and no
        // Update is needed. Zooms, fade-outs, the unknown action and the fade-in with a missing
        // target are played too, and must hide nothing.
        for (const PresentationPathStep& step : Path().GetSteps()) {
            for (const PresentationPathAction& action : step.GetActions()) groups_->Play(action, true, false);
        }
        EXPECT_EQ(Transparent(), Ids{}) << "playing every action shows everything again";
    }
}

TEST_F(FadeGroups, ResetPutsTheCursorAtTheStartAndTellsItsObservers) {
    // A is the target of a fade-in in both steps, so the reset also has to cope with a target that
    // occurs twice.
    Build(Objects({RectangleFrame("A", 0, 0, 1000, 1000), Square("B", 3000, 0, 100)}),
          PathSteps({FlyTo("A", {FadeIn("A")}, ""), FlyTo("B", {FadeIn("B"), FadeIn("A")}, "")}));
    std::vector<PathPosition> heard;
    cursor_->GetObservers().AddObserver(MakeObserver<PathPosition>([&](const PathPosition& p) { heard.push_back(p); }));
    // The second step has two actions, so action index 2 stands behind the last of them, the
    // furthest position in this path.
    ASSERT_TRUE(cursor_->SetPosition({1, 2}));
    groups_->Reset(*cursor_);
    EXPECT_EQ(cursor_->GetPosition(), PathPosition(0, 0));
    // The list holds just the two moves, which also shows that adding the observer did not report
    // the position the cursor already had.
    EXPECT_EQ(heard, (std::vector<PathPosition>{{1, 2}, {0, 0}}));
    groups_->Reset(*cursor_);
    EXPECT_EQ(heard.size(), 2u) << "a reset that does not move the cursor tells nobody";
    EXPECT_EQ(Transparent(), (Ids{"A", "B"}));
}

TEST_F(FadeGroups, PlayingFadesEveryMemberOverTheDurationOfItsDirection) {
    Build(Objects({RectangleFrame("A", 0, 0, 1000, 1000), Square("S", 100, 0, 50), Square("T", -100, 0, 50)}),
          PathSteps({FlyTo("A", {FadeIn("A")}, "")}));
    groups_->Reset(*cursor_);
    const Ids members = {"A", "S", "T"};
    auto expectAll = [&](float alpha, const char* when) {
        for (const std::string& id : members) EXPECT_FLOAT_EQ(Alpha(id), alpha) << id << " " << when;
    };

    // The second argument of Play is the direction, the third whether to fade or to apply the end
    // state at once. After 100 of 400 ms the alpha is 100 / 400 = 0.25, and the next 300 ms
    // complete it.
    groups_->Play(Action(0, 0), true, true);  // in over 400 ms
    groups_->Update(100);
    expectAll(0.25f, "a quarter into the fade-in");
    groups_->Update(300);
    expectAll(1.0f, "at the end of the fade-in");
    EXPECT_EQ(groups_->GetRunningCount(), 0);

    // Playing the same action backwards uses the fade-out time: 100 of 200 ms takes the alpha from
    // 1 to 0.5.
    groups_->Play(Action(0, 0), false, true);  // out over 200 ms
    groups_->Update(100);
    expectAll(0.5f, "half way out");
    // One running fade for each of A, S and T.
    EXPECT_EQ(groups_->GetRunningCount(), 3);

    // Back in from where the fade-out stands: 0.5 to 1 over 400 ms.
    groups_->Play(Action(0, 0), true, true);
    // Still three, not six: a new fade replaces the one running on the same object. Left alive,
    // the fade-out would go on pulling the alpha down against the fade-in.
    EXPECT_EQ(groups_->GetRunningCount(), 3) << "the fade-outs were cancelled";
    groups_->Update(200);
    // The new fade starts at the alpha it finds and takes the full duration for the rest: 0.5 +
    // 0.5 * 200 / 400 = 0.75. Starting again from zero would give 0.5.
    expectAll(0.75f, "half way back in");

    // At once: the running fade-in must not overwrite it later.
    groups_->Play(Action(0, 0), false, false);
    expectAll(0.0f, "hidden at once");
    // As long as a whole fade-in, so a fade that had survived the hiding would have brought the
    // alpha back to 1 by now.
    groups_->Update(400);
    expectAll(0.0f, "after the cancelled fade's time");
    // An id of 0 means that no fade is running on the object.
    EXPECT_EQ(groups_->GetFadeId(*Object("S")), 0);
}

TEST_F(FadeGroups, APathWithoutStepsLeavesEverythingAlone) {
    Build(Objects({RectangleFrame("A", 0, 0, 1000, 1000), Square("S", 100, 0, 50)}), "");
    // Without steps there is no fade-in target and so no group, and the reset finds nothing to
    // hide.
    groups_->Reset(*cursor_);
    EXPECT_EQ(AllGroups().size(), 0u);
    EXPECT_EQ(Transparent(), Ids{});
}

// Frames A and B apart, X inside A, Y alone; A's group has been hidden by
// the reset and then brought into the state given, B's stays hidden.
TEST_F(FadeGroups, ObjectsMovedInOrOutTakeTheStateOfTheGroupTheyEndIn) {
    // All three start from the reset: kHidden stops there, kShown plays A's action at once, and
    // kFadingIn plays it with a fade and lets 100 of its 400 ms pass, which leaves the group at
    // 0.25.
    enum State { kHidden, kShown, kFadingIn };
    struct Case {
        const char* name;
        const char* object;
        Vector2d to;
        State stateOfA;
        // Read straight after the scene update, before the fades are moved on, so the object must
        // take its new state within the change report itself.
        float alphaNow;
        float alphaLater;  // 300 ms on
        // Null when the object ends in no group.
        const char* owner;
    };
    // A spans -300 to 300 both ways, so Y, 80 wide at (150, 150), fits inside it, while (4000,
    // 500) is outside both frames. Joining the fading group gives Y the 0.25 the others have
    // reached; 300 ms later the 400 ms are over and it is opaque with them.
    const std::vector<Case> cases = {
        {"leaving a hidden group shows the object", "X", {4000, 500}, kHidden, 1.0f, 1.0f, nullptr},
        {"leaving a fading group stops its fade at opaque", "X", {4000, 500}, kFadingIn, 1.0f, 1.0f, nullptr},
        {"joining a hidden group hides the object", "Y", {150, 150}, kHidden, 0.0f, 0.0f, "A"},
        {"joining a shown group shows the object", "Y", {150, 150}, kShown, 1.0f, 1.0f, "A"},
        {"joining a fading group follows its fade", "Y", {150, 150}, kFadingIn, 0.25f, 1.0f, "A"},
        {"moving from a shown group into a hidden one hides it", "X", {2000, 0}, kShown, 0.0f, 0.0f, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(Objects({RectangleFrame("A", 0, 0, 600, 600), RectangleFrame("B", 2000, 0, 600, 600),
                       Square("X", 0, 0, 100), Square("Y", 4000, 0, 80)}),
              PathSteps({FlyTo("A", {FadeIn("A")}, ""), FlyTo("B", {FadeIn("B")}, "")}));
        ASSERT_EQ(AllGroups(), (std::map<std::string, Ids>{{"A", {"A", "X"}}, {"B", {"B"}}}));
        // Added after Build, so the listener hears the move below with the groups already in
        // place.
        const int listener =
            Scene().AddEntitiesChangedListener([&](const auto& changed) { groups_->OnEntitiesChanged(Scene(), changed); });
        groups_->Reset(*cursor_);
        if (c.stateOfA != kHidden) groups_->Play(Action(0, 0), true, c.stateOfA == kFadingIn);
        if (c.stateOfA == kFadingIn) groups_->Update(100);

        Move(c.object, c.to.x, c.to.y);
        // Finds the raised flag and calls the listener during this call, so the groups are up to
        // date when it returns.
        Scene().Update();
        EXPECT_FLOAT_EQ(Alpha(c.object), c.alphaNow);
        EXPECT_EQ(groups_->GetFadeOwner(Object(c.object)), c.owner ? Object(c.owner) : nullptr);
        const core::ClassicFadeGroups::Members* group = groups_->GetGroup(c.owner ? Object(c.owner) : nullptr);
        if (group != nullptr) {
            // Counts in the member list, because the sets of AllGroups would hide an object
            // entered twice.
            EXPECT_EQ(std::count(group->begin(), group->end(), Object(c.object)), 1);
        }
        groups_->Update(300);
        EXPECT_FLOAT_EQ(Alpha(c.object), c.alphaLater);
        // Taken off before the next case, whose Build empties groups_ while the listener still
        // reaches through it.
        Scene().RemoveEntitiesChangedListener(listener);
    }
}

// An object moved from one fade-in frame into another: kept in its first
// owner, it would join neither group and every later reset would hide it
// with nothing left to show it.
TEST_F(FadeGroups, AnObjectMovedBetweenFadeFramesIsShownByItsNewFrameAfterEveryReset) {
    Build(Objects({RectangleFrame("A", 0, 0, 600, 600), RectangleFrame("B", 2000, 0, 600, 600), Square("X", 0, 0, 100)}),
          PathSteps({FlyTo("A", {FadeIn("A")}, ""), FlyTo("B", {FadeIn("B")}, "")}));
    Scene().AddEntitiesChangedListener([&](const auto& changed) { groups_->OnEntitiesChanged(Scene(), changed); });
    groups_->Reset(*cursor_);
    Move("X", 2000, 100);
    Scene().Update();
    // The second round starts with X shown by B, and checks that a reset neither returns X to A
    // nor leaves it visible.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        groups_->Reset(*cursor_);
        EXPECT_EQ(Alpha("X"), 0.0f);
        groups_->Play(Action(0, 0), true, false);
        EXPECT_EQ(Alpha("X"), 0.0f) << "A no longer shows it";
        groups_->Play(Action(1, 0), true, false);
        EXPECT_EQ(Alpha("X"), 1.0f) << "B shows it";
    }
}

// Changes reported through the scene's update, some that move objects and
// some that only raise the flag (a picture that got its pixels): after each,
// the map, the groups and their owners are those a build from scratch over
// the scene as it now stands finds.
TEST_F(FadeGroups, AfterEveryReportedChangeTheGroupsMatchAFreshBuild) {
    struct Change {
        const char* name;
        std::vector<std::pair<std::string, Vector2d>> moves;
        std::vector<std::string> flaggedOnly;
        // Worked out by hand, so a mistake that the updated groups and the fresh build have in
        // common is still caught.
        std::map<std::string, Ids> groups;  // as the fresh build must find them too
    };
    // The rows build on each other. In the third, C spans -50 to 250 inside A and takes X, Y and
    // Z, although A's action comes first: a nested target keeps its contents. In the fifth, C and
    // X go to B, so Y and Z fall back to A. In the last, Z spans 1975 to 2025 and lies in C, which
    // now spans 1950 to 2250, so C gets it and not B.
    const std::vector<Change> changes = {
        {"a flag alone", {}, {"X", "A"}, {{"A", {"A", "X"}}, {"B", {"B", "Z"}}, {"C", {"C"}}}},
        {"Y moves into A", {{"Y", {150, 150}}}, {}, {{"A", {"A", "X", "Y"}}, {"B", {"B", "Z"}}, {"C", {"C"}}}},
        // C is another fade-in target: it takes what it holds from A.
        {"the nested target C moves into A with Z", {{"C", {100, 100}}, {"Z", {100, 100}}}, {"Y"},
         {{"A", {"A"}}, {"B", {"B"}}, {"C", {"C", "X", "Y", "Z"}}}},
        {"flags alone after moves", {}, {"Y", "Z", "C"}, {{"A", {"A"}}, {"B", {"B"}}, {"C", {"C", "X", "Y", "Z"}}}},
        {"C leaves A for B and X follows", {{"C", {2100, 100}}, {"X", {2100, 100}}}, {"A"},
         {{"A", {"A", "Y", "Z"}}, {"B", {"B"}}, {"C", {"C", "X"}}}},
        {"Z moves back where it began, inside C now", {{"Z", {2000, 0}}}, {"X"},
         {{"A", {"A", "Y"}}, {"B", {"B"}}, {"C", {"C", "X", "Z"}}}},
    };
    Build(Objects({RectangleFrame("A", 0, 0, 600, 600), RectangleFrame("B", 2000, 0, 600, 600),
                   RectangleFrame("C", 4000, 4000, 300, 300), Square("X", 0, 0, 100), Square("Y", 4000, 0, 80),
                   Square("Z", 2000, 0, 50)}),
          PathSteps({FlyTo("A", {FadeIn("A"), FadeIn("C")}, ""), FlyTo("B", {FadeIn("B")}, "")}));
    Scene().AddEntitiesChangedListener([&](const auto& changed) { groups_->OnEntitiesChanged(Scene(), changed); });
    groups_->Reset(*cursor_);
    // Compares the containment map as well as the groups, since a wrong entry there could stay
    // unseen until a later change makes use of it.
    const auto contents = [this](const core::ClassicFadeGroups& groups) {
        std::map<std::string, Ids> all;
        for (ZObject* object : Scene().GetEntities()) {
            for (ZObject* content : groups.GetContainmentMap().GetContents(object)) {
                all[object->GetId()].insert(content->GetId());
            }
        }
        return all;
    };
    // Objects without an owner get no entry, so an owner left over from an earlier position shows
    // up as an extra one.
    const auto owners = [this](const core::ClassicFadeGroups& groups) {
        std::map<std::string, std::string> all;
        for (ZObject* object : Scene().GetEntities()) {
            if (ZObject* owner = groups.GetFadeOwner(object)) all[object->GetId()] = owner->GetId();
        }
        return all;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        // All moves and flags of a row are set before the one scene update, so objects that move
        // together, such as C and Z, are judged at their final places.
        for (const auto& [id, to] : change.moves) Move(id, to.x, to.y);
        for (const std::string& id : change.flaggedOnly) Object(id)->boundsChanged = true;
        Scene().Update();
        // Built over the same scene beside groups_; as building leaves the alphas alone, it does
        // not disturb the groups under test.
        core::ClassicFadeGroups fresh(Path());
        fresh.Build(Scene());
        EXPECT_EQ(AllGroups(), change.groups);
        for (ZObject* object : Scene().GetEntities()) {
            const core::ClassicFadeGroups::Members* now = groups_->GetGroup(object);
            const core::ClassicFadeGroups::Members* built = fresh.GetGroup(object);
            // Has to stop the test on a mismatch, because the comparison below reads through both
            // pointers after checking just one.
            ASSERT_EQ(now == nullptr, built == nullptr) << object->GetId();
            if (now != nullptr) {
                EXPECT_EQ(*now, *built) << object->GetId();
            }
        }
        EXPECT_EQ(contents(*groups_), contents(fresh));
        EXPECT_EQ(owners(*groups_), owners(fresh));
    }
}

TEST_F(FadeGroups, AnEmptyChangeListRebuildsNothing) {
    Build(Objects({RectangleFrame("A", 0, 0, 600, 600), Square("X", 0, 0, 100)}), PathSteps({FlyTo("A", {FadeIn("A")}, "")}));
    groups_->Reset(*cursor_);
    // Moves X out of A without raising its flag, and the next line brings the scene's index up to
    // date by hand. A rebuild would therefore find X outside; with a stale index the test could
    // pass even if one took place.
    Object("X")->localToWorld = Transform2D(4000, 0, 1, 0);
    Scene().UpdateEntityInIndex(*Object("X"));
    groups_->OnEntitiesChanged(Scene(), {});
    EXPECT_EQ(AllGroups(), (std::map<std::string, Ids>{{"A", {"A", "X"}}}));
    // Leaving a hidden group would have made X opaque, so zero shows that its state was not
    // touched either.
    EXPECT_EQ(Alpha("X"), 0.0f);
}

}  // namespace classic_fade_groups_test
}  // namespace zavra::viewer
