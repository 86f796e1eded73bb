// The document style and its style declarations, live over a real session
// and as data: the font registrations a viewer reads from a document style,
// the declaration's block and selector, its staged and head-state sets, the
// default style data, the selector constructors, and the identity numbers
// the declaration mirrors take. Expectations are written out by hand from
// the rules of these types.

#include "types/RecordTestSupport.h"

#include "zdom2/defaults/DefaultFontData.h"
#include "zdom2/defaults/DefaultStyleData.h"
#include "zdom2/mirror/MirrorArrayStyleDeclaration.h"
#include "zdom2/mirror/MirrorDocumentStyle.h"
#include "zdom2/mirror/MirrorStyleBlock.h"
#include "zdom2/mirror/MirrorStyleDeclaration.h"
#include "zdom2/types/ArrayFontClass.h"
#include "zdom2/types/ArrayFontClassData.h"
#include "zdom2/types/ArrayFontFaceData.h"
#include "zdom2/types/ArrayFontFamilyData.h"
#include "zdom2/types/ArrayStyleDeclarationData.h"
#include "zdom2/types/DocumentStyle.h"
#include "zdom2/types/DocumentStyleData.h"
#include "zdom2/types/StyleDeclaration.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace zdom2 {
namespace document_style_test {

using namespace record_testing;
using test_support::AdvanceTo;
using test_support::ErrorOf;
using Strings = std::vector<std::string>;

// What a viewer registers with its font registry for a document style:
// each face's source under (family name, italic, bold), then each class
// name for the face identity it names.
struct FaceRegistration {
    std::string family;
    // Both flags are plain yes/no answers to an exact string match, so a style such as "oblique"
    // ends up as false, the same as "normal".
    bool italic;
    bool bold;
    std::string source;
    // Every member takes part in the comparison, so EXPECT_EQ on whole vectors also checks order,
    // count and source. A face with the right key but another file does not compare equal.
    bool operator==(const FaceRegistration& o) const
    {
        return std::tie(family, italic, bold, source) == std::tie(o.family, o.italic, o.bold, o.source);
    }
};
struct ClassRegistration {
    std::string name;
    std::string family;
    bool italic;
    bool bold;
    bool operator==(const ClassRegistration& o) const
    {
        return std::tie(name, family, italic, bold) == std::tie(o.name, o.family, o.italic, o.bold);
    }
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. The two flags print as adjacent digits, italic first: a bold italic Serif face reads
// (Serif 11 serif-bi.ttf).
std::ostream& operator<<(std::ostream& out, const FaceRegistration& r)
{
    return out << "(" << r.family << " " << r.italic << r.bold << " " << r.source << ")";
}
std::ostream& operator<<(std::ostream& out, const ClassRegistration& r)
{
    return out << "(" << r.name << " -> " << r.family << " " << r.italic << r.bold << ")";
}

// Reads through the interface alone, so the same walk serves plain data and a live session view.
// It appends in document order and does not clear the vectors first, so a caller that reuses them
// has to empty them.
void Register(const IDocumentStyle& style, std::vector<FaceRegistration>& faces,
              std::vector<ClassRegistration>& classes)
{
    const auto families = style.GetFontFamilies();
    for (uint64_t i = 0; i < families->Size(); ++i) {
        const auto family = families->Get(i);
        const auto list = family->GetFontFaces();
        for (uint64_t j = 0; j < list->Size(); ++j) {
            const auto face = list->Get(j);
            // The family name comes from the outer loop because the registration key needs it
            // beside the face's own style and weight. Both comparisons are against the exact
            // lower-case words.
            faces.push_back({family->GetName(), face->GetFontStyle().ToString() == "italic",
                             face->GetFontWeight().ToString() == "bold", face->GetFontSrc()});
        }
    }
    // Classes are a separate list on the document style, not nested under families. Each refers to
    // its family by name, and nothing here checks that such a family exists.
    const auto list = style.GetFontClasses();
    for (uint64_t i = 0; i < list->Size(); ++i) {
        const auto c = list->Get(i);
        classes.push_back({c->GetName(), c->GetFontFamily(), c->GetFontStyle().ToString() == "italic",
                           c->GetFontWeight().ToString() == "bold"});
    }
}

// Starts from the default face for the source and overwrites style and weight, so a test states
// both explicitly and does not depend on their default values.
shared_ptr<FontFaceData> Face(const std::string& source, const std::string& style, const std::string& weight)
{
    const auto face = CreateDefaultFontFaceData(source);
    face->SetFontStyle(FontStyle::FromString(style));
    face->SetFontWeight(FontWeight::FromString(weight));
    return face;
}

// The faces go into the array in the order given, which is the order Register later reports. The
// name is set afterwards because the creator is given the face array alone.
shared_ptr<FontFamilyData> Family(const std::string& name, const std::vector<shared_ptr<FontFaceData>>& faces)
{
    const auto array = CreateEmptyArrayFontFaceData();
    for (const auto& face : faces)
        array->PushBack(face);
    const auto family = CreateDefaultFontFamilyData(array);
    family->SetName(name);
    return family;
}

// The family is stored as a bare name, so a class can be built before, or without, the family it
// points to.
shared_ptr<FontClassData> Class(const std::string& name, const std::string& family, const std::string& style,
                                const std::string& weight)
{
    const auto c = CreateDefaultFontClassData(name);
    c->SetFontFamily(family);
    c->SetFontStyle(FontStyle::FromString(style));
    c->SetFontWeight(FontWeight::FromString(weight));
    return c;
}

// All three arrays are present but empty, because a getter on an absent one raises an error. The
// no-op hook lets the setters complete; an empty std::function in its place would throw
// std::bad_function_call when called.
shared_ptr<DocumentStyleData> EmptyDocumentStyle()
{
    return zdom2::make_shared<DocumentStyleData>(
        Record("documentStyle", {{"fontClasses", Empty()}, {"fontFamilies", Empty()}, {"styleDeclarations", Empty()}}),
        NoOpChangeHook);
}

TEST(DocumentStyleTest, FontRegistrationsOfTwoFamiliesAndTwoClasses)
{
    const auto style = EmptyDocumentStyle();
    const auto families = CreateEmptyArrayFontFamilyData();
    // Two faces share the family name and differ in weight, so the expected list needs two Sans
    // rows, told apart by the bold flag and the source.
    families->PushBack(Family("Sans", {Face("sans-r.ttf", "normal", "normal"), Face("sans-b.ttf", "normal", "bold")}));
    families->PushBack(Family("Serif", {Face("serif-bi.ttf", "italic", "bold"), Face("serif-o.ttf", "oblique", "normal")}));
    style->SetFontFamilies(families);
    const auto classes = CreateEmptyArrayFontClassData();
    classes->PushBack(Class("heading", "Sans", "normal", "bold"));
    classes->PushBack(Class("quote", "Serif", "italic", "normal"));
    style->SetFontClasses(classes);

    const std::vector<FaceRegistration> expectedFaces = {
        {"Sans", false, false, "sans-r.ttf"},
        {"Sans", false, true, "sans-b.ttf"},
        {"Serif", true, true, "serif-bi.ttf"},
        {"Serif", false, false, "serif-o.ttf"},   // "oblique" is not italic
    };
    const std::vector<ClassRegistration> expectedClasses = {
        {"heading", "Sans", false, true},
        {"quote", "Serif", true, false},
    };
    std::vector<FaceRegistration> faces;
    std::vector<ClassRegistration> fontClasses;
    Register(*style, faces, fontClasses);
    EXPECT_EQ(faces, expectedFaces);
    EXPECT_EQ(fontClasses, expectedClasses);

    // The same through a session, where the viewer reads them.
    Opened<IDocumentStyle, DocumentStyle, DocumentStylePatch> opened(*style, &MirrorDocumentStyle);
    // Register appends, so without these clears the second pass would leave eight faces and four
    // classes and both comparisons would fail.
    faces.clear();
    fontClasses.clear();
    Register(*opened.LiveView(), faces, fontClasses);
    EXPECT_EQ(faces, expectedFaces);
    EXPECT_EQ(fontClasses, expectedClasses);
}

TEST(DocumentStyleTest, ArraysLiveAndAsData)
{
    const auto data = EmptyDocumentStyle();
    // Present but empty arrays read as size 0 rather than raising the missing-field error that the
    // partial record at the end of this test provokes.
    EXPECT_EQ(data->GetFontClasses()->Size(), 0u);
    EXPECT_EQ(data->GetFontFamilies()->Size(), 0u);
    EXPECT_EQ(data->GetStyleDeclarations()->Size(), 0u);
    EXPECT_EQ(data->GetXFields(), nullptr);
    // The arrays a data getter gives are for reading.
    EXPECT_THROW(static_cast<ArrayFontClassData&>(*data->GetFontClasses()).PushBack(CreateDefaultFontClassData("a")),
                 std::bad_function_call);
    EXPECT_EQ(data->GetFontClasses()->Size(), 0u);

    Opened<IDocumentStyle, DocumentStyle, DocumentStylePatch> opened(*data, &MirrorDocumentStyle);
    // Moving to a known time first makes the later checks exact: the one committed set below must
    // take the clock from 4 to 5.
    AdvanceTo(opened.session, 4);
    const auto live = opened.LiveView();
    EXPECT_EQ(live->GetXFields(), nullptr);
    // Two reads give two distinct view objects, yet both show the later change. The views read the
    // current state, so holding one does not keep an old value.
    const auto a = live->GetFontClasses();
    const auto b = live->GetFontClasses();
    EXPECT_NE(a.get(), b.get());
    // Taken at time 4, before the classes are set. It is the contrast to the live views: after the
    // set they show one class, while this one still shows none.
    const auto frozen = live->InternalFreeze();

    const auto classes = CreateEmptyArrayFontClassData();
    classes->PushBack(CreateDefaultFontClassData("one"));
    // Setting the array commits a new state at once, which is why the time goes from 4 to 5 here,
    // unlike the name edit further down.
    live->SetFontClasses(*classes);
    EXPECT_EQ(opened.Now(), 5);
    EXPECT_EQ(a->Size(), 1u);
    EXPECT_EQ(b->Get(0)->GetName(), "one");
    EXPECT_EQ(frozen->GetFontClasses()->Size(), 0u);

    // A class's name is staged at once, the time stays.
    live->GetMutableFontClasses()->GetMutable(0)->SetName("two");
    EXPECT_EQ(opened.Now(), 5);
    EXPECT_EQ(a->Get(0)->GetName(), "two");

    EXPECT_EQ(ErrorOf([&] { frozen->SetFontClasses(*classes); }), "SetProductField called on frozen object");
    // The message ends with the number of the underlying timeline, so the expected text is
    // assembled from the opened object instead of being written as a constant.
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen DocumentStyle with zdomId " + std::to_string(opened.timeline->zdomId));
    EXPECT_EQ(opened.Now(), 5);   // refused before flushing: the name is still staged

    // A record without one of its arrays names the missing field.
    const DocumentStyleData partial(Record("documentStyle", {{"fontClasses", Empty()}}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { partial.GetFontFamilies(); }), "Field fontFamilies not present and has no default");
}

// The alpha of 0.5 is a marker: later checks read it back to tell that this block, and not a fresh
// default one, is in place.
shared_ptr<StyleDeclarationData> Declaration(const SimpleSelector& selector)
{
    const auto block = CreateDefaultStyleBlockData();
    block->SetAlpha(0.5);
    return CreateStyleDeclarationData(block, selector);
}

TEST(DocumentStyleTest, StyleDeclarationLiveAndAsData)
{
    const auto block = CreateDefaultStyleBlockData();
    // Deliberately not const, since it is reassigned below to show that the declaration does not
    // follow the caller's variable.
    SimpleSelector selector = SimpleSelector::CreateElementClassSelector("zText", "title");
    const auto data = CreateStyleDeclarationData(block, selector);
    selector = SimpleSelector::CreateIdSelector("o1");   // the declaration kept its own copy
    EXPECT_EQ(data->GetStyleSelector().ToString(), "zText.title");
    // The block is shared: a later set shows in the declaration.
    block->SetRadius(2.0);
    EXPECT_EQ(data->GetStyleBlock()->GetRadiusOptional(), 2.0);
    EXPECT_EQ(data->GetXFields(), nullptr);
    // The block a data getter gives refuses edits.
    EXPECT_THROW(static_cast<StyleBlockData&>(*data->GetStyleBlock()).SetRadius(1.0), std::bad_function_call);

    Opened<IStyleDeclaration, StyleDeclaration, StyleDeclarationPatch> opened(*data, &MirrorStyleDeclaration);
    AdvanceTo(opened.session, 2);
    const auto live = opened.LiveView();
    EXPECT_EQ(live->GetStyleSelector().ToString(), "zText.title");
    // The radius was set on the shared block before the session was opened, so the mirrored copy
    // already carries it.
    EXPECT_EQ(live->GetStyleBlock()->GetRadius(), 2.0);
    EXPECT_EQ(live->GetXFields(), nullptr);
    // The view from the read getter has no usable change hook, so casting away its read-only type
    // still does not allow an edit. Edits go through GetMutableStyleBlock, as below.
    EXPECT_THROW(static_cast<StyleBlock&>(*live->GetStyleBlock()).SetRadius(1.0), std::bad_function_call);

    // The selector is staged; the block is a new head state.
    live->SetStyleSelector(SimpleSelector::CreateElementSelector("zArrow"));
    EXPECT_EQ(opened.Now(), 2);
    EXPECT_EQ(live->GetStyleSelector().ToString(), "zArrow");
    // An edit inside the block is staged just like the selector: the getter shows the color at
    // once while the time stays at 2.
    live->GetMutableStyleBlock()->SetColor(zavra::Color(1, 1, 1, 1));
    EXPECT_EQ(opened.Now(), 2);
    EXPECT_TRUE(live->GetStyleBlock()->HasColor());
    // Two stages are pending here, the selector and the color. They are flushed together as one
    // step, 2 to 3, and the new block then takes its own step, 3 to 4.
    live->SetStyleBlock(*CreateDefaultStyleBlockData());
    EXPECT_EQ(opened.Now(), 4);   // the pending stages flushed first
    // The new block replaces the old one whole and is not merged into it, so the radius of 2.0 is
    // gone.
    EXPECT_FALSE(live->GetStyleBlock()->HasRadius());
    // Replaces selector and block together in a single step. Nothing is staged at this point, so
    // there is no extra flush and the time goes from 4 to 5.
    live->UpdateSelf(*Declaration(SimpleSelector::CreateAllElementsSelector()));
    EXPECT_EQ(opened.Now(), 5);
    EXPECT_EQ(live->GetStyleSelector().ToString(), "*");
    EXPECT_EQ(live->GetStyleBlock()->GetAlpha(), 0.5);

    const auto frozen = live->InternalFreeze();
    EXPECT_EQ(ErrorOf([&] { frozen->SetStyleSelector(selector); }), "SetProductField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->SetStyleBlock(*block); }), "SetProductField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->UpdateSelf(*data); }), "UpdateSelf called on frozen object");
    // The same cast on the live view's block gave std::bad_function_call. Here the frozen check
    // answers first, so the refusal reaches nested objects with its own message.
    EXPECT_EQ(ErrorOf([&] { static_cast<StyleBlock&>(*frozen->GetStyleBlock()).SetRadius(1.0); }),
              "SetProductField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen StyleDeclaration with zdomId " +
                  std::to_string(opened.timeline->zdomId));
}

