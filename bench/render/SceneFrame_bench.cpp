// Frame time of the renderer drawing a grid of small canvas entities at
// 1920x1080 on the headless context (BeginFrame, RenderScene, EndFrame, the
// GPU finished before the clock stops), interleaved frame by frame with its
// floor. Two inputs: a large world of which about 500 objects are in view
// ("culled"), and every object in view ("visible").
//
// The static rows (BM_FrameCulled, BM_FrameVisible, labelled "static") draw
// the same view every frame; their floor is the same triangles,
// pre-transformed into one static buffer, drawn with one raw OpenGL call and
// a pass-through program. The flight rows (BM_FrameFlight*) move the camera
// every frame, zooming out, panning or zooming in over a grid that stays in
// view; their floor is the same triangles in world space in one static
// buffer, drawn with one call per program and the camera's matrix set as a
// uniform every frame. BM_FrameFlightAcross pans down a canvas two views
// tall, so that rows of objects enter and leave the view every frame; its
// floor draws the rows in view from the whole canvas's static buffer, in one
// call, with the camera's matrix. BM_FrameFlightMixed drifts (zooming and
// panning at once) over a grid in view of rectangles, texts in DejaVu Sans
// of three styled runs (one underlined) and 128x96 pictures; its floor draws
// the same rectangles and underlines, glyph quads (from the atlas textures
// the renderer made) and picture quads (from the pictures' tile textures)
// in world space, one static buffer and one call per program and texture,
// with the camera's matrix. Reports the medians, their ratio and the
// draws per frame, the same for the CPU time of the submitting thread, and
// the share of the frames drawn again from the frame before under the moved
// camera.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/render/BenchScene.h"
#include "entities/EntityKinds.h"
#include "entities/TextEntityLocal.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/TextureObject.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/image/Image.h"
#include "render/image/ImageModel.h"
#include "render/image/PNGWriter.h"
#include "render/scene/CameraDef.h"
#include "render/scene/ImageEntityLocal.h"
#include "text/Paragraph.h"
#include "text/Text.h"

