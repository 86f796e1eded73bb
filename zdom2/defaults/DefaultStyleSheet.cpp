/*
 * Builds the built-in style rules and keeps them in a sheet that is filled once. Each setter
 * function writes its values into a new style block, and a table pairs the setter with the
 * selector it serves; MakeRules turns the rows into declarations in table order. The first row
 * covers every property, so the later setters state only a few. GetDefaultStyleSheet holds the
 * process-wide sheet and leaves the filling to BuildDefaultStyleSheet, which does it only while
 * the flag is unset.
 */
#include "zdom2/defaults/DefaultStyleSheet.h"

#include "foundation/Color.h"
#include "zdom2/defaults/DefaultStyleData.h"
#include "zdom2/types/MaybeBoolData.h"
#include "zdom2/types/MaybeColorData.h"
#include "zdom2/types/MaybeDoubleData.h"
#include "zdom2/types/MaybeFillTypeData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/SimpleSelector.h"

#include <cstdint>
#include <string>

namespace zdom2 {

namespace {

// The argument's type picks the overload, so numbers need their decimal point: Just(5) converts
// equally well to double and to bool and would not compile.
shared_ptr<MaybeDoubleData> Just(double value) { return CreateJustMaybeDoubleData(value); }
shared_ptr<MaybeBoolData> Just(bool value) { return CreateJustMaybeBoolData(value); }
// Without this overload a literal such as "body" would pick the bool one, since a pointer converts
// to bool implicitly.
shared_ptr<MaybeStringData> Just(const char* value) { return CreateJustMaybeStringData(value); }
shared_ptr<MaybeFillTypeData> Just(const FillType& value) { return CreateJustMaybeFillTypeData(value); }
// Built-in colours are packed 0xRRGGBB, always opaque.
shared_ptr<MaybeColorData> Rgb(uint32_t rgb) { return CreateJustMaybeColorData(zavra::Color::FromRGB(rgb, 1.0f)); }

// Rule 1, for every element: sets every property.
void AllElements(StyleBlockData& b)
{
    b.SetAlpha(Just(0.3));
    b.SetAttachPadding(Just(0.0));
    b.SetBackgroundAlpha(Just(0.5));
    b.SetBackgroundColor(Rgb(0x000000));
    b.SetBackgroundPadding(Just(5.0));
    b.SetBorderAlpha(Just(0.4));
    b.SetBorderColor(Rgb(0x4360FF));
    b.SetBorderThickness(Just(-1.0));
    b.SetColor(Rgb(0x333333));
    b.SetDeprecatedBackgroundPaddingHorizontal(Just(5.0));
    b.SetDeprecatedBackgroundPaddingVertical(Just(5.0));
    b.SetDisplayBackground(Just(false));
    b.SetFillType(Just(FillType::Solid()));
    b.SetFontClass(Just("body"));
    b.SetGradEndAlpha(Just(1.0));
    b.SetGradEndColor(Rgb(0x000000));
    b.SetGradStartAlpha(Just(1.0));
    b.SetGradStartColor(Rgb(0xFFFFFF));
    b.SetPadding(Just(0.0));
    b.SetRadius(Just(30.0));
    b.SetThickness(Just(15.0));
}

void Background(StyleBlockData& b)
{
    b.SetFillType(Just(FillType::Linear()));
    // Rule 1 also starts the gradient at 0xFFFFFF, so with both rules applied the two ends have
    // the same colour.
    b.SetGradEndColor(Rgb(0xFFFFFF));
}

void Arrow(StyleBlockData& b)
{
    b.SetAlpha(Just(1.0));
    b.SetAttachPadding(Just(0.0));
    b.SetBorderAlpha(Just(0.6));
    b.SetColor(Rgb(0x000000));
    b.SetFillType(Just(FillType::Linear()));
    // The start alpha is left to rule 1, so the gradient runs from 1.0 to 0.7.
    b.SetGradEndAlpha(Just(0.7));
    b.SetThickness(Just(8.0));
}

// The bracket and circle frames.
void OutlinedFrame(StyleBlockData& b)
{
    b.SetGradEndAlpha(Just(0.7));
    b.SetGradStartAlpha(Just(0.5));
}

void InvisibleFrame(StyleBlockData& b)
{
    b.SetBorderAlpha(Just(0.6));
    b.SetBorderColor(Rgb(0x40ABE6));
    b.SetGradEndAlpha(Just(0.7));
    b.SetGradStartAlpha(Just(0.4));
}

// Same alpha, attach padding, colour and thickness as Arrow, but border, fill and gradient stay
// with rule 1.
void Line(StyleBlockData& b)
{
    b.SetAlpha(Just(1.0));
    b.SetAttachPadding(Just(0.0));
    b.SetColor(Rgb(0x000000));
    b.SetThickness(Just(8.0));
}

void Marker(StyleBlockData& b)
{
    b.SetAlpha(Just(0.7));
    b.SetColor(Rgb(0x000000));
}

void Pencil(StyleBlockData& b)
{
    b.SetAlpha(Just(1.0));
    b.SetColor(Rgb(0x000000));
    b.SetThickness(Just(3.0));
}

void RectangleFrame(StyleBlockData& b)
{
    b.SetBorderAlpha(Just(0.2));
    b.SetGradEndAlpha(Just(0.7));
    b.SetGradStartAlpha(Just(0.4));
}

// The text background classes.
void TextBackground(StyleBlockData& b)
{
    b.SetBackgroundColor(Rgb(0xCCCCCC));
    // Rule 1 turns the background off; these classes turn it on, while its alpha of 0.5 and
    // padding of 5.0 still come from rule 1.
    b.SetDisplayBackground(Just(true));
}

struct Rule {
    SimpleSelector selector;
    void (*set)(StyleBlockData&);
};

StyleRules MakeRules()
{
    using S = SimpleSelector;
    // Kinds without a row of their own, such as zCircle, and zText without one of the three
    // classes match the first row alone.
    const Rule table[] = {
        {S::CreateAllElementsSelector(), &AllElements},
        {S::CreateElementSelector("background"), &Background},
        {S::CreateElementSelector("zArrow"), &Arrow},
        {S::CreateElementSelector("zBracketFrame"), &OutlinedFrame},
        {S::CreateElementSelector("zCircleFrame"), &OutlinedFrame},
        {S::CreateElementSelector("zInvisibleFrame"), &InvisibleFrame},
        {S::CreateElementSelector("zLine"), &Line},
        {S::CreateElementSelector("zMarker"), &Marker},
        {S::CreateElementSelector("zPencil"), &Pencil},
        {S::CreateElementSelector("zRectangleFrame"), &RectangleFrame},
        {S::CreateElementClassSelector("zText", "title-background"), &TextBackground},
        {S::CreateElementClassSelector("zText", "subtitle-background"), &TextBackground},
        {S::CreateElementClassSelector("zText", "body-background"), &TextBackground},
    };
    StyleRules rules;
    rules.reserve(std::size(table));
    for (const Rule& rule : table) {
        // A new block for each row, so rows that share a setter, such as the bracket and circle
        // frames, do not share a block.
        const auto block = CreateDefaultStyleBlockData();
        rule.set(*block);
        rules.push_back(CreateStyleDeclarationData(block, rule.selector));
    }
    return rules;
}

} // namespace

const StyleRules& BuildDefaultStyleSheet(DefaultStyleSheet& sheet)
{
    if (!sheet.built) {
        sheet.rules = MakeRules();
        // Set last: if MakeRules throws, neither the old list nor the flag has changed.
        sheet.built = true;
    }
    return sheet.rules;
}

const StyleRules& GetDefaultStyleSheet()
{
    // Made on first use, so no other start-up code can meet it unmade.
    static DefaultStyleSheet sheet;
    return BuildDefaultStyleSheet(sheet);
}

} // namespace zdom2
