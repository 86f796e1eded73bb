// Glyph outlines of real fonts, read straight from FreeType, drawn into a
// Shape2D; the tessellated triangles and the shape's own rasterisation are
// compared with Cairo's coverage of the same outlines.

#include <gtest/gtest.h>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ShapeTestUtil.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeRaster.h"
#include "render/shapes/TessellatorJob.h"
#include "text/FreetypeFontManager.h"

namespace zavra::render {
namespace glyph_coverage_test {

using V = Vector2<double>;

// Used as both width and height of the Cairo surfaces and as the row length of Coverage. With the
// 16-pixel left margin and the baseline at 72, a glyph has 80 pixels to the right of its origin,
// 72 above and 24 below.
constexpr int kSize = 96;         // bitmap side in pixels
constexpr double kEm = 64;        // pixels per em
constexpr double kBaseline = 72;  // y of the baseline in the bitmap, y down

struct FontCase {
    const char* path;
    const char* kind;
};
// Both outline kinds are needed so that ConicTo and CubicTo each get exercised. The fonts must be
// installed at these paths, because a font that does not open fails the tests rather than skipping
// them.
const FontCase kFonts[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "quadratic"},
    {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "cubic"},
    {"/usr/share/fonts/opentype/urw-base35/C059-Italic.otf", "cubic"},
};
const char kGlyphs[] = "aBgQ&@8%Rs";

// Both drawings of one outline: our shape, and a Cairo path.
struct Walk {
    // Both pointers are borrowed and must outlive the FT_Outline_Decompose call that passes this
    // struct to the callbacks.
    Shape2D* shape;
    cairo_t* cr;
    double scale; // pixels per font unit
    // The current point in pixels. FreeType hands a callback only the new points, and ConicTo also
    // needs the point where its curve starts.
    double lastX = 0, lastY = 0;
    double X(const FT_Vector* v) const { return 16 + v->x * scale; }
    // Font units run y up and the bitmap y down, hence the subtraction. With 2048 units per em the
    // scale is 1/32, so a point at y = 1024 lands at 72 - 32 = 40.
    double Y(const FT_Vector* v) const { return kBaseline - v->y * scale; }
};

// FreeType reports no end of contour, so each move first closes the previous Cairo contour; on the
// first move there is none and the close does nothing. The callbacks return 0 because any other
// value stops the decomposition.
int MoveTo(const FT_Vector* to, void* user)
{
    Walk& w = *static_cast<Walk*>(user);
    w.shape->MoveTo(w.X(to), w.Y(to));
    cairo_close_path(w.cr);
    cairo_move_to(w.cr, w.X(to), w.Y(to));
    w.lastX = w.X(to);
    w.lastY = w.Y(to);
    return 0;
}
int LineTo(const FT_Vector* to, void* user)
{
    Walk& w = *static_cast<Walk*>(user);
    w.shape->LineTo(w.X(to), w.Y(to));
    cairo_line_to(w.cr, w.X(to), w.Y(to));
    w.lastX = w.X(to);
    w.lastY = w.Y(to);
    return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user)
{
    Walk& w = *static_cast<Walk*>(user);
    w.shape->QuadTo(w.X(c), w.Y(c), w.X(to), w.Y(to));
    // The exact cubic of the quadratic.
    const double cx = w.X(c), cy = w.Y(c), x = w.X(to), y = w.Y(to);
    // Cairo has no quadratic segment. Each cubic control lies two thirds of the way from an end
    // point to the quadratic's control: for a start of 0, control 3 and end 6 the controls are 2
    // and 4.
    cairo_curve_to(w.cr, w.lastX + 2.0 / 3 * (cx - w.lastX), w.lastY + 2.0 / 3 * (cy - w.lastY),
                   x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
    // Updated only after the curve is emitted, since the first control is computed from the old
    // point.
    w.lastX = x;
    w.lastY = y;
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    Walk& w = *static_cast<Walk*>(user);
    w.shape->CubicTo(w.X(c1), w.Y(c1), w.X(c2), w.Y(c2), w.X(to), w.Y(to));
    cairo_curve_to(w.cr, w.X(c1), w.Y(c1), w.X(c2), w.Y(c2), w.X(to), w.Y(to));
    w.lastX = w.X(to);
    w.lastY = w.Y(to);
    return 0;
}

// One coverage byte per pixel, 0 to 255, in rows of kSize without padding. Pixels start at zero,
// so those a drawing never writes count as uncovered.
struct Coverage {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kSize * kSize), 0);
    // The covered area in pixels: one pixel at 255 and one at 51 add up to 1.2.
    double Total() const
    {
        double t = 0;
        for (uint8_t p : pixels)
            t += p;
        return t / 255.0;
    }
};

