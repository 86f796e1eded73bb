// Outside check of converted shapes: fixtures of the shape converter's cases
// (edges filled on either side, a hole, curves, open contours joined into a
// loop, a stroke, a linear gradient) are converted by the loader, written as
// SVG and rendered by rsvg-convert (librsvg), and drawn by the renderer into
// the headless GL target. The two pictures must agree within a tolerance
// that allows for different anti-aliasing along the edges.
#include "SWFLoaderTestSupport.h"
#include "tests/render/GLTestContext.h"

#include "render/backend/ShaderObject.h"
#include "render/backend/VertexBufferObject.h"
#include "render/caches/VertexBufferCache.h"
#include "render/shapes/FillMaterial.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace zavra::xvg::test {
namespace swfshape_render_test {

using render::test::kTargetSize;
using swftest::Bytes;
using swftest::Color;
using swftest::ShapeRecords;

// Writes plain decimals with four places and no exponent. Text beyond the 32 byte buffer is cut
// off by snprintf rather than written past its end.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// Returns the inside of two attributes, not a whole one: the text closes the quote of the colour
// attribute and leaves the quote of opacity open. The caller must write the opening quote before
// it and the closing quote after it. The opacity applies to the whole SVG element.
std::string Paint(const zavra::Color& c) {
    return "rgb(" + Number(c.r * 255) + "," + Number(c.g * 255) + "," + Number(c.b * 255) + ")\" " + "opacity=\"" +
           Number(c.a);
}

// The path data of a sub-path, every figure closed when asked.
std::string PathData(const render::SubPath& sub, bool close) {
    // Commands and points are walked by separate indices, because a command takes a different
    // number of points: one for MoveTo and LineTo, two for QuadTo. Move, line, curve therefore
    // read points 0, 1, and 2 with 3.
    std::ostringstream d;
    size_t p = 0;
    for (size_t i = 0; i < sub.commands.size(); ++i) {
        const auto& pts = sub.points;
        switch (sub.commands[i]) {
        case int32_t(render::PathCommand::MoveTo):
            // A later MoveTo ends the figure before it, so that figure is closed here; the last
            // one is closed after the loop. The first command has nothing to close.
            if (i > 0 && close) d << "Z ";
            d << "M " << Number(pts[p].x) << " " << Number(pts[p].y) << " ";
            p += 1;
            break;
        case int32_t(render::PathCommand::LineTo):
            d << "L " << Number(pts[p].x) << " " << Number(pts[p].y) << " ";
            p += 1;
            break;
        case int32_t(render::PathCommand::QuadTo):
            d << "Q " << Number(pts[p].x) << " " << Number(pts[p].y) << " " << Number(pts[p + 1].x) << " "
              << Number(pts[p + 1].y) << " ";
            p += 2;
            break;
        default:
            // The function returns a string, so it records a failure that does not abort and gives
            // back an empty path.
            ADD_FAILURE() << "command " << sub.commands[i];
            return "";
        }
    }
    if (close) d << "Z";
    return d.str();
}

// The shape as SVG on a white 64 x 64 page, in the shape's own units.
std::string ToSvg(const render::Shape2D& shape) {
    // Gradient definitions turn up while the paths are being written, so they gather in a stream
    // of their own and are appended at the end. SVG lets a fill refer to an id that is defined
    // later in the document.
    std::ostringstream svg, defs;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
        << "<rect width=\"64\" height=\"64\" fill=\"white\"/>";
    int gradients = 0;
    for (const render::SubPath& sub : shape.GetSubPaths()) {
        if (sub.IsEmpty()) continue;
        // A closed sub-path with paint is written as a fill; otherwise a drawn stroke is written
        // as an outline, and a sub-path with neither leaves nothing in the picture.
        if (sub.closed && sub.fill.HasPaint()) {
            std::string fill;
            // One stop, or a gradient whose ends coincide, has no direction to blend along, so it
            // is written as the flat colour of the first stop.
            if (sub.fill.stops.size() == 1 || (sub.fill.x0 == sub.fill.x1 && sub.fill.y0 == sub.fill.y1)) {
                fill = "fill=\"" + Paint(sub.fill.stops[0].color) + "\"";
            } else {
                // Numbered across the whole shape (g0, g1 and so on), as ids must be unique within
                // the document.
                const std::string id = "g" + std::to_string(gradients++);
                defs << "<linearGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" x1=\"" << Number(sub.fill.x0)
                     << "\" y1=\"" << Number(sub.fill.y0) << "\" x2=\"" << Number(sub.fill.x1) << "\" y2=\""
                     << Number(sub.fill.y1) << "\">";
                for (const auto& stop : sub.fill.stops) {
                    const auto& c = stop.color;
                    defs << "<stop offset=\"" << Number(stop.offset) << "\" stop-color=\"rgb(" << Number(c.r * 255)
                         << "," << Number(c.g * 255) << "," << Number(c.b * 255) << ")\" stop-opacity=\"" << Number(c.a)
                         << "\"/>";
                }
                defs << "</linearGradient>";
                fill = "fill=\"url(#" + id + ")\"";
            }
            // The even-odd rule makes an inner figure a hole whichever way its edges run.
            svg << "<path fill-rule=\"evenodd\" " << fill << " d=\"" << PathData(sub, true) << "\"/>";
        } else if (sub.stroke.IsDrawn()) {
            // Caps and joins are written as round and the paint is the first stop's colour, so
            // this branch suits solid strokes with round ends, as in the stroke fixture.
            svg << "<path fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\""
                << Number(sub.stroke.width) << "\" stroke=\"" << Paint(sub.stroke.fill.stops[0].color) << "\" d=\""
                << PathData(sub, false) << "\"/>";
        }
    }
    svg << "<defs>" << defs.str() << "</defs></svg>";
    return svg.str();
}

// Reads with libpng's simplified interface and returns an empty vector when the file cannot be
// opened or decoded. The size checks in the test turn that into a failure.
std::vector<render::test::RGBA> ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<render::test::RGBA> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    // Must be set between the two read calls: the buffer size below depends on it, and it makes
    // libpng convert whatever the file holds to four 8-bit channels.
    image.format = PNG_FORMAT_RGBA;
    Bytes bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return pixels;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return pixels;
}

