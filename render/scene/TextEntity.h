#pragma once
// A render entity showing laid-out text centred on its origin, optionally on
// a coloured box with a margin.
#include <string>

#include "foundation/Color.h"
#include "foundation/Vector2.h"
#include "render/scene/Entity.h"
#include "text/GlyphRuns.h"

namespace zavra {
class Text;
class CharacterStyleContainer;
namespace text {
class TextLayout;
}
}  // namespace zavra

namespace zavra::render {

class TextEntity : public Entity {
public:
    // What SetTextLayout copies: the glyph runs, the box behind the text
    // (alpha 0: none), the margin added on each side, and the size of the
    // laid-out text.
    struct Layout {
        text::GlyphRuns runs;
        Color background;
        Vector2<float> margin;
        float width = 0.0f;
        float height = 0.0f;
    };

    // Takes the layout's size and its glyph runs centred on the entity's
    // origin, with a transparent background and no margin.
    virtual void SetText(const text::TextLayout& layout);
    // What SetText takes from a layout, worked out without an entity: a
    // layout made on another thread is turned into its record there.
    static Layout MakeLayout(const text::TextLayout& layout);
    // SetText with the record MakeLayout made.
    void SetLaidOutText(Layout&& record);
    // Copies the record, then Invalidate.
    virtual void SetTextLayout(const Layout& layout);
    // Lays the text out with the renderer's fonts.
    virtual void SetStyledText(const Text& text, const CharacterStyleContainer& defaultStyle) = 0;
    virtual void SetPlainText(const std::string& utf8, const CharacterStyleContainer& style, double width) = 0;

    // Stores the box colour and the margin, then Invalidate.
    void SetBackground(const Color& background, const Vector2<float>& margin);
    // The text box widened by the margin on each side, centred on the origin.
    BoundingBox<float> GetLocalBounds() override;
    // The bounds update.
    void Invalidate() override;

    const Layout& GetLayout() const { return layout_; }

protected:
    explicit TextEntity(SceneLocal* scene) : Entity(EntityKind::Text, scene) {}

private:
    Layout layout_;
};

}  // namespace zavra::render
