/*
 * Checks how partly set text styles compare, hash and merge, and how a shared pool keeps one
 * counted entry per distinct style. A flag list in each style says which values count, so equality
 * and hash must both ignore the rest. The pool relies on that pairing to find an equal style
 * again: it hands out the entry's address and drops the entry with its last reference, given back
 * by Release or by a handle's end. The pool outlives a single test, so counts are compared with
 * one taken at the start.
 */
#include "text/CharacterStyleContainer.h"
#include "text/CharacterStylePool.h"

#include "StyleHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace zavra {
namespace character_style_container_test {

// Builds a style with the single property p set. The setter is a plain function pointer, so it
// takes only lambdas without captures.
CharacterStyleContainer Only(CharacterStyleProperty p, void (*set)(CharacterStyleContainer&))
{
    CharacterStyleContainer s;
    set(s);
    s.has[p] = true;
    s.ResetHash();
    return s;
}

using text_test::Bold;

CharacterStyleContainer Size(float size)
{
    return text_test::Sized(size);
}

TEST(CharacterStyleContainerTest, EqualityAndHash)
{
    const float nan = std::nanf("");
    CharacterStyleContainer sizeAndFamily = Size(24);
    sizeAndFamily.has[kStyleFamily] = true;
    CharacterStyleContainer unsetDiffers = Bold();
    unsetDiffers.color = 0xFF0000FF; // unset: ignored
    unsetDiffers.size = 99;
    CharacterStyleContainer familyA = Only(kStyleFamily, [](CharacterStyleContainer& s) { s.family = "a"; });
    CharacterStyleContainer familyB = Only(kStyleFamily, [](CharacterStyleContainer& s) { s.family = "b"; });

    struct Case {
        const char* name;
        CharacterStyleContainer a, b;
        bool equal;
    };
    const Case cases[] = {
        {"two defaults constructed", CharacterStyleContainer(), CharacterStyleContainer(), true},
        {"constructed equals empty", CharacterStyleContainer(), CharacterStyleContainer::GetEmpty(), true},
        {"empty is not default", CharacterStyleContainer::GetEmpty(), CharacterStyleContainer::GetDefault(), false},
        {"same resolved values, different has", Size(24), sizeAndFamily, false},
        {"unset values ignored", Bold(), unsetDiffers, true},
        {"set values compared", familyA, familyB, false},
        {"zero sizes of both signs", Size(0.0f), Size(-0.0f), true},
        {"nan size", Size(nan), Size(nan), false},
        {"all set constructor equals default",
         CharacterStyleContainer(0, FontFaceId(), false, false, 24), CharacterStyleContainer::GetDefault(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        // Equal styles must share a hash, even for 0.0f and -0.0f, whose bits differ. Unequal
        // styles may collide, so their hashes are not compared.
        if (c.equal) {
            EXPECT_EQ(c.a.GetHash(), c.b.GetHash());
        }
    }
    // Comparing one object with itself shows that equality takes no shortcut for identical
    // addresses, which would call a NaN size equal.
    const CharacterStyleContainer n = Size(nan);
    EXPECT_NE(n, n);
}

TEST(CharacterStyleContainerTest, MergeAndFaces)
{
    // The first argument wins. The default style has every property set, so Bold survives here
    // only because it comes first; family and size are filled from the second.
    const CharacterStyleContainer m = CharacterStyleContainer::Merge(Bold(), CharacterStyleContainer::GetDefault());
    EXPECT_EQ(m.weight, FontFaceId::Weight::Bold);
    EXPECT_EQ(m.family, "default");
    EXPECT_EQ(m.size, 24.0f);
    EXPECT_EQ(m.has, std::vector<bool>(7, true));

    // Over wins only where it is set; has is the union.
    const CharacterStyleContainer m2 = CharacterStyleContainer::Merge(Bold(), Size(10));
    EXPECT_EQ(m2.weight, FontFaceId::Weight::Bold);
    EXPECT_EQ(m2.size, 10.0f);
    EXPECT_EQ(m2.has, (std::vector<bool>{false, false, true, true, false, false, false}));

    CharacterStyleContainer s;
    s.SetFontFace(FontFaceId("Arimo", FontFaceId::Weight::Bold, FontFaceId::Style::Italic));
    // Setting a face flags family, weight and style (slots 1, 3 and 4) and leaves the size, slot
    // 2, unset.
    EXPECT_EQ(s.has, (std::vector<bool>{false, true, false, true, true, false, false}));
    EXPECT_EQ(s.GetFontFaceId(), FontFaceId("Arimo", 3));
    // Clear drops only the flags, which is enough to equal the empty style because unset values
    // take no part in equality.
    s.Clear();
    EXPECT_EQ(s, CharacterStyleContainer::GetEmpty());
    EXPECT_EQ(s.GetFontFaceId(), FontFaceId("Arimo", 3)); // values kept

    const CharacterStyleContainer all(0x11223344u, FontFaceId("F", 3), true, true, 12.5f);
    EXPECT_EQ(all.color, 0x11223344u);
    EXPECT_EQ(all.family, "F");
    EXPECT_EQ(all.weight, FontFaceId::Weight::Bold);
    EXPECT_EQ(all.style, FontFaceId::Style::Italic);
    EXPECT_TRUE(all.underline && all.link);
}

// The hash written out by hand for one style (family "default", flags 0,
// size 24, colour 0, nothing else, has = only size).
TEST(CharacterStyleContainerTest, HashFollowsTheCombineRecipe)
{
    const auto combine = [](uint64_t seed, uint64_t v) {
        return seed ^ (v + 0x9e3779b9u + (seed << 6) + (seed >> 2));
    };
    uint64_t seed = std::hash<std::string>()("default");
    // The raw bits of the float go in: 24 is 1.5 times 2 to the 4th, giving the exponent 127 + 4 =
    // 131 and the top fraction bit.
    seed = combine(seed, 0x41C00000u); // 24.0f
    seed = combine(seed, 0);
    seed = combine(seed, 0);
    seed = combine(seed, 4); // has: bit 2
    EXPECT_EQ(Size(24).GetHash(), seed);
}

TEST(CharacterStylePoolTest, InternsEqualStylesOnce)
{
    CharacterStylePool& pool = CharacterStylePool::Get();
    const size_t before = pool.GetStyleCount();
    CharacterStyleContainer s = Size(77.5f);
    const CharacterStyleContainer* a = pool.Acquire(s);
    const CharacterStyleContainer* b = pool.Acquire(Size(77.5f));
    EXPECT_EQ(a, b);
    EXPECT_NE(s.hash, 0u); // cached in the argument
    EXPECT_EQ(pool.GetStyleCount(), before + 1);
    // a and b are one entry with two references, so the first Release must leave it in place and
    // the second removes it.
    pool.Release(a);
    EXPECT_EQ(pool.GetStyleCount(), before + 1);
    pool.Release(b);
    EXPECT_EQ(pool.GetStyleCount(), before);

    {
        const CharacterStyleHandle h1(Size(78.0f));
        CharacterStyleHandle h2 = h1;
        EXPECT_EQ(&h1.Get(), &h2.Get());
        const CharacterStyleHandle& same = h2;
        // Assigns h2 to itself through the reference. This must neither lose nor add a reference,
        // or the count after the block would be off.
        h2 = same;
        h2 = CharacterStyleHandle(Bold());
        EXPECT_NE(h1, h2);
        EXPECT_EQ(pool.GetStyleCount(), before + 2);
    }
    EXPECT_EQ(pool.GetStyleCount(), before);

    // Handles made at once hold a reference each: the style stays until
    // the last of them goes, whichever order they go in.
    EXPECT_TRUE(CharacterStyleHandle::Repeat(Size(79.0f), 0).empty());
    EXPECT_EQ(pool.GetStyleCount(), before);
    {
        std::vector<CharacterStyleHandle> many = CharacterStyleHandle::Repeat(Size(79.0f), 5);
        ASSERT_EQ(many.size(), 5u);
        const CharacterStyleHandle one(Size(79.0f));
        for (const CharacterStyleHandle& h : many)
            EXPECT_EQ(&h.Get(), &one.Get());
        EXPECT_EQ(pool.GetStyleCount(), before + 1);
        // Erasing two from the middle leaves three, the later ones moved down by assignment, so
        // handle assignment has to keep the references balanced.
        many.erase(many.begin() + 1, many.begin() + 3);
        many.front() = CharacterStyleHandle(Bold());
        EXPECT_EQ(pool.GetStyleCount(), before + 2);
        many.erase(many.begin() + 1, many.end());
        EXPECT_EQ(pool.GetStyleCount(), before + 2); // `one` still holds it
    }
    EXPECT_EQ(pool.GetStyleCount(), before);
}

// A NaN size never equals itself: interned as is, its entry could never be
// found again. It is interned with the size unset.
TEST(CharacterStylePoolTest, NaNSizeCannotCorruptThePool)
{
    CharacterStylePool& pool = CharacterStylePool::Get();
    const size_t before = pool.GetStyleCount();
    {
        CharacterStyleContainer s = Bold();
        s.size = std::nanf("");
        s.has[kStyleSize] = true;
        const CharacterStyleHandle h1(s), h2(s);
        EXPECT_EQ(&h1.Get(), &h2.Get());
        // With its size flag dropped the style equals plain Bold, whatever its size value is.
        EXPECT_EQ(h1.Get(), Bold());
        EXPECT_EQ(pool.GetStyleCount(), before + 1);
    }
    EXPECT_EQ(pool.GetStyleCount(), before);
}

TEST(CharacterStylePoolTest, ConcurrentAcquireAndRelease)
{
    CharacterStylePool& pool = CharacterStylePool::Get();
    const size_t before = pool.GetStyleCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<CharacterStyleHandle> held;
            for (int i = 0; i < 2000; ++i) {
                // Sizes run from 1000 to 1012, so the threads keep meeting on the same entries:
                // thread 0 at i = 1 and thread 1 at i = 12 both ask for 1007.
                CharacterStyleContainer s = Size(static_cast<float>(1000 + (i * 7 + t) % 13));
                if (i % 5 == 0)
                    s.size = std::nanf("");
                held.emplace_back(s);
                const CharacterStyleHandle copy = held[held.size() / 2]; // copies acquire again
                held.push_back(copy);
                // Two handles are added per round, so at 66 the oldest 32 go and 34 stay. Releases
                // thus run among the other threads' acquires.
                if (held.size() > 64)
                    held.erase(held.begin(), held.begin() + 32);
                EXPECT_EQ(held.back().Get(), held.back().Get());
            }
        });
    }
    // The handles in held are released as each thread's lambda ends, so after the joins the count
    // must be back exactly where it started.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(pool.GetStyleCount(), before);
}

}  // namespace character_style_container_test
} // namespace zavra
