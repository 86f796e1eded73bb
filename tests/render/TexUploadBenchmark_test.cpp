// The texture-upload benchmark panel: its quad grid and source pixels read
// back from the GPU, the size sliders, the statistics formulas, real upload
// runs checked against the back end's own counters, and its GPU objects
// going with a collapsed window and with the renderer's back end.

#include "render/gui/TexUploadBenchmark.h"

#include "tests/render/GuiTestContext.h"

#include "foundation/platform/EventQueue.h"
#include "render/backend/TextureObject.h"
#include "render/backend/VertexBufferObject.h"

// Has to stand before the GL headers, as glext.h declares the buffer functions used below,
// glGetBufferSubData and glIsBuffer among them, only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zavra::render::test {
namespace tex_upload_benchmark_test {

// Side of the source image in texels. It is also the largest texture size the sliders reach, so a
// full-size upload carries the whole board.
constexpr int32_t kBoard = 512;

// The single-texel checkerboard, straight from its description.
std::vector<uint8_t> ExpectedBoard() {
    std::vector<uint8_t> board;
    board.reserve(kBoard * kBoard * 4);
    for (int32_t row = 0; row < kBoard; ++row) {
        for (int32_t column = 0; column < kBoard; ++column) {
            // The texel at row 0, column 0 is black and its neighbours to the right and below are
            // white. Alpha is 255 for both colours, so only the three colour channels alternate.
            const bool white = (row + column) % 2 == 1;
            board.insert(board.end(), {uint8_t(white ? 255 : 0), uint8_t(white ? 255 : 0), uint8_t(white ? 255 : 0), 255});
        }
    }
    return board;
}

// Reads a GL buffer object's whole store.
std::vector<uint8_t> ReadBuffer(GLenum target, GLint name, size_t bytes) {
    // The size must not exceed the buffer's store: GL rejects a longer read with an error and
    // leaves these bytes zero. The buffer stays bound to the target afterwards.
    std::vector<uint8_t> data(bytes);
    glBindBuffer(target, static_cast<GLuint>(name));
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data.data());
    return data;
}

std::vector<uint8_t> ReadTexture(TextureObject& texture) {
    std::vector<uint8_t> data(static_cast<size_t>(texture.GetWidth() * texture.GetHeight() * 4));
    texture.Bind();
    // Rows are packed without padding, which is the layout the width * height * 4 allocation above
    // assumes. The read goes to whatever is bound to GL_TEXTURE_2D, hence the Bind first.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    return data;
}

// The names of the quad buffers, taken from the bindings a draw of no
// indices leaves behind.
void QuadBufferNames(VertexBufferObject& quads, GLint& vertices, GLint& indices) {
    // The index count is zero, so nothing is rasterised, but the call still has to bind both
    // buffers. The two queries must follow directly, before anything else binds a buffer.
    quads.Draw(0, 0, 0, Primitive::Triangles);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &vertices);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &indices);
}

using BenchmarkTest = GuiRenderTest;

