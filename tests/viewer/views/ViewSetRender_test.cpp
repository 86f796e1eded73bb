// One document holding every canvas kind, opened into a scene, given its
// views by the view set and drawn by the engine on a headless (EGL) window,
// 320 x 320 pixels at one pixel per canvas unit. Each kind stands in its own
// 64 x 64 cell; each cell of the frame is compared with an independent
// drawing of the same geometry by Cairo (the pictures decoded by Cairo's own
// PNG reader and by libjpeg, the SWF and PDF-page boxes and the plain shapes
// as Cairo paths), the text with Cairo's FreeType rendering of the same
// glyphs at the same pen positions.
//
// Tolerance, per cell: the mean difference over the cell's pixels at most 3
// (of 255) per channel, and at most 4 % of its pixels more than 40 apart in
// any channel (antialiased edges, where the two rasterisers may disagree by
// a pixel). Text (three glyphs two spaces apart, so that their windows do
// not meet): each glyph's coverage-weighted centroid within 0.75 pixel of
// Cairo's, which is what the view decides, and its total coverage within
// 20 % (the glyph rasteriser snaps thin stems to whole pixels, Cairo draws
// the unhinted outline: DejaVu's "I" differs by 14 %). Kinds drawn by
// outlines that are not plain boxes or ellipses (frames with borders,
// triangles, brackets, connectors and strokes) are checked for ink within
// their world bounds and none outside; groups, placeholders, invisible
// frames and zoom areas for no ink at all.
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "entities/TextEntityLocal.h"
#include "entities/XVGEntityLocal.h"
#include "render/FrameStats.h"
#include "tests/engine/SceneRenderFixture.h"
#include "tests/render/image/ImageTestSupport.h"
#include "tests/swf/SwfContent.h"
#include "tests/viewer/scene/SceneDocument.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/navigation/Camera.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/EntityView.h"
#include "viewer/views/LoadingIndicator.h"
#include "viewer/views/SwfView.h"
#include "viewer/views/TextView.h"
#include "viewer/views/VideoView.h"
#include "viewer/views/ViewSet.h"

namespace zavra::viewer {
namespace view_set_render_test {

using render::test::RGBA;
using namespace test::xml;

constexpr int kSide = 320;
constexpr int kCell = 64;

// The centre of cell (column, row).
Vector2d Cell(int column, int row) { return {column * kCell + kCell / 2.0, row * kCell + kCell / 2.0}; }

std::string At(const Vector2d& p, double scale = 1) { return Transform(p.x, p.y, scale, 0); }

std::string Sized(double w, double h) { return Prop("width", Dbl(w)) + Prop("height", Dbl(h)); }

std::string Media(const std::string& id, const std::string& url, double w, double h, const std::string& more = "") {
    return Prop("onlineAssetId", Str(id)) + Prop("onlineAssetUrl", Str(url)) + Sized(w, h) +
           Prop("imageScaleX", Dbl(1)) + Prop("imageScaleY", Dbl(1)) + more;
}

// A Cairo ARGB32 picture, premultiplied, read as straight RGBA pixels.
class CairoPicture {
public:
    CairoPicture() : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide)), cr_(cairo_create(surface_)) {
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_paint(cr_);
    }
    ~CairoPicture() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr() { return cr_; }

    void FillRect(double x, double y, double w, double h, double r, double g, double b) {
        cairo_set_source_rgb(cr_, r, g, b);
        cairo_rectangle(cr_, x, y, w, h);
        cairo_fill(cr_);
    }
    void FillEllipse(double cx, double cy, double w, double h, double r, double g, double b) {
        cairo_save(cr_);
        cairo_translate(cr_, cx, cy);
        cairo_scale(cr_, w / 2, h / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr_);
        cairo_set_source_rgb(cr_, r, g, b);
        cairo_fill(cr_);
    }
    // The picture's pixels scaled into the rectangle, mirrored along x when
    // asked, showing only the source part [sx0, sx1) of its width.
    void Paint(cairo_surface_t* picture, double x, double y, double w, double h, bool mirrored = false,
               double sx0 = 0, double sx1 = 1) {
        const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
        cairo_save(cr_);
        cairo_rectangle(cr_, x, y, w, h);
        cairo_clip(cr_);
        cairo_translate(cr_, x, y);
        if (mirrored) {
            cairo_translate(cr_, w, 0);
            cairo_scale(cr_, -1, 1);
        }
        cairo_scale(cr_, w / ((sx1 - sx0) * pw), h / ph);
        cairo_translate(cr_, -sx0 * pw, 0);
        cairo_set_source_surface(cr_, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr_);
        cairo_restore(cr_);
    }

