// The OpenGL back end against the driver's own state: what each operation
// leaves in OpenGL is read back with glGet* and compared with the intended
// state.

#include "GLTestContext.h"

#include "render/backend/MeshData.h"
#include "render/backend/RenderTarget.h"
#include "render/backend/RenderTargetGL.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/StreamingBuffer.h"
#include "render/backend/TextureObject.h"
#include "render/backend/VertexBufferObject.h"

// Has to stand above the OpenGL headers: glext.h declares its function prototypes only if this is
// defined when it is read.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cstring>

namespace zavra::render::test {
namespace render_backend_gl_test {

using RenderBackendGLTest = GLTest;

// Starts at 0 because OpenGL leaves the variable untouched when it rejects the name.
GLint GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// For names such as the viewport and the scissor box, for which OpenGL writes four values; GetInt
// has room for just one.
std::array<GLint, 4> GetInt4(GLenum name) {
    std::array<GLint, 4> value{};
    glGetIntegerv(name, value.data());
    return value;
}

TEST_F(RenderBackendGLTest, InitReadsTheDriverAndTheBoundFramebuffer) {
    EXPECT_GE(backend->GetCaps()->maxTextureSize, 1024);
    // The headless window's framebuffer object was bound at Init.
    EXPECT_NE(backend->GetDefaultFramebuffer()->framebuffer, 0);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // Searching for the bare name finds the extension under whichever vendor prefix the driver
    // lists it.
    EXPECT_EQ(backend->GetDefaultFramebuffer()->packedDepthStencil,
              std::strstr(extensions, "packed_depth_stencil") != nullptr);
    EXPECT_EQ(backend->GetBackendType(), 1);
}

// The back end takes y from the top, OpenGL from the bottom: 600 - 20 - 50 = 530 is the lower edge
// of the rectangle. Width, height and x pass through unchanged.
TEST_F(RenderBackendGLTest, ViewportAndScissorAreFlippedToBottomLeftOrigin) {
    backend->SetViewport({10, 20, 100, 50}, 800, 600);
    EXPECT_EQ(GetInt4(GL_VIEWPORT), (std::array<GLint, 4>{10, 530, 100, 50}));
    backend->SetScissor(10, 20, 100, 50, 800, 600);
    EXPECT_EQ(GetInt4(GL_SCISSOR_BOX), (std::array<GLint, 4>{10, 530, 100, 50}));
}

// What the driver should report after one SetRenderState. The blend factors are compared only with
// blending on, and the stencil values only with the stencil test on, so rows with either one off
// hold plain zeros there.
struct StateExpectation {
    bool blend;
    GLint blendSrc, blendDst;
    bool stencilTest;
    GLint stencilFunc, stencilRef;
    GLint stencilPass;  // GL_STENCIL_PASS_DEPTH_PASS is not set by a mask pass; check the fail op
    GLint stencilFail;
    bool colorWrites;
    bool depthWrites;
    bool scissor;
};

struct StateCase {
    const char* what;
    RenderState state;
    StateExpectation expected;
};

// The rows run one after another on the same back end, so each also has to undo what the row
// before it set. The row after the mask pass, for instance, expects colour and depth writes to be
// on again.
TEST_F(RenderBackendGLTest, RenderStateReachesTheDriver) {
    auto state = [](bool blend, uint32_t src, uint32_t dst, uint32_t write, uint32_t func, uint32_t ref,
                    bool scissor) { return RenderState{blend, src, dst, write, func, ref, scissor}; };
    // The state uses its own codes, not OpenGL's. In these rows source factor 0 is GL_ONE and 1 is
    // GL_SRC_ALPHA, destination 2 is GL_ONE_MINUS_SRC_ALPHA and 3 is GL_ZERO. A mask pass uses
    // GL_NEVER with GL_REPLACE on failure: each fragment fails the test, so nothing is drawn, but
    // the failure writes the reference value. When a test is given as well, its function,
    // reference and keep operations win, while colour and depth writes stay off.
    const StateCase cases[] = {
        {"premultiplied blending", state(true, 0, 2, 0, 0, 0, false),
         {true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, false, 0, 0, 0, 0, true, true, false}},
        {"straight-alpha factors", state(true, 1, 3, 0, 0, 0, true),
         {true, GL_SRC_ALPHA, GL_ZERO, false, 0, 0, 0, 0, true, true, true}},
        {"mask pass writes 3 and nothing else", state(false, 0, 0, 3, 0, 0, false),
         {false, 0, 0, true, GL_NEVER, 3, 0, GL_REPLACE, false, false, false}},
        {"stencil test equal 2", state(true, 0, 2, 0, 5, 2, false),
         {true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true, GL_EQUAL, 2, GL_KEEP, GL_KEEP, true, true, false}},
        {"unknown test code acts as always", state(false, 0, 0, 0, 9, 1, false),
         {false, 0, 0, true, GL_ALWAYS, 1, GL_KEEP, GL_KEEP, true, true, false}},
        {"write and test: the test replaces the function, the masks stay", state(false, 0, 0, 4, 8, 1, false),
         {false, 0, 0, true, GL_NOTEQUAL, 1, GL_KEEP, GL_KEEP, false, false, false}},
    };
    // Taken as a base, since setting up the fixture may already have changed state. Each call must
    // then add exactly one.
    int32_t changes = backend->GetCounters().stateChanges;
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        backend->SetRenderState(c.state);
        EXPECT_EQ(backend->GetCounters().stateChanges, ++changes);
        const StateExpectation& e = c.expected;
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, e.blend);
        // With blending off the factors have no effect, and the driver may still hold those of an
        // earlier row.
        if (e.blend) {
            EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), e.blendSrc);
            EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), e.blendDst);
        }
        EXPECT_EQ(glIsEnabled(GL_STENCIL_TEST) == GL_TRUE, e.stencilTest);
        if (e.stencilTest) {
            EXPECT_EQ(GetInt(GL_STENCIL_FUNC), e.stencilFunc);
            EXPECT_EQ(GetInt(GL_STENCIL_REF), e.stencilRef);
            EXPECT_EQ(GetInt(GL_STENCIL_FAIL), e.stencilFail);
        }
        GLboolean colorMask[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        // Red and alpha stand for the four channels here; the check after the loop looks at each
        // of them.
        EXPECT_EQ(colorMask[0] == GL_TRUE, e.colorWrites);
        EXPECT_EQ(colorMask[3] == GL_TRUE, e.colorWrites);
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(depthMask == GL_TRUE, e.depthWrites);
        EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, e.scissor);
    }
    // A plain state after a mask pass restores the masks and drops the test.
    backend->SetRenderState(RenderState{});
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_TRUE(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

// The mask pass writes 1 into the stencil over the left 32 of 64 columns, then a red rectangle
// over the whole target is drawn with the test on. Where red appears shows which side the function
// lets through.
TEST_F(RenderBackendGLTest, StencilMaskThenTestLimitsDrawingToTheMask) {
    struct Case {
        const char* what;
        uint32_t func;
        RGBA insideMask;
        RGBA outsideMask;
    };
    const RGBA red{255, 0, 0, 255};
    const Case cases[] = {
        {"equal draws inside", StencilFunc::Equal, red, {}},
        {"not equal draws outside", StencilFunc::NotEqual, {}, red},
        {"never draws nowhere", StencilFunc::Never, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTarget(0, 0, 0, 0);
        TextCanvasUniforms u;
        const Matrix4f space = PixelSpace();
        std::copy(space.begin(), space.end(), u.mvp);
        // White, so that any colour let through by the mask pass would show against the cleared
        // target.
        const float white[4] = {1, 1, 1, 1};
        std::copy(std::begin(white), std::end(white), u.color);
        // Mask pass over the left half: the stencil takes 1, colour untouched.
        RenderState mask;
        mask.stencilWrite = 1;
        DrawRect(ProgramId::TextCanvas, &u, 0, 0, 32, 64, mask);
        EXPECT_EQ(PixelAt(ReadTarget(), 10, 10), RGBA{}) << "a mask pass draws no colour";

        const float redColor[4] = {1, 0, 0, 1};
        std::copy(std::begin(redColor), std::end(redColor), u.color);
        RenderState test = Blended();
        // Set on top of the blended state. The write value stays at its default here; setting it
        // too would turn colour writes off and hide the red rectangle.
        test.stencilFunc = c.func;
        test.stencilRef = 1;
        DrawRect(ProgramId::TextCanvas, &u, 0, 0, 64, 64, test);
        const auto pixels = ReadTarget();
        EXPECT_EQ(PixelAt(pixels, 10, 30), c.insideMask);
        // Columns 31 and 32 are the two on either side of the mask's edge. Their centres, 31.5 and
        // 32.5, fall clearly inside and outside it, so an error of one pixel would be noticed.
        EXPECT_EQ(PixelAt(pixels, 31, 30), c.insideMask);
        EXPECT_EQ(PixelAt(pixels, 32, 30), c.outsideMask);
        EXPECT_EQ(PixelAt(pixels, 60, 30), c.outsideMask);
    }
}

TEST_F(RenderBackendGLTest, ClearTouchesOnlyTheFlaggedBuffers) {
    // Reads from the framebuffer bound at the time. An alignment of 1 fits the single byte that is
    // read.
    auto stencilAt = [](int x, int y) {
        GLubyte value = 0;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
        return static_cast<int>(value);
    };
    // Leaves red and stencil 7 in the buffers, but blue and 2 as the values for the next clear. A
    // buffer that was cleared can thus be told from one that was left alone. It has to run before
    // each case, because the case before it changed the contents.
    auto fill = [&] {
        ClearTarget(1, 0, 0, 1);
        glClearStencil(7);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearColor(0, 0, 1, 1);
        glClearStencil(2);
    };
    struct Case {
        int32_t flags;
        RGBA color;
        int stencil;
    };
    // The depth row expects no change in either buffer, as neither the colour nor the stencil may
    // be touched by a depth clear.
    const Case cases[] = {
        {0, {255, 0, 0, 255}, 7},
        {ClearFlags::Color, {0, 0, 255, 255}, 7},
        {ClearFlags::Stencil, {255, 0, 0, 255}, 2},
        {ClearFlags::Color | ClearFlags::Stencil, {0, 0, 255, 255}, 2},
        {ClearFlags::Depth, {255, 0, 0, 255}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        fill();
        backend->Clear(c.flags);
        EXPECT_EQ(PixelAt(ReadTarget(), 5, 5), c.color);
        EXPECT_EQ(stencilAt(5, 5), c.stencil);
    }
}

TEST_F(RenderBackendGLTest, DrawCountersCountPrimitivesByIntegerDivision) {
    VertexBufferObject* buffer = backend->CreateVertexBuffer(kVertexKindP);
    const VertexP vertices[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint16_t indices[8] = {0, 1, 2, 0, 2, 3, 0, 1};
    buffer->AllocateVertices(sizeof vertices, false);
    buffer->AllocateIndices(sizeof indices);
    buffer->UpdateVertices(0, sizeof vertices, vertices);
    buffer->UpdateIndices(0, sizeof indices, indices);
    // Only the two updates count as uploads; the allocations before them add neither calls nor
    // bytes.
    EXPECT_EQ(backend->GetCounters().bufferUploads, 2);
    EXPECT_EQ(backend->GetCounters().bufferUploadBytes, static_cast<int32_t>(sizeof vertices + sizeof indices));
    EXPECT_EQ(buffer->GetVertexBytes(), 32);
    EXPECT_EQ(buffer->GetIndexBytes(), 16);

    ShaderObject* shader = Program(ProgramId::TextCanvas);
    shader->Bind();
    buffer->Draw(0, 0, 7, Primitive::Triangles);
    buffer->Draw(0, 0, 7, Primitive::Lines);
    buffer->Draw(0, 0, 8, 0);  // any code but 2 draws lines
    EXPECT_EQ(backend->GetCounters().drawElements, 3);
    EXPECT_EQ(backend->GetCounters().triangles, 2);
    EXPECT_EQ(backend->GetCounters().lines, 7);
    // Orphaning keeps the sizes.
    buffer->OrphanVertices();
    buffer->OrphanIndices();
    EXPECT_EQ(buffer->GetVertexBytes(), 32);
    EXPECT_EQ(buffer->GetIndexBytes(), 16);
}

TEST_F(RenderBackendGLTest, VertexOffsetAndFirstIndexSelectTheDrawnRange) {
    // Two VertexPTC (40 bytes) of junk, then a quad over the left half; six
    // junk indices, then the quad's indices relative to the offset.
    std::vector<VertexPTC> vertices = {{-99, -99, 0, 0, 9, 9, 9, 9}, {99, 99, 0, 0, 9, 9, 9, 9},
                                       {0, 0, 0, 0, 255, 255, 255, 255},  {32, 0, 1, 0, 255, 255, 255, 255},
                                       {32, 64, 1, 1, 255, 255, 255, 255}, {0, 64, 0, 1, 255, 255, 255, 255}};
    const uint16_t indices[12] = {0, 1, 0, 1, 0, 1, 0, 1, 2, 0, 2, 3};
    VertexBufferObject* buffer = backend->CreateVertexBuffer(kVertexKindPTC);
    const auto vertexBytes = static_cast<int32_t>(vertices.size() * sizeof(VertexPTC));
    buffer->AllocateVertices(vertexBytes, true);
    buffer->AllocateIndices(sizeof indices);
    buffer->UpdateVertices(0, vertexBytes, vertices.data());
    buffer->UpdateIndices(0, sizeof indices, indices);

    // A single white texel gives full coverage at any texture coordinate, so the picture depends
    // on the geometry alone.
    const uint8_t white = 255;
    TextureObject* atlas = backend->CreateTexture(1, 1, TextureFormat::Luminance, 0, false);
    atlas->Upload(&white);
    atlas->Bind();
    ShaderObject* shader = Program(ProgramId::TextSampler);
    TextSamplerUniforms u;
    const Matrix4f space = PixelSpace();
    std::copy(space.begin(), space.end(), u.mvp);
    backend->SetRenderState(Blended());
    shader->Bind();
    shader->SetUniforms(&u);
    // Skips 40 bytes of vertices and the first 6 indices. Index 0 then means the third vertex, the
    // quad's first corner. With the vertex offset ignored, the quad would be built from the junk
    // corners at -99 and 99; with the first index ignored, the triangles 0, 1, 0 and 1, 0, 1 have
    // no area and draw nothing.
    buffer->Draw(40, 6, 6, Primitive::Triangles);
    const auto pixels = ReadTarget();
    EXPECT_EQ(PixelAt(pixels, 10, 10), (RGBA{255, 255, 255, 255}));
    // Just right of the quad, which ends at x = 32, the target must still be empty.
    EXPECT_EQ(PixelAt(pixels, 40, 10), RGBA{});
}

// A stream's stores take keyed indices once: a later fill under the same key
// finds them in the store it moves to, whatever was drawn in between, and
// any other fill (another key, none, or a copied fill) writes its own. Each
// step fills the stream and draws its six indices: the left or the right
// half of the target, which shows the indices the store really holds.
TEST_F(RenderBackendGLTest, StreamFillsWriteIndicesUnlessTheStoreHoldsTheirKey) {
    const float red[4] = {1, 0, 0, 1};
    VertexClipColor vertices[8];
    // Two quads directly in clip coordinates: vertices 0 to 3 span x from -1 to 0, vertices 4 to 7
    // from 0 to 1. Both are in the store at each step, so the indices alone decide which half
    // turns red.
    for (int i = 0; i < 8; ++i) {
        const float left = i < 4 ? -1.0f : 0.0f;
        const int corner = i % 4;
        vertices[i] = {left + (corner == 1 || corner == 2 ? 1.0f : 0.0f), corner >= 2 ? 1.0f : -1.0f, 0, 1,
                       red[0], red[1], red[2], red[3]};
    }
    const uint32_t leftHalf[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t rightHalf[6] = {4, 5, 6, 4, 6, 7};
    // Any two different values other than 0, which means that the indices have no key.
    constexpr uint64_t kLeft = 11, kRight = 12;
    struct Step {
        const char* what;
        bool right;
        uint64_t key;
        bool copied;  // Fill, not BeginFill and EndFill
        bool writesIndices;
    };
    // The rows fit three stores used in turn, A, B and C. The first three fills write the left key
    // into each. The fourth finds it in A, the right key replaces it in B, and the next two find
    // it in C and A. The copied fills then overwrite B, C and A, so the key has to be written
    // again in B. The fill without a key goes to C, and A again needs its indices. The last row
    // returns to B, which holds the very same indices, and still writes them because it has no
    // key.
    const Step steps[] = {
        {"first fills under a key", false, kLeft, false, true},
        {"", false, kLeft, false, true},
        {"", false, kLeft, false, true},
        {"each store holds the key", false, kLeft, false, false},
        {"another key", true, kRight, false, true},
        {"the stores after it still hold the first", false, kLeft, false, false},
        {"", false, kLeft, false, false},
        {"copied fills over every store", true, 0, true, true},
        {"", true, 0, true, true},
        {"", true, 0, true, true},
        {"the key again, after the copied fills", false, kLeft, false, true},
        {"no key", true, 0, false, true},
        {"", false, kLeft, false, true},
        {"no key again", false, 0, false, true},
    };
    std::unique_ptr<StreamingBuffer> stream = backend->CreateStreamingBuffer();
    const ShaderProgramDef& program = *backend->GetMergedFillProgram();
    ShaderObject* shader =
        backend->CreateShader(program.name, program.layout, program.vertexSource, program.fragmentSource);
    ASSERT_TRUE(shader->IsValid()) << shader->GetLog();
    for (size_t n = 0; n < std::size(steps); ++n) {
        const Step& step = steps[n];
        SCOPED_TRACE(testing::Message() << "step " << n << " " << step.what);
        const uint32_t* indices = step.right ? rightHalf : leftHalf;
        // Uploads are measured as a difference, since the counter runs on through the steps.
        const int32_t bytesBefore = backend->GetCounters().bufferUploadBytes;
        if (step.copied) {
            stream->Fill(vertices, sizeof vertices, indices, 6);
        } else {
            // Direct filling: BeginFill hands out memory for the vertices, and EndFill must follow
            // before the draw. It also takes the indices and the key under which they may be found
            // again.
            void* store = stream->BeginFill(sizeof vertices);
            ASSERT_NE(store, nullptr);
            std::memcpy(store, vertices, sizeof vertices);
            ASSERT_TRUE(stream->EndFill(indices, 6, step.key));
        }
        // The vertices are uploaded at each step. The indices add 6 × 4 = 24 bytes, and only when
        // the store does not already hold them under the key.
        EXPECT_EQ(backend->GetCounters().bufferUploadBytes - bytesBefore,
                  static_cast<int32_t>(sizeof vertices + (step.writesIndices ? sizeof leftHalf : 0)));
        ClearTarget(0, 0, 0, 0);
        shader->Bind();
        stream->Draw(0, 6, false, ClipColorLayout());
        const auto pixels = ReadTarget();
        const RGBA drawn{255, 0, 0, 255}, empty{};
        // The byte count alone would not notice a store wrongly believed to hold the key. Drawing
        // from it does: stale indices would light the other half.
        EXPECT_EQ(PixelAt(pixels, 10, 32), step.right ? empty : drawn);
        EXPECT_EQ(PixelAt(pixels, 53, 32), step.right ? drawn : empty);
    }
}

TEST_F(RenderBackendGLTest, TexturesCountBindsUploadsAndBytes) {
    struct Case {
        int32_t format;
        bool zeroFill;
        int32_t bytesPerTexel;
    };
    // RGB counts 4 bytes per texel, not 3, and the unknown code 42 is treated like RGBA.
    const Case cases[] = {{TextureFormat::Luminance, true, 1},
                          {TextureFormat::LuminanceAlpha, false, 2},
                          {TextureFormat::RGB, true, 4},
                          {TextureFormat::RGBA, false, 4},
                          {42, false, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Cleared for each format, so the counts below begin at zero.
        backend->GetCounters() = BackendCounters{};
        TextureObject* texture = backend->CreateTexture(100, 50, c.format, 1, c.zeroFill);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetSizeInBytes(), 100 * 50 * c.bytesPerTexel);
        // Creating a texture binds it once. The zero fill counts as an upload of the full size,
        // 100 × 50 texels; without it, storage is reserved and nothing is uploaded.
        EXPECT_EQ(backend->GetCounters().textureBinds, 1);
        EXPECT_EQ(backend->GetCounters().textureUploads, c.zeroFill ? 1 : 0);
        EXPECT_EQ(backend->GetCounters().textureUploadBytes, c.zeroFill ? 100 * 50 * c.bytesPerTexel : 0);
        // Four bytes per texel, enough for the widest format; the narrower ones read less of it.
        std::vector<uint8_t> region(static_cast<size_t>(10 * 5 * 4), 0x7f);
        texture->UploadRegion(3, 4, 10, 5, region.data());
        EXPECT_EQ(backend->GetCounters().textureUploads, c.zeroFill ? 2 : 1);
        texture->Bind();
        // One bind from creation and one from Bind: the region upload in between adds none, as the
        // texture was still bound.
        EXPECT_EQ(backend->GetCounters().textureBinds, 2);
        EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->GetName()));
        backend->DestroyTexture(texture);
    }
}

TEST_F(RenderBackendGLTest, ZeroFilledTexturesReadAsZero) {
    TextureObject* texture = backend->CreateTexture(8, 8, TextureFormat::RGBA, 0, true);
    // Filled with a value other than zero, so the zeros checked below must have come from the
    // texture. The read relies on CreateTexture leaving the new texture bound.
    std::vector<uint8_t> texels(8 * 8 * 4, 0xAB);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (uint8_t value : texels) ASSERT_EQ(value, 0);
    backend->DestroyTexture(texture);
}

// A whole upload goes into its own texture whichever texture a draw left
// bound: a video's texture is uploaded again after the frame's other draws.
TEST_F(RenderBackendGLTest, AWholeUploadFillsItsOwnTextureWhateverIsBound) {
    TextureObject* picture = backend->CreateTexture(4, 4, TextureFormat::RGBA, 0, true);
    TextureObject* other = backend->CreateTexture(4, 4, TextureFormat::RGBA, 0, true);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(other, nullptr);
    // Makes the wrong texture the bound one, so an upload that did not bind its own would end up
    // in it.
    other->Bind();
    const std::vector<uint8_t> red = {255, 0, 0, 255};
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), red.begin(), red.end());
    picture->Upload(pixels.data());
    // Binds through OpenGL directly, so that reading back does not depend on the back end's own
    // binding, which is what is being tested.
    auto texels = [](TextureObject* texture) {
        std::vector<uint8_t> read(4 * 4 * 4, 0xAB);
        glBindTexture(GL_TEXTURE_2D, texture->GetName());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        return read;
    };
    EXPECT_EQ(texels(picture), pixels);
    // The other texture must still hold its zero fill, which shows that the upload did not reach
    // it as well.
    EXPECT_EQ(texels(other), std::vector<uint8_t>(4 * 4 * 4, 0));
    backend->DestroyTexture(picture);
    backend->DestroyTexture(other);
}

TEST_F(RenderBackendGLTest, FormatTables) {
    struct Case {
        int32_t code;
        GLenum pixel;
        GLenum internal;
    };
    // Codes on both sides of the range 0 to 3, here -1 and 4, fall back to RGBA in both tables.
    const Case formats[] = {{0, GL_LUMINANCE, GL_LUMINANCE8},
                            {1, GL_LUMINANCE_ALPHA, GL_LUMINANCE8_ALPHA8},
                            {2, GL_RGB, GL_RGB8},
                            {3, GL_RGBA, GL_RGBA8},
                            {-1, GL_RGBA, GL_RGBA8},
                            {4, GL_RGBA, GL_RGBA8}};
    for (const Case& c : formats) {
        EXPECT_EQ(backend->GetPixelFormat(c.code), c.pixel) << c.code;
        EXPECT_EQ(backend->GetInternalFormat(c.code), c.internal) << c.code;
    }
    struct Name {
        GLenum format;
        const char* name;
    };
    // The last row has no entry of its own and must give the placeholder, not a null pointer.
    const Name names[] = {{GL_LUMINANCE8_ALPHA8, "GL_LUMINANCE8_ALPHA8"},
                          {GL_BGRA, "GL_BGRA"},
                          {GL_DEPTH_COMPONENT24, "GL_DEPTH_COMPONENT24"},
                          {GL_COLOR_INDEX, "GL_COLOR_INDEX"},
                          {GL_RGBA16, "<unknown format>"}};
    for (const Name& n : names) EXPECT_STREQ(backend->GetFormatName(n.format), n.name);
}

TEST_F(RenderBackendGLTest, BytesPerTexelAndTheWarningForUnknownFormats) {
    struct Case {
        GLenum format;
        int32_t bytes;
        bool warns;
    };
    // RGB formats count as 4 bytes, like a texel padded to 32 bits. Formats not in the table also
    // give 4, but with a warning, and GL_BGRA is among them although it has a name in the table of
    // format names.
    const Case cases[] = {{GL_INTENSITY8, 1, false}, {GL_ALPHA, 1, false},        {GL_RGBA4, 2, false},
                          {GL_DEPTH_COMPONENT16, 2, false}, {GL_RGB, 4, false},   {GL_RGB8, 4, false},
                          {GL_DEPTH_COMPONENT32, 4, false}, {GL_BGRA, 4, true},   {GL_RED, 4, true}};
    for (const Case& c : cases) {
        // A new capture for each format, so a warning from one row is not counted in the next.
        zavra::test::MessageCapture log;
        EXPECT_EQ(backend->BytesForInternalFormat(c.format), c.bytes) << c.format;
        const std::string warning =
            "RenderBackendGL21::BytesForInternalFormat: unknown format " + std::to_string(c.format);
        EXPECT_EQ(CountMessages(log, warning), c.warns ? 1u : 0u) << c.format;
    }
}

TEST_F(RenderBackendGLTest, DestroyingTwiceOrForeignObjectsDoesNothing) {
    TextureObject* a = backend->CreateTexture(4, 4, 3, 0, false);
    TextureObject* b = backend->CreateTexture(4, 4, 3, 0, false);
    TextureObject* c = backend->CreateTexture(4, 4, 3, 0, false);
    EXPECT_EQ(backend->GetTextureCount(), 3u);
    backend->DestroyTexture(a);
    EXPECT_EQ(backend->GetTextureCount(), 2u);
    backend->DestroyTexture(a);  // already gone: found nowhere
    backend->DestroyTexture(nullptr);
    EXPECT_EQ(backend->GetTextureCount(), 2u);

    // A second back end with a texture of its own. Being asked to destroy a texture it did not
    // create, the first one must leave both lists as they are.
    auto other = RenderBackendGL21::Create();
    other->Init();
    TextureObject* foreign = other->CreateTexture(4, 4, 3, 0, false);
    backend->DestroyTexture(foreign);
    EXPECT_EQ(other->GetTextureCount(), 1u);
    EXPECT_EQ(backend->GetTextureCount(), 2u);

    // The survivors still work after the swap-with-last removal.
    backend->DestroyTexture(c);
    backend->DestroyTexture(b);
    EXPECT_EQ(backend->GetTextureCount(), 0u);

    EXPECT_EQ(backend->CreateVertexBuffer(7), nullptr) << "unknown vertex kind";
    EXPECT_EQ(backend->GetVertexBufferCount(), 0u);
}

TEST_F(RenderBackendGLTest, ReadBackReadsTheBoundFramebuffer) {
    // The window and the target get different colours, so the colour read back tells which of the
    // two was read.
    ClearTarget(1, 0, 0, 1);  // the window: red
    auto target = backend->CreateRenderTarget(64, 64, true);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), backend->GetDefaultFramebuffer()->framebuffer)
        << "creating a target binds the window again";
    target->Bind();
    ClearTarget(0, 1, 0, 1);  // the target: green
    // Empties the queue of earlier errors, so the check below reports only what the read-back
    // causes.
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(PixelAt(ReadTarget(), 3, 3), (RGBA{0, 255, 0, 255}));
    // Selecting the window's back buffer while a framebuffer object is bound
    // is an invalid operation.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Byte order of the BGRA read-back.
    uint8_t bgra[4] = {};
    backend->ReadPixels({3, 3, 1, 1}, bgra, ReadFormat::BGRA);
    EXPECT_EQ((std::array<int, 4>{bgra[0], bgra[1], bgra[2], bgra[3]}), (std::array<int, 4>{0, 255, 0, 255}));

    // Needed before the next read, which must find the window's red and not the target's green.
    backend->BindDefaultFramebuffer();
    // A value other than OpenGL's default of 4, so that a read-back that merely reset the
    // alignment to the default would be caught.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    EXPECT_EQ(PixelAt(ReadTarget(), 3, 3), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(GetInt(GL_PACK_ALIGNMENT), 8) << "the read-back restores the pack alignment";
}

