// Frame time of the renderer during a flight over texts and pictures: the
// camera drifts (zooming and panning at once) over a 1920x1080 grid in view
// of rectangles, texts in DejaVu Sans of three styled runs (one underlined)
// and 128x96 pictures, interleaved frame by frame with its floor, which
// draws the same rectangles and underlines, glyph quads (from the atlas
// textures the renderer made) and picture tiles (from the pictures' tile
// textures) in world space, one static buffer and one call per program and
// texture, with the camera's matrix set every frame. Counters as the frame
// benchmark's (bench/render/FrameBench.h).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/render/BenchScene.h"
#include "bench/render/FrameBench.h"
#include "entities/EntityKinds.h"
#include "entities/TextEntityLocal.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/TextureObject.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/image/Image.h"
#include "render/image/ImageModel.h"
#include "render/image/PNGWriter.h"
#include "render/scene/ImageEntityLocal.h"
#include "text/Paragraph.h"
#include "text/Text.h"

namespace zavra::render::bench {
namespace {

// The mixed scene: in each cell of the grid a rectangle, or (every tenth
// object) a text of three styled runs, or (every tenth from the fifth) one
// of four 128x96 pictures shrunk to the cell.
enum class MixedKind { Rectangle, Text, Picture };
// Out of every ten objects in grid order, one is a text, one a picture and eight are rectangles:
// index 20 gives a text, 25 a picture, 26 a rectangle. The scene and its floor both ask this
// function, so they agree on which cells hold rectangles.
MixedKind MixedKindOf(int64_t i) {
    return i % 10 == 0 ? MixedKind::Text : i % 10 == 5 ? MixedKind::Picture : MixedKind::Rectangle;
}

constexpr int32_t kPictureWidth = 128;
constexpr int32_t kPictureHeight = 96;
constexpr int kPictureFiles = 4;
// The texts take their family from this face, and RunMixedFrames registers the font file under it;
// the two must stay the same face.
const FontFaceId kBenchFace("DejaVu Sans", 0);

// The entity pointers are borrowed from `scene`, which has to stay alive while a floor is built
// from them.
struct MixedScene {
    std::shared_ptr<Scene> scene;
    std::vector<TextEntityLocal*> texts;
    std::vector<ImageEntityLocal*> pictures;
};

// Writes the picture files straight into `folder`, which must exist by then, and fills the grid in
// index order. The index also serves as depth, so the three kinds are interleaved in depth.
MixedScene MakeMixedScene(Renderer& renderer, const Grid& grid, const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (int f = 0; f < kPictureFiles; ++f) {
        std::vector<uint8_t> pixels(size_t(kPictureWidth) * kPictureHeight * 4);
        for (int32_t y = 0; y < kPictureHeight; ++y) {
            for (int32_t x = 0; x < kPictureWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kPictureWidth + size_t(x)) * 4];
                // Each file starts its red ramp 60 higher, so the four pictures differ. The cast
                // wraps: x = 127 in file 3 gives 254 + 180 = 434, stored as 178.
                p[0] = static_cast<uint8_t>(x * 2 + f * 60);
                p[1] = static_cast<uint8_t>(y * 2);
                // A checkerboard of 16-pixel squares: (16, 0) gives 1 and so 200, (16, 16) gives 2
                // % 2 = 0.
                p[2] = static_cast<uint8_t>(((x / 16 + y / 16) % 2) * 200);
                p[3] = 255;
            }
        }
        files.push_back((folder / ("picture" + std::to_string(f) + ".png")).string());
        PNG::WriteImage(Path(files.back()), kPictureWidth, kPictureHeight, kPictureWidth * 4, pixels.data(), 4, true);
    }
    MixedScene mixed;
    mixed.scene = renderer.CreateScene();
    auto& local = static_cast<SceneLocal&>(*mixed.scene);
    const double side = grid.Side();
    for (int64_t i = 0; i < grid.count; ++i) {
        const MixedKind kind = MixedKindOf(i);
        if (kind == MixedKind::Text) {
            auto* text = static_cast<TextEntityLocal*>(local.CreateTextEntity());
            CharacterStyleContainer plain;
            plain.family = kBenchFace.GetFamily();
            plain.size = static_cast<float>(side * 0.35);
            plain.color = 0x202020FFu;
            // The flags mark which fields the style sets. The two styles below are copies and
            // inherit these three; the underline needs its own flag because `plain` does not set
            // it.
            plain.has[kStyleFamily] = plain.has[kStyleSize] = plain.has[kStyleColor] = true;
            CharacterStyleContainer large = plain;
            large.size = static_cast<float>(side * 0.5);
            large.color = 0xC03020FFu;
            CharacterStyleContainer underlined = plain;
            underlined.underline = true;
            underlined.has[kStyleUnderline] = true;
            // The insert positions are the lengths so far: "Za" ends at 2, "vr" goes in there and
            // ends at 4, then "a" completes "Zavra". Changing one piece means moving the positions
            // after it.
            Paragraph paragraph("Za", ParagraphStyle(), plain);
            paragraph.Insert(2, U"vr", large);
            paragraph.Insert(4, U"a", underlined);
            text->SetStyledText(Text({paragraph}, Text::kNoWidth), plain);
            // Texts and pictures are placed at the centre of their cell, while a rectangle is
            // placed at the cell's corner because its shape runs from 0 to `side`.
            text->SetPosition(grid.X(i) + side / 2.0, grid.Y(i) + side / 2.0, 0.0);
            text->SetDepth(static_cast<uint64_t>(i));
            mixed.texts.push_back(text);
        } else if (kind == MixedKind::Picture) {
            // Pictures sit at 5, 15, 25 and so on, so i / 10 numbers them 0, 1, 2, and the
            // remainder cycles through the four files: object 45 uses file 0 again.
            auto* image = static_cast<ImageEntityLocal*>(local.CreateImageEntity(Path(files[size_t(i / 10) % files.size()])));
            image->SetSize(static_cast<float>(side), static_cast<float>(side * 0.75));
            image->SetPosition(grid.X(i) + side / 2.0, grid.Y(i) + side / 2.0, 0.0);
            image->SetDepth(static_cast<uint64_t>(i));
            mixed.pictures.push_back(image);
        } else {
            auto* canvas = static_cast<CanvasEntityLocal*>(local.CreateCanvasEntity());
            std::shared_ptr<Shape2D> shape = canvas->CreateShape();
            shape->BeginFill(FillStyle(ShadeOf(i)));
            shape->AddRectangle(0, 0, side, side);
            shape->BeginPath();
            canvas->SetPosition(grid.X(i), grid.Y(i), 0);
            canvas->SetDepth(static_cast<uint64_t>(i));
        }
    }
    return mixed;
}

