#include "render/shapes/SharedFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "render/shapes/TessellatorJob.h"

namespace zavra::render {
namespace shared_fill_test {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Styles that differ in one field each.
std::vector<FillStyle> DistinctStyles()
{
    const Color a(0.25f, 0.5f, 0.75f, 1.0f), b(1.0f, 0.0f, 0.0f, 0.5f);
    std::vector<FillStyle> styles;
    styles.push_back(FillStyle(a));
    styles.push_back(FillStyle(b));
    styles.push_back(FillStyle({{a, 0.0}, {b, 1.0}}, 0, 1, kIdentity, 0, 0, 1, 1, 0));
    styles.push_back(FillStyle({{a, 0.0}, {b, 1.0}}, 1, 1, kIdentity, 0, 0, 1, 1, 0));
    styles.push_back(FillStyle({{a, 0.0}, {b, 1.0}}, 0, 0, kIdentity, 0, 0, 1, 1, 0));
    styles.push_back(FillStyle({{a, 0.0}, {b, 1.0}}, 0, 1, kIdentity, 0, 0, 1, 1, 2));
    styles.push_back(FillStyle({{a, 0.0}, {b, 0.5}}, 0, 1, kIdentity, 0, 0, 1, 1, 0));
    const float scaled[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    styles.push_back(FillStyle({{a, 0.0}, {b, 1.0}}, 0, 1, scaled, 0, 0, 1, 1, 0));
    styles.push_back(FillStyle());
    return styles;
}

TEST(SharedFill, EqualStylesShareOneCopyWhichGoesWithTheLastHandle)
{
    const SharedFill black; // the default's copy lives on
    const size_t before = SharedFill::GetTableCount();
    const uint64_t bytesBefore = SharedFill::GetTableBytes();
    {
        const std::vector<FillStyle> styles = DistinctStyles();
        std::vector<SharedFill> first, second;
        for (const FillStyle& style : styles)
            first.emplace_back(style);
        for (const FillStyle& style : styles)
            second.emplace_back(FillStyle(style));
        EXPECT_EQ(SharedFill::GetTableCount(), before + styles.size());
        EXPECT_GT(SharedFill::GetTableBytes(), bytesBefore);
        for (size_t i = 0; i < styles.size(); ++i) {
            EXPECT_EQ(&*first[i], &*second[i]) << i;
            EXPECT_EQ(*first[i], styles[i]) << i;
            for (size_t j = 0; j < styles.size(); ++j)
                EXPECT_EQ(first[i] == second[j], i == j) << i << " " << j;
        }
        // Equal but not the same bits: a batch keeps exactly its style.
        FillStyle negativeZero = styles[2];
        negativeZero.x0 = -0.0;
        const SharedFill own(negativeZero);
        EXPECT_NE(&*own, &*first[2]);
        EXPECT_TRUE(own == first[2]);
        EXPECT_EQ(std::signbit(own->x0), true);
        first.clear();
        EXPECT_EQ(SharedFill::GetTableCount(), before + styles.size() + 1);
    }
    EXPECT_EQ(SharedFill::GetTableCount(), before);
    EXPECT_EQ(SharedFill::GetTableBytes(), bytesBefore);
    EXPECT_EQ(*SharedFill(), FillStyle(Color(0, 0, 0, 1)));
}

// A shape tessellated and dropped at once makes its style and lets it go
// again: the next style, of another stop count or a zero of the other sign,
// still gets exactly its own bits, and the table's count and bytes return
// after every drop.
TEST(SharedFill, StylesMadeAndDroppedOneAtATimeKeepTheirBits)
{
    const SharedFill black; // the default's copy lives on
    const size_t before = SharedFill::GetTableCount();
    const uint64_t bytesBefore = SharedFill::GetTableBytes();
    std::vector<FillStyle> styles = DistinctStyles();
    FillStyle negativeZero = styles[2];
    negativeZero.x0 = -0.0;
    styles.push_back(negativeZero);
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < styles.size(); ++i) {
            {
                const SharedFill fill(styles[i]);
                EXPECT_EQ(*fill, styles[i]) << i;
                EXPECT_EQ(fill->stops.size(), styles[i].stops.size()) << i;
                EXPECT_EQ(std::signbit(fill->x0), std::signbit(styles[i].x0)) << i;
                const SharedFill again(styles[i]);
                EXPECT_EQ(&*again, &*fill) << i;
                EXPECT_EQ(SharedFill::GetTableCount(), before + 1) << i;
            }
            EXPECT_EQ(SharedFill::GetTableCount(), before) << i;
            EXPECT_EQ(SharedFill::GetTableBytes(), bytesBefore) << i;
        }
    }
}

// Tessellation workers make handles while another thread drops them: every
// style a thread asks for comes back equal, and the table ends as it began.
TEST(SharedFill, ThreadsMakingAndDroppingHandlesAgree)
{
    const SharedFill black; // the default's copy lives on
    const size_t before = SharedFill::GetTableCount();
    const std::vector<FillStyle> styles = DistinctStyles();
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::vector<SharedFill> held;
            for (int round = 0; round < 4000; ++round) {
                const FillStyle& style = styles[size_t(round * 7 + t) % styles.size()];
                SharedFill fill(style);
                if (!(*fill == style))
                    ++wrong[size_t(t)];
                held.push_back(fill);
                if (held.size() > size_t(t))
                    held.erase(held.begin());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[size_t(t)], 0) << t;
    EXPECT_EQ(SharedFill::GetTableCount(), before);
}

// The table's copies live in blocks that a thread keeps for its next new
// style and gives back when it ends. Handles made on threads that have ended
// are dropped on this one, and handles made here are dropped on threads that
// then end: every handle keeps its style's bits to the end, and the table's
// count and bytes return to where they began.
TEST(SharedFill, HandlesOutliveTheThreadsThatMadeOrDroppedThem)
{
    const SharedFill black; // the default's copy lives on
    const size_t before = SharedFill::GetTableCount();
    const uint64_t bytesBefore = SharedFill::GetTableBytes();
    const std::vector<FillStyle> styles = DistinctStyles();
    std::vector<SharedFill> madeElsewhere;
    for (int round = 0; round < 3; ++round) {
        std::thread maker([&] {
            for (int i = 0; i < 50; ++i) {
                const SharedFill passing(styles[size_t(i) % styles.size()]); // made and dropped here
                EXPECT_EQ(*passing, styles[size_t(i) % styles.size()]);
            }
            for (const FillStyle& style : styles)
                madeElsewhere.emplace_back(style);
        });
        maker.join();
        for (size_t i = 0; i < styles.size(); ++i)
            EXPECT_EQ(*madeElsewhere[madeElsewhere.size() - styles.size() + i], styles[i]) << round << " " << i;
    }
    EXPECT_EQ(SharedFill::GetTableCount(), before + styles.size());
    {
        std::vector<SharedFill> madeHere(styles.begin(), styles.end());
        madeElsewhere.clear(); // the last copies made on the ended threads go here
        EXPECT_EQ(SharedFill::GetTableCount(), before + styles.size());
        std::thread dropper([&] {
            for (int i = 0; i < 50; ++i)
                const SharedFill passing(styles[size_t(i) % styles.size()]);
            madeHere.clear();
        });
        dropper.join();
    }
    EXPECT_EQ(SharedFill::GetTableCount(), before);
    EXPECT_EQ(SharedFill::GetTableBytes(), bytesBefore);
    for (const FillStyle& style : styles) {
        const SharedFill again(style);
        EXPECT_EQ(*again, style);
    }
    EXPECT_EQ(SharedFill::GetTableCount(), before);
}

// A shape level's batches point at the table's copies: a thousand shapes in
// three colours hold three styles.
TEST(SharedFill, LevelsOfManyShapesShareTheirFills)
{
    const SharedFill black; // the default's copy lives on
    const size_t before = SharedFill::GetTableCount();
    const Color colors[3] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 0.5f)};
    std::vector<TessellatorResult> levels;
    for (int i = 0; i < 1000; ++i) {
        Shape2D shape;
        shape.BeginFill(FillStyle(colors[i % 3]));
        shape.AddRectangle(i, 0, i + 1, 1);
        levels.push_back(TessellatorJob::Tessellate(shape, 1.0));
        ASSERT_EQ(levels.back().batches.size(), 1u);
    }
    EXPECT_EQ(SharedFill::GetTableCount(), before + 3);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(&*levels[size_t(i)].batches[0].fill, &*levels[size_t(i % 3)].batches[0].fill);
    levels.clear();
    EXPECT_EQ(SharedFill::GetTableCount(), before);
}

}  // namespace shared_fill_test
} // namespace zavra::render
