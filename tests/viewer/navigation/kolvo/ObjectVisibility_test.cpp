// Which objects a topic and a path position show, on the topic tree of
// TopicDocument.h with a path of fades, and how the alphas get there. The
// expected sets are worked out by hand from the rules: the topic rule opens
// the chain from the root down to the topic, the action rule replays the
// path's fades up to the position, and a fade still to come holds its
// targets in the state before it unless an action already reached them
// nearer to its own target.
#include "viewer/navigation/kolvo/ObjectVisibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include "TopicDocument.h"
#include "viewer/navigation/EntityFades.h"

namespace zavra::viewer {
namespace object_visibility_test {

using namespace test;
using namespace test::topic;
using kolvo::EagleTiming;
using kolvo::EagleType;
using kolvo::ObjectVisibility;
using Ids = std::set<std::string>;

class ObjectVisibilityTest : public NavigationScene {
protected:
    void SetUp() override {
        Load(TopicTree(), FadePath());
        visibility_ = ObjectVisibility(Scene().GetEntities(), Path().GetSteps());
    }
    const ZObject* Topic(const char* id) { return id == nullptr ? nullptr : Object(id); }
    // The ids the map marks visible; a missing entry reads as hidden.
    Ids Visible(const ObjectVisibility::VisibilityMap& map) {
        Ids ids;
        for (const ZObject* o : Scene().GetEntities()) {
            auto it = map.find(o);
            if (it != map.end() && it->second) ids.insert(o->GetId());
        }
        return ids;
    }
    Ids Hidden(const ObjectVisibility::VisibilityMap& map) {
        Ids ids;
        for (const ZObject* o : Scene().GetEntities()) {
            if (Visible(map).count(o->GetId()) == 0) ids.insert(o->GetId());
        }
        return ids;
    }
    Ids Visible(const ObjectVisibility::Result& result) const {
        Ids ids;
        for (const auto& [object, visible] : result) {
            if (visible) ids.insert(object->GetId());
        }
        return ids;
    }

