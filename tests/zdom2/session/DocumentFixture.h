/*
 * Gathers canvas objects and style declarations through Add and Declare, then has Build assemble
 * them into a root that a session can be opened over. The rest is driven by one table of
 * properties, whose rows each pair a reader of the resolved value, a reader of the declared value
 * and a setter, so a test can loop over properties without naming them. Both readers end in the
 * same Format overloads, so equal declared and resolved values give equal text. TextOf runs the
 * table over a resolved block to give a map that compares in one step.
 */
#pragma once

// Documents built in the session tests, and the 21 style properties as text
// so that resolved styles compare as tables.

#include "foundation/Color.h"
#include "zdom2/defaults/DefaultBackgroundData.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/defaults/DefaultOverviewData.h"
#include "zdom2/defaults/DefaultStyleData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/ArrayPathStepData.h"
#include "zdom2/types/ArrayStyleDeclarationData.h"
#include "zdom2/types/ArrayTokenData.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/CalculatedStyleBlock.h"
#include "zdom2/types/DataHelper.h"
#include "zdom2/types/MaybeBoolData.h"
#include "zdom2/types/MaybeColorData.h"
#include "zdom2/types/MaybeDoubleData.h"
#include "zdom2/types/MaybeFillTypeData.h"
#include "zdom2/types/MaybeLogoData.h"
#include "zdom2/types/MaybeSoundData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/MaybeTemplateInfoData.h"
#include "zdom2/types/ZavraData.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zdom2::session_testing {

// Order and duplicates are kept: {"a", "b", "c", "a"} gives four tokens. An empty list gives an
// empty array, not null.
inline shared_ptr<ArrayTokenData> Tokens(const std::vector<std::string>& tokens)
{
    auto array = CreateEmptyArrayTokenData();
    for (const std::string& token : tokens)
        array->PushBack(token);
    return array;
}

// A document put together in a test: canvas objects and style
// declarations over the default background and overview, no logo unless
// one is given.
struct DocumentFixture {
    shared_ptr<ArrayZObjectData> objects = CreateEmptyArrayZObjectData();
    shared_ptr<ArrayStyleDeclarationData> declarations = CreateEmptyArrayStyleDeclarationData();
    shared_ptr<BackgroundData> background = CreateDefaultBackgroundData();
    shared_ptr<OverviewData> overview = CreateDefaultOverviewData();
    shared_ptr<MaybeLogoData> logo = CreateNothingMaybeLogoData();

    // Replaces the object's style classes, with an empty array when none are given, and appends
    // it, so the order of calls is the order of the canvas objects. The same pointer comes back,
    // which lets a caller go on setting fields, such as children, before Build.
    template <typename Data>
    shared_ptr<Data> Add(const shared_ptr<Data>& object, const std::vector<std::string>& classes = {})
    {
        object->SetStyleClasses(Tokens(classes));
        objects->PushBack(object);
        return object;
    }

    // The callback fills a fresh default block before the declaration is made from it, so what it
    // leaves alone stays as the default block has it. Calls with an equal selector are not merged:
    // each appends its own declaration, in call order.
    void Declare(const SimpleSelector& selector, const std::function<void(StyleBlockData&)>& set)
    {
        const shared_ptr<StyleBlockData> block = CreateDefaultStyleBlockData();
        set(*block);
        declarations->PushBack(CreateStyleDeclarationData(block, selector));
    }

