// The style cascade as the styled objects of an opened document resolve it:
// the default style sheet's cascade written out from its tables, the rules
// of specificity and order, the id pass and the session's caches. A random
// scenario is checked against an independent CSS selector engine
// (cssselect with lxml) in StyleCascadeOracle_test.cpp.

#include "session/DocumentFixture.h"
#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultStyleSheet.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/session/StyleResolution.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/DocumentStyle.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/MaybeLogo.h"
#include "zdom2/types/Overview.h"
#include "zdom2/types/StyleBlock.h"
#include "zdom2/types/StyleDeclaration.h"
#include "zdom2/types/ArrayStyleDeclaration.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/ZObjectXConstructorData.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace style_resolution_test {

using namespace session_testing;

using Sel = SimpleSelector;

zavra::Color Rgb(uint32_t rgb)
{
    const float scale = 1.0f / 255.0f;
    return zavra::Color{float((rgb >> 16) & 0xFF) * scale, float((rgb >> 8) & 0xFF) * scale, float(rgb & 0xFF) * scale,
                        1.0f};
}

// The all-elements rule of the default sheet, written out from its table.
StyleText RuleOne()
{
    return {
        {"alpha", Format(0.3)},
        {"attachPadding", Format(0.0)},
        {"backgroundAlpha", Format(0.5)},
        {"backgroundColor", Format(Rgb(0x000000))},
        {"backgroundPadding", Format(5.0)},
        {"borderAlpha", Format(0.4)},
        {"borderColor", Format(Rgb(0x4360FF))},
        {"borderThickness", Format(-1.0)},
        {"color", Format(Rgb(0x333333))},
        {"deprecatedBackgroundPaddingHorizontal", Format(5.0)},
        {"deprecatedBackgroundPaddingVertical", Format(5.0)},
        {"displayBackground", Format(false)},
        {"fillType", "solid/3"},
        {"fontClass", "body"},
        {"gradEndAlpha", Format(1.0)},
        {"gradEndColor", Format(Rgb(0x000000))},
        {"gradStartAlpha", Format(1.0)},
        {"gradStartColor", Format(Rgb(0xFFFFFF))},
        {"padding", Format(0.0)},
        {"radius", Format(30.0)},
        {"thickness", Format(15.0)},
    };
}

StyleText With(StyleText text, const StyleText& changes)
{
    for (const auto& [name, value] : changes)
        text[name] = value;
    return text;
}

// A session over a fixture's document, and its live objects.
struct Opened {
    explicit Opened(const DocumentFixture& fixture) : session(*fixture.Build(), Quiet()) {}

    shared_ptr<ZObject> Object(uint64_t index) { return session.GetRoot()->GetMutableZObjects()->GetMutable(index); }
    StyleText ObjectStyle(uint64_t index) { return TextOf(*Object(index)->GetCalculatedStyle()); }
    StyleText BackgroundStyle() { return TextOf(*session.GetRoot()->GetMutableBackground()->GetCalculatedStyle()); }
    StyleText OverviewStyle() { return TextOf(*session.GetRoot()->GetMutableOverview()->GetCalculatedStyle()); }

    SessionImpl session;
};

