// The optional and empty-array default values: new values every call, a
// hook that never refuses, Just of a record sharing the record's value and
// Just of a leaf copying it.

#include "types/RecordTestSupport.h"

#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayTokenData.h"
#include "zdom2/types/LogoData.h"
#include "zdom2/types/MaybeBoolData.h"
#include "zdom2/types/MaybeFillTypeData.h"
#include "zdom2/types/MaybeLogoData.h"
#include "zdom2/types/MaybeTransform2DData.h"

#include <gtest/gtest.h>

namespace zdom2 {
namespace default_containers_test {

using namespace record_testing;

TEST(DefaultContainersTest, EmptyArraysAreNewEachTimeAndTakeElements)
{
    const auto first = CreateEmptyArrayRefData();
    const auto second = CreateEmptyArrayRefData();
    EXPECT_TRUE(first->Empty());
    first->PushBack("a");
    EXPECT_EQ(first->Size(), 1u);
    EXPECT_TRUE(second->Empty());
    EXPECT_NE(first->GetXTypeData(), second->GetXTypeData());
    CreateEmptyArrayTokenData()->PushBack("t");
}

TEST(DefaultContainersTest, JustAndNothing)
{
    EXPECT_EQ(CreateNothingMaybeBoolData()->GetXTypeData()->AsXType()->GetTag(), XTypeTag::MAYBE);
    EXPECT_FALSE(CreateNothingMaybeBoolData()->IsJust());
    const auto no = CreateJustMaybeBoolData(false);
    EXPECT_TRUE(no->IsJust());
    EXPECT_FALSE(no->FromJust());

    // A fill type keeps its raw text for code 0, its name otherwise.
    const auto unknown = CreateJustMaybeFillTypeData(FillType::FromString("mesh"));
    const auto& unknownValue = static_cast<const XMaybeData&>(*unknown->GetXTypeData());
    EXPECT_EQ(static_cast<const XEnumData&>(*unknownValue.element).enumName, "FillType");
    EXPECT_EQ(static_cast<const XEnumData&>(*unknownValue.element).value, "mesh");
    EXPECT_EQ(CreateJustMaybeFillTypeData(FillType::Solid())->FromJust().ToString(), "solid");

    // A transform is copied.
    zavra::Transform2D t(1.0, 2.0, 3.0, 0.5);
    const auto transform = CreateJustMaybeTransform2DData(t);
    t.x = 9.0;
    EXPECT_EQ(transform->FromJust().x, 1.0);

    // A record's value is shared, not copied.
    const auto logo = zdom2::make_shared<LogoData>(Record("logo", {{"styleClasses", Empty()}}), NoOpChangeHook);
    const auto just = CreateJustMaybeLogoData(*logo);
    EXPECT_EQ(static_cast<const XMaybeData&>(*just->GetXTypeData()).element, logo->GetXTypeData());
}

}  // namespace default_containers_test
} // namespace zdom2