    // Passes the fixture's own pointers to the root. A second call makes a new root and a new
    // document style, but sets them from the same objects, declarations, background, overview and
    // logo.
    shared_ptr<ZavraData> Build() const
    {
        auto style = CreateDefaultDocumentStyleData();
        style->SetStyleDeclarations(declarations);
        // Each call makes a new field set, so the two arguments of the product below are separate
        // objects.
        auto empty = [] { return zdom2::make_shared<XFieldsData>(); };
        auto root = zdom2::make_shared<ZavraData>(shared_ptr<XTypeData>(new XProductData("zavra", empty(), empty())),
                                                  NoOpChangeHook);
        // This text and "kolvo" below are schema names, so they parse to known codes (4 and 2)
        // instead of being kept as raw text with code 0.
        root->SetAspectRatio(AspectRatio::FromString("off"));
        root->SetBackground(background);
        root->SetBackgroundSound(CreateNothingMaybeSoundData());
        root->SetDocumentStyle(style);
        root->SetLogo(logo);
        root->SetOverview(overview);
        root->SetPath(CreateEmptyArrayPathStepData());
        root->SetZavraType(ZavraType::FromString("kolvo"));
        root->SetTemplateInfo(CreateNothingMaybeTemplateInfoData());
        root->SetZObjects(objects);
        return root;
    }
};

// For tests that open a session but do not watch its notifications.
inline SessionListener Quiet()
{
    return [](Session&) {};
}

// --- The 21 properties as text ------------------------------------------