// The default sheet alone: each element name and class set resolves to
// rule 1 with the properties of the rules that match it. Every one of the
// 21 properties is compared, so every one has been set.
TEST(StyleResolutionTest, DefaultSheetCascadeByElementAndClass)
{
    struct Case {
        const char* what;
        std::function<shared_ptr<ZObjectData>()> make;
        std::vector<std::string> classes;
        StyleText changes;
    };
    const StyleText lineLike = {{"alpha", Format(1.0)}, {"attachPadding", Format(0.0)},
                                {"color", Format(Rgb(0x000000))}, {"thickness", Format(8.0)}};
    const StyleText textBackground = {{"backgroundColor", Format(Rgb(0xCCCCCC))}, {"displayBackground", "true"}};
    const std::vector<Case> cases = {
        {"zText without class", [] { return CreateDefaultZTextData("t"); }, {}, {}},
        {"zText title-background", [] { return CreateDefaultZTextData("t"); }, {"title-background"}, textBackground},
        {"zText subtitle-background", [] { return CreateDefaultZTextData("t"); }, {"subtitle-background"},
         textBackground},
        {"zText body-background", [] { return CreateDefaultZTextData("t"); }, {"body-background"}, textBackground},
        {"zShape title-background", [] { return CreateDefaultZShapeData("s", ShapeType::FromString("ellipse")); },
         {"title-background"}, {}},
        {"zLine", [] { return CreateDefaultZLineData("l"); }, {}, lineLike},
        {"zArrow", [] { return CreateDefaultZArrowData("a"); }, {},
         With(lineLike, {{"fillType", "linear/1"}, {"borderAlpha", Format(0.6)}, {"gradEndAlpha", Format(0.7)}})},
        {"zMarker", [] { return CreateDefaultZMarkerData("m"); }, {},
         {{"alpha", Format(0.7)}, {"color", Format(Rgb(0x000000))}}},
        {"zPencil", [] { return CreateDefaultZPencilData("p"); }, {},
         {{"alpha", Format(1.0)}, {"color", Format(Rgb(0x000000))}, {"thickness", Format(3.0)}}},
        {"zBracketFrame", [] { return CreateDefaultZBracketFrameData("b"); }, {},
         {{"gradEndAlpha", Format(0.7)}, {"gradStartAlpha", Format(0.5)}}},
        {"zCircleFrame", [] { return CreateDefaultZCircleFrameData("c"); }, {},
         {{"gradEndAlpha", Format(0.7)}, {"gradStartAlpha", Format(0.5)}}},
        {"zInvisibleFrame", [] { return CreateDefaultZInvisibleFrameData("i"); }, {},
         {{"borderAlpha", Format(0.6)}, {"borderColor", Format(Rgb(0x40ABE6))}, {"gradEndAlpha", Format(0.7)},
          {"gradStartAlpha", Format(0.4)}}},
        {"zRectangleFrame", [] { return CreateDefaultZRectangleFrameData("r"); }, {},
         {{"borderAlpha", Format(0.2)}, {"gradEndAlpha", Format(0.7)}, {"gradStartAlpha", Format(0.4)}}},
        {"zGroup", [] { return CreateDefaultZGroupData("g"); }, {"a"}, {}},
        {"zImage", [] { return CreateDefaultZImageData("i"); }, {}, {}},
    };
    DocumentFixture fixture;
    for (const Case& c : cases)
        fixture.Add(c.make(), c.classes);
    Opened opened(fixture);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(opened.ObjectStyle(i), With(RuleOne(), cases[i].changes)) << cases[i].what;

    EXPECT_EQ(opened.BackgroundStyle(), With(RuleOne(), {{"fillType", "linear/1"}, {"gradEndColor", Format(Rgb(0xFFFFFF))}}));
    EXPECT_EQ(opened.OverviewStyle(), RuleOne());
}

TEST(StyleResolutionTest, LogoResolvesByItsElementNameAlone)
{
    DocumentFixture fixture;
    fixture.logo = CreateJustMaybeLogoData(*CreateDefaultLogoData());
    fixture.Declare(Sel::CreateElementSelector("logo"), [](StyleBlockData& b) { b.SetRadius(CreateJustMaybeDoubleData(4.0)); });
    Opened opened(fixture);
    const auto logo = opened.session.GetRoot()->GetMutableLogo()->GetMutableElement();
    EXPECT_EQ(TextOf(*logo->GetCalculatedStyle()), With(RuleOne(), {{"radius", Format(4.0)}}));
}