    std::vector<RGBA> Pixels() {
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        std::vector<RGBA> pixels(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                uint32_t v;
                std::memcpy(&v, data + y * stride + x * 4, 4);
                pixels[size_t(y * kSide + x)] = RGBA{int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255), 255};
            }
        }
        return pixels;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// A picture surface from straight RGBA bytes.
cairo_surface_t* SurfaceOf(const zavra::test::PlainPicture& p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = &p.rgba[4 * (size_t(y) * p.width + x)];
            const uint32_t v = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
            std::memcpy(data + y * stride + x * 4, &v, 4);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

struct CellDifference {
    double mean = 0;
    double farShare = 0;  // pixels more than 40 apart in some channel
};

CellDifference Compare(const std::vector<RGBA>& got, const std::vector<RGBA>& want, int column, int row) {
    CellDifference d;
    int far = 0, count = 0;
    for (int y = row * kCell; y < (row + 1) * kCell; ++y) {
        for (int x = column * kCell; x < (column + 1) * kCell; ++x) {
            const RGBA& a = got[size_t(y * kSide + x)];
            const RGBA& b = want[size_t(y * kSide + x)];
            const int dr = std::abs(a.r - b.r), dg = std::abs(a.g - b.g), db = std::abs(a.b - b.b);
            d.mean += (dr + dg + db) / 3.0;
            far += std::max({dr, dg, db}) > 40;
            ++count;
        }
    }
    d.mean /= count;
    d.farShare = double(far) / count;
    return d;
}

// Ink (any channel above 24) in the box, clipped to the frame.
int InkIn(const std::vector<RGBA>& frame, double x0, double y0, double x1, double y1) {
    int ink = 0;
    for (int y = std::max(0, int(std::floor(y0))); y < std::min(kSide, int(std::ceil(y1))); ++y) {
        for (int x = std::max(0, int(std::floor(x0))); x < std::min(kSide, int(std::ceil(x1))); ++x) {
            const RGBA& p = frame[size_t(y * kSide + x)];
            ink += std::max({p.r, p.g, p.b}) > 24;
        }
    }
    return ink;
}

class ViewSetRenderTest : public render::test::SceneRenderTest {
protected:
    ViewSetRenderTest() {
        frameWidth = kSide;
        frameHeight = kSide;
    }

    void SetUp() override {
        SceneRenderTest::SetUp();
        package = folder / "package";
        for (const char* sub : {"/images", "/swf", "/videos"}) std::filesystem::create_directories(package + sub);
        // The resources root of the engine's file system.
        std::filesystem::create_directories(params.rootPaths[1] + "/images");
        ASSERT_TRUE(zavra::test::Magick("-size 60x40 xc:white PNG32:" + params.rootPaths[1] +
                                        "/images/youtubestyleplay.png"));
        MakeFixtureFiles();
    }
    void TearDown() override {
        views.reset();
        SceneRenderTest::TearDown();
    }

    void MakeFixtureFiles() {
        // A picture with a left and a right half, so that a crop or a mirror
        // that goes wrong shows.
        ASSERT_TRUE(zavra::test::Magick("-size 24x32 xc:#d02020 -size 24x32 xc:#2040e0 +append PNG32:" + package +
                                        "/images/png1.png"));
        ASSERT_TRUE(zavra::test::Magick("-size 24x32 xc:#20c040 -size 24x32 xc:#e0e020 +append -quality 95 " +
                                        package + "/images/jpg1.jpg"));
        std::filesystem::copy_file(package + "/images/png1.png", package + "/images/crop1.png");
        std::filesystem::copy_file(package + "/images/png1.png", package + "/images/flip1.png");
        ASSERT_TRUE(zavra::test::Magick("-size 320x240 xc:#8040c0 -quality 95 " + package + "/videos/thumb_vid1.jpg"));
        // 40 x 20 units of red at the content's origin; a page of 40 x 30
        // units of green.
        WriteSwf(package + "/swf/swf1.swf", swftest::BoxShape(1, {255, 0, 0, 255}, 0, 0, 800, 400));
        WriteSwf(package + "/swf/deck_pdf_page_1.swf", swftest::BoxShape(1, {0, 200, 0, 255}, 0, 0, 800, 600));
    }

    static void WriteSwf(const std::string& path, const swftest::Bytes& shape) {
        const swftest::Bytes bytes =
            swftest::MovieOf({shape, swftest::PlaceObject({1, uint16_t{1}}), swftest::Tag(1, {})});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Every canvas kind, one per cell, reading left to right, top to bottom.
    static std::string FixtureDocument() {
        const std::string noBorder = "";
        std::string objects;
        objects += Kind("zImage", "png", At(Cell(0, 0)) + Media("png1", "https://cdn.example/png1.png", 48, 32));
        objects += Kind("zImage", "jpg", At(Cell(1, 0)) + Media("jpg1", "https://cdn.example/jpg1.jpg", 48, 32));
        objects += Kind("zImage", "crop",
                        At(Cell(2, 0)) + Media("crop1", "https://cdn.example/crop1.png", 48, 32,
                                               Prop("mask", "<rectangle x=\"24\" y=\"0\" w=\"24\" h=\"32\"/>")));
        objects += Kind("zImage", "flip",
                        At(Cell(3, 0)) + Media("flip1", "https://cdn.example/flip1.png", 48, 32,
                                               Prop("isFlipped", Bool(true))));
        objects += Kind("zSwfGraphics", "swf", At(Cell(4, 0)) + Media("swf1", "https://cdn.example/swf1.swf", 40, 20));
        objects += Kind("zPdf", "pdf",
                        At(Cell(0, 1)) + Media("deck", "https://cdn.example/deck.pdf", 40, 30,
                                               Prop("pageNumber", "<int value=\"1\"/>") +
                                                   Prop("pdfBoundsLeft", Dbl(0)) + Prop("pdfBoundsTop", Dbl(0))));
        objects += Kind("zText", "text",
                        At(Cell(1, 1)) + Prop("text", "<text><p><span size=\"24\">I  o  T</span></p><width>-1</width></text>"));
        objects += Kind("zVideo", "video",
                        At(Cell(2, 1), 0.15) + Prop("videoType", Str("youtube")) + Prop("onlineAssetId", Str("vid1")));
        objects += Kind("zSquare", "square", At(Cell(3, 1)) + Sized(40, 40));
        objects += Kind("zCircle", "circle", At(Cell(4, 1)) + Prop("radius", Dbl(20)));
        objects += Kind("zShape", "oval",
                        At(Cell(0, 2)) + Sized(48, 30) + Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>"));
        objects += Kind("zShape", "rect", At(Cell(1, 2)) + Sized(48, 30) +
                                              Prop("shapeType", "<xEnum type=\"shapeType\" value=\"rectangle\"/>"));
        objects += Kind("zShape", "tri", At(Cell(2, 2)) + Sized(48, 30) +
                                             Prop("shapeType", "<xEnum type=\"shapeType\" value=\"triangle\"/>"));
        objects += Kind("zTriangle", "triangle", At(Cell(3, 2)) + Sized(40, 40));
        objects += Kind("zRectangleFrame", "rframe", At(Cell(4, 2)) + Sized(48, 36));
        objects += Kind("zCircleFrame", "cframe", At(Cell(0, 3)) + Sized(48, 36));
        objects += Kind("zBracketFrame", "bframe", At(Cell(1, 3)) + Sized(48, 36));
        objects += Kind("zLine", "line", At(Cell(2, 3)) + Prop("startEndDistance", Dbl(40)) + Prop("arcHeight", Dbl(0)));
        objects += Kind("zArrow", "arrow", At(Cell(3, 3)) + Prop("startEndDistance", Dbl(40)) + Prop("arcHeight", Dbl(8)));
        objects += Kind("zMarker", "marker",
                        At(Cell(4, 3)) + Prop("points", "<array><point value=\"-16 -8\"/><point value=\"0 8\"/>"
                                                        "<point value=\"16 -8\"/></array>"));
        objects += Kind("zPencil", "pencil",
                        At(Cell(0, 4)) + Prop("points", "<array><point value=\"-16 8\"/><point value=\"-4 -8\"/>"
                                                        "<point value=\"4 8\"/><point value=\"16 -8\"/></array>"));
        objects += Kind("zGroup", "group", At(Cell(1, 4)));
        objects += Kind("zPlaceholder", "placeholder", At(Cell(2, 4)) + Sized(40, 40));
        objects += Kind("zInvisibleFrame", "invisible", At(Cell(3, 4)) + Sized(40, 40));
        objects += Kind("zZoomArea", "zoom", At(Cell(4, 4)) + Sized(40, 40));
        return Document(objects);
    }

    // Solid fills and no borders on the plain shapes, white text.
    void Paint() {
        const std::map<std::string, Color> fills = {
            {"square", Color(1.0f, 0.5f, 0.0f, 1)}, {"circle", Color(0.0f, 0.75f, 1.0f, 1)},
            {"oval", Color(1.0f, 1.0f, 0.0f, 1)},   {"rect", Color(0.5f, 1.0f, 0.5f, 1)},
            {"tri", Color(1.0f, 0.0f, 1.0f, 1)},    {"triangle", Color(0.0f, 1.0f, 1.0f, 1)},
            {"rframe", Color(1.0f, 1.0f, 1.0f, 1)}, {"cframe", Color(1.0f, 0.25f, 0.25f, 1)},
            {"bframe", Color(0.25f, 1.0f, 0.25f, 1)}, {"line", Color(1.0f, 1.0f, 1.0f, 1)},
            {"arrow", Color(1.0f, 0.75f, 0.0f, 1)},  {"marker", Color(0.0f, 1.0f, 0.5f, 1)},
            {"pencil", Color(0.75f, 0.75f, 1.0f, 1)},
        };
        for (const auto& [id, color] : fills) {
            auto* fill = dynamic_cast<HasFill*>(scene.FindById(id));
            ASSERT_NE(fill, nullptr) << id;
            fill->fillType = FillKind::Solid;
            fill->color = color;
            fill->alpha = 1.0;
            if (auto* border = dynamic_cast<HasBorder*>(scene.FindById(id))) border->borderThickness = -1;
            // Strokes 4 wide; the circle and the oval filled discs, not rings.
            const bool disc = id == "circle" || id == "oval";
            if (auto* thick = dynamic_cast<HasThickness*>(scene.FindById(id))) thick->thickness = disc ? 0 : 4;
        }
        auto& text = dynamic_cast<ZText&>(*scene.FindById("text"));
        text.color = Color(1, 1, 1, 1);
        text.fontClass = "";
    }

    template <typename T>
    T& ViewOf(const std::string& id) {
        return dynamic_cast<T&>(*scene.FindById(id)->view);
    }

    std::string package;
    test::SessionDocument opened;
    Scene scene;
    AssetManager assets;
    FontRegistry assetFonts;
    std::unique_ptr<ViewSet> views;
};

TEST_F(ViewSetRenderTest, EveryCanvasKindDrawsAsAnIndependentDrawingOfItsGeometry) {
    opened = test::OpenXml(FixtureDocument());
    scene.Load(*opened.document);
    Paint();
    const Camera camera({kSide / 2.0, kSide / 2.0}, 0, kSide, kSide);
    const IntRect viewport{0, 0, kSide, kSide};
    app.onReady = [&] {
        UseDejaVuSans();
        render::Renderer::Get()->GetRendererFontManager().GetFontManager().SetFontClass("body", render::test::kSans);
        assets.Init(nullptr, assetFonts);
        assets.SetAssetFolder(Path(PathRoot::None, package));
        views = std::make_unique<ViewSet>();
        views->Build(scene);
        for (const auto& view : views->GetViews()) view->Load(assets);
    };
    app.onRender = [&](render::Renderer& renderer) {
        renderer.DrawFill(render::FillStyle(Color(0, 0, 0, 1)), 0, 0, float(kSide), float(kSide));
        if (!views) return;
        LoadingIndicator::Spin(0);
        views->Update();
        views->Render(renderer, camera, viewport, {1.0f, 1.0f});
    };
    Start();
    auto converted = [&](const std::string& id) {
        auto* xvg = static_cast<render::XVGEntityLocal*>(ViewOf<SwfView>(id).GetXVGEntity());
        return xvg->GetJobId() == 0 && !xvg->GetChildren().empty();
    };
    ASSERT_TRUE(PumpUntil([&] {
        const render::FrameStats* stats = render::GetStats();
        return views && converted("swf") && converted("pdf") && stats->visibleImages >= 6 && stats->IsComplete();
    })) << "the pictures, the converted SWF content or the glyphs never became ready";
    ASSERT_TRUE(GetEngine().Update());
    const std::vector<RGBA> frame = ReadFrame();
    if (const char* keep = std::getenv("ZAVRA_KEEP_VIEW_SET_FRAME")) {
        std::ofstream out(keep, std::ios::binary);
        out << "P6\n" << kSide << " " << kSide << "\n255\n";
        for (const RGBA& p : frame) out << char(p.r) << char(p.g) << char(p.b);
    }

    // Twenty-one views for the twenty-five objects: no group, placeholder,
    // invisible frame or zoom area view.
    EXPECT_EQ(views->GetViews().size(), 21u);
    EXPECT_EQ(ViewOf<VideoView>("video").GetState(), VideoView::kShowingPlayIcon);

    // The independent drawing of the kinds whose geometry is a plain box,
    // picture or ellipse.
    CairoPicture oracle;
    cairo_surface_t* png = cairo_image_surface_create_from_png((package + "/images/png1.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    std::ifstream jpegFile(package + "/images/jpg1.jpg", std::ios::binary);
    const std::vector<uint8_t> jpegBytes((std::istreambuf_iterator<char>(jpegFile)), std::istreambuf_iterator<char>());
    cairo_surface_t* jpeg = SurfaceOf(zavra::test::LibjpegDecode(jpegBytes));
    oracle.Paint(png, 8, 16, 48, 32);
    oracle.Paint(jpeg, 72, 16, 48, 32);
    oracle.Paint(png, 148, 16, 24, 32, false, 0.5, 1);  // the right half, centred
    oracle.Paint(png, 200, 16, 48, 32, true);
    oracle.FillRect(256 + 12, 32 - 10, 40, 20, 1, 0, 0);
    oracle.FillRect(12, 64 + 17, 40, 30, 0, 200 / 255.0, 0);
    oracle.FillRect(160 - 24, 96 - 18, 48, 36, 0x80 / 255.0, 0x40 / 255.0, 0xc0 / 255.0);  // thumbnail
    oracle.FillRect(160 - 8, 96 - 16.0 / 3, 16, 32.0 / 3, 1, 1, 1);                           // play icon
    oracle.FillRect(224 - 20, 96 - 20, 40, 40, 1, 0.5, 0);
    oracle.FillEllipse(288, 96, 40, 40, 0, 0.75, 1);
    oracle.FillEllipse(32, 160, 48, 30, 1, 1, 0);
    oracle.FillRect(96 - 24, 160 - 15, 48, 30, 0.5, 1, 0.5);
    cairo_surface_destroy(png);
    cairo_surface_destroy(jpeg);
    const std::vector<RGBA> want = oracle.Pixels();
    struct Compared {
        const char* kind;
        int column, row;
    };
    for (const Compared& c : {Compared{"PNG image", 0, 0}, Compared{"JPEG image", 1, 0},
                              Compared{"image masked to its right half", 2, 0}, Compared{"flipped image", 3, 0},
                              Compared{"SWF graphic", 4, 0}, Compared{"PDF page", 0, 1},
                              Compared{"video thumbnail and play icon", 2, 1}, Compared{"square", 3, 1},
                              Compared{"circle", 4, 1}, Compared{"oval shape", 0, 2},
                              Compared{"rectangle shape", 1, 2}}) {
        SCOPED_TRACE(c.kind);
        const CellDifference d = Compare(frame, want, c.column, c.row);
        RecordProperty(std::string("cell ") + c.kind, std::to_string(d.mean) + " mean, " +
                                                          std::to_string(100 * d.farShare) + " % far");
        EXPECT_LE(d.mean, 3.0);
        EXPECT_LE(d.farShare, 0.04);
    }

    // Outlines drawn by the shape views: ink inside their world bounds and
    // none around them in their cells.
    for (const char* id : {"tri", "triangle", "rframe", "cframe", "bframe", "line", "arrow", "marker", "pencil"}) {
        SCOPED_TRACE(id);
        const Rectangle b = scene.FindById(id)->GetWorldBounds();
        EXPECT_GT(InkIn(frame, b.x, b.y, b.x + b.width, b.y + b.height), 20);
        const Vector2d centre{b.x + b.width / 2, b.y + b.height / 2};
        const int column = int(centre.x) / kCell, row = int(centre.y) / kCell;
        const int all = InkIn(frame, column * kCell, row * kCell, (column + 1) * kCell, (row + 1) * kCell);
        EXPECT_EQ(all, InkIn(frame, b.x - 2, b.y - 2, b.x + b.width + 2, b.y + b.height + 2));
    }
    for (int column = 1; column < 5; ++column) {
        EXPECT_EQ(InkIn(frame, column * kCell, 4 * kCell, (column + 1) * kCell, kSide), 0) << "cell " << column;
    }

    // The text against Cairo's rendering of the same glyphs.
    const auto& textEntity = static_cast<const render::TextEntityLocal&>(*ViewOf<TextView>("text").GetRenderEntity());
    const std::vector<text::PlacedGlyph>& glyphs = textEntity.GetLayout().runs.glyphs;
    ASSERT_EQ(glyphs.size(), 7u);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, (render::test::kFontFolder + render::test::kFontFile).c_str(), 0, &face), 0);
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    const Vector2d origin = Cell(1, 1);
    int inked = 0;
    for (const text::PlacedGlyph& g : glyphs) {
        SCOPED_TRACE(g.glyph);
        const double penX = origin.x + g.x, penY = origin.y + g.y;
        CairoPicture one;
        cairo_set_font_face(one.cr(), cairoFace);
        cairo_set_font_size(one.cr(), 24);
        // Unhinted outlines, as the renderer draws them.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(one.cr(), options);
        cairo_font_options_destroy(options);
        cairo_set_source_rgb(one.cr(), 1, 1, 1);
        cairo_glyph_t cg{static_cast<unsigned long>(g.glyph), penX, penY};
        cairo_show_glyphs(one.cr(), &cg, 1);
        const std::vector<RGBA> cairoGlyph = one.Pixels();
        // Each glyph's window: the Cairo glyph's ink box and 3 pixels.
        int x0 = kSide, y0 = kSide, x1 = 0, y1 = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (cairoGlyph[size_t(y * kSide + x)].r > 0) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
                }
        if (x0 >= x1) continue;  // a space
        ++inked;
        auto measure = [&](const std::vector<RGBA>& p, double& sum, double& cx, double& cy) {
            sum = cx = cy = 0;
            for (int y = std::max(0, y0 - 2); y < std::min(kSide, y1 + 2); ++y)
                for (int x = std::max(0, x0 - 2); x < std::min(kSide, x1 + 2); ++x) {
                    const double v = p[size_t(y * kSide + x)].r / 255.0;
                    sum += v, cx += v * (x + 0.5), cy += v * (y + 0.5);
                }
            if (sum > 0) cx /= sum, cy /= sum;
        };
        double wantSum, wantX, wantY, gotSum, gotX, gotY;
        measure(cairoGlyph, wantSum, wantX, wantY);
        measure(frame, gotSum, gotX, gotY);
        EXPECT_NEAR(gotSum, wantSum, 0.2 * wantSum);
        EXPECT_NEAR(gotX, wantX, 0.75);
        EXPECT_NEAR(gotY, wantY, 0.75);
    }
    EXPECT_EQ(inked, 3);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace view_set_render_test
}  // namespace zavra::viewer