// Byte sizes follow from the layout: 64 quads of 4 vertices at 20 bytes make 5120, and 64 quads of
// 6 two-byte indices make 768. A vertex is four floats (x, y, u, v) followed by four colour bytes.
TEST_F(BenchmarkTest, QuadGridOnTheGpuIsEightByEightSquaresWithCornerColoursAndTextureCoordinates) {
    TexUploadBenchmark benchmark;
    benchmark.Show();
    VertexBufferObject* quads = benchmark.GetQuads();
    ASSERT_NE(quads, nullptr);
    EXPECT_EQ(quads->GetVertexBytes(), 5120);
    EXPECT_EQ(quads->GetIndexBytes(), 768);
    GLint vertexName = 0, indexName = 0;
    QuadBufferNames(*quads, vertexName, indexName);
    ASSERT_NE(vertexName, 0);
    ASSERT_NE(indexName, 0);
    const std::vector<uint8_t> vertexBytes = ReadBuffer(GL_ARRAY_BUFFER, vertexName, 5120);
    const std::vector<uint8_t> indexBytes = ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName, 768);

    // Corners in the order top left, top right, bottom right, bottom left.
    struct Corner {
        float dx, dy, u, v;
        uint8_t r, g, b, a;
    };
    // The v coordinate is 1 at the top edge and 0 at the bottom while y grows downwards, so
    // texture and screen run in opposite vertical directions.
    const Corner corners[4] = {{0, 0, 0, 1, 255, 0, 0, 255},
                               {100, 0, 1, 1, 0, 255, 0, 255},
                               {100, 100, 1, 0, 0, 0, 255, 255},
                               {0, 100, 0, 0, 255, 255, 255, 255}};
    // Two triangles, 0-3-1 and 1-3-2, share the diagonal from top right to bottom left. Each quad
    // adds its own base of quad * 4, so the last one, quad 63, uses indices 252 to 255.
    const uint16_t pattern[6] = {0, 3, 1, 1, 3, 2};
    for (int quad = 0; quad < 64; ++quad) {
        // Quads run along a row first, with 150 units from one left edge to the next, which leaves
        // a gap of 50 between squares. Quad 10 is column 2 of row 1, so its top left corner is at
        // (350, 200).
        const float left = 50.0f + 150.0f * static_cast<float>(quad % 8);
        const float top = 50.0f + 150.0f * static_cast<float>(quad / 8);
        for (int corner = 0; corner < 4; ++corner) {
            const uint8_t* v = vertexBytes.data() + (quad * 4 + corner) * 20;
            float xyuv[4];
            // Copied out instead of cast, since the bytes come from a plain uint8_t buffer. The
            // coordinates are small whole numbers that a float holds exactly, so comparing them
            // with EXPECT_EQ is sound.
            std::memcpy(xyuv, v, sizeof xyuv);
            const Corner& c = corners[corner];
            EXPECT_EQ(xyuv[0], left + c.dx) << "quad " << quad << " corner " << corner;
            EXPECT_EQ(xyuv[1], top + c.dy) << "quad " << quad << " corner " << corner;
            EXPECT_EQ(xyuv[2], c.u);
            EXPECT_EQ(xyuv[3], c.v);
            EXPECT_EQ((RGBA{v[16], v[17], v[18], v[19]}), (RGBA{c.r, c.g, c.b, c.a})) << "quad " << quad;
        }
        for (int k = 0; k < 6; ++k) {
            uint16_t index = 0;
            std::memcpy(&index, indexBytes.data() + (quad * 6 + k) * 2, 2);
            EXPECT_EQ(index, quad * 4 + pattern[k]) << "quad " << quad << " index " << k;
        }
    }
}

TEST_F(BenchmarkTest, SourcePixelsAreTheSingleTexelCheckerboardAndAFullSizeRunUploadsThemWhole) {
    TexUploadBenchmark benchmark;
    benchmark.Show();
    const std::vector<uint8_t> board = ExpectedBoard();
    ASSERT_EQ(benchmark.GetPixels().size(), size_t{1} << 20);
    EXPECT_TRUE(benchmark.GetPixels() == board);

    // Steps 2 and 2 select a 512 texture and a 512 upload, so one region covers each texture. That
    // makes the read-back comparable with the source board byte for byte.
    benchmark.SetSizes(2, 2);
    benchmark.SetTextureCount(2);
    for (int i = 0; i < 2; ++i) {
        TextureObject* texture = benchmark.GetTexture(i);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), kBoard);
        EXPECT_EQ(texture->GetHeight(), kBoard);
    }
    // RunStep is called directly within a GUI frame, so this works on a panel that was shown but
    // never opened and whose run flag the test leaves alone.
    Frame([&] { benchmark.RunStep(); });
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(ReadTexture(*benchmark.GetTexture(i)) == board) << "texture " << i;
}

TEST_F(BenchmarkTest, SliderPositionsGiveTextureAndUploadSizes) {
    struct Case {
        int32_t textureStep, uploadStep;
        int32_t textureSize, uploadSize;
    };
    // A size is 128 shifted left by its step, with steps held to 0..2 and the upload then capped
    // at the texture. For {0, 2} the upload step alone would give 512, and the cap brings it down
    // to 128.
    const Case cases[] = {
        {0, 0, 128, 128}, {1, 0, 256, 128}, {1, 1, 256, 256}, {2, 0, 512, 128}, {2, 1, 512, 256},
        {2, 2, 512, 512},
        {0, 2, 128, 128},   // the upload never outgrows the texture
        {1, 2, 256, 256},   //
        {3, 3, 512, 512},   // past the slider's end
        {-1, -1, 128, 128}, //
    };
    TexUploadBenchmark benchmark;
    for (const Case& c : cases) {
        benchmark.SetSizes(c.textureStep, c.uploadStep);
        EXPECT_EQ(benchmark.GetTextureSize(), c.textureSize) << c.textureStep << "/" << c.uploadStep;
        EXPECT_EQ(benchmark.GetUploadSize(), c.uploadSize) << c.textureStep << "/" << c.uploadStep;
    }
    // The texture count is held to 1..32: zero and negative requests give 1, and 33 gives 32.
    const int32_t counts[][2] = {{0, 1}, {1, 1}, {17, 17}, {32, 32}, {33, 32}, {-4, 1}};
    for (const auto& count : counts) {
        benchmark.SetTextureCount(count[0]);
        EXPECT_EQ(benchmark.GetTextureCount(), count[1]) << count[0];
    }
}

