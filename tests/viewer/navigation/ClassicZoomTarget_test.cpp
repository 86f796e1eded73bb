// The object a click zooms to in a classic document, over a table of small
// scenes worked out by hand: objects below a fifth of the view's area give
// way to their largest container below it, larger frames compete by area
// (the smaller wins), a hit on a drawn object decides at once unless it
// lies around a smaller candidate found before, groups stand for their
// children, and a click on the object the camera rests on goes one level up.
#include "viewer/navigation/ClassicZoomTarget.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/viewer/navigation/NavigationFixtures.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/ContainmentMap.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer {
namespace classic_zoom_target_test {

using test::doc::Objects;
using test::doc::RectangleFrame;
using test::doc::Sized;
using test::doc::Kind;
using test::doc::Prop;
using test::doc::Refs;
using test::doc::Transform;

// Half of this, 45 degrees, stands a square of 100 on its corner, and its bounding box then
// reaches 50 x 1.414 = 70.7 from the centre. The point (60, 60) is in that box, but |x| + |y| =
// 120 exceeds 70.7, so it misses the square; (30, 30) sums to 60 and hits.
constexpr double kQuarterTurn = 1.5707963267948966;

// x and y are the centre, not a corner: a frame of 300 at 0 covers -150 to 150.
std::string Frame(const std::string& id, double x, double y, double size) { return RectangleFrame(id, x, y, size, size); }
// A placeholder is neither a frame nor a closed shape.
std::string Placeholder(const std::string& id, double x, double y, double size, double angle = 0) {
    // The 1 is the scale, which multiplies width and height; the angle is in radians.
    return Sized("zPlaceholder", id, x, y, size, size, 1, angle);
}
// The members are named by id only and must be listed in the same scene as objects of their own.
// The group is given no size, so its extent has to come from its members.
std::string Group(const std::string& id, std::initializer_list<std::string> children) {
    return Kind("zGroup", id, Transform(0, 0, 1, 0) + Prop("children", Refs(children)));
}

class ZoomTarget : public test::NavigationScene {
protected:
    struct Case {
        const char* name;
        std::string objects;      // later objects lie on top
        std::vector<std::string> viewed;  // objects with a view that accepts points inside their bounds
        std::vector<std::string> faded;   // alpha 0
        Vector2d point;
        std::string expected;  // "" for none
        std::string focus = "";
        double cameraSize = 1000;  // square camera: the threshold is 0.2 x size^2
    };

    // Loads the scene anew for each case and then applies its views, alpha values and focus. The
    // containment map is worked out from the objects just loaded, so it cannot be kept from one
    // case to the next. The answer is an id, which the table can name before the objects exist.
    std::string Run(const Case& c) {
        Load(c.objects, "");
        views_.clear();
        // The views are not passed to GetClassicZoomTarget; a view takes effect by having been
        // made for its object, so views_ has to keep it alive until the call is over.
        for (const std::string& id : c.viewed) views_.push_back(std::make_unique<EntityView>(*Object(id)));
        for (const std::string& id : c.faded) Object(id)->alpha = 0.0f;
        const ContainmentMap containment = BuildContainmentMap(Scene());
        const ZObject* focus = c.focus.empty() ? nullptr : Object(c.focus);
        // The camera is centred on the origin and not turned. Its size sets the threshold: 0.2 x
        // 1000 x 1000 = 200,000, or 0.2 x 500 x 500 = 50,000.
        const Camera camera({0, 0}, 0.0f, c.cameraSize, c.cameraSize);
        ZObject* target = GetClassicZoomTarget(Scene(), containment, camera, focus, c.point);
        return target == nullptr ? "" : target->GetId();
    }

