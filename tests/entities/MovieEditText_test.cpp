// Edit texts drawn by the movie bridge on the headless context. With the
// default face, every field is compared with Cairo filling the same font
// file's unhinted outlines (read by FreeType) without antialiasing, as our
// shapes are drawn, at the place the field's rules give (two-pixel gutter,
// baseline one ascent below it, the line aligned in the field by Cairo's
// own advance of the text): at most 12% of the inked pixels differ (curves
// are flattened differently; one pixel's shift of the text differs in about
// half of them) and the ink's centre lies within 0.35 pixels of Cairo's. With embedded glyphs
// (boxes), the drawn boxes are where the font's em, the text height, the
// advances and the field's bounds put them, clipped by the bounds; texts
// used as masks let through only their glyphs.
#include "tests/entities/MovieTestSupport.h"

#include "tests/swf/MovieContent.h"
#include "text/FontManager.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>

namespace zavra::render::test {
namespace movie_edit_text_test {

using namespace swftest::edit;
using swftest::Box;
using swftest::Bytes;
using swftest::Concat;
using swftest::EditField;
using swftest::Place;
using swftest::Placement;
using swftest::RectangleShape;
using swftest::ShowFrame;

const char* const kDefaultFaceFolder = "/usr/share/fonts/truetype/croscore/";
const char* const kDefaultFaceFile = "/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf";

class MovieEditTextTest : public MovieDrawTest {
protected:
    void SetUp() override {
        MovieDrawTest::SetUp();
        renderer->GetRendererFontManager().GetFontManager().SetFontDirectory(kDefaultFaceFolder);
    }

    // Each call loads a movie of its own.
    std::vector<RGBA> DrawMovie(const std::string& name, const Bytes& tags) {
        ScaleformPlayer::MovieEntry* entry = Load(++movies, WriteSwf(name, StageFile(Concat({tags, ShowFrame()}), 1)));
        EXPECT_NE(entry, nullptr);
        if (entry == nullptr) return {};
        PlaceOnTarget(*entry);
        return Draw(*entry);
    }

    int32_t movies = 0;
};

// Coverage (0..1) of a 64 x 64 picture, row by row.
using Coverage = std::vector<double>;

struct Centre {
    double x = 0, y = 0, ink = 0;
};
Centre CentreOf(const Coverage& c) {
    Centre centre;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x) {
            const double v = c[size_t(y * kTargetSize + x)];
            centre.x += v * (x + 0.5);
            centre.y += v * (y + 0.5);
            centre.ink += v;
        }
    }
    if (centre.ink > 0) {
        centre.x /= centre.ink;
        centre.y /= centre.ink;
    }
    return centre;
}

// Cairo's drawing of `text` in the face at `pixels` per em, its baseline
// two pixels plus one ascent below `top`, aligned inside [left, right]
// (0 left, 1 right, 2 centre) by Cairo's own advance of the text.
Coverage CairoText(const std::string& text, double pixels, double left, double right, double top, int align) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Coverage coverage(size_t(kTargetSize * kTargetSize), 0.0);
    if (FT_Init_FreeType(&library) != 0) return coverage;
    if (FT_New_Face(library, kDefaultFaceFile, 0, &face) != 0) {
        FT_Done_FreeType(library);
        return coverage;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kTargetSize, kTargetSize);
    cairo_t* cr = cairo_create(surface);
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, pixels);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, options);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const double width = extents.x_advance;
    const double inner = right - left - 4.0;
    double x = left + 2.0;
    if (align == 1) x += inner - width;
    if (align == 2) x += (inner - width) / 2.0;
    const double ascent = static_cast<double>(face->ascender) / face->units_per_EM * pixels;
    cairo_move_to(cr, x, top + 2.0 + ascent);
    // The outlines filled by Cairo's own rasteriser, which samples pixel
    // centres as the GL rasteriser does when it does not antialias.
    cairo_text_path(cr, text.c_str());
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kTargetSize; ++y)
        for (int px = 0; px < kTargetSize; ++px) coverage[size_t(y * kTargetSize + px)] = data[y * stride + px] / 255.0;
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_font_face_destroy(cairoFace);
    cairo_surface_destroy(surface);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