// Document declarations over the sheet: the most specific wins, the later
// among equals, a document declaration over a sheet rule of the same
// specificity; an id declaration over everything else.
TEST(StyleResolutionTest, SpecificityThenOrderDecideEachProperty)
{
    auto padding = [](double v) { return [v](StyleBlockData& b) { b.SetPadding(CreateJustMaybeDoubleData(v)); }; };
    auto colour = [](uint32_t v) { return [v](StyleBlockData& b) { b.SetColor(CreateJustMaybeColorData(Rgb(v))); }; };

    DocumentFixture fixture;
    fixture.Add(CreateDefaultZTextData("t1"), {"title"});
    fixture.Add(CreateDefaultZTextData("t2"), {"title", "other"});
    fixture.Add(CreateDefaultZLineData("a"), {"title"});
    fixture.Add(CreateDefaultZLineData("b"));
    fixture.Add(CreateDefaultZGroupData("g"));
    // Class (16) over element (1), element and class (17) over both,
    // whatever their order in the document.
    fixture.Declare(Sel::CreateElementClassSelector("zText", "title"), colour(0x000011));
    fixture.Declare(Sel::CreateClassSelector("title"), colour(0x000022));
    fixture.Declare(Sel::CreateElementSelector("zText"), colour(0x000033));
    // The same selector twice: the later wins.
    fixture.Declare(Sel::CreateElementSelector("zLine"), padding(7.0));
    fixture.Declare(Sel::CreateElementSelector("zLine"), padding(9.0));
    // Same specificity as the sheet's zLine rule: the document wins.
    fixture.Declare(Sel::CreateElementSelector("zLine"), [](StyleBlockData& b) {
        b.SetThickness(CreateJustMaybeDoubleData(2.0));
    });
    // An all-elements declaration changes zText's alpha, not zLine's.
    fixture.Declare(Sel::CreateAllElementsSelector(), [](StyleBlockData& b) { b.SetAlpha(CreateJustMaybeDoubleData(0.9)); });
    // The id of "a", before the class declaration it beats; two id
    // declarations of "b" merge, the later winning what both set.
    fixture.Declare(Sel::CreateIdSelector("a"), colour(0x0000AA));
    fixture.Declare(Sel::CreateClassSelector("title"), colour(0x000044));
    fixture.Declare(Sel::CreateIdSelector("b"), [](StyleBlockData& b) {
        b.SetAlpha(CreateJustMaybeDoubleData(0.1));
        b.SetRadius(CreateJustMaybeDoubleData(11.0));
    });
    fixture.Declare(Sel::CreateIdSelector("b"), [](StyleBlockData& b) { b.SetAlpha(CreateJustMaybeDoubleData(0.2)); });
    Opened opened(fixture);

    const StyleText text = With(RuleOne(), {{"alpha", Format(0.9)}, {"color", Format(Rgb(0x000011))}});
    EXPECT_EQ(opened.ObjectStyle(0), text);
    EXPECT_EQ(opened.ObjectStyle(1), text);
    const StyleText line = With(RuleOne(), {{"alpha", Format(1.0)}, {"attachPadding", Format(0.0)},
                                            {"color", Format(Rgb(0x000000))}, {"thickness", Format(2.0)},
                                            {"padding", Format(9.0)}});
    EXPECT_EQ(opened.ObjectStyle(2), With(line, {{"color", Format(Rgb(0x0000AA))}}));
    EXPECT_EQ(opened.ObjectStyle(3), With(line, {{"alpha", Format(0.2)}, {"radius", Format(11.0)}}));
    // A group without classes sees the sheet's first rule and the
    // all-elements declaration only.
    EXPECT_EQ(opened.ObjectStyle(4), With(RuleOne(), {{"alpha", Format(0.9)}}));
}

// The background, the logo and the overview resolve with an empty class set
// and an empty id; a generic canvas object under the kind name it holds.
TEST(StyleResolutionTest, ElementNamesAndClassSetsOfTheStyledObjects)
{
    auto radius = [](double v) { return [v](StyleBlockData& b) { b.SetRadius(CreateJustMaybeDoubleData(v)); }; };
    DocumentFixture fixture;
    fixture.background->SetStyleClasses(Tokens({"a"}));
    fixture.overview->SetStyleClasses(Tokens({"a"}));
    fixture.Add(ZObjectData::Create(sum_testing::Constructor("zObject", "zSpiral",
                                                             {{"id", record_testing::Str("s1")},
                                                              {"localToWorld", sum_testing::Xform(0, 0, 1, 0)}}),
                                    NoOpChangeHook),
                {"a"});
    fixture.Declare(Sel::CreateClassSelector("a"), radius(1.0));
    fixture.Declare(Sel::CreateElementSelector("overview"), radius(2.0));
    fixture.Declare(Sel::CreateElementSelector("zShape"), [](StyleBlockData& b) {
        b.SetThickness(CreateJustMaybeDoubleData(5.0));
    });
    fixture.Declare(Sel::CreateElementClassSelector("zSpiral", "a"), [](StyleBlockData& b) {
        b.SetPadding(CreateJustMaybeDoubleData(6.0));
    });
    fixture.Declare(Sel::CreateIdSelector("s1"), [](StyleBlockData& b) { b.SetAlpha(CreateJustMaybeDoubleData(0.5)); });
    Opened opened(fixture);

    EXPECT_EQ(opened.BackgroundStyle()["radius"], Format(30.0));
    EXPECT_EQ(opened.OverviewStyle()["radius"], Format(2.0));
    const StyleText spiral = opened.ObjectStyle(0);
    EXPECT_EQ(spiral, With(RuleOne(), {{"radius", Format(1.0)}, {"padding", Format(6.0)}, {"alpha", Format(0.5)}}));
}