TEST_F(RenderBackendGLTest, RenderTargetsWithAndWithoutStencil) {
    for (bool stencil : {false, true}) {
        SCOPED_TRACE(stencil);
        auto target = backend->CreateRenderTarget(32, 16, stencil);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->GetWidth(), 32);
        EXPECT_EQ(target->GetHeight(), 16);
        ASSERT_NE(target->GetColorTexture(), nullptr);
        EXPECT_EQ(target->GetColorTexture()->GetSizeInBytes(), 32 * 16 * 4);
        target->Bind();
        // This query answers for the bound framebuffer, so the target has to be bound first.
        EXPECT_EQ(GetInt(GL_STENCIL_BITS) > 0, stencil);
        // The window is bound again before the target goes, so that no deleted framebuffer is left
        // in use by the checks that follow.
        backend->BindDefaultFramebuffer();
        EXPECT_EQ(backend->GetTextureCount(), 1u);
        target.reset();
        EXPECT_EQ(backend->GetTextureCount(), 0u) << "the colour texture goes with the target";
    }
}

// Plain status numbers are passed in, so no broken framebuffer has to be made. Codes without a
// name share one placeholder, and the log adds the number in decimal to tell them apart: 0x8CDB is
// 36059.
TEST_F(RenderBackendGLTest, IncompleteFramebufferStatusesAreNamedAndLogged) {
    struct Case {
        uint32_t status;
        const char* name;
    };
    const Case cases[] = {{0x8CD5, "GL_FRAMEBUFFER_COMPLETE"},
                          {0x8CD6, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT"},
                          {0x8CD7, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"},
                          {0x8CDD, "GL_FRAMEBUFFER_UNSUPPORTED"},
                          {0x8CDB, "<UNKNOWN>"},
                          {0x8CD8, "<UNKNOWN>"}};
    for (const Case& c : cases) EXPECT_STREQ(RenderTargetGL::StatusName(c.status), c.name);

    zavra::test::MessageCapture log;
    EXPECT_FALSE(RenderTargetGL::CheckStatus(0x8CDB));
    EXPECT_EQ(CountMessages(log, "RenderTargetGL::CheckStatus: <UNKNOWN> (36059)"), 1u);
    EXPECT_TRUE(RenderTargetGL::CheckStatus(0x8CD5));
    // Still one message: a complete framebuffer passes without logging.
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(RenderBackendGLTest, TexturesOfImpossibleSizesAreRefused) {
    const int32_t limit = backend->GetCaps()->maxTextureSize;
    // A zero, a negative, one more than the driver's limit, and a height whose byte count, 4 ×
    // 2^30 × 4, would overflow 32 bits. Each must be refused before any size is computed from it
    // or storage requested.
    const int32_t sizes[][2] = {{0, 4}, {4, -1}, {limit + 1, 4}, {4, 1 << 30}};
    for (const auto& size : sizes) {
        zavra::test::MessageCapture log;
        EXPECT_EQ(backend->CreateTexture(size[0], size[1], TextureFormat::RGBA, 1, true), nullptr);
        // Counted before the render target is tried, because its refusal may log the same message
        // again.
        EXPECT_EQ(CountMessages(log, "RenderBackendGL::CreateTexture: invalid size"), 1u);
        EXPECT_EQ(backend->CreateRenderTarget(size[0], size[1], true), nullptr);
    }
    EXPECT_EQ(backend->GetTextureCount(), 0u);
    // The limit itself is still allowed. The other side is 1 to keep the memory small, at limit ×
    // 4 bytes.
    TextureObject* largest = backend->CreateTexture(limit, 1, TextureFormat::RGBA, 1, false);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->GetSizeInBytes(), limit * 4);
}

TEST_F(RenderBackendGLTest, DestroyingTheBackEndReleasesEverything) {
    backend->CreateTexture(4, 4, 3, 0, false);
    backend->CreateVertexBuffer(kVertexKindPT);
    Program(ProgramId::Canvas);
    GLuint texture = 0;
    // The texture created above is still bound, so its name can be taken from OpenGL. The name is
    // needed because the object itself is gone after the reset.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, reinterpret_cast<GLint*>(&texture));
    // Checked first, as glIsTexture would also be false after the reset for a name that never was
    // a texture.
    ASSERT_TRUE(glIsTexture(texture));
    // Must exist before the reset, since the shutdown message is logged while the back end is
    // being destroyed.
    zavra::test::MessageCapture log;
    backend.reset();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(CountMessages(log, "Renderer Backend GL 2.1 shutdown"), 1u);
}

}  // namespace render_backend_gl_test
}  // namespace zavra::render::test
