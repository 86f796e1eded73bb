/*
 * Turns one frame of ImGui draw data into back end draws. CreateResources has to succeed first,
 * since Draw returns at once unless program, vertex buffer and font texture all exist. Draw then
 * sets viewport, blending and projection, makes room in the shared buffer, uploads the lists back
 * to back, and walks them again in the same order to issue one scissored draw per command. The
 * font texture is premultiplied at creation to suit the blend factors used when drawing.
 */
#include "render/gui/DrawDataRenderer.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "render/Renderer.h"
#include "render/backend/MeshData.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/TextureObject.h"
#include "render/backend/UniformLayouts.h"
#include "render/backend/VertexBufferObject.h"
#include "render/image/ImageBuffer.h"
#include "render/scene/Matrix4.h"

namespace zavra::gui {

namespace {

// Two floats of position, two of texture coordinate and four colour bytes: 8 + 8 + 4 = 20.
constexpr int32_t kVertexBytes = 20;  // position, texture coordinate, packed colour
constexpr int32_t kVertexStep = 1024;

}  // namespace

DrawDataRenderer::~DrawDataRenderer() { ReleaseResources(); }

bool DrawDataRenderer::CreateResources(ImFontAtlas& fonts) {
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (backend == nullptr) return false;
    // Drops what an earlier call made, so the resources can be rebuilt, for example for another
    // font atlas.
    ReleaseResources();
    const render::ShaderProgramDef& row = backend->GetShaderTable()[render::ProgramId::Gui];
    shader_ = backend->CreateShader(row.name, row.layout, row.vertexSource, row.fragmentSource);
    vertexBuffer_ = backend->CreateVertexBuffer(render::kVertexKindPTC);

    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    fonts.GetTexDataAsRGBA32(&pixels, &width, &height);
    render::ImageBufferPtr image = render::image::CreateImage(width, height, 3, 0, false);
    // Leaving here keeps fontTexture_ null, so HasResources stays false and Draw does nothing.
    if (pixels == nullptr || !image) return false;
    for (int y = 0; y < height; ++y) {
        std::copy(pixels + static_cast<size_t>(y) * width * 4, pixels + static_cast<size_t>(y + 1) * width * 4,
                  image->Row(y));
    }
    // Draw blends with a source factor of One, so colour must already be multiplied by alpha;
    // otherwise glyph edges would come out too bright.
    render::image::PremultiplyAlphaInPlace(*image);
    // Rows of the buffer may be padded; the texture wants them packed.
    std::vector<uint8_t> packed(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        std::copy(image->Row(y), image->Row(y) + width * 4, packed.data() + static_cast<size_t>(y) * width * 4);
    }
    fontTexture_ = backend->CreateTexture(width, height, render::TextureFormat::RGBA, 0, false);
    if (fontTexture_ != nullptr) {
        fontTexture_->Upload(packed.data());
        // ImGui copies this id into the commands that draw text, which is how Draw gets the
        // texture back from cmd.TextureId.
        fonts.SetTexID(fontTexture_);
    }
    return HasResources();
}

void DrawDataRenderer::ReleaseResources() {
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (backend != nullptr) {
        if (shader_) backend->DestroyShader(shader_);
        if (fontTexture_) backend->DestroyTexture(fontTexture_);
        if (vertexBuffer_) backend->DestroyVertexBuffer(vertexBuffer_);
    }
    // The pointers are cleared even without a back end, so a second release or a later Draw finds
    // nothing to use.
    shader_ = nullptr;
    fontTexture_ = nullptr;
    vertexBuffer_ = nullptr;
}

void DrawDataRenderer::Draw(const ImDrawData* data, float dw, float dh) {
    if (data == nullptr || data->CmdListsCount == 0 || !HasResources()) return;
    render::Renderer* renderer = render::Renderer::Get();
    render::RenderBackend* backend = render::Renderer::GetBackend();
    if (renderer == nullptr || backend == nullptr) return;
    int vw = 0, vh = 0;
    renderer->GetViewportSize(vw, vh);
    backend->SetViewport(render::Viewport{0, 0, vw, vh}, vw, vh);

    render::RenderState state;
    state.blend = true;
    state.srcFactor = render::BlendFactor::One;
    state.dstFactor = render::BlendFactor::OneMinusSrcAlpha;
    state.scissor = true;
    backend->SetRenderState(state);

    render::Matrix4 projection;
    // The display height is passed as the bottom and 0 as the top, matching ImGui's coordinates,
    // which run downwards from the top left.
    projection.SetOrtho(0.0, dw, dh, 0.0, -1.0, 1.0);
    render::GuiUniforms uniforms;
    const render::Matrix4f mvp = projection.ToFloat();
    std::copy(mvp.begin(), mvp.end(), uniforms.mvp);
    shader_->Bind();
    shader_->SetUniforms(&uniforms);

    render::VertexBufferObject* buffer = vertexBuffer_;
    const int64_t needed = static_cast<int64_t>(data->TotalVtxCount) * kVertexBytes;
    const int64_t neededIndices = static_cast<int64_t>(data->TotalIdxCount) * 2;
    if (needed > buffer->GetVertexBytes() || neededIndices > buffer->GetIndexBytes()) {
        const int32_t most = std::max(data->TotalVtxCount, data->TotalIdxCount);
        // Rounds up to the next multiple of 1024 beyond the larger count, so small growth does not
        // reallocate every frame. 1500 gives 1024 + 1024 = 2048, and exactly 1024 also gives 2048.
        // Both buffers get this count: 40960 vertex bytes and 4096 index bytes for 2048.
        const int32_t n = (most / kVertexStep) * kVertexStep + kVertexStep;
        buffer->AllocateVertices(n * kVertexBytes, true);
        buffer->AllocateIndices(n * 2);
    } else {
        // The old contents are not needed, as the loop below writes all of this frame's data
        // again.
        buffer->OrphanVertices();
        buffer->OrphanIndices();
    }

    // Each list's vertices and its own 16-bit indices are uploaded one after
    // another; a list is drawn with its vertex offset, so its indices stay
    // as the GUI made them and no frame outgrows 16 bits across lists.
    int32_t vertexOffset = 0;
    int32_t indexOffset = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        buffer->UpdateVertices(vertexOffset * kVertexBytes, list->VtxBuffer.Size * kVertexBytes, list->VtxBuffer.Data);
        buffer->UpdateIndices(indexOffset * 2, list->IdxBuffer.Size * 2, list->IdxBuffer.Data);
        vertexOffset += list->VtxBuffer.Size;
        indexOffset += list->IdxBuffer.Size;
    }