TEST_F(MovieEditTextTest, DefaultFaceTextMatchesCairoDrawingTheSameFont) {
    struct Case {
        const char* name;
        std::string text;
        uint8_t align;
        int height;  // twips
        swftest::Color color;
        uint16_t extraFlags;
    };
    const Case cases[] = {
        {"left", "Hum", 0, 320, {0, 0, 255, 255}, 0},
        {"right", "Hum", 1, 320, {0, 0, 255, 255}, 0},
        {"centre", "Hum", 2, 320, {0, 0, 255, 255}, 0},
        {"larger", "Him", 0, 480, {255, 0, 0, 255}, 0},
        // Outlines asked for, but no font of that id: the default face.
        {"missingEmbeddedFont", "mini", 2, 400, {0, 128, 0, 255}, kUseOutlines},
        {"html", "<p><font color=\"#00FF00\">Hum</font></p>", 1, 320, {0, 0, 255, 255}, kHTML},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditField field;
        field.id = 10;
        field.bounds = Box(0, 1280, 200, 1000);
        field.flags = static_cast<uint16_t>(kHasText | kHasFont | kHasTextColor | kHasLayout | c.extraFlags);
        field.fontId = 7;
        field.height = static_cast<uint16_t>(c.height);
        field.color = c.color;
        field.align = c.align;
        field.text = c.text;
        const std::vector<RGBA> pixels =
            DrawMovie(std::string(c.name) + ".swf", Concat({swftest::EditText(field), Place(Placement(1).Of(10))}));
        ASSERT_EQ(pixels.size(), size_t(kTargetSize * kTargetSize));
        Coverage ours(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            ours[i] = pixels[i].a / 255.0;
            // Every inked pixel has the field's colour.
            if (pixels[i].a > 250) {
                EXPECT_LE(MaxDifference(pixels[i], Premultiplied(c.color.r / 255.0, c.color.g / 255.0, c.color.b / 255.0, 1.0)), 2)
                    << "pixel " << i % kTargetSize << "," << i / kTargetSize;
            }
        }
        const std::string plain = c.extraFlags & kHTML ? "Hum" : c.text;
        const Coverage cairo = CairoText(plain, c.height / 20.0, 0.0, 64.0, 10.0, c.align);
        // Pixels one picture inks and the other does not: only where an
        // edge passes within rounding of a pixel's centre.
        int differing = 0;
        for (size_t i = 0; i < ours.size(); ++i) differing += (ours[i] > 0.5) != (cairo[i] > 0.5);
        const Centre mine = CentreOf(ours), theirs = CentreOf(cairo);
        ASSERT_GT(theirs.ink, 50.0);
        EXPECT_LE(differing, theirs.ink * 0.12);
        EXPECT_NEAR(mine.x, theirs.x, 0.35);
        EXPECT_NEAR(mine.y, theirs.y, 0.35);
        std::printf("%s: %d of %.0f pixels differ, centre off by %.3f, %.3f\n", c.name, differing, theirs.ink,
                    mine.x - theirs.x, mine.y - theirs.y);
    }
}

struct Ink {
    int x0, x1, y0, y1;  // pixels, half-open
};

// Pixels inside the boxes are the colour, those outside clear.
void ExpectBoxes(const std::vector<RGBA>& pixels, const std::vector<Ink>& boxes, const RGBA& colour) {
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x) {
            bool inside = false;
            for (const Ink& b : boxes) inside = inside || (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);
            const RGBA got = pixels[size_t(y * kTargetSize + x)];
            EXPECT_LE(MaxDifference(got, inside ? colour : kClear), 3) << x << "," << y << ": " << got;
        }
    }
}

