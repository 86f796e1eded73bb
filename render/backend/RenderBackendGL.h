#pragma once
// The part of the OpenGL back end common to the OpenGL versions: state,
// clearing, viewports, object creation and destruction, read-back. The
// version-specific tables (programs, texture formats) are left to the
// concrete back end.

#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/TextureObject.h"
#include "render/backend/VertexBufferObject.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace zavra::render {

class RenderBackendGL : public RenderBackend {
public:
    ~RenderBackendGL() override;

    void Suspend() override;
    void Resume() override;
    void Init() override;

    void SetViewport(const Viewport& rect, int32_t targetWidth, int32_t targetHeight) override;
    void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height, int32_t targetWidth,
                    int32_t targetHeight) override;
    void SetRenderState(const RenderState& state) override;
    void Clear(const int32_t& flags) override;

    VertexBufferObject* CreateVertexBuffer(int32_t vertexKind) override;
    void DestroyVertexBuffer(VertexBufferObject* buffer) override;
    void UnbindBuffers() override;
    std::unique_ptr<StreamingBuffer> CreateStreamingBuffer() override;

    TextureObject* CreateTexture(int32_t width, int32_t height, int32_t format, int32_t linearFilter,
                                 bool zeroFill) override;
    void DestroyTexture(TextureObject* texture) override;
    void UnbindTexture() override;

    ShaderObject* CreateShader(const std::string& name, int32_t layout, const char* vertexSource,
                               const char* fragmentSource) override;
    void DestroyShader(ShaderObject* shader) override;
    void UnbindShader() override;

    std::unique_ptr<RenderTarget> CreateRenderTarget(int32_t width, int32_t height, bool withStencil) override;
    void BindDefaultFramebuffer() override;

    const BackendCaps* GetCaps() const override { return &caps_; }
    void ReadPixels(const Viewport& rect, void* destination, int32_t readFormat) override;
    void MarkFrame(const std::string& label) override;
    void Flush() override;
    const DefaultFramebuffer* GetDefaultFramebuffer() const override { return &defaultFramebuffer_; }

    BackendCounters& GetCounters() override { return counters_; }

    // Number of live objects of each kind, for leak checks.
    size_t GetVertexBufferCount() const { return vertexBuffers_.size(); }
    size_t GetTextureCount() const { return textures_.size(); }
    size_t GetShaderCount() const { return shaders_.size(); }

protected:
    RenderBackendGL() = default;

private:
    BackendCounters counters_;
    std::vector<std::unique_ptr<ShaderObject>> shaders_;
    std::vector<std::unique_ptr<TextureObject>> textures_;
    // Each buffer knows its place here (VertexBufferObject::GetOwnerSlot): a
    // scene holds hundreds of thousands of buffers, one is made at every
    // level delivered and one destroyed at every eviction, each in constant
    // time without a heap block of its own.
    std::vector<std::unique_ptr<VertexBufferObject>> vertexBuffers_;
    DefaultFramebuffer defaultFramebuffer_;
    BackendCaps caps_;
};

// Whether destructors of GPU objects may release their GL names. Set at
// start; a host that loses its context clears it so that destruction skips
// GL calls on a context that no longer exists.
void SetGLReleaseAllowed(bool allowed);
bool IsGLReleaseAllowed();

}  // namespace zavra::render
