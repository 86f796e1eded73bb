// The default root, the default document style, the default connector
// end, the empty declaration array and the identity text of records without an id,
// against the default tables written out by hand.

#include "zdom2/defaults/DefaultConnectorEndData.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/defaults/DefaultStyleData.h"
#include "zdom2/types/ArrayStyleDeclarationData.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/Overview.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/MaybeConnectorEndData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zdom2 {
namespace default_document_data_test {

// The cast is unchecked, so the value must really be a product. The result is a reference into
// that object, which something else, here the record, has to keep alive.
const XProductData& Product(const shared_ptr<XTypeData>& value) { return static_cast<const XProductData&>(*value); }

TEST(DefaultDocumentDataTest, RootHoldsEveryDefaultAndIsOfTheKolvoKind)
{
    const auto root = CreateDefaultZavraData();
    // Taken once and read again after the edits below: it refers to the root's own value, so later
    // changes through the root show here.
    const XProductData& value = Product(root->GetXTypeData());
    EXPECT_EQ(value.name, "zavra");
    // The whole list is compared, so an extra field fails as well as a missing one. The names
    // stand in ascending order.
    EXPECT_EQ(value.fields->GetFieldNames(),
              (std::vector<std::string>{"aspectRatio", "background", "backgroundSound", "documentStyle", "logo",
                                        "overview", "path", "templateInfo", "zObjects"}));
    // The kind is held apart from the present fields, which is why it is absent from the list
    // above.
    EXPECT_EQ(value.phantomFields->GetFieldNames(), std::vector<std::string>{"zavraType"});
    const auto& kind = static_cast<const XEnumData&>(*value.phantomFields->values.at("zavraType"));
    EXPECT_EQ(kind.enumName, "ZavraType");
    EXPECT_EQ(kind.value, "kolvo");

    EXPECT_EQ(root->GetAspectRatio().ToString(), "off");
    // The getter finds the kind even though it is only a phantom field; "kolvo" reads as code 2.
    EXPECT_EQ(root->GetZavraType().GetCode(), 2);
    EXPECT_EQ(root->GetXFields(), nullptr) << "a phantom kind is no extension field";
    EXPECT_EQ(root->GetBackground()->GetLayerType().ToString(), "opaque");
    EXPECT_EQ(root->GetBackground()->GetLayers()->Size(), 0u);
    EXPECT_FALSE(root->GetBackgroundSound()->IsJust());
    EXPECT_EQ(root->GetDocumentStyle()->GetStyleDeclarations()->Size(), 0u);
    EXPECT_FALSE(root->GetLogo()->IsJust());
    EXPECT_FALSE(root->GetOverview()->GetUsesChapters());
    EXPECT_FALSE(root->GetOverview()->GetSmartStructure()->IsJust());
    EXPECT_EQ(root->GetPath()->Size(), 0u);
    EXPECT_FALSE(root->GetTemplateInfo()->IsJust());
    EXPECT_EQ(root->GetZObjects()->Size(), 0u);

    // Stating the kind among the extension fields moves it to the present
    // fields; two defaults share nothing.
    const auto other = CreateDefaultZavraData();
    XFieldsData stated;
    stated.Set("zavraType", shared_ptr<XTypeData>(new XEnumData("ZavraType", "converted-from-core")));
    // Setting the extension fields with a kind in them changes the answer of GetZavraType from
    // code 2 to code 1 and takes the phantom entry away, so the kind is never held in both places.
    root->SetXFields(stated);
    root->SetAspectRatio(AspectRatio::FromString("16:9"));
    EXPECT_EQ(root->GetZavraType().GetCode(), 1);
    EXPECT_TRUE(value.phantomFields->values.empty());
    EXPECT_EQ(other->GetAspectRatio().ToString(), "off");
    EXPECT_EQ(other->GetZavraType().ToString(), "kolvo");
    // Compares addresses, not contents: two empty arrays look equal, and only different objects
    // prove that nothing is shared between the defaults.
    for (const char* name : {"background", "documentStyle", "overview", "path", "zObjects"})
        EXPECT_NE(Product(other->GetXTypeData()).fields->values.at(name).get(), value.fields->values.at(name).get())
            << name;
}

TEST(DefaultDocumentDataTest, DocumentStyleHoldsThreeEmptyArraysAndNoPhantomField)
{
    const auto style = CreateDefaultDocumentStyleData();
    const XProductData& value = Product(style->GetXTypeData());
    EXPECT_EQ(value.name, "documentStyle");
    EXPECT_EQ(value.fields->GetFieldNames(),
              (std::vector<std::string>{"fontClasses", "fontFamilies", "styleDeclarations"}));
    // Unlike the root, this record has nothing held back as a phantom field.
    EXPECT_TRUE(value.phantomFields->values.empty());
    EXPECT_EQ(style->GetFontClasses()->Size(), 0u);
    EXPECT_EQ(style->GetFontFamilies()->Size(), 0u);
    EXPECT_EQ(style->GetStyleDeclarations()->Size(), 0u);
    EXPECT_EQ(style->GetXFields(), nullptr);

    // Two defaults share nothing; the empty array takes elements at once.
    const auto other = CreateDefaultDocumentStyleData();
    // Filled before it is handed to the style, so the size of 1 read back below shows that the
    // setter took the elements along.
    const auto declarations = CreateEmptyArrayStyleDeclarationData();
    declarations->PushBack(
        CreateStyleDeclarationData(CreateDefaultStyleBlockData(), SimpleSelector::CreateAllElementsSelector()));
    style->SetStyleDeclarations(declarations);
    EXPECT_EQ(style->GetStyleDeclarations()->Size(), 1u);
    // Still 0 after the first style received a declaration.
    EXPECT_EQ(other->GetStyleDeclarations()->Size(), 0u);
    EXPECT_NE(Product(other->GetXTypeData()).fields->values.at("fontClasses").get(),
              value.fields->values.at("fontClasses").get());
}

TEST(DefaultDocumentDataTest, ConnectorEndHoldsItsTargetAsAReference)
{
    const auto end = CreateDefaultConnectorEndData("frame-1");
    const XProductData& value = Product(end->GetXTypeData());
    EXPECT_EQ(value.name, "connectorEnd");
    EXPECT_EQ(value.fields->GetFieldNames(), (std::vector<std::string>{"target"}));
    // The id is passed in as plain text but stored with the reference tag, and GetTarget gives the
    // same text back.
    EXPECT_EQ(value.fields->values.at("target")->AsXType()->GetTag(), XTypeTag::REF);
    EXPECT_TRUE(value.phantomFields->values.empty());
    EXPECT_EQ(end->GetTarget(), "frame-1");
    EXPECT_EQ(CreateDefaultConnectorEndData("")->GetTarget(), "") << "nothing is checked";

    // The optional made from it shares the end: later changes show.
    const auto maybe = CreateJustMaybeConnectorEndData(*end);
    // The optional was made while the target was "frame-1". Reading "frame-2" through it shows
    // that it holds the end's own value and not a copy taken at that time.
    end->SetTarget("frame-2");
    EXPECT_EQ(maybe->FromJust()->GetTarget(), "frame-2");
    // The same id gives a new end that still reads "frame-1", so the earlier change did not reach
    // later defaults.
    EXPECT_EQ(CreateDefaultConnectorEndData("frame-1")->GetTarget(), "frame-1");
}

// The styled records without an id: each is identified by its zdomId.
template <typename Live>
class IdentityTextTest : public testing::Test {};

// A typed test receives one type per case, so this pairs a live class with the patch class its
// fields need. It is used only for its two aliases and never instantiated as an object.
template <typename Live, typename Patch>
struct Styled {
    using LiveType = Live;
    using PatchType = Patch;
};

using StyledWithoutId = testing::Types<Styled<Background, BackgroundPatch>, Styled<Logo, LogoPatch>,
                                       Styled<Overview, OverviewPatch>>;
TYPED_TEST_SUITE(IdentityTextTest, StyledWithoutId);

TYPED_TEST(IdentityTextTest, IsTheDecimalZdomId)
{
    using Live = typename TypeParam::LiveType;
    using Patch = typename TypeParam::PatchType;
    // Declared outside the loop because each object's fields are given a pointer to it, so it has
    // to outlive them.
    SessionImpl session;
    // Covers an ordinary id, zero, a negative one and the largest 32-bit int, so the sign and the
    // full width are both tested.
    for (const int zdomId : {17, 0, -3, 2147483647}) {
        // The timeline starts with a null record, so the identity text has to come from the id
        // alone and not from any stored field.
        const auto timeline = zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(), zdomId);
        const Live object(Time::NOW, zdom2::make_shared<ImplFields<Patch>>(timeline, &session));
        // Room enough for a 32-bit int: the longest text, "-2147483648", takes 11 characters and
        // the terminator makes 12.
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d", zdomId);
        EXPECT_EQ(ZdomIdToString(object), expected);
    }
}

}  // namespace default_document_data_test
} // namespace zdom2