// Fields at a 20-pixel text over the two box glyphs of swftest::TwoBoxGlyphs
// ('A' 10 x 15 pixels advancing 15, 'B' 5 x 10 advancing 10, ascent 15,
// descent 5). The field stands at (0, 0) with bounds from x 0; its first
// baseline is 2 + 15 pixels down, lines 20 apart.
TEST_F(MovieEditTextTest, EmbeddedGlyphsStandWhereTheFieldPutsThem) {
    struct Case {
        const char* name;
        uint16_t fontCode;
        std::string text;
        uint8_t align;
        int right;  // the bounds' right edge, pixels
        uint16_t extraFlags;
        std::vector<Ink> boxes;
    };
    const Case cases[] = {
        {"twoLines", 75, "AB\rA", 0, 64, kMultiline, {{2, 12, 2, 17}, {17, 22, 7, 17}, {2, 12, 22, 37}}},
        {"version2Font", 48, "BA", 0, 64, 0, {{2, 7, 7, 17}, {12, 22, 2, 17}}},
        // 25 pixels of line end at 62.
        {"right", 75, "AB", 1, 64, 0, {{37, 47, 2, 17}, {52, 57, 7, 17}}},
        // A narrow field clips what runs over its right edge at 30.
        {"clipped", 75, "AA", 0, 30, 0, {{2, 12, 2, 17}, {17, 27, 2, 17}}},
        // Wrapping at 30 - 4 pixels puts the second word on the next line.
        {"wrapped", 75, "A A", 0, 30, kWordWrap | kMultiline, {{2, 12, 2, 17}, {2, 12, 22, 37}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditField field;
        field.id = 10;
        field.bounds = Box(0, c.right * 20, 0, 1280);
        field.flags = static_cast<uint16_t>(kHasText | kHasFont | kHasTextColor | kHasLayout | kUseOutlines | c.extraFlags);
        field.fontId = 3;
        field.height = 400;
        field.color = {255, 0, 0, 255};
        field.align = c.align;
        field.text = c.text;
        // Clipping cuts the second box at the bounds.
        std::vector<Ink> boxes = c.boxes;
        for (Ink& b : boxes) b.x1 = std::min(b.x1, c.right);
        const std::vector<RGBA> pixels = DrawMovie(std::string(c.name) + ".swf",
                                                   Concat({swftest::DefineLaidOutFont(swftest::TwoBoxGlyphs(c.fontCode)),
                                                           swftest::EditText(field), Place(Placement(1).Of(10))}));
        ASSERT_EQ(pixels.size(), size_t(kTargetSize * kTargetSize));
        ExpectBoxes(pixels, boxes, kOpaqueRed);
    }
}

// A text as a clip layer lets the shape it clips show only through its
// glyphs: an edit text with embedded boxes, and a static text of the same
// boxes, each clipping a blue square over the whole stage.
TEST_F(MovieEditTextTest, TextsMaskByTheirGlyphs) {
    EditField field;
    field.id = 10;
    field.bounds = Box(0, 1280, 0, 1280);
    field.flags = kHasText | kHasFont | kUseOutlines;
    field.fontId = 3;
    field.height = 400;
    field.text = "AB";
    // The static text: the same glyphs at pen 2 and 17 pixels on the
    // baseline 17 pixels down.
    const swftest::TextLine line{3, 400, {255, 255, 255, 255}, 40, 340, {{0, 300}, {1, 200}}};
    const Bytes square = RectangleShape(1, Box(0, 1280, 0, 1280), kBlue);
    const Bytes masks[2] = {swftest::EditText(field), swftest::StaticText(11, 10, line, {}, Box(0, 1280, 0, 1280))};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "edit text" : "static text");
        const std::vector<RGBA> pixels = DrawMovie(
            std::string("mask") + std::to_string(i) + ".swf",
            Concat({swftest::DefineLaidOutFont(swftest::TwoBoxGlyphs()), masks[i], square, Place(Placement(1).Of(10).Clips(2)),
                    Place(Placement(2).Of(1))}));
        ASSERT_EQ(pixels.size(), size_t(kTargetSize * kTargetSize));
        ExpectBoxes(pixels, {{2, 12, 2, 17}, {17, 22, 7, 17}}, kOpaqueBlue);
    }
}

}  // namespace movie_edit_text_test
}  // namespace zavra::render::test