// Uses no fixture, because the formulas are plain arithmetic on the struct and need no GL context
// or GUI.
TEST(BenchmarkStatistics, AverageAndBandwidthByHand) {
    struct Case {
        int32_t count, bytes;
        float totalMs;
        float averageMs, megabytesPerSecond;
    };
    // The average is total time over upload count; bandwidth is in units of 1 << 20 bytes per
    // second. For 196608 bytes in 1.5 ms that is 0.1875 / 0.0015 = 125. The all-zero row demands a
    // plain 0 from both formulas, since a NaN from 0 / 0 would fail the comparison.
    const Case cases[] = {
        {4, 1 << 20, 2.0f, 0.5f, 500.0f},         // 1 MiB in 2 ms
        {16, 4 << 20, 8.0f, 0.5f, 500.0f},        // 4 MiB in 8 ms
        {1, 65536, 0.25f, 0.25f, 250.0f},         // 64 KiB in a quarter millisecond
        {3, 196608, 1.5f, 0.5f, 125.0f},          // 192 KiB in 1.5 ms
        {32, 32 << 20, 1000.0f, 31.25f, 32.0f},   // 32 MiB in a second
        {0, 0, 0.0f, 0.0f, 0.0f},                 // nothing measured yet
    };
    for (const Case& c : cases) {
        TexUploadBenchmark::Statistics s;
        s.uploadCount = c.count;
        s.uploadBytes = c.bytes;
        s.totalMs = c.totalMs;
        EXPECT_FLOAT_EQ(s.AverageMs(), c.averageMs) << c.count << " uploads";
        EXPECT_FLOAT_EQ(s.BandwidthMBps(), c.megabytesPerSecond) << c.count << " uploads";
    }
}

TEST_F(BenchmarkTest, RunsUploadEveryRegionOfEveryChosenTextureAndCountAsTheBackEndDoes) {
    struct Case {
        int32_t textureStep, uploadStep, textures;
    };
    const Case cases[] = {{2, 0, 3}, {1, 1, 1}, {0, 0, 32}, {2, 1, 5}, {2, 2, 2}};
    // One panel serves all the cases, so sizes and counts change between runs without another
    // Show. The expected figures are those of a single case, which means each run has to start its
    // statistics afresh.
    TexUploadBenchmark benchmark;
    benchmark.Show();
    for (const Case& c : cases) {
        benchmark.SetSizes(c.textureStep, c.uploadStep);
        benchmark.SetTextureCount(c.textures);
        const int32_t textureSize = 128 << c.textureStep;
        const int32_t uploadSize = 128 << c.uploadStep;
        // Regions along one side. For {2, 1, 5} it is 512 / 256 = 2, so 4 regions in each of 5
        // textures give 20 uploads and 5 * 512 * 512 * 4 = 5242880 bytes.
        const int32_t perSide = textureSize / uploadSize;
        BackendCounters counters;
        Frame([&] {
            // Counters are cleared right before the step and copied right after it, inside the
            // frame, so that drawing the GUI itself does for the frame does not end up in the
            // figures.
            Renderer::GetBackend()->GetCounters() = BackendCounters();
            benchmark.RunStep();
            counters = Renderer::GetBackend()->GetCounters();
        });
        const TexUploadBenchmark::Statistics& s = benchmark.GetLiveStatistics();
        const std::string label = std::to_string(textureSize) + "/" + std::to_string(uploadSize) + " x" +
                                  std::to_string(c.textures);
        EXPECT_EQ(s.uploadCount, c.textures * perSide * perSide) << label;
        EXPECT_EQ(s.uploadBytes, c.textures * textureSize * textureSize * 4) << label;
        EXPECT_EQ(counters.textureUploads, s.uploadCount) << label;
        EXPECT_EQ(counters.textureUploadBytes, s.uploadBytes) << label;
        // One draw of two triangles per texture before the uploads.
        EXPECT_EQ(counters.drawElements, c.textures) << label;
        EXPECT_EQ(counters.triangles, 2 * c.textures) << label;
        // Durations vary from machine to machine, so only their relations are checked: the
        // shortest is at most the longest, the longest at most the total, and the total at least
        // the count times the shortest.
        EXPECT_GE(s.minMs, 0.0f) << label;
        EXPECT_LE(s.minMs, s.maxMs) << label;
        EXPECT_LE(s.maxMs, s.totalMs) << label;
        EXPECT_GE(s.totalMs, s.minMs * static_cast<float>(s.uploadCount)) << label;
    }
}

