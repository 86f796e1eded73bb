/*
 * Times texture uploads and shows the result in a window of its own. Each drawn frame, Draw
 * creates whatever GPU objects are absent, applies the sliders and, if the benchmark is switched
 * on, calls RunStep, which draws the textures as a grid of quads and then uploads new regions to
 * them. RunStep writes live_, while the window reads displayed_, a copy refreshed every tenth
 * frame. The GPU objects belong to the back end recorded in owner_ and are destroyed only through
 * that one. Collapsing or closing the window frees the textures and quads but keeps the shader.
 */
#include "render/gui/TexUploadBenchmark.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/Timer.h"
#include "render/scene/Matrix4.h"
#include "render/backend/RenderBackend.h"
#include "render/Renderer.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/TextureObject.h"
#include "render/backend/UniformLayouts.h"
#include "render/backend/VertexBufferObject.h"

namespace zavra::render {

namespace {

constexpr const char* kWindowTitle = "Texture upload benchmark";
const ImVec4 kGreen(0.0f, 1.0f, 0.0f, 1.0f);
constexpr float kInitialWidth = 460.0f;
constexpr float kInitialHeight = 300.0f;
constexpr int32_t kBytesPerTexel = 4;
constexpr int32_t kIndicesPerQuad = 6;
constexpr int32_t kVerticesPerQuad = 4;
constexpr int32_t kQuadCount = TexUploadBenchmark::kGridSide * TexUploadBenchmark::kGridSide;
// Reset values of a run: any real upload time replaces them.
constexpr float kMinStart = 99999.9f;
constexpr float kMaxStart = -99999.9f;

// The slider step of a size: 128 -> 0, 256 -> 1, 512 -> 2.
int32_t SizeStep(int32_t size) {
    int32_t step = 0;
    while ((TexUploadBenchmark::kSmallestSize << step) < size) ++step;
    return step;
}

}  // namespace

float TexUploadBenchmark::Statistics::AverageMs() const {
    return uploadCount > 0 ? totalMs / static_cast<float>(uploadCount) : 0.0f;
}

// Example: 1048576 bytes in 2 ms make 1048576 * 1000 / 2 / 1048576 = 500 MB/s. A total of zero, as
// a coarse clock can give, reports 0 instead of dividing by it.
float TexUploadBenchmark::Statistics::BandwidthMBps() const {
    if (!(totalMs > 0.0f)) return 0.0f;
    return static_cast<float>(uploadBytes) * 1000.0f / totalMs / static_cast<float>(1 << 20);
}

TexUploadBenchmark::TexUploadBenchmark() = default;

TexUploadBenchmark::~TexUploadBenchmark() { ReleaseResources(); }

// Puts the whole grid into one mesh, numbered row by row, so that RunStep can draw quad i with
// texture i just by moving the index offset.
MeshData TexUploadBenchmark::BuildQuads() {
    MeshData mesh(sizeof(VertexPTC), kQuadCount * kVerticesPerQuad, kQuadCount * kIndicesPerQuad);
    auto* vertices = reinterpret_cast<VertexPTC*>(mesh.vertexBytes.data());
    auto* indices = reinterpret_cast<uint16_t*>(mesh.indexBytes.data());
    const auto size = static_cast<float>(kQuadSize);
    for (int32_t row = 0; row < kGridSide; ++row) {
        for (int32_t column = 0; column < kGridSide; ++column) {
            const int32_t quad = row * kGridSide + column;
            const auto x = static_cast<float>(kQuadMargin + kQuadPitch * column);
            // Rows go down the screen, matching the projection in RunStep, whose y is 0 at the
            // top.
            const auto y = static_cast<float>(kQuadMargin + kQuadPitch * row);
            VertexPTC* v = vertices + quad * kVerticesPerQuad;
            v[0] = {x, y, 0.0f, 1.0f, 255, 0, 0, 255};
            v[1] = {x + size, y, 1.0f, 1.0f, 0, 255, 0, 255};
            v[2] = {x + size, y + size, 1.0f, 0.0f, 0, 0, 255, 255};
            v[3] = {x, y + size, 0.0f, 0.0f, 255, 255, 255, 255};
            // Indices are 16 bits wide, so the grid may hold at most 65536 vertices, or 16384
            // quads.
            const auto o = static_cast<uint16_t>(quad * kVerticesPerQuad);
            // Two triangles share the diagonal between corners 1 and 3. For quad 2, o is 8 and the
            // indices are 8, 11, 9 and 9, 11, 10.
            const uint16_t corners[kIndicesPerQuad] = {o, static_cast<uint16_t>(o + 3), static_cast<uint16_t>(o + 1),
                                                       static_cast<uint16_t>(o + 1), static_cast<uint16_t>(o + 3),
                                                       static_cast<uint16_t>(o + 2)};
            std::copy(std::begin(corners), std::end(corners), indices + quad * kIndicesPerQuad);
        }
    }
    return mesh;
}

std::vector<uint8_t> TexUploadBenchmark::BuildCheckerboard() {
    std::vector<uint8_t> pixels(static_cast<size_t>(kTextureDimension) * kTextureDimension * kBytesPerTexel);
    for (int32_t row = 0; row < kTextureDimension; ++row) {
        for (int32_t column = 0; column < kTextureDimension; ++column) {
            // The squares are one texel wide: texel (0, 0) is black, and its right and lower
            // neighbours are white.
            const uint8_t shade = ((row + column) & 1) != 0 ? 255 : 0;
            uint8_t* texel = pixels.data() + (static_cast<size_t>(row) * kTextureDimension + column) * kBytesPerTexel;
            texel[0] = texel[1] = texel[2] = shade;
            // Full alpha, since RunStep draws with blending on.
            texel[3] = 255;
        }
    }
    return pixels;
}

// Also null for a valid index while the window is collapsed, because the textures are gone then.
TextureObject* TexUploadBenchmark::GetTexture(int32_t index) const {
    return index >= 0 && index < kMaxTextures ? textures_[static_cast<size_t>(index)] : nullptr;
}

void TexUploadBenchmark::SetSizes(int32_t textureStep, int32_t uploadStep) {
    textureStep = std::clamp(textureStep, 0, kLargestSizeStep);
    // Clamped against the texture step already corrected above, so a region is never larger than
    // its texture. Both sizes are kSmallestSize times a power of two, so the regions tile the
    // texture exactly. Steps 0 and 2 become 0 and 0.
    uploadStep = std::clamp(uploadStep, 0, textureStep);
    textureSize_ = kSmallestSize << textureStep;
    uploadSize_ = kSmallestSize << uploadStep;
}

// The clamp keeps RunStep, which indexes textures_ up to this count, inside the array.
void TexUploadBenchmark::SetTextureCount(int32_t count) { textureCount_ = std::clamp(count, 1, kMaxTextures); }

void TexUploadBenchmark::Show() {
    gui::UI::Show();
    // Without a back end this creates nothing, but Draw calls it again each frame the window is
    // open.
    CreateResources();
}

// Can be called repeatedly: it makes only what is null, so a call with everything in place costs a
// few checks.
bool TexUploadBenchmark::CreateResources() {
    RenderBackend* backend = Renderer::GetBackend();
    if (backend == nullptr) return false;
    if (owner_ != backend) {
        // Objects of an earlier back end went with it.
        shader_ = nullptr;
        quads_ = nullptr;
        textures_.fill(nullptr);
        owner_ = backend;
    }
    if (pixels_.empty()) pixels_ = BuildCheckerboard();
    if (shader_ == nullptr) {
        const ShaderProgramDef& row = backend->GetShaderTable()[ProgramId::Gui];
        shader_ = backend->CreateShader(row.name, row.layout, row.vertexSource, row.fragmentSource);
        // A program that failed to build stays in shader_, so the message is logged once and not
        // in every frame.
        if (!shader_->IsValid()) {
            Log(kLogError, kLogTagCore, "TexUploadBenchmark::Show: the GUI program did not build");
        }
    }
    if (quads_ == nullptr) {
        const MeshData mesh = BuildQuads();
        quads_ = backend->CreateVertexBuffer(kVertexKindPTC);
        const auto vertexBytes = static_cast<int32_t>(mesh.vertexBytes.size());
        const auto indexBytes = static_cast<int32_t>(mesh.indexBytes.size());
        quads_->AllocateVertices(vertexBytes, false);
        quads_->AllocateIndices(indexBytes);
        quads_->UpdateVertices(0, vertexBytes, mesh.vertexBytes.data());
        quads_->UpdateIndices(0, indexBytes, mesh.indexBytes.data());
    }
    // Makes all kMaxTextures at full dimension whatever the sliders say, so changing the sizes or
    // the count needs no new textures.
    for (TextureObject*& texture : textures_) {
        if (texture == nullptr) {
            texture = backend->CreateTexture(kTextureDimension, kTextureDimension, TextureFormat::RGBA, 1, false);
        }
    }
    return true;
}

void TexUploadBenchmark::DestroyTexturesAndQuads() {
    RenderBackend* backend = Renderer::GetBackend();
    // With another back end, or none, the pointers are only forgotten, as their objects belong to
    // the one that made them.
    const bool owned = backend != nullptr && backend == owner_;
    // All of them: the count may have changed since they were made.
    for (TextureObject*& texture : textures_) {
        if (owned && texture != nullptr) backend->DestroyTexture(texture);
        texture = nullptr;
    }
    if (owned && quads_ != nullptr) backend->DestroyVertexBuffer(quads_);
    quads_ = nullptr;
}

void TexUploadBenchmark::ReleaseResources() {
    // Must run while owner_ is still set, because it compares the current back end with it. A
    // second call finds only null pointers and does nothing.
    DestroyTexturesAndQuads();
    RenderBackend* backend = Renderer::GetBackend();
    if (backend != nullptr && backend == owner_ && shader_ != nullptr) backend->DestroyShader(shader_);
    shader_ = nullptr;
    owner_ = nullptr;
}

void TexUploadBenchmark::Draw() {
    // Copies at drawn frames 0, 10, 20 and so on, which holds the figures still long enough to
    // read.
    if (frameCounter_ % 10 == 0) displayed_ = live_;
    ++frameCounter_;
    // Wide enough at first for the sliders' labels; the user may resize it.
    ImGui::SetNextWindowSize(ImVec2(kInitialWidth, kInitialHeight), ImGuiCond_FirstUseEver);
    const bool expanded = ImGui::Begin(kWindowTitle, &visible);
    // Begin clears visible when the close button is pressed, so the textures and quads go in that
    // same frame. End is required on this path too.
    if (!expanded || !visible) {
        DestroyTexturesAndQuads();
        ImGui::End();
        return;
    }
    // Objects destroyed by a collapse come back when the window opens again.
    CreateResources();
    DrawConfiguration();
    DrawStatistics();
    ImGui::End();
    // Runs after End, as it calls the back end directly and adds nothing to the window.
    if (run) RunStep();
}

void TexUploadBenchmark::DrawConfiguration() {
    ImGui::TextColored(kGreen, "Configuration");
    int textureStep = SizeStep(textureSize_);
    int uploadStep = SizeStep(uploadSize_);
    ImGui::SliderInt("Texture size: ", &textureStep, 0, kLargestSizeStep, "%.0f");
    // Applied before the second slider so that its upper limit follows the new texture size.
    SetSizes(textureStep, uploadStep);
    ImGui::SameLine();
    ImGui::Text("%d", textureSize_);
    // Read again because SetSizes may have lowered it: moving the texture from step 2 to 0 takes
    // an upload step of 2 down to 0.
    uploadStep = SizeStep(uploadSize_);
    ImGui::SliderInt("Upload size: ", &uploadStep, 0, SizeStep(textureSize_), "%.0f");
    SetSizes(textureStep, uploadStep);
    ImGui::SameLine();
    ImGui::Text("%d", uploadSize_);
    int count = textureCount_;
    ImGui::SliderInt("Number of textures", &count, 1, kMaxTextures);
    // A value typed into an ImGui slider can lie outside its range, so the setter clamps it again.
    SetTextureCount(count);
    ImGui::Checkbox("Run benchmark", &run);
}

void TexUploadBenchmark::DrawStatistics() {
    const Statistics& s = displayed_;
    ImGui::TextColored(kGreen, "\nStatistics");
    ImGui::Text("Upload count: %d", s.uploadCount);
    ImGui::Text("Upload total size: %d KB", s.uploadBytes / 1024);
    ImGui::Text("Upload total time: %.2f ms", static_cast<double>(s.totalMs));
    ImGui::Text("  Min: %.2f ms", static_cast<double>(s.minMs));
    ImGui::Text("  Max: %.2f ms", static_cast<double>(s.maxMs));
    ImGui::Text("  Avg: %.2f ms", static_cast<double>(s.AverageMs()));
    ImGui::Text("Bandwidth: %.2f MB/s", static_cast<double>(s.BandwidthMBps()));
}

void TexUploadBenchmark::ResetLiveStatistics() {
    live_.uploadCount = 0;
    live_.uploadBytes = 0;
    live_.totalMs = 0.0f;
    live_.minMs = kMinStart;
    live_.maxMs = kMaxStart;
}

void TexUploadBenchmark::RunStep() {
    RenderBackend* backend = Renderer::GetBackend();
    Renderer* renderer = Renderer::Get();
    // Checks owner_ as well, so that objects made by another back end are not used with the
    // current one.
    if (backend == nullptr || renderer == nullptr || backend != owner_ || shader_ == nullptr || quads_ == nullptr ||
        pixels_.empty()) {
        return;
    }
    // The statistics cover the uploads of a single step, not of the whole run.
    ResetLiveStatistics();

    int vw = 0, vh = 0;
    renderer->GetViewportSize(vw, vh);
    Matrix4 projection;
    // One unit is one pixel with the origin at the top left, the coordinates BuildQuads uses.
    projection.SetOrtho(0.0, vw, vh, 0.0, -1.0, 1.0);
    GuiUniforms uniforms;
    const Matrix4f mvp = projection.ToFloat();
    std::copy(mvp.begin(), mvp.end(), uniforms.mvp);
    uniforms.textureUnit = 0;
    RenderState state;
    state.blend = true;
    state.srcFactor = BlendFactor::One;
    state.dstFactor = BlendFactor::OneMinusSrcAlpha;
    backend->SetRenderState(state);
    shader_->Bind();
    shader_->SetUniforms(&uniforms);
    // Drawing comes before uploading, so the quads show what earlier steps uploaded. Texture 3 is
    // drawn from index 18, the start of quad 3.
    for (int32_t i = 0; i < textureCount_; ++i) {
        TextureObject* texture = textures_[static_cast<size_t>(i)];
        if (texture == nullptr) continue;
        texture->Bind();
        quads_->Draw(0, kIndicesPerQuad * i, kIndicesPerQuad, Primitive::Triangles);
    }

    const int32_t regionBytes = uploadSize_ * uploadSize_ * kBytesPerTexel;
    // Each interval runs from the previous reading to the current one, so binding a texture counts
    // towards its first region.
    double previous = GetTimeMs();
    for (int32_t i = 0; i < textureCount_; ++i) {
        TextureObject* texture = textures_[static_cast<size_t>(i)];
        if (texture == nullptr) continue;
        texture->Bind();
        // Covers the chosen texture size in whole regions: 512 with uploads of 128 makes 4 * 4 =
        // 16 uploads per texture.
        for (int32_t y = 0; y < textureSize_; y += uploadSize_) {
            for (int32_t x = 0; x < textureSize_; x += uploadSize_) {
                // Each region is filled from the start of the same checkerboard, so its position
                // does not change the data sent.
                texture->UploadRegion(x, y, uploadSize_, uploadSize_, pixels_.data());
                const double now = GetTimeMs();
                const auto elapsed = static_cast<float>(now - previous);
                previous = now;
                live_.uploadCount += 1;
                live_.uploadBytes += regionBytes;
                live_.totalMs += elapsed;
                live_.minMs = std::min(live_.minMs, elapsed);
                live_.maxMs = std::max(live_.maxMs, elapsed);
            }
        }
    }
}

}  // namespace zavra::render