TEST(DocumentStyleTest, StyleDeclarationRefusals)
{
    const auto block = CreateDefaultStyleBlockData();
    // The constructor accepts the incomplete record; the missing selector is reported when it is
    // read.
    const StyleDeclarationData noSelector(Record("styleDeclaration", {{"styleBlock", block->GetXTypeData()}}),
                                          NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { noSelector.GetStyleSelector(); }), "Field styleSelector not present and has no default");
    // A string value of "*" is not turned into a selector, even though that is the text the
    // all-elements selector prints. The getter checks the value's tag, not its content.
    const StyleDeclarationData wrongKind(
        Record("styleDeclaration", {{"styleBlock", block->GetXTypeData()}, {"styleSelector", Str("*")}}),
        NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { wrongKind.GetStyleSelector(); }),
              "XConvert::CheckXSimpleSelector: GetTag() != XTypeTag::SIMPLESELECTOR");
    // The wrong outer kind is also accepted at construction and reported at the first field read,
    // with a message from the product check rather than the selector check.
    const StyleDeclarationData notRecord(Str("x"), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { notRecord.GetStyleBlock(); }), "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");

    // An empty hook: the data setters store nothing.
    const auto declaration = Declaration(SimpleSelector::CreateElementSelector("logo"));
    // This wraps the same underlying value as the declaration, so a write that got through before
    // the throw would show up in the two reads below.
    StyleDeclarationData silent(declaration->GetXTypeData(), {});
    EXPECT_THROW(silent.SetStyleSelector(SimpleSelector::CreateElementSelector("zText")), std::bad_function_call);
    EXPECT_THROW(silent.SetStyleBlock(CreateDefaultStyleBlockData()), std::bad_function_call);
    EXPECT_EQ(declaration->GetStyleSelector().ToString(), "logo");
    EXPECT_EQ(declaration->GetStyleBlock()->GetAlpha(), 0.5);

    // One extension field: both classes show just that one.
    declaration->SetXFields(*FieldSet({{"note", Str("n")}}));
    // The block and selector are schema fields and must not appear in this list, although they
    // live in the same record.
    EXPECT_EQ(Names(declaration->GetXFields()), Strings{"note"});
    Opened<IStyleDeclaration, StyleDeclaration, StyleDeclarationPatch> opened(*declaration, &MirrorStyleDeclaration);
    EXPECT_EQ(Names(opened.LiveView()->GetXFields()), Strings{"note"});
}

