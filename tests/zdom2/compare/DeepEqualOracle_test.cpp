// Deep equality held to the generic value printer over whole documents: the
// document of every canvas kind and sum type, and seeded random variants of
// it, against copies rebuilt value by value (equal) and against every
// single-value change (unequal), read as data and through the live objects
// of a session. Where the comparison's exactness rules part from the printed
// form (-0.0 against 0.0, NaN against NaN) the rules decide.

#include "DocumentVariants.h"

#include "zdom2/compare/DeepEqual.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace zdom2 {
namespace deep_equal_oracle_test {

using namespace compare_testing;

// The full document with a few values changed at random, seeded.
shared_ptr<ZavraData> RandomDocument(uint32_t seed)
{
    std::mt19937 random(seed);
    shared_ptr<ZavraData> root = FullDocument();
    const int leaves = CountLeaves(*root);
    for (int changes = 0; changes < 6;) {
        const int target = std::uniform_int_distribution<int>(0, leaves - 1)(random);
        if (const auto changed = Variant(*root, target, Visibly)) {
            root = changed;
            ++changes;
        }
    }
    return root;
}

shared_ptr<ZavraData> SameDocument(const ZavraData& root)
{
    Rebuild rebuild(-1, nullptr);
    return RootOver(rebuild.Value(root.GetXTypeData()));
}

class DeepEqualOracle : public testing::TestWithParam<uint32_t> {
protected:
    shared_ptr<ZavraData> Document() const { return GetParam() == 0 ? FullDocument() : RandomDocument(GetParam()); }
};

TEST_P(DeepEqualOracle, ARebuiltDocumentIsEqualAndEverySingleChangeIsNot)
{
    const auto root = Document();
    const auto same = SameDocument(*root);
    ASSERT_EQ(Printed(*root), Printed(*same));
    EXPECT_TRUE(DeepEqual(*root, *same));
    EXPECT_TRUE(DeepEqual(*root, *root));

    const int leaves = CountLeaves(*root);
    ASSERT_GT(leaves, 150) << "the fixture holds every kind";
    int changed = 0;
    for (int i = 0; i < leaves; ++i) {
        std::string path;
        const auto other = Variant(*root, i, Visibly, &path);
        if (!other)
            continue;
        ++changed;
        ASSERT_NE(Printed(*root), Printed(*other)) << path;
        EXPECT_FALSE(DeepEqual(*root, *other)) << path;
        EXPECT_FALSE(DeepEqual(*other, *root)) << path;
    }
    EXPECT_GT(changed, leaves * 9 / 10);
}

// The live roots of sessions opened over the document and over its variants;
// a live root is equal to its own data, and unequal to every variant's.
TEST_P(DeepEqualOracle, LiveObjectsOfSessionsCompareAsTheirDocuments)
{
    const auto root = Document();
    const shared_ptr<Session> session = CreateSession(*root, [](Session&) {});
    const shared_ptr<Session> again = CreateSession(*SameDocument(*root), [](Session&) {});
    const auto live = session->GetRoot();
    EXPECT_TRUE(DeepEqual(*live, *again->GetRoot()));
    EXPECT_TRUE(DeepEqual(*live, *live));
    EXPECT_TRUE(DeepEqual(*live, *root));
    EXPECT_TRUE(DeepEqual(*root, *live));

    const int leaves = CountLeaves(*root);
    for (int i = static_cast<int>(GetParam() % 4); i < leaves; i += 4) {
        std::string path;
        if (const auto other = Variant(*root, i, Visibly, &path)) {
            const shared_ptr<Session> changed = CreateSession(*other, [](Session&) {});
            const auto otherLive = changed->GetRoot();
            EXPECT_FALSE(DeepEqual(*live, *otherLive)) << path;
            EXPECT_FALSE(DeepEqual(*otherLive, *live)) << path;
            EXPECT_FALSE(DeepEqual(*live, *other)) << path;
            EXPECT_TRUE(DeepEqual(*otherLive, *other)) << path;
        }
    }
}

TEST_P(DeepEqualOracle, SignedZerosAreEqualAndNaNIsEqualToNothing)
{
    const auto root = Document();
    const int leaves = CountLeaves(*root);
    const LeafChange negativeZero = [](const XTypeData& leaf) -> shared_ptr<XTypeData> {
        if (leaf.AsXType()->GetTag() != XTypeTag::DOUBLE || static_cast<const XDoubleData&>(leaf).value != 0.0)
            return nullptr;
        return shared_ptr<XTypeData>(new XDoubleData(-0.0));
    };
    const LeafChange notANumber = [](const XTypeData& leaf) -> shared_ptr<XTypeData> {
        if (leaf.AsXType()->GetTag() != XTypeTag::DOUBLE)
            return nullptr;
        return shared_ptr<XTypeData>(new XDoubleData(std::numeric_limits<double>::quiet_NaN()));
    };
    int zeros = 0, doubles = 0;
    for (int i = 0; i < leaves; ++i) {
        std::string path;
        if (const auto other = Variant(*root, i, negativeZero, &path)) {
            ++zeros;
            EXPECT_NE(Printed(*root), Printed(*other)) << "the printer tells -0 from 0: " << path;
            EXPECT_TRUE(DeepEqual(*root, *other)) << path;
        }
        if (const auto withNaN = Variant(*root, i, notANumber, &path)) {
            ++doubles;
            const auto sameNaN = SameDocument(*withNaN);
            EXPECT_EQ(Printed(*withNaN), Printed(*sameNaN)) << path;
            EXPECT_FALSE(DeepEqual(*withNaN, *sameNaN)) << path;
            EXPECT_FALSE(DeepEqual(*withNaN, *withNaN)) << path;
        }
    }
    EXPECT_GT(doubles, 20);
    if (GetParam() == 0) {
        EXPECT_GT(zeros, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DeepEqualOracle, testing::Values(0u, 1u, 2u, 3u, 4u, 5u));

}  // namespace deep_equal_oracle_test
} // namespace zdom2
