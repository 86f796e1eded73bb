#pragma once
// The renderer's only way to the GPU: state, clearing, viewports, creation and
// destruction of GPU objects, and read-back. The back end owns the vertex
// buffers, textures and shaders it creates; render targets belong to the
// caller. Frame thread only, with the platform's OpenGL context current.

#include "render/backend/RenderState.h"
#include "render/scene/Viewport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zavra::render {

class VertexBufferObject;
class TextureObject;
class ShaderObject;
class RenderTarget;
class StreamingBuffer;
struct ShaderProgramDef;

// Per-frame counters; the renderer zeroes them at every frame start.
struct BackendCounters {
    int32_t drawElements = 0;
    int32_t triangles = 0;
    int32_t lines = 0;
    int32_t textureBinds = 0;
    int32_t stateChanges = 0;
    int32_t bufferUploads = 0;
    int32_t bufferUploadBytes = 0;
    int32_t textureUploads = 0;
    int32_t textureUploadBytes = 0;
};

struct BackendCaps {
    int32_t maxTextureSize = 0;
};

// The framebuffer that was bound when the back end initialised (the window's)
// and whether the driver packs depth and stencil into one buffer.
struct DefaultFramebuffer {
    int32_t framebuffer = 0;
    bool packedDepthStencil = false;
};

// Texture format codes of CreateTexture.
namespace TextureFormat {
inline constexpr int32_t Luminance = 0;
inline constexpr int32_t LuminanceAlpha = 1;
inline constexpr int32_t RGB = 2;
inline constexpr int32_t RGBA = 3;
}  // namespace TextureFormat

// Bits of the Clear flags.
namespace ClearFlags {
inline constexpr int32_t Color = 1;
inline constexpr int32_t Depth = 2;
inline constexpr int32_t Stencil = 4;
}  // namespace ClearFlags

// Read-back byte orders of ReadPixels.
namespace ReadFormat {
inline constexpr int32_t RGBA = 0;
inline constexpr int32_t BGRA = 1;
}  // namespace ReadFormat

// Primitive codes of VertexBufferObject::Draw.
namespace Primitive {
inline constexpr int32_t Lines = 1;
inline constexpr int32_t Triangles = 2;
}  // namespace Primitive

class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    // Waits for the GPU before the application is suspended.
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Reads the driver's capabilities and the window's framebuffer; called
    // once, before any object is created.
    virtual void Init() = 0;

    // Rectangles are top-left based; the target height flips them to GL.
    virtual void SetViewport(const Viewport& rect, int32_t targetWidth, int32_t targetHeight) = 0;
    virtual void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height, int32_t targetWidth,
                            int32_t targetHeight) = 0;
    virtual void SetRenderState(const RenderState& state) = 0;
    // ClearFlags bits; the clear values themselves are the context's.
    virtual void Clear(const int32_t& flags) = 0;
    // Hands the draws issued so far to the GPU without waiting for them, so
    // that it works on them while the next ones are prepared.
    virtual void Flush() = 0;

    // A VertexKind of MeshData.h; null for an unknown kind.
    virtual VertexBufferObject* CreateVertexBuffer(int32_t vertexKind) = 0;
    // Null or an object this back end does not own: nothing happens.
    virtual void DestroyVertexBuffer(VertexBufferObject* buffer) = 0;
    virtual void UnbindBuffers() = 0;
    // A streaming buffer for merged draws, owned by the caller.
    virtual std::unique_ptr<StreamingBuffer> CreateStreamingBuffer() = 0;

    // The new texture stays bound to unit 0. Null, after logging, for a size
    // outside 1..maxTextureSize.
    virtual TextureObject* CreateTexture(int32_t width, int32_t height, int32_t format, int32_t linearFilter,
                                         bool zeroFill) = 0;
    virtual void DestroyTexture(TextureObject* texture) = 0;
    virtual void UnbindTexture() = 0;

    // Never null; a program that failed to compile or link is not valid
    // (ShaderObject::IsValid) and carries the messages in its log.
    virtual ShaderObject* CreateShader(const std::string& name, int32_t layout, const char* vertexSource,
                                       const char* fragmentSource) = 0;
    virtual void DestroyShader(ShaderObject* shader) = 0;
    virtual void UnbindShader() = 0;

    // Null when the framebuffer cannot be completed. Destroy every target
    // before the back end.
    virtual std::unique_ptr<RenderTarget> CreateRenderTarget(int32_t width, int32_t height, bool withStencil) = 0;
    virtual void BindDefaultFramebuffer() = 0;

    // The ten rows of the program table; the row number is the program id.
    virtual const ShaderProgramDef* GetShaderTable() const = 0;
    // The program of merged solid fills: StreamingBuffer vertices, drawn as
    // they come, no uniforms (layout 0).
    virtual const ShaderProgramDef* GetMergedFillProgram() const = 0;
    // The programs of merged linear or radial two-stop gradients:
    // StreamingBuffer vertices of VertexGradient, no uniforms (layout 0).
    virtual const ShaderProgramDef* GetMergedGradientProgram(bool radial) const = 0;
    // The programs of merged glyph quads or picture tiles: StreamingBuffer
    // vertices of VertexClipTexture, texture unit 0, no uniforms (layout 0).
    virtual const ShaderProgramDef* GetMergedTexturedProgram(bool picture) const = 0;
    // The program of bitmap fills (BitmapFillUniforms); its users create it.
    virtual const ShaderProgramDef* GetBitmapFillProgram() const = 0;
    // Identifies the back end's OpenGL generation (1: OpenGL 2.1).
    virtual int32_t GetBackendType() const = 0;
    virtual const BackendCaps* GetCaps() const = 0;
    // Reads a rectangle of the bound framebuffer's colour buffer, given in GL
    // window coordinates (bottom row first), 4 tightly packed bytes per pixel.
    virtual void ReadPixels(const Viewport& rect, void* destination, int32_t readFormat) = 0;
    virtual void SetWireframe(bool enabled) = 0;
    // Frame boundary hook for GPU debuggers.
    virtual void MarkFrame(const std::string& label) = 0;
    virtual const DefaultFramebuffer* GetDefaultFramebuffer() const = 0;

    // Format tables: a name for a GL format enum, and the GL pixel and
    // internal formats of a TextureFormat code.
    virtual const char* GetFormatName(uint32_t glFormat) const = 0;
    virtual uint32_t GetPixelFormat(int32_t format) const = 0;
    virtual uint32_t GetInternalFormat(int32_t format) const = 0;
    // Bytes per texel counted for GPU memory budgets (three-channel formats
    // count four).
    virtual int32_t BytesForInternalFormat(uint32_t internalFormat) const = 0;

    virtual BackendCounters& GetCounters() = 0;
};

}  // namespace zavra::render