TEST(DocumentStyleTest, DefaultStyleData)
{
    // The filler: only the phantom-default names that are not present.
    struct Case {
        // Names that count as already there. Matching is case-sensitive: "AttachPadding" does not
        // stand in for "attachPadding", and an unrelated name such as "alpha" suppresses nothing.
        std::set<std::string> present;
        Strings added;
    };
    const std::vector<Case> cases = {
        {{}, {"attachPadding", "deprecatedBackgroundPaddingHorizontal", "deprecatedBackgroundPaddingVertical"}},
        {{"attachPadding"}, {"deprecatedBackgroundPaddingHorizontal", "deprecatedBackgroundPaddingVertical"}},
        {{"attachPadding", "deprecatedBackgroundPaddingHorizontal", "deprecatedBackgroundPaddingVertical"}, {}},
        {{"alpha", "AttachPadding"},
         {"attachPadding", "deprecatedBackgroundPaddingHorizontal", "deprecatedBackgroundPaddingVertical"}},
    };
    for (const Case& c : cases) {
        // A fresh set for each case, since the filler adds to what it is given and leftovers would
        // hide a wrongly skipped name.
        auto phantom = zdom2::make_shared<XFieldsData>();
        AddMissingStyleBlockFields(phantom, c.present);
        // The comparison is between sequences, so the order in which the names are added is
        // checked too.
        EXPECT_EQ(phantom->GetFieldNames(), c.added);
    }
    // An existing phantom value is replaced by Nothing.
    auto phantom = zdom2::make_shared<XFieldsData>();
    // A real value is stored first, so that the checks below can tell replacement from merely
    // leaving an existing entry alone.
    phantom->Set("attachPadding", Just(Str("old")));
    AddMissingStyleBlockFields(phantom, {});
    EXPECT_EQ(phantom->GetField("attachPadding")->GetTag(), XTypeTag::MAYBE);
    // Nothing is a MAYBE value whose element is null, so the tag alone would not distinguish it
    // from the old Just.
    EXPECT_EQ(static_cast<const XMaybeData&>(*phantom->values.at("attachPadding")).element, nullptr);

    // A default block's fields each hold their own Nothing.
    const auto block = CreateDefaultStyleBlockData();
    const auto& fields = static_cast<const XProductData&>(*block->GetXTypeData()).fields->values;
    // Compares addresses, not contents: both values are Nothing, but a single shared object would
    // tie the two fields together.
    EXPECT_NE(fields.at("alpha").get(), fields.at("radius").get());

    // The declaration shares the block and copies the selector, keeping an
    // absent text absent.
    const SimpleSelector all = SimpleSelector::CreateAllElementsSelector();
    const auto declaration = CreateStyleDeclarationData(block, all);
    const auto& record = static_cast<const XProductData&>(*declaration->GetXTypeData());
    EXPECT_EQ(record.name, "styleDeclaration");
    EXPECT_EQ(record.fields->GetFieldNames(), (Strings{"styleBlock", "styleSelector"}));
    EXPECT_TRUE(record.phantomFields->GetFieldNames().empty());
    // Pointer identity proves the sharing. An equal but separate copy would pass a value
    // comparison, yet later edits to the block would not reach the declaration.
    EXPECT_EQ(record.fields->values.at("styleBlock").get(), block->GetXTypeData().get());
    // An empty class name is the telling case: it must come back as a present empty string, while
    // the element and id, which were never given, stay without a value.
    const auto selectorValue = MakeXSimpleSelectorData(SimpleSelector::CreateClassSelector(""));
    const SimpleSelector copied = static_cast<const XSimpleSelectorData&>(*selectorValue).value;
    EXPECT_EQ(copied.GetType(), SimpleSelector::CLASS);
    EXPECT_EQ(copied.GetClassName(), std::optional<std::string>(""));
    EXPECT_FALSE(copied.GetElement().has_value());
    EXPECT_FALSE(copied.GetId().has_value());
    // A null block is refused at creation, before any record holding it could be read.
    EXPECT_THROW(CreateStyleDeclarationData(nullptr, all), std::invalid_argument);
}

