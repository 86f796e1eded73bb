#pragma once
// Interim text entity: lays text out with the scene's font services and
// keeps the renderer-facing state (screen scale, vector or bitmap mode and
// bitmap level). Building glyph quads and vector glyph records belongs to the
// full text entity.
#include "render/TextEntity.h"

namespace zavra::render {

class TextEntityLocal final : public TextEntity {
public:
    // On-screen scale above which glyphs are drawn as vector shapes.
    static constexpr float kVectorModeScale = 4.0f;

    explicit TextEntityLocal(SceneLocal* scene);

    void SetStyledText(const Text& text, const CharacterStyleContainer& defaultStyle) override;
    void SetPlainText(const std::string& utf8, const CharacterStyleContainer& style, double width) override;

    // Chooses vector or bitmap mode and the bitmap level for the view.
    void Update(const ViewDef& view);
    float GetScreenScale(const ViewDef& view) const;
    bool IsVectorMode() const { return vectorMode_; }
    int GetBitmapLevel() const { return bitmapLevel_; }

private:
    bool vectorMode_ = false;
    int bitmapLevel_ = 0;
};

}  // namespace zavra::render
