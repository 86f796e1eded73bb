/*
 * Gives render tests an offscreen OpenGL target to draw into and read back. One headless window is
 * made on first use and shared by the whole process, while each test gets its own backend from
 * SetUp, which has to succeed before the drawing and reading helpers are used. DrawRect builds a
 * quad in the vertex format of the chosen program, and ReadTarget returns the pixels top row
 * first, matching the coordinates of PixelSpace.
 */
#include "GLTestContext.h"

#include "foundation/Log.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/backend/MeshData.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/VertexBufferObject.h"

// Has to come before the GL headers: glext.h declares its functions, such as glBindFramebuffer
// used below, only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

namespace zavra::render::test {
namespace {

// Hands out the slot itself, so ReleaseSharedContext can look for a window without creating one.
std::unique_ptr<platform::HeadlessWindow>& SharedWindowSlot() {
    static std::unique_ptr<platform::HeadlessWindow> window;
    return window;
}

platform::HeadlessWindow* SharedWindow() {
    auto& window = SharedWindowSlot();
    // A failed creation leaves the slot empty, so the next call tries again. Making the context
    // current is left to the caller.
    if (!window) window = platform::HeadlessWindow::Create(kTargetSize, kTargetSize);
    return window.get();
}

}  // namespace

// Only lets go of the context. The window stays in its slot, and the next SetUp makes it current
// again.
void ReleaseSharedContext() {
    if (auto& window = SharedWindowSlot()) window->ReleaseCurrent();
}

// Returns false if there is no window, if its context cannot be made current, or if the size it
// reports afterwards is not the one asked for.
bool ResizeSharedTarget(int32_t width, int32_t height) {
    platform::HeadlessWindow* window = SharedWindow();
    if (window == nullptr || !window->MakeCurrent()) return false;
    window->Resize(width, height);
    int32_t w = 0, h = 0;
    window->GetFramebufferSize(w, h);
    // The framebuffer is asked for after the resize, so the binding does not rely on a name read
    // before it.
    glBindFramebuffer(GL_FRAMEBUFFER, window->GetFramebuffer());
    glViewport(0, 0, width, height);
    return w == width && h == height;
}

std::ostream& operator<<(std::ostream& out, const RGBA& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// Gives the bytes expected in a target that holds premultiplied colour. (1, 0.5, 0, 0.5) becomes
// (128, 64, 0, 128), as 127.5 rounds up. Clamping follows the multiplication, so a red of 2 at
// alpha 0.5 still gives 255.
RGBA Premultiplied(double r, double g, double b, double a) {
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {byte(r * a), byte(g * a), byte(b * a), byte(a)};
}

// The largest gap in one channel, so a test can allow for rounding with a single tolerance.
int MaxDifference(const RGBA& x, const RGBA& y) {
    return std::max({std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b), std::abs(x.a - y.a)});
}

void GLTest::SetUp() {
    platform::HeadlessWindow* window = SharedWindow();
    ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
    // The context must be current before the backend is created and initialised. A failed
    // assertion leaves SetUp here with no backend, the case TearDown checks for.
    ASSERT_TRUE(window->MakeCurrent());
    backend = RenderBackendGL21::Create();
    backend->Init();
    glViewport(0, 0, kTargetSize, kTargetSize);
    ClearTarget(0, 0, 0, 0);
}

void GLTest::TearDown() {
    if (backend) {
        backend->BindDefaultFramebuffer();
        backend->UnbindShader();
        backend.reset();
    }
}

void GLTest::ClearTarget(float r, float g, float b, float a) {
    // glClear obeys the write masks and the scissor test, so state left by an earlier draw could
    // keep old pixels. All of it is opened up first.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(r, g, b, a);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Pixel (x, y) ends up at y * width + x with y counted from the top. For a height of 4, output row
// 0 is taken from row 3 of the bytes.
std::vector<RGBA> GLTest::ReadTarget(int32_t width, int32_t height) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width * height * 4));
    backend->ReadPixels({0, 0, width, height}, bytes.data(), ReadFormat::RGBA);
    std::vector<RGBA> pixels(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y) {
        // Rows arrive bottom row first.
        const uint8_t* row = bytes.data() + static_cast<size_t>((height - 1 - y) * width * 4);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + x * 4;
            pixels[static_cast<size_t>(y * width + x)] = {p[0], p[1], p[2], p[3]};
        }
    }
    return pixels;
}

