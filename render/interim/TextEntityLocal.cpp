#include "render/interim/TextEntityLocal.h"

#include "foundation/Log.h"
#include "render/GlyphAtlas.h"

namespace zavra::render {

TextEntityLocal::TextEntityLocal(SceneLocal* scene) : TextEntity(scene) {}

void TextEntityLocal::SetStyledText(const Text& /*text*/, const CharacterStyleContainer& /*defaultStyle*/)
{
    Log(kLogWarn, "zavra_log:render", "TextEntityLocal::SetStyledText: text layout is not available");
}

void TextEntityLocal::SetPlainText(const std::string& /*utf8*/, const CharacterStyleContainer& /*style*/,
                                   double /*width*/)
{
    Log(kLogWarn, "zavra_log:render", "TextEntityLocal::SetPlainText: text layout is not available");
}

float TextEntityLocal::GetScreenScale(const ViewDef& view) const
{
    return ScreenScaleOf(*this, view);
}

void TextEntityLocal::Update(const ViewDef& view)
{
    const float scale = GetScreenScale(view);
    vectorMode_ = scale > kVectorModeScale;
    bitmapLevel_ = BitmapTextLODForScale(scale);
}

}  // namespace zavra::render