// Two objects whose class tokens are b, a and a, b, a share one cache entry
// yet each gets its own id overrides and its own block.
TEST(StyleResolutionTest, ObjectsOfOneElementAndClassSetShareTheBasePass)
{
    DocumentFixture fixture;
    fixture.Add(CreateDefaultZTextData("x"), {"b", "a"});
    fixture.Add(CreateDefaultZTextData("y"), {"a", "b", "a"});
    fixture.Declare(Sel::CreateIdSelector("x"), [](StyleBlockData& b) { b.SetPadding(CreateJustMaybeDoubleData(3.0)); });
    Opened opened(fixture);

    const shared_ptr<CalculatedStyleBlock> x = opened.Object(0)->GetCalculatedStyle();
    const shared_ptr<CalculatedStyleBlock> y = opened.Object(1)->GetCalculatedStyle();
    EXPECT_NE(x.get(), y.get());
    EXPECT_EQ(x->GetPadding(), 3.0);
    EXPECT_EQ(y->GetPadding(), 0.0);
    StyleBlockCache* cache = opened.session.GetStyleBlockCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->size(), 1u);
    EXPECT_EQ(cache->count(StyleCacheKey("zText", {"a", "b"})), 1u);
}

// Objects with no class, one class, one class listed twice and two classes,
// some with id declarations: each resolves, the first time and again from
// the cache, to the cascade worked out with every declaration read afresh;
// a cached base pass never carries one object's id overrides to another,
// and the class sets that are alike share their entry.
TEST(StyleResolutionTest, CachedBasePassesGiveTheCascadeOfEveryClassSet)
{
    struct Case {
        const char* id;
        std::vector<std::string> classes;
        double padding;
        double radius;
        double alpha;
    };
    const std::vector<Case> cases = {
        {"p", {}, 0.0, 30.0, 0.3},        {"q", {}, 0.0, 30.0, 0.1},
        {"r", {"a"}, 1.0, 30.0, 0.3},     {"s", {"a"}, 1.0, 3.0, 0.3},
        {"t", {"a", "a"}, 1.0, 4.0, 0.3}, {"u", {"b", "a"}, 2.0, 30.0, 0.3},
        {"v", {"b"}, 2.0, 30.0, 0.1},
    };
    auto padding = [](double v) { return [v](StyleBlockData& b) { b.SetPadding(CreateJustMaybeDoubleData(v)); }; };
    auto radius = [](double v) { return [v](StyleBlockData& b) { b.SetRadius(CreateJustMaybeDoubleData(v)); }; };
    auto alpha = [](double v) { return [v](StyleBlockData& b) { b.SetAlpha(CreateJustMaybeDoubleData(v)); }; };
    DocumentFixture fixture;
    for (const Case& c : cases)
        fixture.Add(CreateDefaultZTextData(c.id), c.classes);
    fixture.Declare(Sel::CreateClassSelector("a"), padding(1.0));
    fixture.Declare(Sel::CreateElementClassSelector("zText", "b"), padding(2.0));
    fixture.Declare(Sel::CreateIdSelector("q"), alpha(0.1));
    fixture.Declare(Sel::CreateIdSelector("s"), radius(3.0));
    fixture.Declare(Sel::CreateIdSelector("t"), radius(4.0));
    fixture.Declare(Sel::CreateIdSelector("v"), alpha(0.1));
    Opened opened(fixture);

    const IdStyleDeclarations& byId = opened.session.GetIdStyleDeclarations();
    const StyleDeclarationList& others = opened.session.GetOtherStyleDeclarations();
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::set<std::string> set(c.classes.begin(), c.classes.end());
            const StyleText fresh =
                TextOf(*CalculateStyleBlock(nullptr, GetDefaultStyleSheet(), byId, others, "zText", set, c.id));
            const StyleText resolved = opened.ObjectStyle(i);
            EXPECT_EQ(resolved, fresh) << c.id << " round " << round;
            EXPECT_EQ(resolved.at("padding"), Format(c.padding)) << c.id << " round " << round;
            EXPECT_EQ(resolved.at("radius"), Format(c.radius)) << c.id << " round " << round;
            EXPECT_EQ(resolved.at("alpha"), Format(c.alpha)) << c.id << " round " << round;
        }
    }
    StyleBlockCache* cache = opened.session.GetStyleBlockCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->size(), 4u);
    for (const std::set<std::string>& set : {std::set<std::string>{}, std::set<std::string>{"a"},
                                             std::set<std::string>{"a", "b"}, std::set<std::string>{"b"}})
        EXPECT_EQ(cache->count(StyleCacheKey("zText", set)), 1u) << set.size();
}