// An A8 surface starts out cleared and holds only alpha, so filling with Cairo's default opaque
// source leaves plain coverage in it. The caller destroys the surface.
cairo_surface_t* NewSurface() { return cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize); }

Coverage Read(cairo_surface_t* s)
{
    // Cairo may still hold pending drawing, so the flush must come before the bytes are read
    // directly. They are copied row by row because the stride may be larger than the width.
    cairo_surface_flush(s);
    Coverage c;
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            c.pixels[size_t(y * kSize + x)] = data[y * stride + x];
    return c;
}

// Our triangles filled by Cairo as one path: they do not overlap, so the
// non-zero fill of their union has no seams.
Coverage FillTriangles(const TessellatorResult& r)
{
    cairo_surface_t* s = NewSurface();
    cairo_t* cr = cairo_create(s);
    // Vertices are read as tightly packed float pairs x, y, already in bitmap pixels.
    const float* v = reinterpret_cast<const float*>(r.mesh.vertexBytes.data());
    const uint16_t* idx = reinterpret_cast<const uint16_t*>(r.mesh.indexBytes.data());
    for (const TessellatorBatch& b : r.batches) {
        // Writing the test as k + 2 < indexCount avoids unsigned wrap-around for an empty batch
        // and ignores an incomplete last triple: 7 indices give two triangles.
        for (uint32_t k = 0; k + 2 < b.indexCount; k += 3) {
            for (int j = 0; j < 3; ++j) {
                // Indices count from the batch's first vertex: index 5 in a batch starting at 100
                // is vertex 105, stored in floats 210 and 211.
                const uint32_t i = b.firstVertex + idx[b.firstIndex + k + j];
                if (j == 0)
                    cairo_move_to(cr, v[2 * i], v[2 * i + 1]);
                else
                    cairo_line_to(cr, v[2 * i], v[2 * i + 1]);
            }
            cairo_close_path(cr);
        }
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    Coverage c = Read(s);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return c;
}

// The two numbers catch different errors. Coverage that is merely displaced keeps the total ratio
// near 1 but raises the mean, while the ratio shows a drawing that is consistently too thick or
// too thin.
struct Difference {
    double mean = 0; // mean absolute difference per pixel, in coverage units
    double totalRatio = 0;
};

// The mean is taken over all 9216 pixels, blank margin included, so a mean of 0.01 equals about 92
// fully wrong pixels. The oracle must not be blank, as its total is the divisor.
Difference Compare(const Coverage& ours, const Coverage& oracle)
{
    double sum = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i)
        sum += std::abs(int(ours.pixels[i]) - int(oracle.pixels[i])) / 255.0;
    return {sum / double(ours.pixels.size()), ours.Total() / oracle.Total()};
}