inline std::string Format(double v)
{
    // Seventeen significant digits tell any two different finite doubles apart. The longest such
    // text, with sign, point and a three-digit exponent, has 24 characters, so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}
// A bare string literal would choose this overload over the std::string one, because pointer to
// bool is a built-in conversion. Pass a std::string to get the text itself.
inline std::string Format(bool v) { return v ? "true" : "false"; }
inline std::string Format(const std::string& v) { return v; }
// The code is added so that a known kind and a raw text differ visibly: "linear/1" against
// "conic/0".
inline std::string Format(const FillType& v) { return v.ToString() + "/" + std::to_string(v.GetCode()); }
inline std::string Format(const zavra::Color& c)
{
    // Nine significant digits are enough to tell two floats apart.
    char text[80];
    std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g,%.9g", c.r, c.g, c.b, c.a);
    return text;
}

// Property name -> value text.
using StyleText = std::map<std::string, std::string>;

// Plain function pointers are enough here: the readers are template instances and the setters are
// lambdas without captures.
struct Property {
    const char* name;
    std::string (*resolved)(const CalculatedStyleBlock&);
    // The declared value as text, when the block sets it.
    std::optional<std::string> (*declared)(const IStyleBlock&);
    // Sets a value told apart by seed.
    void (*set)(StyleBlockData&, uint32_t seed);
};

// The getter is a template argument, so every instance has the same signature and fits the table.
// The getter's return type picks the Format overload.
template <auto Get>
std::string Resolved(const CalculatedStyleBlock& b)
{
    return Format((b.*Get)());
}

template <auto GetMaybe>
std::optional<std::string> Declared(const IStyleBlock& b)
{
    const auto maybe = (b.*GetMaybe)();
    // FromJust is reached only when a value is there. An unset property gives nullopt, which stays
    // distinct from a string property set to empty text.
    if (!maybe->IsJust())
        return std::nullopt;
    return Format(maybe->FromJust());
}

// Seed 7 gives 1007.25. The sum is done in double, so it cannot wrap and each seed has its own
// exact value.
inline shared_ptr<MaybeDoubleData> Number(uint32_t seed) { return CreateJustMaybeDoubleData(1000.0 + seed + 0.25); }
inline shared_ptr<MaybeColorData> Colour(uint32_t seed)
{
    // The product wraps at 32 bits and its low 24 bits become the colour: seed 1 gives 0x3779B1.
    // As the multiplier is odd, seeds below 2^24 all give different colours; seed 0 gives 0.
    return CreateJustMaybeColorData(zavra::Color::FromRGB((seed * 2654435761u) & 0xFFFFFFu, 1.0f));
}

// Pastes Name into the member names, so Alpha yields GetAlpha, GetAlphaMaybe and SetAlpha. The
// three must exist under that pattern for a row to compile.
#define ZAVRA_NUMBER_PROPERTY(name, Name)                                                                      \
    Property                                                                                                   \
    {                                                                                                          \
        name, &Resolved<&CalculatedStyleBlock::Get##Name>, &Declared<&IStyleBlock::Get##Name##Maybe>,          \
            [](StyleBlockData& b, uint32_t seed) { b.Set##Name(Number(seed)); }                                \
    }
#define ZAVRA_COLOUR_PROPERTY(name, Name)                                                                      \
    Property                                                                                                   \
    {                                                                                                          \
        name, &Resolved<&CalculatedStyleBlock::Get##Name>, &Declared<&IStyleBlock::Get##Name##Maybe>,          \
            [](StyleBlockData& b, uint32_t seed) { b.Set##Name(Colour(seed)); }                                \
    }

// The style properties in the order of the style block.
inline const std::vector<Property>& Properties()
{
    // Built on the first call and shared afterwards. Seeds do not separate values equally well in
    // every row: displayBackground depends only on whether the seed is odd, and fillType repeats
    // after four seeds.
    static const std::vector<Property> properties = {
        ZAVRA_NUMBER_PROPERTY("alpha", Alpha),
        ZAVRA_NUMBER_PROPERTY("attachPadding", AttachPadding),
        ZAVRA_NUMBER_PROPERTY("backgroundAlpha", BackgroundAlpha),
        ZAVRA_COLOUR_PROPERTY("backgroundColor", BackgroundColor),
        ZAVRA_NUMBER_PROPERTY("backgroundPadding", BackgroundPadding),
        ZAVRA_NUMBER_PROPERTY("borderAlpha", BorderAlpha),
        ZAVRA_COLOUR_PROPERTY("borderColor", BorderColor),
        ZAVRA_NUMBER_PROPERTY("borderThickness", BorderThickness),
        ZAVRA_COLOUR_PROPERTY("color", Color),
        ZAVRA_NUMBER_PROPERTY("deprecatedBackgroundPaddingHorizontal", DeprecatedBackgroundPaddingHorizontal),
        ZAVRA_NUMBER_PROPERTY("deprecatedBackgroundPaddingVertical", DeprecatedBackgroundPaddingVertical),
        {"displayBackground", &Resolved<&CalculatedStyleBlock::GetDisplayBackground>,
         &Declared<&IStyleBlock::GetDisplayBackgroundMaybe>,
         [](StyleBlockData& b, uint32_t seed) { b.SetDisplayBackground(CreateJustMaybeBoolData(seed % 2 == 1)); }},
        {"fillType", &Resolved<&CalculatedStyleBlock::GetFillType>, &Declared<&IStyleBlock::GetFillTypeMaybe>,
         [](StyleBlockData& b, uint32_t seed) {
             // The last kind is not a schema name, so seed 3 exercises a value that is kept as raw
             // text with code 0.
             static const char* const kinds[] = {"linear", "radial", "solid", "conic"};
             b.SetFillType(CreateJustMaybeFillTypeData(FillType::FromString(kinds[seed % 4])));
         }},
        {"fontClass", &Resolved<&CalculatedStyleBlock::GetFontClass>, &Declared<&IStyleBlock::GetFontClassMaybe>,
         [](StyleBlockData& b, uint32_t seed) { b.SetFontClass(CreateJustMaybeStringData("f" + std::to_string(seed))); }},
        ZAVRA_NUMBER_PROPERTY("gradEndAlpha", GradEndAlpha),
        ZAVRA_COLOUR_PROPERTY("gradEndColor", GradEndColor),
        ZAVRA_NUMBER_PROPERTY("gradStartAlpha", GradStartAlpha),
        ZAVRA_COLOUR_PROPERTY("gradStartColor", GradStartColor),
        ZAVRA_NUMBER_PROPERTY("padding", Padding),
        ZAVRA_NUMBER_PROPERTY("radius", Radius),
        ZAVRA_NUMBER_PROPERTY("thickness", Thickness),
    };
    return properties;
}

#undef ZAVRA_NUMBER_PROPERTY
#undef ZAVRA_COLOUR_PROPERTY

// Property names are the keys, so a failed comparison of two maps shows which property differs.
inline StyleText TextOf(const CalculatedStyleBlock& block)
{
    StyleText text;
    for (const Property& p : Properties())
        text[p.name] = p.resolved(block);
    return text;
}

} // namespace zdom2::session_testing