// The style as a plain value (as the viewer's objects take it) is the block
// GetCalculatedStyle gives, for canvas objects of several kinds with no
// class, one, one twice and two, with and without id declarations: whether
// it or GetCalculatedStyle resolves an element and class set first, from
// the cache afterwards (found by the key of the class set whatever the
// order and repeats of the classes), and with the cache bypassed by a
// staged change; the id and classes handed back are the object's own.
TEST(StyleResolutionTest, StyleAsAValueIsTheResolvedStyle)
{
    struct Case {
        std::function<shared_ptr<ZObjectData>(const std::string&)> make;
        const char* element;
        const char* id;
        std::vector<std::string> classes;
    };
    const std::vector<Case> cases = {
        {CreateDefaultZTextData, "zText", "t1", {}},
        {CreateDefaultZTextData, "zText", "t2", {"a"}},
        {CreateDefaultZSquareData, "zSquare", "s1", {}},
        {CreateDefaultZSquareData, "zSquare", "s2", {}},
        {CreateDefaultZSquareData, "zSquare", "s3", {"a", "a"}},
        {CreateDefaultZCircleData, "zCircle", "c1", {"b"}},
        {CreateDefaultZCircleData, "zCircle", "c2", {"b", "a"}},
        {CreateDefaultZCircleData, "zCircle", "c3", {"b"}},
        {CreateDefaultZLineData, "zLine", "l1", {"a"}},
        {CreateDefaultZTextData, "zText", "t3", {"a"}},
    };
    auto padding = [](double v) { return [v](StyleBlockData& b) { b.SetPadding(CreateJustMaybeDoubleData(v)); }; };
    auto radius = [](double v) { return [v](StyleBlockData& b) { b.SetRadius(CreateJustMaybeDoubleData(v)); }; };
    auto alpha = [](double v) { return [v](StyleBlockData& b) { b.SetAlpha(CreateJustMaybeDoubleData(v)); }; };
    DocumentFixture fixture;
    for (const Case& c : cases)
        fixture.Add(c.make(c.id), c.classes);
    fixture.Declare(Sel::CreateElementSelector("zSquare"), radius(7.0));
    fixture.Declare(Sel::CreateClassSelector("a"), padding(1.0));
    fixture.Declare(Sel::CreateElementClassSelector("zCircle", "b"), padding(2.0));
    fixture.Declare(Sel::CreateIdSelector("s2"), alpha(0.1));
    fixture.Declare(Sel::CreateIdSelector("c3"), radius(3.0));
    fixture.Declare(Sel::CreateIdSelector("t3"), alpha(0.2));
    Opened opened(fixture);

    const auto check = [&](const std::string& when) {
        const IdStyleDeclarations& byId = opened.session.GetIdStyleDeclarations();
        const StyleDeclarationList& others = opened.session.GetOtherStyleDeclarations();
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::set<std::string> set(c.classes.begin(), c.classes.end());
            const StyleText fresh =
                TextOf(*CalculateStyleBlock(nullptr, GetDefaultStyleSheet(), byId, others, c.element, set, c.id));
            std::string id = "stale";
            std::vector<std::string> classes = {"stale"};
            StyleText value, shared;
            if (i % 2 == 0) {
                value = TextOf(opened.Object(i)->CalculateStyle(id, classes));
                shared = opened.ObjectStyle(i);
            } else {
                shared = opened.ObjectStyle(i);
                value = TextOf(opened.Object(i)->CalculateStyle(id, classes));
            }
            EXPECT_EQ(value, fresh) << c.id << " " << when;
            EXPECT_EQ(shared, fresh) << c.id << " " << when;
            EXPECT_EQ(id, c.id) << when;
            EXPECT_EQ(classes, c.classes) << c.id << " " << when;
        }
    };
    check("first");
    check("cached");
    StyleBlockCache* cache = opened.session.GetStyleBlockCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->size(), 7u);
    // Each object's classes, in any order and repeated, find the base pass
    // stored under their set's key: a mark left there shows in the style.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string key = StyleCacheKey(c.element, std::set<std::string>(c.classes.begin(), c.classes.end()));
        ASSERT_EQ(cache->count(key), 1u) << c.id;
        (*cache)[key].SetPadding(100.0 + double(i));
        std::string id;
        std::vector<std::string> classes;
        EXPECT_EQ(opened.Object(i)->CalculateStyle(id, classes).GetPadding(), 100.0 + double(i)) << c.id;
        EXPECT_EQ(opened.Object(i)->GetCalculatedStyle()->GetPadding(), 100.0 + double(i)) << c.id;
    }

    const auto declarations = opened.session.GetRoot()->GetMutableDocumentStyle()->GetMutableStyleDeclarations();
    declarations->GetMutable(1)->GetMutableStyleBlock()->SetPadding(5.0);  // class a, staged
    ASSERT_EQ(opened.session.GetStyleBlockCache(), nullptr);
    check("staged");
    std::string id;
    std::vector<std::string> classes;
    EXPECT_EQ(opened.Object(1)->CalculateStyle(id, classes).GetPadding(), 5.0);
}

