// The planner of merged draws: draws of one key share a batch unless a draw
// of another key that overlaps them lies between; draws that overlap keep
// their order; a draw of its own, or one that may touch any pixel, parts
// everything before it from everything after it. Checked on small cases
// and, against a pairwise check of every two draws, on random ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "render/DrawPlanner.h"

namespace zavra::render::test {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct Draw {
    int32_t key;  // -1: a draw of its own
    DrawPlanner::Box box;
};

DrawPlanner::Box Triangles(float x0, float y0, float x1, float y1) {
    return {x0, y0, x1, y1, DrawPlanner::kTrianglePad, false};
}
DrawPlanner::Box Lines(float x0, float y0, float x1, float y1) {
    return {x0, y0, x1, y1, DrawPlanner::kLinePad, false};
}
DrawPlanner::Box Everywhere() {
    DrawPlanner::Box box;
    box.everywhere = true;
    return box;
}

float Gap(const DrawPlanner::Box& a, const DrawPlanner::Box& b) {
    return std::max(std::max(a.x0 - b.x1, b.x0 - a.x1), std::max(a.y0 - b.y1, b.y0 - a.y1));
}

std::vector<uint32_t> Plan(DrawPlanner& planner, const std::vector<Draw>& draws) {
    planner.Begin(640, 480);
    std::vector<uint32_t> batches;
    for (const Draw& draw : draws) batches.push_back(planner.Place(draw.key, draw.box));
    return batches;
}

TEST(DrawPlannerTest, DrawsJoinTheEarliestBatchAfterEveryDrawTheyOverlap) {
    struct Case {
        const char* name;
        std::vector<Draw> draws;
        std::vector<uint32_t> batches;
        float minGap;
    };
    const Case cases[] = {
        {"two kinds apart, in turns: a batch each",
         {{0, Triangles(0, 0, 10, 10)}, {1, Triangles(20, 0, 30, 10)}, {0, Triangles(40, 0, 50, 10)},
          {1, Triangles(60, 0, 70, 10)}},
         {0, 1, 0, 1},
         DrawPlanner::kLookAround},
        {"a draw over one of another kind comes after it",
         {{0, Triangles(0, 0, 10, 10)}, {1, Triangles(5, 5, 15, 15)}, {0, Triangles(12, 12, 20, 20)}},
         {0, 1, 2},
         kInf},
        {"triangles closer than their pads keep their order",
         {{0, Triangles(0, 0, 10, 10)}, {1, Triangles(10.1f, 0, 20, 10)}, {0, Triangles(20.1f, 0, 30, 10)}},
         {0, 1, 2},
         kInf},
        {"lines reach a pixel further than triangles",
         {{1, Triangles(0, 0, 10, 10)}, {0, Lines(10.5f, 0, 20, 10)}, {1, Triangles(20.5f, 0, 30, 10)},
          {1, Triangles(60, 0, 70, 10)}},
         {0, 1, 2, 0},
         DrawPlanner::kLookAround},
        {"a draw passing one nearer than the look-around keeps that gap",
         {{0, Triangles(0, 0, 10, 10)}, {1, Triangles(12, 0, 20, 10)}, {0, Triangles(21, 0, 30, 10)}},
         {0, 1, 0},
         1.0f},
        {"a draw of its own parts those before from those after",
         {{0, Triangles(0, 0, 10, 10)}, {-1, {}}, {0, Triangles(100, 100, 110, 110)}},
         {0, 1, 2},
         kInf},
        {"a draw that may touch any pixel comes after all before it, and all after it after it",
         {{0, Triangles(0, 0, 10, 10)}, {1, Everywhere()}, {0, Triangles(100, 100, 110, 110)},
          {1, Triangles(200, 200, 210, 210)}},
         {0, 1, 2, 1},
         DrawPlanner::kLookAround},
        {"the earliest batch of the key that follows what it overlaps",
         {{0, Triangles(0, 0, 10, 10)}, {1, Triangles(0, 0, 10, 10)}, {0, Triangles(0, 0, 10, 10)},
          {1, Triangles(50, 50, 60, 60)}, {0, Triangles(50, 50, 60, 60)}, {0, Triangles(300, 300, 310, 310)}},
         {0, 1, 2, 1, 2, 0},
         DrawPlanner::kLookAround},
        {"off the viewport, as on it",
         {{0, Triangles(-500, -500, -490, -490)}, {1, Triangles(-495, -495, -480, -480)},
          {0, Triangles(-485, -485, -470, -470)}, {1, Triangles(900, 900, 910, 910)}},
         {0, 1, 2, 1},
         DrawPlanner::kLookAround},
    };
    DrawPlanner planner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Plan(planner, c.draws), c.batches);
        EXPECT_EQ(planner.GetMinGap(), c.minGap);
    }
}

// Random draws of three keys, some of their own, some of lines, some huge:
// every two draws that overlap keep their order, a draw of its own is
// alone in its batch with everything before it in earlier batches, and
// no draw is moved in front of one nearer than the gap reported.
TEST(DrawPlannerTest, RandomDrawsKeepTheOrderOfEveryTwoThatOverlap) {
    std::mt19937 random(75);
    std::uniform_real_distribution<float> at(-80.0f, 720.0f);
    std::uniform_real_distribution<float> size(0.5f, 30.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    DrawPlanner planner;
    size_t moved = 0, batches = 0, draws = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<Draw> plan;
        const int count = 50 + round * 10;
        for (int i = 0; i < count; ++i) {
            const int kind = pick(random);
            const float x = at(random), y = at(random) * 0.7f;
            const float w = kind < 3 ? 900.0f : size(random), h = kind < 3 ? 700.0f : size(random);
            if (kind == 3) {
                plan.push_back({-1, {}});
            } else if (kind == 4) {
                plan.push_back({pick(random) % 3, Everywhere()});
            } else if (kind < 20) {
                plan.push_back({pick(random) % 3, Lines(x, y, x + w, y + h)});
            } else {
                plan.push_back({pick(random) % 3, Triangles(x, y, x + w, y + h)});
            }
        }
        const std::vector<uint32_t> batch = Plan(planner, plan);
        batches += planner.GetBatchCount();
        draws += plan.size();
        float smallest = kInf;
        for (size_t j = 0; j < plan.size(); ++j) {
            ASSERT_LT(batch[j], planner.GetBatchCount());
            if (plan[j].key >= 0) {
                EXPECT_EQ(planner.GetBatchKey(batch[j]), plan[j].key);
            }
            for (size_t i = 0; i < j; ++i) {
                const bool apart = plan[i].key >= 0 && plan[j].key >= 0 && !plan[i].box.everywhere &&
                                   !plan[j].box.everywhere &&
                                   Gap(plan[i].box, plan[j].box) > plan[i].box.pad + plan[j].box.pad;
                if (!apart) {
                    ASSERT_LE(batch[i], batch[j]) << "draws " << i << " and " << j << " overlap";
                    if (plan[i].key < 0 || plan[j].key < 0) {
                        ASSERT_LT(batch[i], batch[j]);
                    }
                } else if (batch[j] < batch[i]) {
                    ++moved;
                    smallest = std::min(smallest, Gap(plan[i].box, plan[j].box));
                }
            }
        }
        EXPECT_LE(planner.GetMinGap(), smallest);
        if (smallest < kInf) {
            EXPECT_GT(planner.GetMinGap(), 0.0f);
        }
    }
    // The draws did move, and far fewer batches than draws were made.
    EXPECT_GT(moved, 1000u);
    EXPECT_LT(batches * 3, draws);
}

}  // namespace
}  // namespace zavra::render::test