TEST(DocumentStyleTest, SelectorConstructorsRefuseOnlyTheWholeAllElementNames)
{
    // Both texts are compared character by character, spacing included, so they have to change
    // together with the thrown messages.
    const std::string elementText = "To create all element matching selector use SimpleSelector::CreateAllElementsSelector";
    const std::string classText = "To create all element matching clas  selector use SimpleSelector::CreateClassSelector";
    for (const char* refused : {"*", ""}) {
        EXPECT_EQ(ErrorOf([&] { SimpleSelector::CreateElementSelector(refused); }), elementText);
        // The class part makes no difference to the refusal: with either refused element name, all
        // three class values give the same message.
        for (const char* cls : {"c", "", "*"})
            EXPECT_EQ(ErrorOf([&] { SimpleSelector::CreateElementClassSelector(refused, cls); }), classText);
    }
    // The refusal compares the whole string, so " *" and "**" pass and are kept exactly as given,
    // with no trimming.
    for (const char* element : {" *", "**", "Background", "zArrow"}) {
        const SimpleSelector s = SimpleSelector::CreateElementSelector(element);
        EXPECT_EQ(s.GetType(), SimpleSelector::ELEMENT);
        EXPECT_EQ(s.GetElement(), std::optional<std::string>(element));
        EXPECT_FALSE(s.GetId().has_value());
        EXPECT_FALSE(s.GetClassName().has_value());
    }
    // The empty string is refused as an element name but accepted as a class name, and it is
    // stored as present rather than absent.
    const SimpleSelector empty = SimpleSelector::CreateElementClassSelector("zText", "");
    EXPECT_EQ(empty.GetType(), SimpleSelector::ELEMENT_CLASS);
    EXPECT_EQ(empty.GetClassName(), std::optional<std::string>(""));
    EXPECT_FALSE(empty.GetId().has_value());
}

