// Which scene objects contain which: a table of small scenes with the
// pairs worked out by hand from the rules (centre inside; the box shrunk to
// 0.75 inside, or one whole side inside with the box shrunk to 0.5 inside;
// the container's area at least the object's), and larger random scenes
// checked against a brute-force pass over every pair of objects that does
// not use the scene's index.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NavigationFixtures.h"
#include "viewer/navigation/ContainmentMap.h"

namespace zavra::viewer {
namespace containment_map_test {

using namespace test::doc;
using Pairs = std::set<std::pair<std::string, std::string>>;  // (container id, content id)

// Reads the map from the container's side to collect the pairs, then once more from the content's
// side. A pair that the two sides do not agree on makes an EXPECT fail in the calling test, while
// the pairs are still returned for the comparison.
Pairs PairsOf(const ContainmentMap& map, const Scene& scene) {
    Pairs pairs;
    for (ZObject* container : scene.GetEntities()) {
        for (ZObject* content : map.GetContents(container)) {
            pairs.emplace(container->GetId(), content->GetId());
            EXPECT_EQ(map.GetContainers(content).count(container), 1u) << "both directions recorded";
        }
    }
    for (ZObject* object : scene.GetEntities()) {
        for (ZObject* container : map.GetContainers(object)) {
            EXPECT_TRUE(map.Contains(container, object));
        }
    }
    return pairs;
}

// The rules applied to every ordered pair of top-level objects, from their
// world bounds alone.
Pairs BruteForce(const Scene& scene) {
    // The comparisons include the border, so a point exactly on an edge or corner counts as
    // inside.
    auto inside = [](const Rectangle& f, double x, double y) {
        return f.x <= x && x <= f.x + f.width && f.y <= y && y <= f.y + f.height;
    };
    // Centre and area have to pass, and then either the 0.75 box or one side together with the
    // half-size box. With f covering 0 to 100, an object 50 wide at x = 85 covers 60 to 110: its
    // 0.75 box ends at 103.75 and fails, but its left side is inside and the half-size box ends at
    // 97.5, so it is held. At x = 90 the half-size box ends at 102.5 and it is not.
    auto holds = [&](const Rectangle& f, const Rectangle& o) {
        const double cx = o.x + o.width / 2, cy = o.y + o.height / 2;
        if (!inside(f, cx, cy)) return false;
        // Only a strictly smaller area fails, so two boxes of equal area can hold each other; the
        // loop over the pairs settles which one is kept.
        if (f.width * f.height < o.width * o.height) return false;
        // 0.375 is half of 0.75, measured from the centre. Both boxes are axis-aligned, so two
        // opposite corners inside mean that the whole box is inside.
        const double qw = o.width * 0.375, qh = o.height * 0.375;
        if (inside(f, cx - qw, cy - qh) && inside(f, cx + qw, cy + qh)) return true;
        const double hw = o.width * 0.25, hh = o.height * 0.25;
        const bool left = inside(f, o.x, o.y) && inside(f, o.x, o.y + o.height);
        const bool right = inside(f, o.x + o.width, o.y) && inside(f, o.x + o.width, o.y + o.height);
        const bool top = inside(f, o.x, o.y) && inside(f, o.x + o.width, o.y);
        const bool bottom = inside(f, o.x, o.y + o.height) && inside(f, o.x + o.width, o.y + o.height);
        const bool halfRight = inside(f, cx + hw, cy - hh) && inside(f, cx + hw, cy + hh);
        const bool halfLeft = inside(f, cx - hw, cy - hh) && inside(f, cx - hw, cy + hh);
        const bool halfBottom = inside(f, cx - hw, cy + hh) && inside(f, cx + hw, cy + hh);
        const bool halfTop = inside(f, cx - hw, cy - hh) && inside(f, cx + hw, cy - hh);
        // Each whole side is paired with the opposite edge of the half-size box. By this way an
        // object may stick out on one side, by up to a quarter of its length.
        return (left && halfRight) || (right && halfLeft) || (top && halfBottom) || (bottom && halfTop);
    };
    // The container kinds are listed again here instead of asking IsContainerType, so the expected
    // pairs do not change along with that function.
    auto isContainer = [](const ZObject& o) {
        switch (o.GetType()) {
            case ZObjectType::BracketFrame: case ZObjectType::RectangleFrame: case ZObjectType::CircleFrame:
            case ZObjectType::InvisibleFrame: case ZObjectType::Square: case ZObjectType::Circle:
            case ZObjectType::Triangle:
                return true;
            default:
                return false;
        }
    };
    Pairs pairs;
    for (ZObject* f : scene.GetEntities()) {
        if (!isContainer(*f)) continue;
        for (ZObject* o : scene.GetEntities()) {
            // An object with a parent is skipped as content, since its group stands for it.
            if (o == f || o->HasParent() || !holds(f->GetWorldBounds(), o->GetWorldBounds())) continue;
            // Equal boxes pass the rules in both directions. The outer loop runs in scene order,
            // so the earlier object is already recorded as the container when the later one has
            // its turn, and the reverse pair is dropped: F and G, both 100 x 100, give only F
            // contains G.
            if (pairs.count({o->GetId(), f->GetId()}) == 0) pairs.emplace(f->GetId(), o->GetId());
        }
    }
    return pairs;
}

class Containment : public test::NavigationScene {};

TEST_F(Containment, SmallScenesFollowTheCornerAndAreaRules) {
    struct Case {
        const char* name;
        std::string objects;
        Pairs pairs;
    };
    // The frame in most cases: 100 x 100 centred on (50, 50), so [0, 100]
    // on both axes.
    const std::string frame = RectangleFrame("F", 50, 50, 100, 100);
    // The square of 130 has its 0.75 box at 1.25 to 98.75, inside the frame, but its 16,900
    // exceeds the frame's 10,000. The object of 110 x 60 covers -5 to 105 in x, and its 0.75 box
    // 8.75 to 91.25. Out on two sides, 60 to 110 on both axes, leaves no whole side inside. The
    // bar of 130 x 10 turned by 45 degrees has bounds of (130 + 10) x 0.707 = 99 each way, about
    // 9,800 in area, and still fits.
    const std::vector<Case> cases = {
        {"a small square wholly inside", Objects({frame, Square("s", 30, 40, 10)}), {{"F", "s"}}},
        {"touching the frame's edges from inside", Objects({frame, Square("s", 10, 90, 20)}), {{"F", "s"}}},
        {"centre outside, much overlap", Objects({frame, Sized("zPlaceholder", "p", 105, 50, 80, 40)}), {}},
        {"passes the corners but is larger", Objects({frame, Sized("zPlaceholder", "p", 50, 50, 130, 130)}), {}},
        {"0.75 box inside, sticking out all round",
         Objects({frame, Sized("zPlaceholder", "p", 50, 50, 110, 60)}), {{"F", "p"}}},
        {"out on the right by 20 %", Objects({frame, Sized("zPlaceholder", "p", 85, 50, 50, 20)}), {{"F", "p"}}},
        {"out on the right by 30 %", Objects({frame, Sized("zPlaceholder", "p", 90, 50, 50, 20)}), {}},
        {"out at the top by 20 %", Objects({frame, Sized("zPlaceholder", "p", 50, 15, 20, 50)}), {{"F", "p"}}},
        {"out at the bottom by 30 %", Objects({frame, Sized("zPlaceholder", "p", 50, 90, 20, 50)}), {}},
        {"out on two sides by 20 %", Objects({frame, Sized("zPlaceholder", "p", 85, 85, 50, 50)}), {}},
        {"two equal frames: the first contains the second",
         Objects({frame, RectangleFrame("G", 50, 50, 100, 100)}), {{"F", "G"}}},
        {"nested frames and a square in both",
         Objects({frame, RectangleFrame("G", 40, 40, 50, 50), Square("s", 40, 40, 10)}),
         {{"F", "G"}, {"F", "s"}, {"G", "s"}}},
        {"a placeholder contains nothing",
         Objects({Sized("zPlaceholder", "p", 50, 50, 100, 100), Square("s", 50, 50, 10)}), {}},
        {"a larger square holds a frame", Objects({frame, Square("S", 50, 50, 130)}), {{"S", "F"}}},
        {"a group is contained, its child is not",
         Objects({frame, Kind("zGroup", "g", Transform(0, 0, 1, 0) + Prop("children", Refs({"c"}))),
                  Sized("zPlaceholder", "c", 40, 40, 10, 10)}),
         {{"F", "g"}}},
        {"a turned object counts by its axis-aligned bounds",
         Objects({frame, Sized("zPlaceholder", "p", 50, 50, 130, 10, 1, 0.7853981633974483)}), {{"F", "p"}}},
        {"apart", Objects({frame, Square("s", 500, 500, 10)}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.objects, "");
        const ContainmentMap map = BuildContainmentMap(Scene());
        EXPECT_EQ(PairsOf(map, Scene()), c.pairs);
        // The hand-worked pairs check the brute force as well, since the random and dense scenes
        // have no other source of expected pairs.
        EXPECT_EQ(BruteForce(Scene()), c.pairs) << "the brute-force reading of the rules agrees";
        // A frame would pass the rules against itself, with its centre inside and its area equal,
        // so the map has to leave that pair out expressly.
        for (ZObject* object : Scene().GetEntities()) EXPECT_FALSE(map.Contains(object, object));
    }
}

TEST_F(Containment, EveryFrameAndClosedShapeKindIsAContainerAndNoOtherKind) {
    struct Case {
        const char* kind;
        bool container;
    };
    // The inner object is a placeholder and never a container, so the only pair possible is outer
    // with inner, and whether the map is empty follows from the outer kind alone.
    const std::vector<Case> cases = {
        {"zBracketFrame", true}, {"zRectangleFrame", true}, {"zCircleFrame", true}, {"zInvisibleFrame", true},
        {"zSquare", true},       {"zCircle", true},         {"zTriangle", true},    {"zZoomArea", false},
        {"zPlaceholder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Circles are sized by their radius, every other kind here by width
        // and height.
        const std::string size = std::string(c.kind) == "zCircle"
                                     ? Prop("radius", Dbl(100))
                                     : Prop("width", Dbl(200)) + Prop("height", Dbl(200));
        Load(Objects({Kind(c.kind, "outer", Transform(0, 0, 1, 0) + size), Sized("zPlaceholder", "inner", 0, 0, 20, 20)}),
             "");
        ZObject* outer = Object("outer");
        ASSERT_NE(outer, nullptr);
        EXPECT_EQ(IsContainerType(*outer), c.container);
        // Shows that the size property chosen above suits the kind, be it radius 100 or width 200.
        // Otherwise a missing pair might come from an outer object without extent rather than from
        // its kind.
        EXPECT_EQ(outer->GetWorldBounds().width, 200.0);
        const ContainmentMap map = BuildContainmentMap(Scene());
        EXPECT_EQ(map.Contains(outer, Object("inner")), c.container);
        EXPECT_EQ(map.IsEmpty(), !c.container) << "an object has an entry only when it takes part in a pair";
    }
}

// Random scenes of frames, squares and placeholders, some overlapping the
// index's cell borders, against the brute force; then objects move and the
// map built anew matches the moved scene, keeping no pair of before.
TEST_F(Containment, RandomScenesMatchTheBruteForceBeforeAndAfterObjectsMove) {
    // The fixed seed repeats the same engine sequence on each run. The expected pairs are computed
    // from the scene as loaded, so the checks do not depend on which numbers were drawn.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> place(-1000, 1000);
    std::uniform_real_distribution<double> size(5, 400);
    const char* kinds[] = {"zRectangleFrame", "zSquare", "zPlaceholder", "zCircleFrame", "zTriangle"};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::string objects;
        for (int i = 0; i < 60; ++i) {
            objects += Sized(kinds[random() % 5], "o" + std::to_string(i), place(random), place(random),
                             size(random), size(random));
        }
        Load(objects, "");
        const Pairs before = BruteForce(Scene());
        EXPECT_EQ(PairsOf(BuildContainmentMap(Scene()), Scene()), before);

        for (int i = 0; i < 20; ++i) {
            ZObject* object = Scene().GetEntities()[static_cast<size_t>(random() % 60)];
            object->localToWorld.x = place(random);
            object->localToWorld.y = place(random);
            // BruteForce takes the bounds straight from the objects, but the scene's index has to
            // be told of each move, or a map looked up through it would work with the old places.
            Scene().UpdateEntityInIndex(*object);
        }
        const Pairs after = BruteForce(Scene());
        EXPECT_EQ(PairsOf(BuildContainmentMap(Scene()), Scene()), after);
        // Equal sets would let a map that ignored the moves pass the comparison above.
        EXPECT_NE(before, after) << "the moves changed something to check";
    }
}

// Layouts that stress how candidates are looked up (every centre in one
// point, all on one line, centres exactly on containers' edges, a few
// objects very far apart, a dense field of small objects): the map matches
// the brute force over every pair.
TEST_F(Containment, DegenerateAndDenseLayoutsMatchTheBruteForce) {
    const char* kinds[] = {"zRectangleFrame", "zSquare", "zPlaceholder", "zCircleFrame", "zTriangle"};
    auto id = [](int i) { return "o" + std::to_string(i); };
    struct Case {
        const char* name;
        std::function<std::string()> objects;
    };
    const std::vector<Case> cases = {
        {"one centre for all",
         [&] {
             std::string all;
             // The centre test passes for each ordered pair here, so only the sizes decide: widths
             // grow from 10 to 387 while heights cycle through 20 to 76.
             for (int i = 0; i < 30; ++i) all += Sized(kinds[i % 5], id(i), 7, -3, 10 + 13 * i, 20 + 7 * (i % 9));
             return all;
         }},
        {"all on one horizontal line",
         [&] {
             std::string all;
             for (int i = 0; i < 40; ++i) all += Sized(kinds[i % 5], id(i), 25.0 * i, 0, 20 + 30 * (i % 7), 50);
             return all;
         }},
        {"centres on containers' edges",
         [&] {
             // Frames of 100 and points (no size) on a lattice of 50: every
             // point lies exactly on some frames' edges or corners, which
             // counts as inside.
             std::string all;
             int n = 0;
             for (int x = 0; x < 6; ++x) {
                 for (int y = 0; y < 6; ++y) {
                     const bool frame = (x + y) % 2 == 0;
                     // An even sum gives a frame, an odd one a point. The point at (50, 0) lies on
                     // the right edge, x = 50, of the frame around (0, 0); as it has no size, its
                     // corners all fall on its centre and it is held.
                     all += Sized(frame ? "zRectangleFrame" : "zPlaceholder", id(n++), 50.0 * x, 50.0 * y,
                                  frame ? 100 : 0, frame ? 100 : 0);
                 }
             }
             return all;
         }},
        {"a few objects very far apart",
         [&] {
             // o4 spans -1.5e9 to 1.5e9 and holds the five others, o0 holds o1 and o2 holds o3,
             // which makes seven pairs by the rules.
             return Objects({Sized("zRectangleFrame", "o0", -1e9, -1e9, 100, 100), Square("o1", -1e9, -1e9, 10),
                             Sized("zRectangleFrame", "o2", 1e9, 1e9, 100, 100), Square("o3", 1e9 + 20, 1e9, 10),
                             Sized("zRectangleFrame", "o4", 0, 0, 3e9, 3e9), Square("o5", 0, 0, 10)});
         }},
        {"a dense field",
         [&] {
             std::mt19937 random(51);
             std::uniform_real_distribution<double> place(0, 2000);
             std::uniform_real_distribution<double> size(2, 300);
             std::string all;
             for (int i = 0; i < 500; ++i) {
                 all += Sized(kinds[random() % 5], id(i), place(random), place(random), size(random), size(random));
             }
             return all;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.objects(), "");
        const Pairs expected = BruteForce(Scene());
        // Without this, an empty result on both sides would pass as agreement.
        EXPECT_FALSE(expected.empty()) << "the layout holds pairs to find";
        EXPECT_EQ(PairsOf(BuildContainmentMap(Scene()), Scene()), expected);
    }
}

}  // namespace containment_map_test
}  // namespace zavra::viewer
