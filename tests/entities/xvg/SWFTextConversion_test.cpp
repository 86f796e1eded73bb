// Fonts and static texts: faces named after the SWF and the font, one face
// entry per font in a text, glyph outlines exported once per font and glyph
// at one unit per em whatever the font version, text positions, sizes and
// colours in units, and the logs of fonts that are missing.
#include "SWFLoaderTestSupport.h"

#include "entities/xvg/SWFBitmapExport.h"
#include "render/shapes/Shape2D.h"

namespace zavra::xvg::test {
namespace swftext_conversion_test {

using swftest::Bytes;
using swftest::Color;
using swftest::TextRun;
using zavra::test::LogCapture;

class SWFTextTest : public SWFLoaderTest {
protected:
    std::string Family(int fontId, const std::string& fontName) {
        return "swf_" + SWFCacheName(Path(PathRoot::None, folder / "movie.swf")) + "_" + std::to_string(fontId) + "_" +
               fontName;
    }
    // The outline's height in units.
    double GlyphHeight(int32_t shapeId) { return Content().shapes.at(shapeId).shape->GetBounds().height; }
};

TEST_F(SWFTextTest, TextsOverConvertedFonts) {
    const Bytes arial = swftest::DefineFont(48, 3, "Arial", {swftest::GlyphBox(500, 1024), swftest::GlyphBox(300, 512)});
    const Bytes serif = swftest::DefineFont(75, 4, "Serif", {swftest::GlyphBox(600, 1024, 20)});
    TextRun first{uint16_t{3}, 240, Color{255, 0, 0, 128}, int16_t{40}, int16_t{200}, {{0, 300}, {1, 200}, {0, 100}}};
    TextRun same{std::nullopt, 240, std::nullopt, std::nullopt, int16_t{500}, {{1, 100}}};
    TextRun other{uint16_t{4}, 480, std::nullopt, std::nullopt, std::nullopt, {{0, 10}, {7, 10}}};
    swftest::Matrix moved;
    moved.translateX = 400;
    moved.translateY = -200;
    ASSERT_EQ(LoadTags({arial, serif, swftest::DefineText(33, 10, {first, same, other}, moved),
                        swftest::DefineText(11, 11, {TextRun{uint16_t{3}, 100, Color{0, 0, 255, 7}, {}, {}, {{1, 0}}}}),
                        swftest::PlaceObject({1, uint16_t{10}})}),
              0);
    const XVGText& text = Content().texts.at(10);
    EXPECT_EQ(text.id, 10);
    EXPECT_EQ(text.matrix, (XVGMatrix{1, 1, 0, 0, 20, -10}));
    EXPECT_EQ(text.bounds, (std::array<float, 4>{0, -20, 100, 25}));
    ASSERT_EQ(text.runs.faces.size(), 2u);
    EXPECT_EQ(text.runs.faces[0], FontFaceId(Family(3, "Arial"), kSWFFontFaceFlag));
    EXPECT_EQ(text.runs.faces[1].GetFamily(), Family(4, "Serif"));
    ASSERT_EQ(text.runs.glyphs.size(), 6u);
    using G = text::PlacedGlyph;
    // x advances in twips; y offset 200 and height 240 give y 10, size 12.
    EXPECT_EQ(text.runs.glyphs[0], (G{2.0f, 10.0f, 0, 0xFF000080, 0, 12.0f}));
    EXPECT_EQ(text.runs.glyphs[1], (G{17.0f, 10.0f, 1, 0xFF000080, 0, 12.0f}));
    EXPECT_EQ(text.runs.glyphs[2], (G{27.0f, 10.0f, 0, 0xFF000080, 0, 12.0f}));
    EXPECT_EQ(text.runs.glyphs[3], (G{32.0f, 25.0f, 1, 0xFF000080, 0, 12.0f})) << "the state carries on";
    EXPECT_EQ(text.runs.glyphs[4], (G{37.0f, 25.0f, 0, 0xFF000080, 1, 24.0f}));
    EXPECT_TRUE(text.runs.bullets.empty() && text.runs.decorations.empty());
    // Each glyph of each font exported once, under an id of its own.
    ASSERT_EQ(Content().fonts.size(), 2u);
    const XVGFont& font3 = Content().fonts.at(3);
    EXPECT_EQ(font3.fontId, 3);
    EXPECT_EQ(font3.face, text.runs.faces[0]);
    ASSERT_EQ(font3.glyphs.size(), 2u);
    const XVGFont& font4 = Content().fonts.at(4);
    ASSERT_EQ(font4.glyphs.size(), 2u);
    std::set<int32_t> ids;
    for (const auto* font : {&font3, &font4})
        for (const auto& [index, id] : font->glyphs) {
            EXPECT_GE(id, kSWFFirstSyntheticId);
            EXPECT_TRUE(ids.insert(id).second);
        }
    // DefineFont2 at 1024 units per em, DefineFont3 at 20 times that: one em
    // is one unit either way.
    EXPECT_DOUBLE_EQ(GlyphHeight(font3.glyphs.at(0)), 1.0);
    EXPECT_DOUBLE_EQ(GlyphHeight(font3.glyphs.at(1)), 0.5);
    EXPECT_DOUBLE_EQ(GlyphHeight(font4.glyphs.at(0)), 1.0);
    // Glyph 7 is past the font's table: it has an id and no outline.
    EXPECT_EQ(Content().shapes.count(font4.glyphs.at(7)), 0u);
    EXPECT_EQ(Content().shapes.size(), 3u);
    // The second text reuses the exported glyph; DefineText colours are opaque.
    const XVGText& second = Content().texts.at(11);
    ASSERT_EQ(second.runs.glyphs.size(), 1u);
    EXPECT_EQ(second.runs.glyphs[0].color, 0x0000FFFFu);
    EXPECT_EQ(second.runs.faces, std::vector<FontFaceId>{text.runs.faces[0]});
    ASSERT_EQ(Content().placements.size(), 1u);
    EXPECT_EQ(Content().placements[0].kind, kXVGPlacementText);
    EXPECT_TRUE(SWFLoader::LogUnsupported(Report()));
}

TEST_F(SWFTextTest, MissingFontsAreLoggedPerRecord) {
    LogCapture log;
    ASSERT_EQ(LoadTags({swftest::DefineText(11, 5, {TextRun{std::nullopt, 240, {}, {}, {}, {{0, 10}}},
                                                     TextRun{uint16_t{9}, 240, {}, {}, {}, {{0, 10}}}})}),
              0);
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|Could not find definefont id #0"));
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|Could not find definefont id #9"));
    EXPECT_TRUE(Content().fonts.empty());
    EXPECT_TRUE(Content().texts.at(5).runs.glyphs.empty());
    EXPECT_TRUE(Content().shapes.empty());
}

}  // namespace swftext_conversion_test
}  // namespace zavra::xvg::test
