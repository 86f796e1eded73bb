// Glyph shapes of real Debian fonts, cached by face and glyph, checked against
// FreeType's own outline boxes; bitmaps of glyphs that exist only as shapes.

#include "render/glyphs/RendererFontManager.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H

#include "render/shapes/Shape2D.h"
#include "text/FontManager.h"

namespace zavra::render {
namespace renderer_font_manager_test {

struct FontFile {
    std::string folder;
    std::string file;
};
const FontFile kDejaVu{"/usr/share/fonts/truetype/dejavu/", "DejaVuSans.ttf"};
// CFF outlines: cubic curves.
const FontFile kNimbus{"/usr/share/fonts/opentype/urw-base35/", "NimbusSans-Regular.otf"};

// The exact outline box of a glyph in an em of 24 units with y down, and its
// glyph index, read through a FreeType library of our own.
struct OutlineBox {
    // FreeType's index 0 is the missing-glyph entry, so 0 means either that nothing was read or
    // that the font doesn't map the character.
    int glyph = 0;
    Rectangle box;
    // Stays true when the font can't be opened or loaded, and also for a glyph without points,
    // such as a space; in that last case `glyph` is still valid.
    bool empty = true;
};

// Opens a fresh library and face on each call, so the expected values owe nothing to the font
// manager under test. Failures aren't reported separately: they come back as `empty`, which
// callers have to assert on.
OutlineBox ReadOutlineBox(const std::string& path, uint32_t codepoint)
{
    OutlineBox result;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return result;
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
        result.glyph = int(FT_Get_Char_Index(face, codepoint));
        // Without scaling or hinting the points stay in the font's own design units, so no
        // rounding to a pixel grid enters the expected box.
        if (FT_Load_Glyph(face, FT_UInt(result.glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
            face->glyph->outline.n_points > 0) {
            FT_BBox b;
            // Measures the curves themselves; a box around the control points could be larger
            // wherever a curve doesn't reach them.
            FT_Outline_Get_BBox(&face->glyph->outline, &b);
            const double k = 24.0 / face->units_per_EM;
            // FreeType's y points up, so the top edge is the negated yMax. With 2048 units per em,
            // a yMax of 1024 gives y = -1024 * 24 / 2048 = -12, which is 12 units above the
            // baseline.
            result.box = Rectangle(b.xMin * k, -b.yMax * k, (b.xMax - b.xMin) * k, (b.yMax - b.yMin) * k);
            result.empty = false;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

class RendererFontManagerTest : public ::testing::Test {
protected:
    FontFaceId Register(const FontFile& font, const std::string& family, int flags = 0)
    {
        const FontFaceId face(family, flags);
        fonts.GetFontManager().SetFontDirectory(font.folder);
        fonts.GetFontManager().SetFontSource(font.file, face, "");
        return face;
    }
    // GoogleTest builds a new fixture for each test, so the cache counts below start from zero.
    RendererFontManager fonts;
};

TEST_F(RendererFontManagerTest, GlyphShapesFollowTheFontOutlines)
{
    struct Case {
        FontFile font;
        uint32_t codepoint;
    };
    const Case cases[] = {{kDejaVu, 'A'}, {kDejaVu, 'g'}, {kDejaVu, 'O'}, {kDejaVu, '@'},
                          {kNimbus, 'S'}, {kNimbus, 'a'}, {kNimbus, 'Q'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font.file + " " + std::string(1, char(c.codepoint)));
        // The file name doubles as the family, which keeps the two fonts under different faces and
        // so under different cache keys.
        const FontFaceId face = Register(c.font, c.font.file);
        const OutlineBox expected = ReadOutlineBox(c.font.folder + c.font.file, c.codepoint);
        // Stops here if the font isn't installed, before a default box could be compared with the
        // shape.
        ASSERT_FALSE(expected.empty);
        std::shared_ptr<ShapeModel> model = fonts.GetGlyphShape(face, expected.glyph);
        ASSERT_NE(model, nullptr);
        Shape2D& shape = *model->GetShape();
        ASSERT_FALSE(shape.GetSubPaths().empty());
        for (const SubPath& sub : shape.GetSubPaths()) {
            EXPECT_EQ(sub.subPathTag, 1) << "non-zero winding";
        }
        const Rectangle& r = shape.GetBounds();
        EXPECT_NEAR(r.x, expected.box.x, 1e-6);
        EXPECT_NEAR(r.y, expected.box.y, 1e-6);
        EXPECT_NEAR(r.width, expected.box.width, 1e-6);
        EXPECT_NEAR(r.height, expected.box.height, 1e-6);
    }
}

TEST_F(RendererFontManagerTest, ShapesAreCachedByFaceAndGlyph)
{
    const FontFaceId regular = Register(kDejaVu, "Sans");
    // No source is registered for this face; the test only needs its flags to give the same glyph
    // a separate entry.
    const FontFaceId bold("Sans", FontFaceId::kBoldFlag);
    const int a = ReadOutlineBox(kDejaVu.folder + kDejaVu.file, 'A').glyph;
    const OutlineBox space = ReadOutlineBox(kDejaVu.folder + kDejaVu.file, ' ');
    ASSERT_TRUE(space.empty);

    const std::shared_ptr<ShapeModel> first = fonts.GetGlyphShape(regular, a);
    EXPECT_EQ(fonts.GetGlyphShape(regular, a), first);
    EXPECT_NE(fonts.GetGlyphShape(bold, a), first);
    const std::shared_ptr<ShapeModel> blank = fonts.GetGlyphShape(regular, space.glyph);
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(blank->GetShape()->GetBounds().width == 0 && blank->GetShape()->GetBounds().height == 0);
    EXPECT_EQ(fonts.GetGlyphShape(regular, space.glyph), blank);
    // Regular 'A', bold 'A' and the regular space; the repeated lookups added nothing.
    EXPECT_EQ(fonts.GetShapeCache().GetCount(), 3u);
    // An unknown face or glyph gives an empty shape, cached like any other.
    EXPECT_TRUE(fonts.GetGlyphShape(regular, 1 << 20)->GetShape()->GetSubPaths().empty() ||
                fonts.GetGlyphShape(regular, 1 << 20)->GetShape()->GetBounds().width == 0);
    // However many of the lookups above ran, they share one key and add a single entry.
    EXPECT_EQ(fonts.GetShapeCache().GetCount(), 4u);
}

// With y down, (x0, y0) is the top left corner. The path is begun as closed, so three lines are
// enough for four sides.
std::shared_ptr<ShapeModel> Square(double x0, double y0, double x1, double y1)
{
    auto model = std::make_shared<ShapeModel>();
    model->GetShape()->SetSubPathTag(1);
    model->GetShape()->BeginClosedPath();
    model->GetShape()->MoveTo(x0, y0);
    model->GetShape()->LineTo(x1, y0);
    model->GetShape()->LineTo(x1, y1);
    model->GetShape()->LineTo(x0, y1);
    return model;
}

TEST_F(RendererFontManagerTest, ConvertedGlyphsSurviveAPartialClearAndRenderFromTheirShapes)
{
    const FontFaceId regular = Register(kDejaVu, "Sans");
    const FontFaceId converted("swf font 3", 0x80);
    const int a = ReadOutlineBox(kDejaVu.folder + kDejaVu.file, 'A').glyph;
    const std::shared_ptr<ShapeModel> fromFont = fonts.GetGlyphShape(regular, a);
    // A 12 x 12 square standing on the baseline, as the SWF conversion stores it.
    const std::shared_ptr<ShapeModel> square = Square(0, -12, 12, 0);
    // The slot is returned by reference, so the assignment makes the cache a second owner beside
    // the local pointer.
    fonts.GetShapeCache().GetOrInsert({converted, 7}) = square;

    fonts.ClearShapeCache(false);
    EXPECT_EQ(fonts.GetShapeCache().GetCount(), 1u);
    EXPECT_EQ(fonts.GetGlyphShape(converted, 7), square);
    // `fromFont` keeps the old shape alive, so the rebuilt one can't land on the same address and
    // compare equal by chance.
    EXPECT_NE(fonts.GetGlyphShape(regular, a), fromFont) << "rebuilt after the clear";

    // At 48 pixels per em the square covers 24 x 24 pixels, its top 24 above the baseline.
    const GlyphBitmap bitmap = fonts.RenderGlyph(converted, 7, 48.0f);
    ASSERT_TRUE(bitmap.HasPixels());
    EXPECT_EQ(bitmap.width, 24);
    EXPECT_EQ(bitmap.height, 24);
    EXPECT_EQ(bitmap.top, 24);
    EXPECT_EQ(bitmap.left, 0);
    EXPECT_EQ(bitmap.pixels, bitmap.ownedPixels.get());
    // Row 12, column 12 at one byte per pixel and 24 bytes per row: deep inside the square, hence
    // full coverage.
    EXPECT_EQ(bitmap.pixels[12 * 24 + 12], 255);

    EXPECT_FALSE(fonts.RenderGlyph(converted, 8, 48.0f).HasPixels()) << "a converted glyph that was never stored";
    const int space = ReadOutlineBox(kDejaVu.folder + kDejaVu.file, ' ').glyph;
    const GlyphBitmap blank = fonts.RenderGlyph(regular, space, 24.0f);
    EXPECT_TRUE(blank.width == 0 || blank.height == 0);

    fonts.ClearShapeCache(true);
    EXPECT_EQ(fonts.GetShapeCache().GetCount(), 0u);
    // Only the local pointer is left, so neither the cache nor the earlier rendering still holds a
    // reference.
    EXPECT_EQ(square.use_count(), 1) << "the cache let go of the shape";
}

}  // namespace renderer_font_manager_test
}  // namespace zavra::render