// Pixels of `a` whose channels do not lie within the range of the 3 x 3
// neighbourhood of the same place in `b` (with a margin of 40): an edge
// pixel blended by one renderer lies between the colours the other drew
// on either side of the edge; a pixel of a wrong area lies outside them.
int Unmatched(const std::vector<render::test::RGBA>& a, const std::vector<render::test::RGBA>& b) {
    // Where the neighbourhood is a flat 220, values from 180 to 260 pass; where it spans an edge
    // from 30 to 255, every value does. Both pictures must hold kTargetSize * kTargetSize pixels,
    // row by row, since they are indexed without a check.
    constexpr int kMargin = 40;
    int count = 0;
    for (int y = 0; y < kTargetSize; ++y)
        for (int x = 0; x < kTargetSize; ++x) {
            // The range starts inverted, so the first neighbour sets both ends.
            int low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Along the borders the neighbourhood is smaller, but the centre pixel is
                    // always part of it.
                    if (nx < 0 || ny < 0 || nx >= kTargetSize || ny >= kTargetSize) continue;
                    const auto& q = b[size_t(ny * kTargetSize + nx)];
                    const int channels[4] = {q.r, q.g, q.b, q.a};
                    for (int c = 0; c < 4; ++c) {
                        low[c] = std::min(low[c], channels[c]);
                        high[c] = std::max(high[c], channels[c]);
                    }
                }
            const auto& p = a[size_t(y * kTargetSize + x)];
            const int channels[4] = {p.r, p.g, p.b, p.a};
            for (int c = 0; c < 4; ++c)
                if (channels[c] < low[c] - kMargin || channels[c] > high[c] + kMargin) {
                    ++count;
                    // A pixel counts once, however many of its channels are out of range.
                    break;
                }
        }
    return count;
}