TEST_F(BenchmarkTest, TheWindowShowsTheLiveFiguresOnEveryTenthDraw) {
    TexUploadBenchmark benchmark;
    benchmark.Open();
    benchmark.run = true;
    // A 256 texture in 128 regions takes 4 uploads, so two textures give the 8 expected of each
    // frame.
    benchmark.SetSizes(1, 0);
    benchmark.SetTextureCount(2);
    for (int frame = 1; frame <= 10; ++frame) {
        Frame();
        EXPECT_EQ(benchmark.GetLiveStatistics().uploadCount, 8) << "frame " << frame;
        EXPECT_EQ(benchmark.GetDisplayedStatistics().uploadCount, 0) << "frame " << frame;
    }
    // The displayed figures stay at zero through ten draws and change on the eleventh. With run
    // switched off by then, this also shows that the refresh does not depend on the run flag being
    // set during that draw.
    benchmark.run = false;
    Frame();
    EXPECT_EQ(benchmark.GetDisplayedStatistics().uploadCount, 8);
    EXPECT_EQ(benchmark.GetDisplayedStatistics().uploadBytes, 2 * 256 * 256 * 4);
}

// Runs its function in every GUI frame; registered ahead of the benchmark,
// it steers the benchmark's next window.
class SteeringPanel final : public gui::UI {
public:
    void Draw() override {
        // Calling an empty std::function throws, and the panel is drawn at least once before a
        // test gives it something to do.
        if (onDraw) onDraw();
    }
    std::function<void()> onDraw;
};

TEST_F(BenchmarkTest, CollapsingOrClosingTheWindowFreesEveryTextureAndTheQuadsAndOpeningMakesThemAgain) {
    struct Case {
        const char* how;
        bool collapse;
    };
    const Case cases[] = {{"collapsed", true}, {"closed", false}};
    for (const Case& c : cases) {
        SteeringPanel steering;
        // Opened before the benchmark so that it is drawn first. ImGui applies a SetNextWindow
        // call to the next Begin, which must be the benchmark's.
        steering.Open();
        TexUploadBenchmark benchmark;
        benchmark.Open();
        // The count limits what a run uses, not what exists: the loop below still expects all
        // kMaxTextures textures.
        benchmark.SetTextureCount(3);  // fewer than were made
        Frame();
        // Names are noted while the objects live, because after the release the accessors return
        // null and only GL can tell whether the names are still in use.
        std::vector<GLuint> textureNames;
        for (int i = 0; i < TexUploadBenchmark::kMaxTextures; ++i) {
            ASSERT_NE(benchmark.GetTexture(i), nullptr) << c.how;
            textureNames.push_back(benchmark.GetTexture(i)->GetName());
        }
        GLint vertexName = 0, indexName = 0;
        QuadBufferNames(*benchmark.GetQuads(), vertexName, indexName);

        if (c.collapse) {
            steering.onDraw = [] { ImGui::SetNextWindowCollapsed(true, ImGuiCond_Always); };
            Frame();
        } else {
            // What the window's close button does within the panel's Begin.
            benchmark.visible = false;
            // Draw is called by hand so that the panel certainly runs once with visible already
            // false, whatever the GUI does with hidden panels.
            Frame([&] { benchmark.Draw(); });
        }
        for (GLuint name : textureNames) EXPECT_FALSE(glIsTexture(name)) << c.how << " texture " << name;
        EXPECT_FALSE(glIsBuffer(static_cast<GLuint>(vertexName))) << c.how;
        EXPECT_FALSE(glIsBuffer(static_cast<GLuint>(indexName))) << c.how;
        for (int i = 0; i < TexUploadBenchmark::kMaxTextures; ++i) EXPECT_EQ(benchmark.GetTexture(i), nullptr);
        EXPECT_EQ(benchmark.GetQuads(), nullptr);

        // Back again: the run has its objects before it draws or uploads.
        steering.onDraw = [] { ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always); };
        // ImGui remembers the collapsed state by window name, so opening alone would not unfold
        // it; the steering call above does that in the coming frame.
        benchmark.Open();
        benchmark.run = true;
        Frame();
        ASSERT_NE(benchmark.GetQuads(), nullptr) << c.how;
        EXPECT_NE(benchmark.GetTexture(31), nullptr) << c.how;
        // The count of 3 outlives the release of the objects. No sizes were set here, so 16
        // regions per texture come from the defaults: 4 per side, which within the 128 to 512
        // range can only be 512 over 128.
        EXPECT_EQ(benchmark.GetLiveStatistics().uploadCount, 3 * 16) << c.how;
    }
}

