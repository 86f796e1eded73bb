/*
 * Turns text into a layout with the scene's fonts and passes it to the base entity, and separately
 * picks the drawing mode for a view. The mode and level stay at their defaults until Update is
 * called.
 */
#include "render/interim/TextEntityLocal.h"

#include "foundation/Log.h"
#include "render/GlyphAtlas.h"
#include "render/RendererFontManager.h"
#include "render/SceneLocal.h"
#include "text/Text.h"
#include "text/TextLayout.h"

namespace zavra::render {

TextEntityLocal::TextEntityLocal(SceneLocal* scene) : TextEntity(scene) {}

void TextEntityLocal::SetStyledText(const Text& text, const CharacterStyleContainer& defaultStyle)
{
    // Without a scene or its fonts the entity keeps its earlier text.
    RendererFontManager* fonts = GetScene() != nullptr ? GetScene()->GetResources().fonts : nullptr;
    if (fonts == nullptr) {
        Log(kLogError, "zavra_log:render", "TextEntityLocal::SetStyledText: the scene has no fonts");
        return;
    }
    const text::TextLayout layout(fonts->GetFontManager(), text, defaultStyle);
    SetText(layout);
}

void TextEntityLocal::SetPlainText(const std::string& utf8, const CharacterStyleContainer& style, double width)
{
    const Text text(utf8, style, width);
    SetStyledText(text, style);
}

float TextEntityLocal::GetScreenScale(const ViewDef& view) const
{
    return ScreenScaleOf(*this, view);
}

void TextEntityLocal::Update(const ViewDef& view)
{
    const float scale = GetScreenScale(view);
    // A scale of exactly 4 stays in bitmap mode. The level is set in both modes.
    vectorMode_ = scale > kVectorModeScale;
    bitmapLevel_ = BitmapTextLODForScale(scale);
}

}  // namespace zavra::render