    std::vector<std::unique_ptr<EntityView>> views_;
};

// The two sides give 447 x 447 = 199,809 and 448 x 448 = 200,704. In the 500 x 500 view frames of
// 300 (90,000) and 400 (160,000) are both above 50,000 and the smaller wins; at 1000 x 1000 both
// are below the threshold and the container wins. The frame scaled by 3 is 600 wide, 360,000, and
// so no replacement; unscaled, its 40,000 would have made it the answer.
TEST_F(ZoomTarget, PicksTheObjectByTheFifthOfTheViewRule) {
    // With a camera of 1000 x 1000 the threshold is 200,000: a square frame
    // of 447 is below it, one of 448 above.
    const Case cases[] = {
        {"empty canvas", Frame("F", 0, 0, 300), {}, {}, {2000, 2000}, ""},
        {"a frame below the threshold alone", Frame("F", 0, 0, 300), {}, {}, {10, 10}, "F"},
        {"a frame below the threshold gives way to its largest container below it",
         Objects({Frame("H", 0, 0, 440), Frame("G", 0, 0, 400), Frame("F", 0, 0, 300)}), {}, {}, {10, 10}, "H"},
        {"the largest of the containers below the threshold, none of them under the point",
         Objects({Frame("H", 100, 0, 440), Frame("G", 110, 0, 400), Frame("F", 0, 0, 300)}), {}, {}, {-140, 0}, "H"},
        {"just below the threshold a frame gives way to its container",
         Objects({Frame("B", 0, 0, 447), Frame("A", 0, 0, 440)}), {}, {}, {10, 10}, "B"},
        {"just above the threshold frames compete",
         Objects({Frame("B", 0, 0, 460), Frame("A", 0, 0, 448)}), {}, {}, {10, 10}, "A"},
        {"a container above the threshold is no replacement",
         Objects({Frame("C", 0, 0, 600), Frame("F", 0, 0, 300)}), {}, {}, {10, 10}, "F"},
        {"a frame above the threshold alone", Frame("C", 0, 0, 600), {}, {}, {10, 10}, "C"},
        {"of two nested frames above the threshold the smaller",
         Objects({Frame("B", 0, 0, 600), Frame("A", 0, 0, 800)}), {}, {}, {10, 10}, "B"},
        {"the threshold follows the view: both frames above it at 500 x 500",
         Objects({Frame("G", 0, 0, 400), Frame("F", 0, 0, 300)}), {}, {}, {10, 10}, "F", "", 500},
        {"the same frames at 1000 x 1000", Objects({Frame("G", 0, 0, 400), Frame("F", 0, 0, 300)}), {}, {}, {10, 10},
         "G"},
        {"a scaled frame counts its scaled area",
         Objects({Sized("zRectangleFrame", "K", 0, 0, 200, 200, 3), Frame("F", 0, 0, 100)}), {}, {}, {10, 10}, "F"},
        {"a placeholder without a view is passed over", Objects({Frame("C", 0, 0, 600), Placeholder("p", 0, 0, 100)}),
         {}, {}, {10, 10}, "C"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c), c.expected) << c.name;
}

TEST_F(ZoomTarget, AHitOnADrawnObjectDecides) {
    // X, listed last, lies on top and is found first; its 250,000 is above the threshold, so the
    // search goes on to Q. The Q of 700 lies around X and is passed over. The Q centred on x = 300
    // has its centre outside X, which ends at 250, and so takes the click at x = 200.
    const Case cases[] = {
        {"a hit object in a frame below the threshold, in a frame above it, gives the smaller frame",
         Objects({Frame("H", 0, 0, 900), Frame("G", 0, 0, 400), Placeholder("p", 0, 0, 100)}), {"p"}, {}, {10, 10},
         "G"},
        {"a hit object without a container below the threshold is its own target",
         Objects({Frame("H", 0, 0, 900), Placeholder("p", 0, 0, 100)}), {"p"}, {}, {10, 10}, "p"},
        {"a faded object is not hit", Objects({Frame("H", 0, 0, 900), Placeholder("p", 0, 0, 100)}), {"p"}, {"p"},
         {10, 10}, "H"},
        {"an object around the smaller candidate found first is passed over",
         Objects({Placeholder("Q", 0, 0, 700), Frame("X", 0, 0, 500)}), {"Q"}, {}, {10, 10}, "X"},
        {"an object beside the candidate found first wins",
         Objects({Placeholder("Q", 300, 0, 300), Frame("X", 0, 0, 500)}), {"Q"}, {}, {200, 0}, "Q"},
        {"the topmost hit object decides",
         Objects({Placeholder("low", 0, 0, 100), Placeholder("top", 20, 20, 100)}), {"low", "top"}, {}, {10, 10},
         "top"},
        {"a point in a turned object's bounding box but outside it",
         Placeholder("p", 0, 0, 100, kQuarterTurn / 2), {"p"}, {}, {60, 60}, ""},
        {"a point inside the turned object", Placeholder("p", 0, 0, 100, kQuarterTurn / 2), {"p"}, {}, {30, 30},
         "p"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c), c.expected) << c.name;
}

TEST_F(ZoomTarget, GroupsStandForTheirMembers) {
    // The click at (0, 0) falls between the members, which cover -125 to -75 and 75 to 125, so
    // only the group's joint extent of 250 x 50 takes it. In the last scene the hit is on the
    // member a, yet the answer is the container of its group: F with 160,000 is below the
    // threshold.
    const Case cases[] = {
        {"a group competes as a whole",
         Objects({Group("g", {"a", "b"}), Placeholder("a", -100, 0, 50), Placeholder("b", 100, 0, 50)}), {}, {},
         {0, 0}, "g"},
        {"a group in a group gives the outer group",
         Objects({Group("G", {"g", "c"}), Group("g", {"a", "b"}), Placeholder("a", -100, 0, 50),
                  Placeholder("b", 100, 0, 50), Placeholder("c", 600, 0, 50)}),
         {}, {}, {0, 0}, "G"},
        {"a hit member gives its group's container below the threshold",
         Objects({Frame("F", 0, 0, 400), Group("g", {"a", "b"}), Placeholder("a", -50, 0, 50),
                  Placeholder("b", 50, 0, 50)}),
         {"a"}, {}, {-50, 0}, "F"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c), c.expected) << c.name;
}

TEST_F(ZoomTarget, AClickOnTheObjectTheCameraRestsOnGoesOneLevelUp) {
    // Without a focus the first scene would give F, since G with 810,000 is above the threshold;
    // but F is the focus and holds s, so the answer moves up to G. In the second scene F holds
    // nothing and stays. In the 500 view G (90,000) and H (160,000) both lie around F, and the
    // smaller is taken.
    const Case cases[] = {
        {"the focus holds an object and lies in a bigger frame: the bigger frame",
         Objects({Frame("G", 0, 0, 900), Frame("F", 0, 0, 400), Placeholder("s", 150, 150, 50)}), {}, {}, {0, 0}, "G",
         "F"},
        {"the focus stands alone: the focus, although it lies in a frame",
         Objects({Frame("G", 0, 0, 900), Frame("F", 0, 0, 400)}), {}, {}, {0, 0}, "F", "F"},
        {"of several containers the smallest",
         Objects({Frame("H", 0, 0, 900), Frame("G", 0, 0, 400), Frame("F", 0, 0, 300)}), {}, {}, {0, 0}, "H", "G"},
        {"of containers that are all above the threshold the smallest",
         Objects({Frame("H", 0, 0, 400), Frame("G", 0, 0, 300), Frame("F", 0, 0, 200), Placeholder("s", 80, 80, 20)}),
         {}, {}, {0, 0}, "G", "F", 500},
        {"a focus group holding members goes to its container",
         Objects({Frame("G", 0, 0, 900), Group("g", {"a", "b"}), Placeholder("a", -100, 0, 50),
                  Placeholder("b", 100, 0, 50)}),
         {}, {}, {0, 0}, "G", "g"},
        {"a focus holding something but with no container stays",
         Objects({Frame("F", 0, 0, 400), Placeholder("s", 150, 150, 50)}), {}, {}, {0, 0}, "F", "F"},
        {"a click elsewhere than on the focus is not changed",
         Objects({Frame("G", 0, 0, 900), Frame("F", 0, 0, 400), Frame("E", 1000, 0, 300)}), {}, {}, {1000, 0}, "E",
         "F"},
        {"empty canvas with a focus", Frame("F", 0, 0, 400), {}, {}, {3000, 0}, "", "F"},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c), c.expected) << c.name;
}

}  // namespace classic_zoom_target_test
}  // namespace zavra::viewer