// Identity numbers: a declaration takes three more than its block (the
// block's field, the selector's field, the extension timeline); an
// extension field's after the selector's; arrays one per element after the
// element's own.
TEST(DocumentStyleTest, DeclarationMirrorsTakeTheirIdentityNumbersInPostOrder)
{
    const auto declaration = Declaration(SimpleSelector::CreateElementSelector("zText"));
    // The block's count is measured instead of written down, so the checks below stay valid if a
    // style property is added to the block.
    const int block = ZdomIdsTaken(&MirrorStyleBlock, *declaration->GetStyleBlock());
    EXPECT_EQ(ZdomIdsTaken(&MirrorStyleDeclaration, *declaration), block + 3);
    const auto array = CreateEmptyArrayStyleDeclarationData();
    // An empty array mirrors to no numbers at all, so the full cost comes from its elements.
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayStyleDeclaration, *array), 0);
    array->PushBack(declaration);
    array->PushBack(Declaration(SimpleSelector::CreateAllElementsSelector()));
    // Both declarations come from the same helper and selectors do not affect the count, so they
    // cost the same. If a block took 10, a declaration would take 13, its array slot one more, and
    // two elements 28.
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayStyleDeclaration, *array), 2 * (block + 3 + 1));

    // Extension fields: another name lands in the present map, numbered
    // after the selector; a schema name that the extension fields list (a
    // flagged live view lists them all) is not mirrored twice.
    declaration->SetXFields(*FieldSet({{"zExtra", Int(3)}}));
    Opened<IStyleDeclaration, StyleDeclaration, StyleDeclarationPatch> opened(*declaration, &MirrorStyleDeclaration);
    // The flag makes the view list the schema names after the extension field, which sets up the
    // duplicate case: the mirror is handed names it already handles as fields.
    const auto flagged = opened.LiveView(true);
    EXPECT_EQ(Names(flagged->GetXFields()), (Strings{"zExtra", "styleBlock", "styleSelector"}));
    // A new session starts numbering from zero, so the numbers below can be compared directly with
    // the measured count.
    SessionImpl session;
    const auto record = MirrorStyleDeclaration(session, Time(0), *flagged);
    const auto& product = static_cast<const XProductRecord&>(*record);
    EXPECT_EQ(product.name, "styleDeclaration");
    EXPECT_EQ(Names(*product.fields), (Strings{"styleBlock", "styleSelector"}));
    const auto& extension = *product.nonVanillaFields->Get(Time(0));
    EXPECT_EQ(Names(*extension.present), Strings{"zExtra"});
    EXPECT_TRUE(extension.phantom->empty());
    // The block's inner parts use 0 to block - 1, so its field gets the next number. With a block
    // of 10 the field is 10, the selector 11, zExtra 12 and the extension timeline 13. The extra
    // field pushes that timeline one place later than it would otherwise be.
    EXPECT_EQ(product.fields->at("styleBlock")->zdomId, block);
    EXPECT_EQ(product.fields->at("styleSelector")->zdomId, block + 1);
    EXPECT_EQ(extension.present->at("zExtra")->zdomId, block + 2);
    EXPECT_EQ(product.nonVanillaFields->zdomId, block + 3);
    EXPECT_EQ(product.fields->at("styleSelector")->Get(Time(0))->GetTag(), XTypeTag::SIMPLESELECTOR);
}

}  // namespace document_style_test
} // namespace zdom2