    // Clip rectangles come in display points but the scissor takes viewport pixels. With a
    // viewport of 1600 and a display width of 800, sx is 2, so a clip from 10 to 110 becomes x 20
    // and width 200.
    const float sx = dw > 0.0f ? static_cast<float>(vw) / dw : 1.0f;
    const float sy = dh > 0.0f ? static_cast<float>(vh) / dh : 1.0f;
    // Remembers the last texture across lists too, so runs of commands sharing one texture bind it
    // once.
    render::TextureObject* bound = nullptr;
    int32_t first = 0;
    int32_t firstVertex = 0;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        const ImDrawList* list = data->CmdLists[i];
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const int32_t count = static_cast<int32_t>(cmd.ElemCount);
            // Commands carrying a callback are skipped without calling it.
            if (cmd.UserCallback != nullptr || count <= 0) continue;
            auto* texture = static_cast<render::TextureObject*>(cmd.TextureId);
            if (texture == nullptr) texture = fontTexture_;
            if (texture != bound) {
                texture->Bind();
                bound = texture;
            }
            const ImVec4& c = cmd.ClipRect;
            backend->SetScissor(static_cast<int32_t>(c.x * sx), static_cast<int32_t>(c.y * sy),
                                static_cast<int32_t>(c.z * sx - c.x * sx), static_cast<int32_t>(c.w * sy - c.y * sy),
                                vw, vh);
            // IdxOffset counts from the start of its own list, so the indices of the lists before
            // it are added.
            buffer->Draw(firstVertex * kVertexBytes, first + static_cast<int32_t>(cmd.IdxOffset), count,
                         render::Primitive::Triangles);
        }
        // Advances by whole buffer sizes, also past skipped commands, to stay in step with the
        // offsets used for the upload.
        first += list->IdxBuffer.Size;
        firstVertex += list->VtxBuffer.Size;
    }

    // Blending and the scissor test are switched off again, so the last command's clip does not
    // cut later drawing.
    state.blend = false;
    state.scissor = false;
    backend->SetRenderState(state);
}

}  // namespace zavra::gui