TEST_F(BenchmarkTest, TheRendererPanelOwnsTheBenchmarkAndItsObjectsGoWithTheBackEnd) {
    Renderer& renderer = *Renderer::Get();
    TexUploadBenchmark& benchmark = renderer.GetUI().GetBenchmark();
    benchmark.Open();
    EXPECT_TRUE(gui::IsRegistered(&benchmark));
    // No frame has run since Open, so opening itself has to make the textures.
    ASSERT_NE(benchmark.GetTexture(0), nullptr);
    const GLuint firstName = benchmark.GetTexture(0)->GetName();

    // GUI resources are released before the renderer unloads, and the rebuild below goes the other
    // way round, renderer first. The benchmark object lives on through both, so the reference
    // stays valid while its GL objects are gone.
    gui::ReleaseResources();
    renderer.Unload();
    EXPECT_FALSE(glIsTexture(firstName));
    EXPECT_EQ(benchmark.GetTexture(0), nullptr);
    EXPECT_EQ(benchmark.GetShader(), nullptr);

    // A new back end: the open panel makes new objects and runs on them.
    renderer.Init();
    gui::CreateResources();
    benchmark.run = true;
    benchmark.SetSizes(0, 0);
    // At step 0 a texture is a single 128 region, so four textures mean four uploads, while all 32
    // textures are still made.
    benchmark.SetTextureCount(4);
    Frame();
    EXPECT_EQ(benchmark.GetLiveStatistics().uploadCount, 4);
    EXPECT_NE(benchmark.GetTexture(31), nullptr);
}

class RendererPanelTest : public GuiRenderTest {
protected:
    // Clicks, as a user would, the item the window drew last in the latest
    // frame, a few points inside its left end: the pointer rests on it for a
    // frame, goes down, comes up.
    void ClickLastItem(const char* window) {
        // Finds nothing until the window has been drawn once. A failed assertion here leaves only
        // this helper, not the calling test.
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        ASSERT_NE(w, nullptr) << window;
        const auto x = static_cast<int32_t>(w->DC.CursorStartPos.x + 4.0f);
        // Halfway down the last line laid out. The position is taken once, before the clicks, so
        // all three frames use the same point even if the click changes the layout.
        const auto y = static_cast<int32_t>(w->DC.CursorPosPrevLine.y + w->DC.PrevLineSize.y * 0.5f);
        // ImGui needs to see the pointer hovering before the press, and its buttons act on release
        // by default, so each state gets a frame of its own.
        for (int32_t buttons : {0, 1, 0}) {
            platform::SetMouseState(buttons, x, y);
            Frame();
        }
        // Moves the pointer away, so later frames do not find it resting on the item.
        platform::SetMouseState(0, 0, 0);
    }
};

TEST_F(RendererPanelTest, TheBenchmarksSectionsButtonOpensTheBenchmarkWindow) {
    // Large enough for the whole panel, which is placed at (10, 10) with a size of 500 by 680 and
    // so ends at (510, 690). Its last item stays within reach of the pointer.
    UseTarget(600, 700);
    Renderer& renderer = *Renderer::Get();
    renderer.GetUI().Open();
    TexUploadBenchmark& benchmark = renderer.GetUI().GetBenchmark();
    Frame([] {
        ImGui::SetWindowPos("Renderer", ImVec2(10, 10));
        ImGui::SetWindowSize("Renderer", ImVec2(500, 680));
    });
    // Lays the panel out at its new place and size, so that ClickLastItem reads cursor positions
    // that match what is on screen.
    Frame();
    EXPECT_FALSE(benchmark.visible);
    EXPECT_EQ(benchmark.GetTexture(0), nullptr);
    // The "Benchmarks" header is the panel's last item, and once it is open
    // the "Texture uploads" button is.
    ClickLastItem("Renderer");
    // The first click only unfolds the header. That makes the button the last item, which the
    // second call then finds by the same rule.
    EXPECT_FALSE(benchmark.visible);
    ClickLastItem("Renderer");
    EXPECT_TRUE(benchmark.visible);
    EXPECT_TRUE(gui::IsRegistered(&benchmark));
    EXPECT_NE(benchmark.GetTexture(0), nullptr);
}

}  // namespace tex_upload_benchmark_test
}  // namespace zavra::render::test
