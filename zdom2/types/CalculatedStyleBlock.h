#pragma once

// The resolved style of one styled document object: for each of the 21
// style properties, the value the style cascade chose for it, stored
// resolved and by value (colours as four floats) so that the viewer reads
// it without lookups. A plain value: copyable member by member, no session,
// no timelines; the cascade is its only writer and hands each finished
// block out as a fresh heap copy through zdom2::shared_ptr, after which
// readers treat it as read-only. Getters and setters check nothing and
// cannot fail (copying the fill type or font class may throw bad_alloc).
//
// A new block holds the fill type "invalid (uninitialized)" (code 0), an
// empty font class, and zero, false and transparent black elsewhere: every
// property has a defined value before the cascade sets it.

#include "foundation/Color.h"
#include "zdom2/session/SchemaEnumerations.h"

#include <string>

namespace zdom2 {

class CalculatedStyleBlock {
public:
    // The raw text of the fill type of a block no declaration has touched.
    static constexpr const char* kUninitializedFillType = "invalid (uninitialized)";

    CalculatedStyleBlock() = default;
    CalculatedStyleBlock(const CalculatedStyleBlock&) = default;
    CalculatedStyleBlock& operator=(const CalculatedStyleBlock&) = default;
    // Virtual so that the model's shared pointer may delete a block through
    // it.
    virtual ~CalculatedStyleBlock() = default;

    // In the order of the style properties (by name).
    double GetAlpha() const { return alpha_; }
    void SetAlpha(double value) { alpha_ = value; }
    double GetAttachPadding() const { return attachPadding_; }
    void SetAttachPadding(double value) { attachPadding_ = value; }
    double GetBackgroundAlpha() const { return backgroundAlpha_; }
    void SetBackgroundAlpha(double value) { backgroundAlpha_ = value; }
    zavra::Color GetBackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(zavra::Color value) { backgroundColor_ = value; }
    double GetBackgroundPadding() const { return backgroundPadding_; }
    void SetBackgroundPadding(double value) { backgroundPadding_ = value; }
    double GetBorderAlpha() const { return borderAlpha_; }
    void SetBorderAlpha(double value) { borderAlpha_ = value; }
    zavra::Color GetBorderColor() const { return borderColor_; }
    void SetBorderColor(zavra::Color value) { borderColor_ = value; }
    double GetBorderThickness() const { return borderThickness_; }
    void SetBorderThickness(double value) { borderThickness_ = value; }
    zavra::Color GetColor() const { return color_; }
    void SetColor(zavra::Color value) { color_ = value; }
    double GetDeprecatedBackgroundPaddingHorizontal() const { return deprecatedBackgroundPaddingHorizontal_; }
    void SetDeprecatedBackgroundPaddingHorizontal(double value) { deprecatedBackgroundPaddingHorizontal_ = value; }
    double GetDeprecatedBackgroundPaddingVertical() const { return deprecatedBackgroundPaddingVertical_; }
    void SetDeprecatedBackgroundPaddingVertical(double value) { deprecatedBackgroundPaddingVertical_ = value; }
    bool GetDisplayBackground() const { return displayBackground_; }
    void SetDisplayBackground(bool value) { displayBackground_ = value; }
    FillType GetFillType() const { return fillType_; }
    void SetFillType(const FillType& value) { fillType_ = value; }
    std::string GetFontClass() const { return fontClass_; }
    void SetFontClass(const std::string& value) { fontClass_ = value; }
    double GetGradEndAlpha() const { return gradEndAlpha_; }
    void SetGradEndAlpha(double value) { gradEndAlpha_ = value; }
    zavra::Color GetGradEndColor() const { return gradEndColor_; }
    void SetGradEndColor(zavra::Color value) { gradEndColor_ = value; }
    double GetGradStartAlpha() const { return gradStartAlpha_; }
    void SetGradStartAlpha(double value) { gradStartAlpha_ = value; }
    zavra::Color GetGradStartColor() const { return gradStartColor_; }
    void SetGradStartColor(zavra::Color value) { gradStartColor_ = value; }
    double GetPadding() const { return padding_; }
    void SetPadding(double value) { padding_ = value; }
    double GetRadius() const { return radius_; }
    void SetRadius(double value) { radius_ = value; }
    double GetThickness() const { return thickness_; }
    void SetThickness(double value) { thickness_ = value; }

private:
    double alpha_ = 0.0;
    double attachPadding_ = 0.0;
    double backgroundAlpha_ = 0.0;
    zavra::Color backgroundColor_;
    double backgroundPadding_ = 0.0;
    double borderAlpha_ = 0.0;
    zavra::Color borderColor_;
    double borderThickness_ = 0.0;
    zavra::Color color_;
    double deprecatedBackgroundPaddingHorizontal_ = 0.0;
    double deprecatedBackgroundPaddingVertical_ = 0.0;
    bool displayBackground_ = false;
    FillType fillType_{FillType::FromString(kUninitializedFillType)};
    std::string fontClass_;
    double gradEndAlpha_ = 0.0;
    zavra::Color gradEndColor_;
    double gradStartAlpha_ = 0.0;
    zavra::Color gradStartColor_;
    double padding_ = 0.0;
    double radius_ = 0.0;
    double thickness_ = 0.0;
};

} // namespace zdom2