// Gives a test three ways from shape to pixels: Draw for the engine's renderer, and ToSvg with
// Rsvg for librsvg. The vertex buffer cache and the shader programs live as long as one test and
// are shared by all its Draw calls.
class SWFShapeRenderTest : public render::test::GLTest {
protected:
    void SetUp() override {
        // Runs first, as the cache is handed the backend on the next line.
        GLTest::SetUp();
        vertexBuffers.SetBackend(backend.get());
        // ShapeModel keeps this pointer outside any instance, so TearDown has to take it back
        // before the cache, a member of the fixture, goes away.
        render::ShapeModel::SetVertexBufferCache(&vertexBuffers);
        EngineInitParams params;
        params.rootPaths[4] = folder / "cache";
        GetFileSystem().Init(params);
    }
    void TearDown() override {
        // The order matters: the shared pointer is dropped first, then shaders and buffers are
        // released while the backend still exists, and the base class goes last.
        render::ShapeModel::SetVertexBufferCache(nullptr);
        for (auto& [id, shader] : programs) backend->DestroyShader(shader);
        vertexBuffers.Clear();
        GLTest::TearDown();
    }

    // Draws the shape's finest level in pixel space over white.
    std::vector<render::test::RGBA> Draw(const std::shared_ptr<render::Shape2D>& shape) {
        ClearTarget(1, 1, 1, 1);
        render::ShapeModel model(shape);
        // The level has to be generated before GetLOD is asked for it. Its vertices are then
        // reached through the cache by the id the level stores.
        model.GenerateLOD(3);
        const render::ShapeModel::LOD& lod = model.GetLOD(3);
        render::VertexBufferObject* buffer = vertexBuffers.Find(lod.vertexBufferId);
        EXPECT_NE(buffer, nullptr);
        // The check above cannot abort a function that returns a value, so an empty picture is
        // returned, and it fails the size comparison in the test.
        if (!buffer) return {};
        backend->SetRenderState(Blended());
        std::vector<render::FillMaterialPtr> materials;
        for (const render::TessellatorBatch& batch : lod.batches) {
            const int32_t program = render::SelectFillProgram(batch.fill);
            // The batch gives a corner and a size; the material takes the two opposite corners.
            const BoundingBox<float> box{{float(batch.bounds.x), float(batch.bounds.y)},
                                         {float(batch.bounds.x + batch.bounds.width),
                                          float(batch.bounds.y + batch.bounds.height)}};
            render::FillMaterialPtr material = render::CreateFillMaterial(program, batch.fill, box);
            material->SetMatrix(PixelSpace());
            material->SetAlpha(1.0f);
            // One program per fill program id, built at first use and kept in the map until
            // TearDown destroys it.
            auto found = programs.find(program);
            if (found == programs.end()) found = programs.emplace(program, Program(program)).first;
            // Bound before its uniforms are set, since OpenGL sets uniforms on the program in use.
            found->second->Bind();
            found->second->SetUniforms(material->GetUniforms());
            buffer->Draw(int32_t(batch.firstVertex * 8), int32_t(batch.firstIndex), int32_t(batch.indexCount),
                         batch.primitive == render::TessellatorBatch::kLines ? render::Primitive::Lines
                                                                            : render::Primitive::Triangles);
            // Keeps each material alive until the target has been read, rather than letting it go
            // at the end of its iteration.
            materials.push_back(std::move(material));
        }
        return ReadTarget();
    }

    std::vector<render::test::RGBA> Rsvg(const std::string& name, const std::string& svg) {
        const std::string in = folder / (name + ".svg"), out = folder / (name + ".png");
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before rsvg-convert opens it.
        std::ofstream(in) << svg;
        EXPECT_EQ(zavra::test::Run("rsvg-convert -w 64 -h 64 -o " + zavra::test::Quote(out) + " " + zavra::test::Quote(in)), 0);
        return ReadPng(out);
    }

    zavra::test::TestFolder folder;
    render::VertexBufferCache vertexBuffers;
    std::map<int32_t, render::ShaderObject*> programs;
};