class GlyphCoverage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library), 0); }
    void TearDown() override { FT_Done_FreeType(library); }

    // Draws the glyph of `ch` into the shape and returns Cairo's coverage.
    bool Draw(const char* path, char ch, Shape2D& shape, Coverage& oracle)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path, 0, &face) != 0)
            return false;
        // Unscaled, unhinted loading yields the outline in font units, so Walk alone decides the
        // pixel positions. The format check turns away glyphs that have no outline to decompose.
        const bool ok = FT_Load_Char(face, FT_ULong(ch), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0 &&
                        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
        if (ok) {
            cairo_surface_t* s = NewSurface();
            cairo_t* cr = cairo_create(s);
            // The shape gets the same non-zero rule as the Cairo fill below; with different rules,
            // overlapping contours would be covered differently.
            shape.SetSubPathTag(kWindingNonZero);
            shape.BeginFill(FillStyle(Color(0, 0, 0, 1)));
            Walk walk{&shape, cr, kEm / face->units_per_EM};
            // The two zeros are FreeType's shift and delta, which leave the coordinates unchanged.
            FT_Outline_Funcs funcs{&MoveTo, &LineTo, &ConicTo, &CubicTo, 0, 0};
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
            shape.BeginPath();
            // The last contour has no following MoveTo to close it.
            cairo_close_path(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
            oracle = Read(s);
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
        // The outline belongs to the face's glyph slot, so the face is released only after the
        // decomposition.
        FT_Done_Face(face);
        return ok;
    }

    FT_Library library = nullptr;
};

TEST_F(GlyphCoverage, TessellatedGlyphsCoverWhatCairoCovers)
{
    for (const FontCase& font : kFonts) {
        for (const char* ch = kGlyphs; *ch; ++ch) {
            Shape2D shape;
            Coverage oracle;
            ASSERT_TRUE(Draw(font.path, *ch, shape, oracle)) << font.path;
            // Guards against a blank or nearly blank oracle, which would make the comparison
            // meaningless.
            ASSERT_GT(oracle.Total(), 20.0) << font.path << " " << *ch;
            // The drawing is at 1 pixel per unit, in the band of level 2
            // (approximation scale 16); level 3 (64) is finer still.
            struct Level {
                double scale, meanTolerance, totalTolerance;
            };
            for (const Level& level : {Level{64, 0.01, 0.01}, Level{16, 0.01, 0.01}}) {
                // FillTriangles takes the vertices as pixels at either scale, so the scale may
                // change only how finely curves are split, not the size of the result.
                const Coverage ours = FillTriangles(TessellatorJob::Tessellate(shape, level.scale));
                const Difference d = Compare(ours, oracle);
                EXPECT_LT(d.mean, level.meanTolerance) << font.kind << " '" << *ch << "' at " << level.scale;
                EXPECT_NEAR(d.totalRatio, 1.0, level.totalTolerance)
                    << font.kind << " '" << *ch << "' at " << level.scale;
            }
        }
    }
}

TEST_F(GlyphCoverage, ShapeRasterisationMatchesCairo)
{
    FreetypeFontManager fonts;
    for (const FontCase& font : kFonts) {
        for (const char* ch = kGlyphs; *ch; ++ch) {
            Shape2D shape;
            Coverage oracle;
            ASSERT_TRUE(Draw(font.path, *ch, shape, oracle));
            ShapeRaster raster;
            RasterizeShape(raster, fonts, shape, 1.0);
            ASSERT_NE(raster.pixels, nullptr) << font.kind << " " << *ch;
            const Rectangle b = shape.GetBounds();
            // The size comes from the bounds' extent alone, not from their far edge: x = 16.7 and
            // width 30.2 give left 16 and width 31. The top is measured y up, so y = 12.3 gives
            // -13.
            EXPECT_EQ(raster.left, int32_t(std::floor(b.x)));
            EXPECT_EQ(raster.top, int32_t(std::floor(-b.y)));
            EXPECT_EQ(raster.width, int32_t(std::ceil(b.width)));
            EXPECT_EQ(raster.height, int32_t(std::ceil(b.height)));
            // Place the raster where its bounds are: it starts at the bounds'
            // corner, which lies at a fraction of a pixel in Cairo's bitmap.
            // Compare against Cairo drawing with the same sub-pixel shift.
            Coverage ours;
            // The row offset is floored from b.y itself, because raster.top has the opposite sign:
            // for 12.3 the raster goes to row 12.
            const int ox = int(std::floor(b.x)), oy = int(std::floor(b.y));
            for (int y = 0; y < raster.height; ++y)
                for (int x = 0; x < raster.width; ++x) {
                    const int px = ox + x, py = oy + y;
                    if (px >= 0 && py >= 0 && px < kSize && py < kSize)
                        ours.pixels[size_t(py * kSize + px)] = raster.pixels[size_t(y * raster.width + x)];
                }
            Shape2D shifted = shape;
            // Moves the bounds' corner onto a whole pixel, where the raster starts: a corner at x
            // = 16.7 shifts by -0.7 to 16.
            shifted.TransformPoints(1, 0, 0, 1, ox - b.x, oy - b.y);
            Coverage shiftedOracle;
            {
                cairo_surface_t* s = NewSurface();
                cairo_t* cr = cairo_create(s);
                for (const SubPath& sub : shifted.GetSubPaths()) {
                    size_t index = 0;
                    V last(0, 0);
                    for (int32_t code : sub.commands) {
                        const V* p = sub.points.data() + index;
                        // Advances for every command, even one that no branch below draws, so that
                        // later commands still find their own points.
                        index += PointsForCommand(code);
                        if (code == int32_t(PathCommand::MoveTo)) {
                            cairo_close_path(cr);
                            cairo_move_to(cr, p[0].x, p[0].y);
                            last = p[0];
                        } else if (code == int32_t(PathCommand::LineTo)) {
                            cairo_line_to(cr, p[0].x, p[0].y);
                            last = p[0];
                        } else if (code == int32_t(PathCommand::QuadTo)) {
                            // The same conversion as in ConicTo, with p[0] as the control and p[1]
                            // as the end point.
                            cairo_curve_to(cr, last.x + 2.0 / 3 * (p[0].x - last.x),
                                           last.y + 2.0 / 3 * (p[0].y - last.y), p[1].x + 2.0 / 3 * (p[0].x - p[1].x),
                                           p[1].y + 2.0 / 3 * (p[0].y - p[1].y), p[1].x, p[1].y);
                            last = p[1];
                        } else if (code == int32_t(PathCommand::CubicTo)) {
                            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                            last = p[2];
                        }
                    }
                    cairo_close_path(cr);
                }
                // All subpaths are filled in one go, so that a contour stored in its own subpath
                // can still cut a hole in another.
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                cairo_fill(cr);
                shiftedOracle = Read(s);
                cairo_destroy(cr);
                cairo_surface_destroy(s);
            }
            const Difference d = Compare(ours, shiftedOracle);
            EXPECT_LT(d.mean, 0.01) << font.kind << " '" << *ch << "'";
            EXPECT_NEAR(d.totalRatio, 1.0, 0.01) << font.kind << " '" << *ch << "'";
        }
    }
}

TEST(ShapeRaster, BoundsAndUndrawableRequests)
{
    FreetypeFontManager fonts;
    Shape2D square;
    square.AddRectangle(0.2, 0.2, 10.2, 10.2);
    ShapeRaster raster;
    RasterizeShape(raster, fonts, square, 2.0);
    // At scale 2 the corner 0.2 becomes 0.4: left is floor(0.4) = 0 and top is floor(-0.4) = -1.
    // The side of 10 becomes 20 pixels.
    EXPECT_EQ(raster.left, 0);
    EXPECT_EQ(raster.top, -1);
    EXPECT_EQ(raster.width, 20);
    EXPECT_EQ(raster.height, 20);
    ASSERT_NE(raster.pixels, nullptr);
    EXPECT_EQ(raster.pixels[10 * 20 + 10], 255);

    Shape2D arcOnly;
    arcOnly.MoveTo(10, 0);
    arcOnly.ArcTo(0, 0, 360);
    RasterizeShape(raster, fonts, arcOnly, 1.0);
    // The arc still yields a bitmap, but every pixel in it is zero.
    ASSERT_NE(raster.pixels, nullptr);
    int covered = 0;
    for (int i = 0; i < raster.width * raster.height; ++i)
        covered += raster.pixels[size_t(i)] != 0;
    EXPECT_EQ(covered, 0) << "an arc adds no coverage";

    Shape2D huge;
    huge.AddRectangle(0, 0, 1e6, 1e6);
    // This asks for 10 million pixels per side. The raster still holds the arc's result, so the
    // checks also show that a refused request resets the pixels and the width.
    RasterizeShape(raster, fonts, huge, 10.0);
    EXPECT_EQ(raster.pixels, nullptr);
    EXPECT_EQ(raster.width, 0);
}

}  // namespace glyph_coverage_test
} // namespace zavra::render