namespace zavra::render::bench {
namespace {

// How the camera moves from frame to frame.
enum class Motion { Static, ZoomOut, Pan, ZoomIn, Across, Drift };

// The canvas of BM_FrameFlightAcross, in views: the grid of a view repeated
// downwards.
constexpr int64_t kAcrossViews = 2;

const char* LabelOf(Motion motion) {
    switch (motion) {
        case Motion::ZoomOut:
            return "zoom-out";
        case Motion::Pan:
            return "pan";
        case Motion::ZoomIn:
            return "zoom-in";
        case Motion::Across:
            return "across";
        case Motion::Drift:
            return "drift";
        default:
            return "static";
    }
}

// The camera of frame `frame` of a flight over the visible grid, which fills
// the view at zoom 1: a cycle of 120 frames, zooming between 0.6 and 0.98 or
// panning at zoom 0.8 around the grid's centre, so that every object stays
// in view (and at one level of detail) while every frame's view differs.
// Across pans at zoom 1 from the top view of its canvas to the bottom one.
ViewDef FlightView(Motion motion, int64_t frame) {
    constexpr int64_t kCycle = 120;
    const double t = static_cast<double>(frame % kCycle) / kCycle;
    Camera2D camera{kFrameWidth / 2.0, kFrameHeight / 2.0, 0.8, 0.0};
    if (motion == Motion::ZoomOut) camera.zoom = 0.98 - 0.38 * t;
    if (motion == Motion::ZoomIn) camera.zoom = 0.6 + 0.38 * t;
    if (motion == Motion::Across) {
        camera.zoom = 1.0;
        camera.y += t * static_cast<double>(kFrameHeight * (kAcrossViews - 1));
    }
    if (motion == Motion::Pan) {
        const double angle = 2.0 * 3.14159265358979323846 * t;
        camera.x += 200.0 * std::cos(angle);
        camera.y += 110.0 * std::sin(angle);
    }
    // Zooming between 0.6 and 0.74 while circling the centre.
    if (motion == Motion::Drift) {
        const double angle = 2.0 * 3.14159265358979323846 * t;
        camera.zoom = 0.67 + 0.07 * std::sin(angle);
        camera.x += 100.0 * std::cos(angle);
        camera.y += 60.0 * std::sin(angle);
    }
    ViewDef view;
    view.viewport = {0, 0, kFrameWidth, kFrameHeight};
    view.SetCamera(CameraDef(camera, view.viewport, -1.0f, 1.0f));
    return view;
}

// The floors' programs: colours, and textures (glyph coverage from a
// texture's alpha tinted by the vertex colour, or a picture's texels),
// in world space under the camera's matrix.
constexpr const char* kCameraColourVertex =
    "uniform mat4 u_camera; attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
    "void main() { v_color = a_color; gl_Position = u_camera * vec4(a_position, 0.0, 1.0); }";
constexpr const char* kColourFragment = "varying vec4 v_color; void main() { gl_FragColor = v_color; }";
constexpr const char* kCameraTextureVertex =
    "uniform mat4 u_camera; attribute vec2 a_position; attribute vec2 a_uv; attribute vec4 a_color;\n"
    "varying vec2 v_uv; varying vec4 v_color;\n"
    "void main() { v_uv = a_uv; v_color = a_color; gl_Position = u_camera * vec4(a_position, 0.0, 1.0); }";
constexpr const char* kGlyphFragment =
    "uniform sampler2D u_texture; varying vec2 v_uv; varying vec4 v_color;\n"
    "void main() { gl_FragColor = v_color * texture2D(u_texture, v_uv).a; }";
constexpr const char* kPictureFragment =
    "uniform sampler2D u_texture; varying vec2 v_uv; varying vec4 v_color;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_uv) * v_color.a; }";

GLuint CompileStage(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// A program of the two stages with the attributes at 0, 1, 2 in order; 0
// when it does not link.
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource,
                   std::initializer_list<const char*> attributes) {
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = glCreateProgram();
    GLuint location = 0;
    for (const char* attribute : attributes) glBindAttribLocation(program, location++, attribute);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        program = 0;
    }
    return program;
}

// The camera's view-projection as the floors' uniform.
void SetCameraUniform(GLint location, const ViewDef& view) {
    Matrix4 viewProjection = view.projection * view.view;
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(viewProjection[i]);
    glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

// What a benchmark row measures a frame of the renderer against.
class Floor {
public:
    virtual ~Floor() = default;
    virtual bool ok() const = 0;
    // Draws the frame under the view and waits for the GPU.
    virtual void Frame(const ViewDef& view) const = 0;
};

// The floors: a position and a premultiplied colour per vertex, indexed
// quads in one static buffer, one glDrawElements (the scenes hold one
// program's fills). The static floor's positions are in clip space and its
// program passes them through; the flight floor's are in world space and
// its program moves them by the camera's matrix, set every frame. The floor
// of a grid larger than the view (`across`) holds every object, row by row,
// and draws the rows the camera's view meets.
class FloorDraw : public Floor {
public:
    FloorDraw(const Grid& grid, bool camera, bool across = false) : grid_(grid), across_(across) {
        program_ = Link(camera);
        if (camera) cameraLocation_ = glGetUniformLocation(program_, "u_camera");
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
        for (int64_t i = 0; i < grid.count; ++i) {
            if (!across && !grid.InView(i)) continue;
            const Color c = ShadeOf(i);
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            const auto base = static_cast<uint32_t>(vertices.size() / 6);
            for (const auto& k : corners) {
                const double x = grid.X(i) + k[0] * grid.Side();
                const double y = grid.Y(i) + k[1] * grid.Side();
                if (camera) {
                    vertices.insert(vertices.end(), {static_cast<float>(x), static_cast<float>(y)});
                } else {
                    vertices.insert(vertices.end(), {static_cast<float>(x / (kFrameWidth / 2.0) - 1.0),
                                                     static_cast<float>(1.0 - y / (kFrameHeight / 2.0))});
                }
                vertices.insert(vertices.end(), {c.r * c.a, c.g * c.a, c.b * c.a, c.a});
            }
            indices.insert(indices.end(), {base, base + 1, base + 3, base + 1, base + 2, base + 3});
        }
        indexCount_ = static_cast<GLsizei>(indices.size());
        glGenBuffers(2, buffers_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    ~FloorDraw() override {
        glDeleteBuffers(2, buffers_);
        glDeleteProgram(program_);
    }
    FloorDraw(const FloorDraw&) = delete;
    FloorDraw& operator=(const FloorDraw&) = delete;

    bool ok() const override { return program_ != 0; }

    // `view` is the camera of a flight floor (ignored by the static one).
    void Frame(const ViewDef& view) const override {
        glViewport(0, 0, kFrameWidth, kFrameHeight);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        if (cameraLocation_ >= 0) SetCameraUniform(cameraLocation_, view);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                              reinterpret_cast<const void*>(2 * sizeof(float)));
        if (across_) {
            const RowRange rows = RowsInView(view);
            glDrawElements(GL_TRIANGLES, rows.count, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(rows.first) * sizeof(uint32_t)));
        } else {
            glDrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, nullptr);
        }
        glDisableVertexAttribArray(1);
        glFinish();
    }

private:
    // The indices of the rows whose objects meet the view's visible box.
    struct RowRange {
        GLsizei first = 0;
        GLsizei count = 0;
    };
    RowRange RowsInView(const ViewDef& view) const {
        const BoundingBox<float>& visible = view.visibleBounds;
        const int64_t rows = (grid_.count + grid_.columns - 1) / grid_.columns;
        int64_t first = rows, last = -1;
        for (int64_t row = 0; row < rows; ++row) {
            const double y = static_cast<double>(row) * grid_.cell;
            if (y <= visible.max.y && y + grid_.Side() >= visible.min.y) {
                first = std::min(first, row);
                last = row;
            }
        }
        if (last < first) return {};
        const int64_t end = std::min(grid_.count, (last + 1) * grid_.columns);
        return {static_cast<GLsizei>(first * grid_.columns * 6), static_cast<GLsizei>((end - first * grid_.columns) * 6)};
    }

    static GLuint Link(bool camera) {
        return LinkProgram(camera ? kCameraColourVertex
                                  : "attribute vec2 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
                                    "void main() { v_color = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }",
                           kColourFragment, {"a_position", "a_color"});
    }

    Grid grid_;
    bool across_ = false;
    GLuint program_ = 0;
    GLint cameraLocation_ = -1;
    GLuint buffers_[2] = {};
    GLsizei indexCount_ = 0;
};

// The mixed scene: in each cell of the grid a rectangle, or (every tenth
// object) a text of three styled runs, or (every tenth from the fifth) one
// of four 128x96 pictures shrunk to the cell.
enum class MixedKind { Rectangle, Text, Picture };
MixedKind MixedKindOf(int64_t i) {
    return i % 10 == 0 ? MixedKind::Text : i % 10 == 5 ? MixedKind::Picture : MixedKind::Rectangle;
}

constexpr int32_t kPictureWidth = 128;
constexpr int32_t kPictureHeight = 96;
constexpr int kPictureFiles = 4;
const FontFaceId kBenchFace("DejaVu Sans", 0);

struct MixedScene {
    std::shared_ptr<Scene> scene;
    std::vector<TextEntityLocal*> texts;
    std::vector<ImageEntityLocal*> pictures;
};

MixedScene MakeMixedScene(Renderer& renderer, const Grid& grid, const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (int f = 0; f < kPictureFiles; ++f) {
        std::vector<uint8_t> pixels(size_t(kPictureWidth) * kPictureHeight * 4);
        for (int32_t y = 0; y < kPictureHeight; ++y) {
            for (int32_t x = 0; x < kPictureWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kPictureWidth + size_t(x)) * 4];
                p[0] = static_cast<uint8_t>(x * 2 + f * 60);
                p[1] = static_cast<uint8_t>(y * 2);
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
            plain.has[kStyleFamily] = plain.has[kStyleSize] = plain.has[kStyleColor] = true;
            CharacterStyleContainer large = plain;
            large.size = static_cast<float>(side * 0.5);
            large.color = 0xC03020FFu;
            CharacterStyleContainer underlined = plain;
            underlined.underline = true;
            underlined.has[kStyleUnderline] = true;
            Paragraph paragraph("Za", ParagraphStyle(), plain);
            paragraph.Insert(2, U"vr", large);
            paragraph.Insert(4, U"a", underlined);
            text->SetStyledText(Text({paragraph}, Text::kNoWidth), plain);
            text->SetPosition(grid.X(i) + side / 2.0, grid.Y(i) + side / 2.0, 0.0);
            text->SetDepth(static_cast<uint64_t>(i));
            mixed.texts.push_back(text);
        } else if (kind == MixedKind::Picture) {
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
    MixedFloor(Renderer& renderer, const MixedScene& mixed, const Grid& grid, const ViewDef& view) {
        colourProgram_ = LinkProgram(kCameraColourVertex, kColourFragment, {"a_position", "a_color"});
        glyphProgram_ = LinkProgram(kCameraTextureVertex, kGlyphFragment, {"a_position", "a_uv", "a_color"});
        pictureProgram_ = LinkProgram(kCameraTextureVertex, kPictureFragment, {"a_position", "a_uv", "a_color"});
        std::vector<float> colours;
        std::map<GLuint, std::vector<float>> glyphs, pictures;
        // Two triangles of the box, each corner with its texture coordinate
        // (when `uv` is given) and colour.
        const auto quad = [](std::vector<float>& out, const float (&box)[4], const float* uv, const float (&c)[4]) {
            const int corners[6][2] = {{0, 1}, {0, 3}, {2, 3}, {0, 1}, {2, 3}, {2, 1}};
            for (const auto& k : corners) {
                out.insert(out.end(), {box[k[0]], box[k[1]]});
                if (uv != nullptr) out.insert(out.end(), {uv[k[0]], uv[k[1]]});
                out.insert(out.end(), {c[0], c[1], c[2], c[3]});
            }
        };
        const auto premultiplied = [](uint32_t rgba, float (&c)[4]) {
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
                if (g.face < 0 || size_t(g.face) >= runs.faces.size()) continue;
                const AtlasCell cell = fonts.GetAtlasGlyph(runs.faces[size_t(g.face)], g.glyph, level);
                const auto [width, height] = fonts.GetAtlas().GetLevelTextureSize(level, cell.page);
                TextureObject* texture = renderer.FindTexture(fonts.GetAtlasTexture(level, cell.page));
                if (cell.width == 0 || cell.height == 0 || width <= 0 || height <= 0 || texture == nullptr) continue;
                const float k = g.scale / levelScale;
                const float x = float(at.x) + g.x, y = float(at.y) + g.y;
                const float box[4] = {x + k * float(cell.left), y - k * float(cell.top),
                                      x + k * float(cell.left + cell.width), y + k * float(cell.height - cell.top)};
                const float uv[4] = {float(cell.x) / float(width), float(cell.y) / float(height),
                                     float(cell.x + cell.width) / float(width),
                                     float(cell.y + cell.height) / float(height)};
                float c[4];
                premultiplied(g.color, c);
                quad(glyphs[texture->GetName()], box, uv, c);
            }
            for (const text::TextDecoration& line : runs.decorations) {
                float c[4];
                premultiplied(line.color, c);
                const float x = float(at.x) + line.x, y = float(at.y) + line.y;
                const float box[4] = {x, y - line.thickness, x + line.width, y};
                quad(colours, box, nullptr, c);
            }
        }
        const float opaque[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (ImageEntityLocal* image : mixed.pictures) {
            ImageModel* model = image->GetCurrentModel();
            const int32_t level = Renderer::WantedImageLevel(*image, *model, view);
            if (level < 0) continue;
            const BoundingBox<float> visible = Renderer::VisibleImageBox(*image, view);
            const Matrix4& m = image->GetImageTransform();
            const MipmapLevel& record = model->GetLevels()[size_t(level)];
            for (int32_t index = record.firstTile; index < record.firstTile + record.tileCount; ++index) {
                const MipmapTile& tile = model->GetTiles()[size_t(index)];
                Image* picture = model->GetTileImage(index);
                TextureObject* texture = picture != nullptr ? picture->GetTexture() : nullptr;
                if (!tile.region.Intersects(visible) || texture == nullptr) continue;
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
    ~MixedFloor() override {
        for (const Batch& batch : Batches()) glDeleteBuffers(1, &batch.buffer);
        for (GLuint program : {colourProgram_, glyphProgram_, pictureProgram_}) glDeleteProgram(program);
    }
    MixedFloor(const MixedFloor&) = delete;
    MixedFloor& operator=(const MixedFloor&) = delete;

    bool ok() const override { return colourProgram_ != 0 && glyphProgram_ != 0 && pictureProgram_ != 0; }

    void Frame(const ViewDef& view) const override {
        glViewport(0, 0, kFrameWidth, kFrameHeight);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glActiveTexture(GL_TEXTURE0);
        DrawAll(colourProgram_, {&colours_, 1}, false, view);
        DrawAll(glyphProgram_, glyphs_, true, view);
        DrawAll(pictureProgram_, pictures_, true, view);
        glFinish();
    }

private:
    struct Batch {
        GLuint texture = 0;
        GLuint buffer = 0;
        GLsizei vertices = 0;
    };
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
        SetCameraUniform(glGetUniformLocation(program, "u_camera"), view);
        if (textured) glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
        const GLsizei stride = static_cast<GLsizei>((textured ? 8 : 6) * sizeof(float));
        const GLuint attributes = textured ? 3 : 2;
        for (GLuint a = 0; a < attributes; ++a) glEnableVertexAttribArray(a);
        for (const Batch& batch : batches) {
            if (textured) glBindTexture(GL_TEXTURE_2D, batch.texture);
            glBindBuffer(GL_ARRAY_BUFFER, batch.buffer);
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
            if (textured) {
                glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
            }
            glVertexAttribPointer(textured ? 2 : 1, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>((textured ? 4 : 2) * sizeof(float)));
            glDrawArrays(GL_TRIANGLES, 0, batch.vertices);
        }
        for (GLuint a = 1; a < attributes; ++a) glDisableVertexAttribArray(a);
    }

    GLuint colourProgram_ = 0, glyphProgram_ = 0, pictureProgram_ = 0;
    Batch colours_;
    std::vector<Batch> glyphs_, pictures_;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Wall-clock milliseconds of the work, and the calling thread's CPU
// milliseconds appended to `cpuMs` (less disturbed by other processes on a
// busy machine; the thread that builds and submits a frame is the one
// measured, llvmpipe's rasterizing threads are not).
template <typename Work>
double TimeMs(const Work& work, std::vector<double>& cpuMs) {
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cpuMs.push_back(ThreadCpuMs() - cpuStart);
    return wall;
}

// Times the frames of the scene under the motion, each against the floor
// `makeFloor` makes once the scene has settled (under the view given).
void TimeFrames(benchmark::State& state, Renderer& renderer, const std::shared_ptr<Scene>& scene, Motion motion,
                const std::function<std::unique_ptr<Floor>(const ViewDef&)>& makeFloor) {
    const bool moving = motion != Motion::Static;
    ViewDef view = FrameView();
    int64_t frameNumber = 0;
    const auto frame = [&] {
        if (moving) view = FlightView(motion, frameNumber++);
        renderer.BeginFrame(kFrameWidth, kFrameHeight);
        renderer.RenderScene(scene, view);
        renderer.EndFrame();
        glFinish();
    };
    // The first frames draw the base levels and ask for the wanted ones in
    // the background; time only settled frames, once every level has arrived
    // (or after a minute); a flight flies its whole cycle settled once.
    const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int64_t settled = 0;
    do {
        frame();
        const bool complete = renderer.GetStats()->IsComplete() && GetJobSystem().GetPendingCount() == 0 &&
                              GetJobSystem().GetCompletedCount() == 0;
        settled = complete ? settled + 1 : 0;
    } while (settled < (moving ? 120 : 1) && std::chrono::steady_clock::now() < warmUpEnd);

    const std::unique_ptr<Floor> floorDraw = makeFloor(view);
    const Floor& floor = *floorDraw;
    if (!floor.ok()) {
        state.SkipWithError("the floor program did not link");
        return;
    }
    std::vector<double> frames, floors, frameCpu, floorCpu;
    int64_t draws = 0, movedReplays = 0;
    for (auto _ : state) {
        frames.push_back(TimeMs(frame, frameCpu));
        draws += Renderer::GetBackend()->GetCounters().drawElements;
        movedReplays += renderer.GetStats()->movedCameraReplays;
        floors.push_back(TimeMs([&] { floor.Frame(view); }, floorCpu));
    }
    const double frameMs = Median(frames);
    const double floorMs = Median(floors);
    state.counters["frame_ms"] = frameMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0.0 ? frameMs / floorMs : 0.0;
    const double frameCpuMs = Median(frameCpu), floorCpuMs = Median(floorCpu);
    state.counters["frame_cpu_ms"] = frameCpuMs;
    state.counters["floor_cpu_ms"] = floorCpuMs;
    state.counters["cpu_ratio"] = floorCpuMs > 0.0 ? frameCpuMs / floorCpuMs : 0.0;
    state.counters["draws"] = frames.empty() ? 0.0 : static_cast<double>(draws) / static_cast<double>(frames.size());
    // The share of the frames drawn again from the last one under the moved camera.
    state.counters["moved_replays"] =
        frames.empty() ? 0.0 : static_cast<double>(movedReplays) / static_cast<double>(frames.size());
    state.counters["visible"] = static_cast<double>(renderer.GetStats()->visibleEntities);
    state.counters["missing_levels"] = static_cast<double>(renderer.GetStats()->missingShapeLevels);
    state.SetLabel(LabelOf(motion));
}

void RunFrames(benchmark::State& state, const Grid& grid, Motion motion = Motion::Static) {
    RendererSession session;
    if (!session.ok) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    Renderer& renderer = session.renderer();
    std::shared_ptr<Scene> scene = MakeGridScene(renderer, grid);
    TimeFrames(state, renderer, scene, motion, [&](const ViewDef&) {
        return std::make_unique<FloorDraw>(grid, motion != Motion::Static, motion == Motion::Across);
    });
}

// The mixed scene drifting under the camera. Its pictures' levels go to a
// folder of its own, removed after the row.
void RunMixedFrames(benchmark::State& state, const Grid& grid) {
    platform::RegisterLinuxPlatform();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zavra-mixed-frames-" + std::to_string(getpid()));
    EngineInitParams params;
    params.rootPaths[1] = (folder / "resources").string();
    params.rootPaths[4] = (folder / "cache").string();
    std::filesystem::create_directories(params.rootPaths[1]);
    std::filesystem::create_directories(params.rootPaths[4]);
    GetFileSystem().Init(params);
    entities::RegisterEntityKinds();
    {
        RendererSession session;
        if (!session.ok) {
            state.SkipWithError("no headless OpenGL context");
        } else {
            Renderer& renderer = session.renderer();
            FontManager& fonts = renderer.GetRendererFontManager().GetFontManager();
            fonts.SetFontDirectory("/usr/share/fonts/truetype/dejavu/");
            fonts.SetFontSource("DejaVuSans.ttf", kBenchFace, "");
            MixedScene mixed = MakeMixedScene(renderer, grid, folder);
            TimeFrames(state, renderer, mixed.scene, Motion::Drift,
                       [&](const ViewDef& view) { return std::make_unique<MixedFloor>(renderer, mixed, grid, view); });
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_FrameCulled(benchmark::State& state) { RunFrames(state, Grid::Culled(state.range(0))); }
void BM_FrameVisible(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0))); }

// The camera zooming out, panning and zooming in every frame, every object in view.
void BM_FrameFlightZoomOut(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0)), Motion::ZoomOut); }
void BM_FrameFlightPan(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0)), Motion::Pan); }
void BM_FrameFlightZoomIn(benchmark::State& state) { RunFrames(state, Grid::Visible(state.range(0)), Motion::ZoomIn); }
// The camera panning down a canvas of kAcrossViews views of `count` objects each.
void BM_FrameFlightAcross(benchmark::State& state) {
    Grid grid = Grid::Visible(state.range(0));
    grid.count *= kAcrossViews;
    RunFrames(state, grid, Motion::Across);
}

// The camera drifting over rectangles, texts and pictures, every one in view.
void BM_FrameFlightMixed(benchmark::State& state) { RunMixedFrames(state, Grid::Visible(state.range(0))); }

BENCHMARK(BM_FrameCulled)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameVisible)->Arg(500)->Arg(5000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightZoomOut)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightPan)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightZoomIn)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightAcross)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FrameFlightMixed)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zavra::render::bench
