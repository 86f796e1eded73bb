/*
 * Turns a text layout into a record of glyph runs and size, and keeps that record in the entity.
 * SetText passes through SetLaidOutText to SetTextLayout, and each change of the record ends in
 * Invalidate, because size and margin decide the bounds.
 */
#include "render/scene/TextEntity.h"

#include <utility>

#include "text/TextLayout.h"

namespace zavra::render {

TextEntity::Layout TextEntity::MakeLayout(const text::TextLayout& layout)
{
    Layout record;
    const double width = layout.GetWidth();
    const double height = layout.GetHeight();
    // Half the size is the offset: a 200 by 40 layout starts at (-100, -20).
    record.runs = layout.GetGlyphRuns(-width / 2, -height / 2);
    record.width = static_cast<float>(width);
    record.height = static_cast<float>(height);
    return record;
}

void TextEntity::SetText(const text::TextLayout& layout) { SetLaidOutText(MakeLayout(layout)); }

void TextEntity::SetLaidOutText(Layout&& record)
{
    // Moved in: SetTextLayout copies nothing when handed the entity's own.
    layout_ = std::move(record);
    SetTextLayout(layout_);
}

void TextEntity::SetTextLayout(const Layout& layout)
{
    if (&layout != &layout_)
        layout_ = layout;
    Invalidate();
}

void TextEntity::SetBackground(const Color& background, const Vector2<float>& margin)
{
    layout_.background = background;
    layout_.margin = margin;
    Invalidate();
}

BoundingBox<float> TextEntity::GetLocalBounds()
{
    // A width of 200 with a margin of 10 reaches from -110 to 110.
    const float hx = layout_.width / 2 + layout_.margin.x;
    const float hy = layout_.height / 2 + layout_.margin.y;
    return {{-hx, -hy}, {hx, hy}};
}

void TextEntity::Invalidate()
{
    UpdateBounds();
}

}  // namespace zavra::render