    ObjectVisibility visibility_;
};

TEST_F(ObjectVisibilityTest, TopicsOpenTheirChainAndCloseOtherChapters) {
    ASSERT_TRUE(Object("R")->IsChapter());
    ASSERT_TRUE(Object("P3")->IsPage());
    ASSERT_EQ(Object("C")->GetCovers(), std::vector<ZObject*>{Object("cc")});
    struct Case {
        const char* topic;  // null: the overview
        Ids visible;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, {"R", "rc", "x"}, "everything inside the root chapter goes, its cover stays"},
        {"R", {"R", "P1", "P2", "C", "cc"}, "the topic's children show, C closed with its cover, R's cover goes"},
        {"P1", {"R", "C", "cc", "P1", "a", "g", "g1"}, "a page shows all it holds; its sibling pages go"},
        {"P2", {"R", "C", "cc", "P2", "b"}, "the other page of the same chapter"},
        {"C", {"R", "C", "P3"}, "an open chapter hides its cover; its page shows without its content"},
        {"P3", {"R", "C", "P3", "c"}, "two chapters on the chain: both covers go"},
        {"g", {"R", "C", "cc", "P1", "a", "g", "g1"}, "a topic inside a page: the page opens it all"},
        {"x", {"x"}, "an object outside every chapter: only itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic == nullptr ? "overview" : c.topic);
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Visible(visibility_.ComputeTopicVisibility(Topic(c.topic))), c.visible);
    }
}

TEST_F(ObjectVisibilityTest, ActionsShowAndHideTheirTargetsAndWhatTheyHold) {
    struct Case {
        PathPosition position;
        Ids hidden;
        const char* why;
    };
    const Case cases[] = {
        {{0, 0}, {"g", "g1", "c"}, "fade-ins to come hide their targets; a's fade-out to come keeps it shown"},
        {{1, 0}, {"g", "g1", "c"}, "the step reached, nothing of it played"},
        {{1, 1}, {"g1", "c"}, "g shown with g1 at depth 1, but g1's own fade-in to come (depth 0) decides"},
        {{1, 2}, {"c"}, "g1's fade-in played"},
        {{1, 3}, {"a", "c"}, "a faded out"},
        {{2, 0}, {"a", "c"}, "next step reached"},
        {{2, 1}, {"a"}, "c faded in"},
        {{3, 0}, {"a"}, "g's fade-out to come touches g and g1 no nearer than earlier fades: no effect"},
        {{3, 1}, {"a"}, "the zoom played changes nothing"},
        {{3, 2}, {"a", "g", "g1"}, "g faded out with what it holds"},
        {{3, 3}, {"a", "g", "g1"}, "a fade without a target changes nothing"},
    };
    for (const Case& c : cases) {
        std::ostringstream name;
        name << c.position << ": " << c.why;
        SCOPED_TRACE(name.str());
        EXPECT_EQ(Hidden(visibility_.ComputeActionVisibility(c.position)), c.hidden);
    }
}

// Along the whole path, each position with its step's topic (the overview
// for step 3): what both rules leave shown.
TEST_F(ObjectVisibilityTest, BothRulesAlongThePath) {
    struct Case {
        PathPosition position;
        const char* topic;
        Ids visible;
    };
    const Case cases[] = {
        {{0, 0}, "R", {"R", "P1", "P2", "C", "cc"}},
        {{1, 0}, "P1", {"R", "C", "cc", "P1", "a"}},
        {{1, 1}, "P1", {"R", "C", "cc", "P1", "a", "g"}},
        {{1, 2}, "P1", {"R", "C", "cc", "P1", "a", "g", "g1"}},
        {{1, 3}, "P1", {"R", "C", "cc", "P1", "g", "g1"}},
        {{2, 0}, "P3", {"R", "C", "P3"}},
        {{2, 1}, "P3", {"R", "C", "P3", "c"}},
        {{3, 0}, nullptr, {"R", "rc", "x"}},
        {{3, 3}, nullptr, {"R", "rc", "x"}},
    };
    for (const Case& c : cases) {
        std::ostringstream name;
        name << c.position;
        SCOPED_TRACE(name.str());
        const ObjectVisibility::Result result = visibility_.Compute(Topic(c.topic), c.position);
        EXPECT_EQ(Visible(result), c.visible);
        // One entry per object, in scene order.
        ASSERT_EQ(result.size(), Scene().GetEntities().size());
        for (size_t i = 0; i < result.size(); ++i) EXPECT_EQ(result[i].first, Scene().GetEntities()[i]);
    }
}

// An empty snapshot computes nothing; without steps no action hides
// anything.
TEST_F(ObjectVisibilityTest, EmptySnapshotsGiveEmptyResults) {
    ObjectVisibility empty;
    EXPECT_TRUE(empty.Compute(nullptr, {0, 0}).empty());
    ObjectVisibility noPath(Scene().GetEntities(), {});
    EXPECT_TRUE(Hidden(noPath.ComputeActionVisibility({5, 5})).empty());
}

TEST(ScaleFadeTiming, DividesByTheSpeedAndTruncates) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int most = std::numeric_limits<int>::max();
    struct Case {
        EagleTiming timing;
        float speed;
        EagleTiming expected;
    };
    const Case cases[] = {
        {{150, 200}, 1.0f, {150, 200}},
        {{450, 300}, 2.0f, {225, 150}},
        {{250, 300}, 3.0f, {83, 100}},      // 83.33 truncated
        {{150, 200}, 0.7f, {214, 285}},     // 214.29 and 285.71 truncated, not rounded
        {{0, 280}, 4.0f, {0, 70}},
        {{450, 300}, 0.0f, {450, 300}},     // no speed: as they are
        {{450, 300}, -2.0f, {450, 300}},
        {{450, 300}, nan, {450, 300}},
        {{450, 300}, inf, {0, 0}},
        {{450, 0}, 1e-30f, {most, 0}},       // past what an int holds: the largest time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        const EagleTiming got = kolvo::ScaleFadeTiming(c.timing, c.speed);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ObjectVisibilityTest, DifferingAlphasFadeAfterTheDelay) {
    EntityFades fades;
    const ObjectVisibility::Result result = visibility_.Compute(Object("P1"), {1, 0});
    // FlyToTopic's 450 / 300 ms at speed 2.
    kolvo::ApplyVisibility(result, fades, kolvo::ScaleFadeTiming(GetEagleTiming(EagleType::FlyToTopic), 2.0f), false);
    const Ids shown = Visible(result);
    int fading = 0;
    for (const ZObject* o : Scene().GetEntities()) {
        EXPECT_EQ(o->alpha, 1.0f) << o->GetId();
        EXPECT_EQ(fades.IsFading(*o), shown.count(o->GetId()) == 0) << o->GetId();
        fading += fades.IsFading(*o) ? 1 : 0;
    }
    EXPECT_EQ(fading, 8);  // P2, b, P3, c, rc, x, g, g1
    fades.Update(225.0f);
    EXPECT_EQ(Object("P2")->alpha, 1.0f);  // still waiting
    fades.Update(75.0f);
    EXPECT_NEAR(Object("P2")->alpha, 0.5f, 1e-6);
    fades.Update(75.0f);
    for (const ZObject* o : Scene().GetEntities()) {
        EXPECT_EQ(o->alpha, shown.count(o->GetId()) ? 1.0f : 0.0f) << o->GetId();
    }
    EXPECT_EQ(fades.GetCount(), 0);
}

TEST_F(ObjectVisibilityTest, InstantSetsAlphasAtOnceAndCancelsEveryRunningFade) {
    EntityFades fades;
    ZObject* r = Object("R");
    ZObject* p2 = Object("P2");
    // R is to stay shown but a fade towards 0 runs on it; P2 is half way
    // out already.
    fades.FadeTo(*r, 0.0f, 1000.0f);
    p2->alpha = 0.5f;
    fades.FadeTo(*p2, 0.0f, 1000.0f);
    kolvo::ApplyVisibility(visibility_.Compute(Object("P1"), {1, 0}), fades, {}, true);
    EXPECT_EQ(fades.GetCount(), 0);
    EXPECT_EQ(r->alpha, 1.0f);
    EXPECT_EQ(p2->alpha, 0.0f);
    EXPECT_EQ(Object("g")->alpha, 0.0f);
    EXPECT_EQ(Object("a")->alpha, 1.0f);
    fades.Update(500.0f);
    EXPECT_EQ(r->alpha, 1.0f);  // the cancelled fade never comes back
}

TEST_F(ObjectVisibilityTest, AnObjectAlreadyAtItsAlphaLosesItsFadeAndGetsNone) {
    EntityFades fades;
    ZObject* r = Object("R");
    ZObject* g = Object("g");
    fades.FadeTo(*r, 0.0f, 1000.0f);
    fades.Update(500.0f);
    ASSERT_NEAR(r->alpha, 0.5f, 1e-6);
    g->alpha = 0.0f;
    fades.FadeTo(*g, 1.0f, 1000.0f);  // g is to stay hidden at (1, 0)
    kolvo::ApplyVisibility(visibility_.Compute(Object("P1"), {1, 0}), fades, {150, 200}, false);
    EXPECT_EQ(fades.GetFadeId(*g), 0);
    EXPECT_NE(fades.GetFadeId(*r), 0);  // half way: fades back in from 0.5
    fades.Update(150.0f + 100.0f);
    EXPECT_NEAR(r->alpha, 0.75f, 1e-6);
    EXPECT_EQ(g->alpha, 0.0f);
    fades.Update(100.0f);
    EXPECT_EQ(r->alpha, 1.0f);
    EXPECT_EQ(g->alpha, 0.0f);
}

}  // namespace object_visibility_test
}  // namespace zavra::viewer