// Each fixture gives three pictures: ours, the converted shape drawn by librsvg, and the
// hand-written SVG drawn by librsvg. The first two share the conversion, so a wrong conversion
// could look the same in both; the comparison with the hand-written picture is what shows it.
TEST_F(SWFShapeRenderTest, ConvertedShapesMatchLibrsvg) {
    const Color red{220, 30, 30, 255}, blue{30, 60, 200, 255}, green{20, 160, 60, 255};
    auto solid = [](const Color& c) { return swftest::FillSpec{0x00, c}; };
    swftest::FillSpec gradient{0x10};
    gradient.stops = {{0, red}, {255, blue}};
    // The gradient square is 32768 wide, so this scale makes it 40 * 20 = 800 twips, or 40 units.
    // Moved by 640 twips = 32 units, it runs from x 12 to x 52, the ends written in the expected
    // SVG.
    gradient.matrix.scale = {{40.0 * 20 / 32768, 1.0}};
    gradient.matrix.translateX = 640;
    // Each fixture with the picture it means, written in SVG by hand from
    // the records (units are twips / 20): the oracle for the conversion.
    struct Case {
        const char* name;
        Bytes tag;
        std::string expected;
    };
    // Inside the fixture lambdas, r names the record writer and hides this string; the expected
    // pictures outside them use the string.
    const std::string r = "rgb(220,30,30)", b = "rgb(30,60,200)", g = "rgb(20,160,60)";
    const Case cases[] = {
        // Two squares sharing an edge: the right one is given as fill 0 of
        // edges drawn the other way round.
        {"fillSides", swftest::DefineShape(1, 3, {solid(red), solid(blue)}, {}, [](ShapeRecords& r) {
             r.Style(std::make_pair(100, 200), std::nullopt, 1, std::nullopt).Box(400, 600);
             // Fill 0 becomes style 2, and the 0 after it clears fill 1, which would otherwise
             // stay at the first square's style. The edges run down, right, up, left from (25,
             // 10), bounding x 25 to 50 and y 10 to 40.
             r.Style(std::make_pair(500, 200), 2, 0, std::nullopt).Line(0, 600).Line(500, 0).Line(0, -600).Line(-500, 0).End();
         }),
         "<rect x='5' y='10' width='20' height='30' fill='" + r + "'/><rect x='25' y='10' width='25' height='30' fill='" + b + "'/>"},
        {"hole", swftest::DefineShape(2, 3, {solid(green)}, {}, [](ShapeRecords& r) {
             r.Style(std::make_pair(100, 100), std::nullopt, 1, std::nullopt).Box(1000, 1000);
             r.MoveTo(400, 400).Box(400, 400).End();
         }),
         "<path fill-rule='evenodd' fill='" + g + "' d='M5 5 h50 v50 h-50 Z M20 20 h20 v20 h-20 Z'/>"},
        {"curves", swftest::DefineShape(3, 3, {solid(blue)}, {}, [](ShapeRecords& r) {
             // The control point is relative to the current point and the end to the control: from
             // (640, 140), (500, 0) gives (1140, 140) and (0, 500) then gives (1140, 640), which
             // is Q57 7 57 32 in units.
             r.Style(std::make_pair(640, 140), std::nullopt, 1, std::nullopt)
                 .Curve(500, 0, 0, 500).Curve(0, 500, -500, 0).Curve(-500, 0, 0, -500).Curve(0, -500, 500, 0).End();
         }),
         "<path fill='" + b + "' d='M32 7 Q57 7 57 32 Q57 57 32 57 Q7 57 7 32 Q7 7 32 7 Z'/>"},
        // Three curves P to Q, R to Q and R to P that do not chain head to
        // tail: joined, they bound one region; left open, each would close
        // on its own chord and the triangle between them would stay empty.
        {"joined", swftest::DefineShape(4, 3, {solid(red)}, {}, [](ShapeRecords& r) {
             r.Style(std::make_pair(140, 1100), std::nullopt, 1, std::nullopt).Curve(-40, -800, 540, -160);
             r.MoveTo(1140, 1100).Curve(40, -800, -540, -160);
             // From (57, 55) by way of (32, 63) to (7, 55), where the first curve starts: this
             // closes the loop that the other two leave open at the bottom.
             r.MoveTo(1140, 1100).Curve(-500, 160, -500, -160).End();
         }),
         "<path fill='" + r + "' d='M7 55 Q5 15 32 7 Q59 15 57 55 Q32 63 7 55 Z'/>"},
        {"stroke", swftest::DefineShape(5, 3, {}, {swftest::LineSpec{60, green}}, [](ShapeRecords& r) {
             r.Style(std::make_pair(200, 200), std::nullopt, std::nullopt, 1).Line(800, 0).Line(0, 800).Line(-600, -300).End();
         }),
         "<path fill='none' stroke='" + g + "' stroke-width='3' stroke-linecap='round' stroke-linejoin='round' "
         "d='M10 10 L50 10 L50 50 L20 35'/>"},
        {"gradient", swftest::DefineShape(6, 3, {gradient}, {}, [](ShapeRecords& r) {
             // The box spans x 5 to 59, past both gradient ends, so the flat colour before 12 and
             // after 52 is compared too.
             r.Style(std::make_pair(100, 100), std::nullopt, 1, std::nullopt).Box(1080, 1080).End();
         }),
         "<defs><linearGradient id='l' gradientUnits='userSpaceOnUse' x1='12' y1='0' x2='52' y2='0'>"
         "<stop offset='0' stop-color='" + r + "'/><stop offset='1' stop-color='" + b + "'/></linearGradient></defs>"
         "<rect x='5' y='5' width='54' height='54' fill='url(#l)'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh loader for each case, so its output holds that case's single shape.
        SWFLoader loader;
        const std::string file = folder / (std::string(c.name) + ".swf");
        // Tag 1 shows the frame and tag 0 ends the movie.
        const Bytes bytes = swftest::MovieOf({c.tag, swftest::Tag(1, {}), swftest::Tag(0, {})});
        zavra::test::WriteBytes(file, std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(loader.Load(Path(PathRoot::None, file)), 0);
        ASSERT_EQ(loader.GetOutput().shapes.size(), 1u);
        // A reference into the loader's output, so the loader has to outlive its use.
        const auto& shape = loader.GetOutput().shapes.begin()->second.shape;
        const auto ours = Draw(shape);
        const auto theirs = Rsvg(c.name, ToSvg(*shape));
        const auto meant = Rsvg(std::string(c.name) + "-meant",
                                "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64' viewBox='0 0 64 64'>"
                                "<rect width='64' height='64' fill='white'/>" + c.expected + "</svg>");
        // Checked before Unmatched, which indexes both pictures by the target size.
        ASSERT_EQ(meant.size(), ours.size());
        // Both directions are needed. A stray dot in ours fails here, yet passes the other way,
        // because the neighbourhoods around it in our picture hold both the dot and the
        // background.
        EXPECT_LE(Unmatched(ours, meant), 2) << "ours against the picture the records mean";
        EXPECT_LE(Unmatched(meant, ours), 2) << "the picture the records mean against ours";
        ASSERT_EQ(ours.size(), theirs.size());
        // When set, the variable names a folder that receives both pictures of each case. The
        // folder must exist already: copy_file throws if it cannot write there.
        if (const char* dump = std::getenv("ZAVRA_DUMP_RENDER")) {
            Bytes raw;
            for (const auto& px : ours) raw.insert(raw.end(), {uint8_t(px.r), uint8_t(px.g), uint8_t(px.b), uint8_t(px.a)});
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            image.width = image.height = kTargetSize;
            image.format = PNG_FORMAT_RGBA;
            png_image_write_to_file(&image, (std::string(dump) + "/" + c.name + "-ours.png").c_str(), 0, raw.data(), 0, nullptr);
            std::filesystem::copy_file(folder / (std::string(c.name) + ".png"), std::string(dump) + "/" + c.name + "-rsvg.png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        int painted = 0;
        int64_t total = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            total += render::test::MaxDifference(ours[i], theirs[i]);
            if (render::test::MaxDifference(theirs[i], {255, 255, 255, 255}) > 64) ++painted;
        }
        // Without this, two blank pictures would agree and the case would pass.
        EXPECT_GT(painted, 200) << "the fixture paints something";
        // Anti-aliasing differs along the edges: a pixel matches when the
        // other picture has a close pixel next to it.
        EXPECT_LE(Unmatched(ours, theirs), 2) << "pixels of ours that librsvg does not draw";
        EXPECT_LE(Unmatched(theirs, ours), 2) << "pixels of librsvg's that we do not draw";
        // The division drops the remainder: over 64 * 64 = 4096 pixels, any total below 9 * 4096 =
        // 36864 passes.
        EXPECT_LE(total / static_cast<int64_t>(ours.size()), 8) << "mean difference";
    }
}

}  // namespace swfshape_render_test
}  // namespace zavra::xvg::test