TEST(StyleResolutionTest, CacheKeysDoNotConfuseBlanksInNames)
{
    EXPECT_NE(StyleCacheKey("zText", {"a b"}), StyleCacheKey("zText", {"a", "b"}));
    EXPECT_NE(StyleCacheKey("zText a", {}), StyleCacheKey("zText", {"a"}));
    EXPECT_EQ(StyleCacheKey("zText", {"a", "b"}), StyleCacheKey("zText", {"b", "a"}));
}

// A change that moves the session time empties the cache and rebuilds the
// declaration lists; a staged change bypasses the cache and is seen at
// once.
TEST(StyleResolutionTest, ResolutionFollowsTheDocumentAsItChanges)
{
    DocumentFixture fixture;
    fixture.Add(CreateDefaultZTextData("t"));
    fixture.Declare(Sel::CreateElementSelector("zText"), [](StyleBlockData& b) { b.SetPadding(CreateJustMaybeDoubleData(1.0)); });
    Opened opened(fixture);
    EXPECT_EQ(opened.Object(0)->GetCalculatedStyle()->GetPadding(), 1.0);

    const auto declarations = opened.session.GetRoot()->GetMutableDocumentStyle()->GetMutableStyleDeclarations();
    const auto block = declarations->GetMutable(0)->GetMutableStyleBlock();
    block->SetPadding(2.0);  // staged at time + 1
    ASSERT_TRUE(opened.session.HasTransientStages());
    EXPECT_EQ(opened.session.GetStyleBlockCache(), nullptr);
    EXPECT_EQ(opened.Object(0)->GetCalculatedStyle()->GetPadding(), 2.0);

    opened.session.FlushTransientStages();
    EXPECT_EQ(opened.Object(0)->GetCalculatedStyle()->GetPadding(), 2.0);

    // A new declaration list (a head state): the new id declaration applies.
    DocumentFixture changed;
    changed.Add(CreateDefaultZTextData("t"));
    changed.Declare(Sel::CreateIdSelector("t"), [](StyleBlockData& b) { b.SetPadding(CreateJustMaybeDoubleData(4.0)); });
    const int before = opened.session.GetTime().Value();
    opened.session.Update(*changed.Build());
    EXPECT_EQ(opened.session.GetTime().Value(), before + 1);
    EXPECT_EQ(opened.Object(0)->GetCalculatedStyle()->GetPadding(), 4.0);
    EXPECT_EQ(opened.session.GetOtherStyleDeclarations().size(), 0u);
    EXPECT_EQ(opened.session.GetIdStyleDeclarations().count("t"), 1u);
}

}  // namespace style_resolution_test
} // namespace zdom2