Matrix4f GLTest::PixelSpace(int32_t width, int32_t height) {
    Matrix4 m;
    // Bottom is height and top is 0, which makes y grow downwards. On a 100 by 50 target (0, 0)
    // maps to (-1, 1) and (100, 50) to (1, -1).
    m.SetOrtho(0, width, height, 0, -1, 1);
    return m.ToFloat();
}

// Builds a new shader on every call, and the caller destroys it, as DrawRect does. A failed build
// is reported with its log but does not end the test, because a fatal assertion needs a function
// that returns void.
ShaderObject* GLTest::Program(int32_t programId) {
    const ShaderProgramDef& row = backend->GetShaderTable()[programId];
    ShaderObject* shader = backend->CreateShader(row.name, row.layout, row.vertexSource, row.fragmentSource);
    EXPECT_TRUE(shader->IsValid()) << row.name << ":\n" << shader->GetLog();
    return shader;
}

// Blending for premultiplied colour: source + target * (1 - source alpha). The source is not
// multiplied by alpha again, so it pairs with Premultiplied.
RenderState GLTest::Blended() {
    RenderState state;
    state.blend = true;
    state.srcFactor = BlendFactor::One;
    state.dstFactor = BlendFactor::OneMinusSrcAlpha;
    return state;
}

void GLTest::DrawRect(int32_t programId, const void* uniforms, float x0, float y0, float x1, float y1) {
    DrawRect(programId, uniforms, x0, y0, x1, y1, Blended());
}

// The uniforms must be the record that belongs to this program. Each corner holds x, y and then
// texture coordinates, with (0, 0) at (x0, y0).
void GLTest::DrawRect(int32_t programId, const void* uniforms, float x0, float y0, float x1, float y1,
                      const RenderState& state) {
    const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> vertices;
    int32_t kind = kVertexKindP;
    // Adds the raw bytes of a vertex, so one buffer can serve vertex structs of different sizes.
    auto append = [&vertices](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        vertices.insert(vertices.end(), bytes, bytes + size);
    };
    for (const auto& c : corners) {
        // The kind and the struct have to change together, as the kind tells the buffer how to
        // read these bytes. Vertex colours are full white, and programs without a case here get
        // positions only.
        switch (programId) {
            case ProgramId::Canvas: {
                kind = kVertexKindPC;
                const VertexPC v{c[0], c[1], 0.0f, 255, 255, 255, 255};
                append(&v, sizeof v);
                break;
            }
            case ProgramId::Image:
            case ProgramId::ImageCX:
            case ProgramId::FullscreenTexture: {
                kind = kVertexKindPT;
                const VertexPT v{c[0], c[1], c[2], c[3]};
                append(&v, sizeof v);
                break;
            }
            case ProgramId::Gui:
            case ProgramId::TextSampler: {
                kind = kVertexKindPTC;
                const VertexPTC v{c[0], c[1], c[2], c[3], 255, 255, 255, 255};
                append(&v, sizeof v);
                break;
            }
            default: {
                const VertexP v{c[0], c[1]};
                append(&v, sizeof v);
                break;
            }
        }
    }
    ShaderObject* shader = Program(programId);
    VertexBufferObject* buffer = backend->CreateVertexBuffer(kind);
    // Sizes are in bytes, not vertices or indices, and storage is allocated before it is filled.
    buffer->AllocateVertices(static_cast<int32_t>(vertices.size()), false);
    buffer->AllocateIndices(sizeof indices);
    buffer->UpdateVertices(0, static_cast<int32_t>(vertices.size()), vertices.data());
    buffer->UpdateIndices(0, sizeof indices, indices);
    backend->SetRenderState(state);
    shader->Bind();
    shader->SetUniforms(uniforms);
    buffer->Draw(0, 0, 6, Primitive::Triangles);
    backend->DestroyVertexBuffer(buffer);
    backend->DestroyShader(shader);
}

size_t CountMessages(const zavra::test::MessageCapture& log, const std::string& fragment) {
    size_t count = 0;
    // Counts messages, not matches: a message that contains the fragment twice adds one.
    for (const auto& m : log.messages()) count += m.text.find(fragment) != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace zavra::render::test
