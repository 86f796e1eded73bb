// The movie drawer's edit texts: a field's layout (swf/player/EditText.h)
// over its embedded font's outlines, exported once per glyph by the
// converter's shape exporter, or over the default face's, walked out of the
// renderer's font manager.

#include "entities/MovieDrawer.h"

#include "entities/xvg/SWFShapeExporter.h"
#include "entities/xvg/XVGContent.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/glyphs/GlyphOutlineWrapper.h"
#include "swf/font/DEFINEEDITTEXT.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/shape/ShapeConverter.h"
#include "text/FontManager.h"

#include <optional>

namespace zavra::render {

using ::xvg::player::Affine;

namespace {

// Outlines of the font manager's glyphs have 24 units to the em.
constexpr double kDeviceUnitsPerEm = 24.0;

// The default face through the font manager: HarfBuzz shaping, advances
// and metrics in the face's design units.
class DefaultFaceFont final : public ::xvg::player::EditTextFont {
public:
    explicit DefaultFaceFont(FontManager& fonts) : fonts_(fonts), face_(FontRegistry::GetDefaultFace()) {
        metrics_ = fonts_.GetMetrics(face_);
        if (metrics_.unitsPerEm <= 0) metrics_.unitsPerEm = 1000;
    }
    double Ascent() override { return metrics_.ascender / Em(); }
    double Descent() override { return -metrics_.descender / Em(); }
    void Shape(std::u32string_view run, std::vector<::xvg::player::EditTextGlyph>& glyphs) override {
        glyphs.clear();
        for (const ShapedGlyph& shaped : fonts_.Shape(face_, run)) {
            glyphs.push_back({shaped.glyph, shaped.cluster, shaped.xAdvance / Em()});
        }
    }
    const FontFaceId& Face() const { return face_; }

private:
    double Em() const { return static_cast<double>(metrics_.unitsPerEm); }

    FontManager& fonts_;
    FontFaceId face_;
    FontMetrics metrics_;
};

// The glyph's outline as a filled shape, one unit to the em (an embedded
// glyph) or 24 (a face's).
std::unique_ptr<ShapeModel> EmbeddedGlyph(const ::xvg::swf::DEFINEFONT& font, int32_t glyph, double unitsPerEm) {
    xvg::XVGShape converted;
    xvg::SWFShapeExporter exporter(converted, 1.0 / unitsPerEm);
    if (glyph >= 0 && static_cast<size_t>(glyph) < font.glyphs.size())
        ::xvg::ConvertGlyph(exporter, font.glyphs[static_cast<size_t>(glyph)]);
    return std::make_unique<ShapeModel>(converted.shape);
}

std::unique_ptr<ShapeModel> FaceGlyph(FontManager& fonts, const FontFaceId& face, int32_t glyph) {
    auto model = std::make_unique<ShapeModel>();
    const std::shared_ptr<Shape2D>& shape = model->GetShape();
    shape->SetSubPathTag(1);
    shape->BeginClosedPath();
    GlyphOutlineWrapper<Shape2D> receiver(shape);
    fonts.GetGlyphOutline(face, glyph, receiver);
    return model;
}

}  // namespace

void MovieShapeCache::LayOutEditText(const ::xvg::player::Character& field,
                                     const ::xvg::player::MovieDefinition& definition, Text& text) {
    const ::xvg::player::EditText& content = *field.editText;
    const ::xvg::swf::DEFINEFONT* embedded = ::xvg::player::EditTextEmbeddedFont(*content.tag, definition);
    FontManager* fonts = render::GetFontManager();
    if (embedded == nullptr && fonts == nullptr) return;
    ::xvg::player::EditTextLayout layout;
    // Outline units per em as the shapes are built, and the embedded
    // font's own.
    double unitsPerEm = kDeviceUnitsPerEm;
    double fontUnitsPerEm = 0.0;
    std::optional<DefaultFaceFont> face;
    if (embedded != nullptr) {
        ::xvg::player::EmbeddedEditTextFont font(*embedded);
        layout = ::xvg::player::LayOutEditText(content, font);
        unitsPerEm = 1.0;
        fontUnitsPerEm = font.UnitsPerEm();
    } else {
        face.emplace(*fonts);
        layout = ::xvg::player::LayOutEditText(content, *face);
    }
    if (layout.cut) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("SWF movie %s: edit text %d holds more than %d glyphs; the rest are not drawn",
                         definition.GetFileName(), field.id, static_cast<int>(::xvg::player::kMaxEditTextGlyphs)));
    }
    text.clips = layout.clips;
    const uint32_t rgba = static_cast<uint32_t>(layout.color.red) << 24 | static_cast<uint32_t>(layout.color.green) << 16 |
                          static_cast<uint32_t>(layout.color.blue) << 8 | layout.color.alpha;
    const ColorTransform paint(Color(0.0f, 0.0f, 0.0f, 0.0f), Color::FromRGBA(rgba));
    // Outlines are drawn as if in pixels of the movie: a twentieth of the
    // text height (twips) per outline em.
    const double scale = layout.size / 20.0 / unitsPerEm;
    for (const ::xvg::player::EditTextLayout::Glyph& glyph : layout.glyphs) {
        Entry& outline = text.outlines[glyph.glyph];
        if (!outline.model) {
            outline.model = embedded != nullptr ? EmbeddedGlyph(*embedded, glyph.glyph, fontUnitsPerEm)
                                                : FaceGlyph(*fonts, face->Face(), glyph.glyph);
        }
        text.glyphs.push_back({&outline, Affine{scale, 0, 0, scale, glyph.x, glyph.y}, paint});
    }
}

}  // namespace zavra::render