// The floor of the mixed scene, built once it has settled under `view`: the
// rectangles and the underlines in one buffer, the glyph quads of the atlas
// level each text drew in a buffer per atlas texture, the tiles of the level
// each picture wants in view in a buffer per tile texture; non-indexed
// triangles in world space, one call per buffer, the camera's matrix set
// every frame.
class MixedFloor : public Floor {
public:
    // Reads what the renderer has already produced: text layouts, atlas cells, picture levels and
    // textures. A glyph or tile that has no texture at this moment is left out for good, so
    // building before the scene has settled would make the floor draw too little. Needs the GL
    // context current.
    MixedFloor(Renderer& renderer, const MixedScene& mixed, const Grid& grid, const ViewDef& view) {
        // DrawAll feeds the attributes by number in the order of these names: position is 0, and
        // colour is 1 without texture coordinates or 2 with them.
        colourProgram_ = LinkProgram(kCameraColourVertex, kColourFragment, {"a_position", "a_color"});
        glyphProgram_ = LinkProgram(kCameraTextureVertex, kGlyphFragment, {"a_position", "a_uv", "a_color"});
        pictureProgram_ = LinkProgram(kCameraTextureVertex, kPictureFragment, {"a_position", "a_uv", "a_color"});
        std::vector<float> colours;
        std::map<GLuint, std::vector<float>> glyphs, pictures;
        // Two triangles of the box, each corner with its texture coordinate
        // (when `uv` is given) and colour.
        const auto quad = [](std::vector<float>& out, const float (&box)[4], const float* uv, const float (&c)[4]) {
            // Each pair picks an x (index 0 or 2) and a y (index 1 or 3) from a box stored as min
            // x, min y, max x, max y; the same pair picks the matching texture coordinate. A quad
            // adds 36 floats without `uv` and 48 with it, which the vertex sizes passed to Upload
            // must match.
            const int corners[6][2] = {{0, 1}, {0, 3}, {2, 3}, {0, 1}, {2, 3}, {2, 1}};
            for (const auto& k : corners) {
                out.insert(out.end(), {box[k[0]], box[k[1]]});
                if (uv != nullptr) out.insert(out.end(), {uv[k[0]], uv[k[1]]});
                out.insert(out.end(), {c[0], c[1], c[2], c[3]});
            }
        };
        const auto premultiplied = [](uint32_t rgba, float (&c)[4]) {
            // Colours are packed with red in the top byte and alpha in the lowest. 0xFF000080 has
            // alpha 128 / 255 = 0.502 and becomes (0.502, 0, 0, 0.502).
            const float a = float(rgba & 0xFF) / 255.0f;
            c[0] = float(rgba >> 24) / 255.0f * a;
            c[1] = float((rgba >> 16) & 0xFF) / 255.0f * a;
            c[2] = float((rgba >> 8) & 0xFF) / 255.0f * a;
            c[3] = a;
        };
        for (int64_t i = 0; i < grid.count; ++i) {
            if (MixedKindOf(i) != MixedKind::Rectangle) continue;
            const Color shade = ShadeOf(i);
            const float c[4] = {shade.r * shade.a, shade.g * shade.a, shade.b * shade.a, shade.a};
            const float box[4] = {float(grid.X(i)), float(grid.Y(i)), float(grid.X(i) + grid.Side()),
                                  float(grid.Y(i) + grid.Side())};
            quad(colours, box, nullptr, c);
        }
        RendererFontManager& fonts = renderer.GetRendererFontManager();
        for (TextEntityLocal* text : mixed.texts) {
            const Vector4d at = text->GetPosition();
            const text::GlyphRuns& runs = text->GetLayout().runs;
            const int level = text->GetAtlasLevel();
            const float levelScale = GlyphAtlas::kLevelScales[level];
            for (const text::PlacedGlyph& g : runs.glyphs) {
                // A glyph whose face index lies outside the run's face list cannot be looked up,
                // so it is skipped.
                if (g.face < 0 || size_t(g.face) >= runs.faces.size()) continue;
                const AtlasCell cell = fonts.GetAtlasGlyph(runs.faces[size_t(g.face)], g.glyph, level);
                const auto [width, height] = fonts.GetAtlas().GetLevelTextureSize(level, cell.page);
                TextureObject* texture = renderer.FindTexture(fonts.GetAtlasTexture(level, cell.page));
                // An empty cell has nothing to draw, and a zero texture size would make the
                // divisions for `uv` below fail.
                if (cell.width == 0 || cell.height == 0 || width <= 0 || height <= 0 || texture == nullptr) continue;
                // Converts the atlas level's pixels to world units. If the glyph's scale is half
                // the level's, k is 0.5 and a cell 20 pixels wide covers 10 units.
                const float k = g.scale / levelScale;
                const float x = float(at.x) + g.x, y = float(at.y) + g.y;
                // `top` is measured from the glyph's origin towards smaller y. With k = 0.5, top =
                // 16 and height = 20, the box runs from y - 8 to y + 2.
                const float box[4] = {x + k * float(cell.left), y - k * float(cell.top),
                                      x + k * float(cell.left + cell.width), y + k * float(cell.height - cell.top)};
                const float uv[4] = {float(cell.x) / float(width), float(cell.y) / float(height),
                                     float(cell.x + cell.width) / float(width),
                                     float(cell.y + cell.height) / float(height)};
                float c[4];
                premultiplied(g.color, c);
                // Keyed by texture name, so glyphs of different texts that share an atlas page end
                // up in one draw call.
                quad(glyphs[texture->GetName()], box, uv, c);
            }
            for (const text::TextDecoration& line : runs.decorations) {
                float c[4];
                premultiplied(line.color, c);
                const float x = float(at.x) + line.x, y = float(at.y) + line.y;
                // The line's y is its edge with the larger y; the thickness extends towards
                // smaller y.
                const float box[4] = {x, y - line.thickness, x + line.width, y};
                quad(colours, box, nullptr, c);
            }
        }
        // Pictures carry a constant white so that their vertices have the same eight floats as
        // glyphs and go through the same upload and drawing code.
        const float opaque[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (ImageEntityLocal* image : mixed.pictures) {
            ImageModel* model = image->GetCurrentModel();
            // The level is chosen once, for the view the floor is built with; later frames keep
            // these tiles even as the camera zooms.
            const int32_t level = Renderer::WantedImageLevel(*image, *model, view);
            if (level < 0) continue;
            const BoundingBox<float> visible = Renderer::VisibleImageBox(*image, view);
            const Matrix4& m = image->GetImageTransform();
            const MipmapLevel& record = model->GetLevels()[size_t(level)];
            // A level's tiles are consecutive in the model's tile list: with firstTile 4 and
            // tileCount 2 they are tiles 4 and 5.
            for (int32_t index = record.firstTile; index < record.firstTile + record.tileCount; ++index) {
                const MipmapTile& tile = model->GetTiles()[size_t(index)];
                Image* picture = model->GetTileImage(index);
                TextureObject* texture = picture != nullptr ? picture->GetTexture() : nullptr;
                if (!tile.region.Intersects(visible) || texture == nullptr) continue;
                // Only the matrix's scale (0 and 5) and translation (12 and 13) are applied, which
                // is enough for a picture that is merely sized and moved. With scale 0.5 and
                // translation 100, a tile edge at 64 lands at 132.
                const float box[4] = {float(m[0] * tile.region.min.x + m[12]), float(m[5] * tile.region.min.y + m[13]),
                                      float(m[0] * tile.region.max.x + m[12]), float(m[5] * tile.region.max.y + m[13])};
                const float uv[4] = {tile.texCoords.min.x, tile.texCoords.min.y, tile.texCoords.max.x,
                                     tile.texCoords.max.y};
                quad(pictures[texture->GetName()], box, uv, opaque);
            }
        }
        colours_ = Upload(0, colours, 6);
        for (const auto& [texture, vertices] : glyphs) glyphs_.push_back(Upload(texture, vertices, 8));
        for (const auto& [texture, vertices] : pictures) pictures_.push_back(Upload(texture, vertices, 8));
    }
    // Needs the GL context still current. The textures are not deleted, since the batches only
    // refer to those the renderer and the pictures made. GL ignores the name 0, so a program that
    // failed to link does no harm here.
    ~MixedFloor() override {
        for (const Batch& batch : Batches()) glDeleteBuffers(1, &batch.buffer);
        for (GLuint program : {colourProgram_, glyphProgram_, pictureProgram_}) glDeleteProgram(program);
    }
    // A copy would delete the same buffers and programs a second time.
    MixedFloor(const MixedFloor&) = delete;
    MixedFloor& operator=(const MixedFloor&) = delete;

    bool ok() const override { return colourProgram_ != 0 && glyphProgram_ != 0 && pictureProgram_ != 0; }

    void Frame(const ViewDef& view) const override {
        BeginFloorFrame();
        // DrawAll binds its textures to the active unit and points the sampler at unit 0, so unit
        // 0 has to be active first.
        glActiveTexture(GL_TEXTURE0);
        DrawAll(colourProgram_, {&colours_, 1}, false, view);
        DrawAll(glyphProgram_, glyphs_, true, view);
        DrawAll(pictureProgram_, pictures_, true, view);
        // Waits until the GPU has finished, so the frame's time includes the drawing and not just
        // the issuing of calls.
        glFinish();
    }

private:
    struct Batch {
        GLuint texture = 0;
        GLuint buffer = 0;
        GLsizei vertices = 0;
    };
    // `floats` is the number of floats per vertex: 36 floats at 6 each give 6 vertices. An empty
    // list gives a batch of 0 vertices, which draws nothing.
    static Batch Upload(GLuint texture, const std::vector<float>& vertices, size_t floats) {
        Batch batch{texture, 0, static_cast<GLsizei>(vertices.size() / floats)};
        glGenBuffers(1, &batch.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, batch.buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STATIC_DRAW);
        return batch;
    }
    std::vector<Batch> Batches() const {
        std::vector<Batch> all = glyphs_;
        all.insert(all.end(), pictures_.begin(), pictures_.end());
        all.push_back(colours_);
        return all;
    }
    static void DrawAll(GLuint program, std::span<const Batch> batches, bool textured, const ViewDef& view) {
        glUseProgram(program);
        // Uniforms are set on the program in use, so this must follow glUseProgram.
        SetCameraUniform(glGetUniformLocation(program, "u_camera"), view);
        if (textured) glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        // 32 bytes per vertex with texture coordinates, 24 without.
        const GLsizei stride = static_cast<GLsizei>((textured ? 8 : 6) * sizeof(float));
        const GLuint attributes = textured ? 3 : 2;
        for (GLuint a = 0; a < attributes; ++a) glEnableVertexAttribArray(a);
        for (const Batch& batch : batches) {
            if (textured) glBindTexture(GL_TEXTURE_2D, batch.texture);
            glBindBuffer(GL_ARRAY_BUFFER, batch.buffer);
            // The attribute pointers record the buffer bound at the time of the call, so they are
            // set again for every batch after its buffer is bound.
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
            if (textured) {
                glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
            }
            glVertexAttribPointer(textured ? 2 : 1, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>((textured ? 4 : 2) * sizeof(float)));
            glDrawArrays(GL_TRIANGLES, 0, batch.vertices);
        }
        // Attribute 0 stays on because every program here uses it. Leaving the others on would let
        // a later draw with fewer attributes still refer to this batch's buffer.
        for (GLuint a = 1; a < attributes; ++a) glDisableVertexAttribArray(a);
    }

    GLuint colourProgram_ = 0, glyphProgram_ = 0, pictureProgram_ = 0;
    Batch colours_;
    std::vector<Batch> glyphs_, pictures_;
};

// The mixed scene drifting under the camera. Its pictures' levels go to a
// folder of its own, removed after the row.
void RunMixedFrames(benchmark::State& state, const Grid& grid) {
    // The process id keeps two runs at the same time from sharing, and deleting, each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zavra-mixed-frames-" + std::to_string(getpid()));
    EngineInitParams params;
    params.rootPaths[1] = (folder / "resources").string();
    params.rootPaths[4] = (folder / "cache").string();
    // Also creates `folder` itself, which MakeMixedScene needs for its picture files.
    std::filesystem::create_directories(params.rootPaths[1]);
    std::filesystem::create_directories(params.rootPaths[4]);
    GetFileSystem().Init(params);
    entities::RegisterEntityKinds();
    {
        // The inner block ends the session, and with it the scene and the renderer, before the
        // folder is removed below.
        RendererSession session;
        if (!session.ok) {
            state.SkipWithError("no headless OpenGL context");
        } else {
            Renderer& renderer = session.renderer();
            FontManager& fonts = renderer.GetRendererFontManager().GetFontManager();
            fonts.SetFontDirectory("/usr/share/fonts/truetype/dejavu/");
            // The face has to be registered before MakeMixedScene creates texts that name it.
            fonts.SetFontSource("DejaVuSans.ttf", kBenchFace, "");
            MixedScene mixed = MakeMixedScene(renderer, grid, folder);
            TimeFrames(state, renderer, mixed.scene, Motion::Drift,
                       [&](const ViewDef& view) { return std::make_unique<MixedFloor>(renderer, mixed, grid, view); });
        }
    }
    // With an error code, remove_all reports a failure instead of throwing, so leftover files do
    // not abort the benchmark.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The camera drifting over rectangles, texts and pictures, every one in view.
void BM_FrameFlightMixed(benchmark::State& state) { RunMixedFrames(state, Grid::Visible(state.range(0))); }

// The rows hold 500 and 5,000 texts, as many pictures, and 4,000 and 40,000 rectangles.
BENCHMARK(BM_FrameFlightMixed)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zavra::render::bench
