/*
 * Carries out the renderer's GPU work through OpenGL calls. Init must run first with the context
 * current, because it records the texture limit and the window's framebuffer that later calls use.
 * Vertex buffers, textures and shaders are held in owning lists and handed out as plain pointers,
 * valid until the matching destroy call or the end of the back end; render targets and streaming
 * buffers go to the caller. Top-left rectangles are flipped for viewport and scissor, while
 * read-back takes OpenGL's bottom-left coordinates as they are.
 */
#include "render/backend/RenderBackendGL.h"

#include "foundation/Log.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/MeshData.h"
#include "render/backend/RenderTargetGL.h"
#include "render/backend/ShaderObjectGL.h"
#include "render/backend/StreamingBufferGL.h"
#include "render/backend/TextureObjectGL.h"
#include "render/backend/VertexBufferObjectGL.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zavra::render {
namespace {

// Atomic, so that it can be set on one thread and read on another without a lock.
std::atomic<bool> gGLReleaseAllowed{true};

GLenum BlendFactorToGL(uint32_t code) {
    switch (code) {
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::Zero: return GL_ZERO;
        default: return GL_ONE;
    }
}

// StencilFunc::None has no OpenGL counterpart and is handled by SetRenderState before it gets
// here; an unknown code lets every fragment pass.
GLenum StencilFuncToGL(uint32_t code) {
    switch (code) {
        case StencilFunc::Never: return GL_NEVER;
        case StencilFunc::Always: return GL_ALWAYS;
        case StencilFunc::Less: return GL_LESS;
        case StencilFunc::LessEqual: return GL_LEQUAL;
        case StencilFunc::Equal: return GL_EQUAL;
        case StencilFunc::GreaterEqual: return GL_GEQUAL;
        case StencilFunc::Greater: return GL_GREATER;
        case StencilFunc::NotEqual: return GL_NOTEQUAL;
        default: return GL_ALWAYS;
    }
}

// glGetString returns null on an error, for instance without a current context. The empty string
// keeps the formatting and the strstr search in Init valid.
const char* GLString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Swaps the object with the last entry, drops the last entry and destroys
// the object; an object not in the list is left alone.
template <typename Object>
void DestroyOwned(std::vector<std::unique_ptr<Object>>& list, Object* object) {
    if (object == nullptr) return;
    auto found = std::find_if(list.begin(), list.end(), [object](const auto& p) { return p.get() == object; });
    if (found == list.end()) return;
    // Moving the last entry into the gap avoids shifting the list, at the price of its order.
    std::swap(*found, list.back());
    list.pop_back();
}

// Destroys last to first.
template <typename Object>
void DestroyAll(std::vector<std::unique_ptr<Object>>& list) {
    while (!list.empty()) list.pop_back();
}

}  // namespace

void SetGLReleaseAllowed(bool allowed) { gGLReleaseAllowed.store(allowed); }
bool IsGLReleaseAllowed() { return gGLReleaseAllowed.load(); }

// The objects were given references to this back end or its counters, so they are destroyed here,
// while the members still exist. The context must still be current if they are to release their
// OpenGL names.
RenderBackendGL::~RenderBackendGL() {
    vertexBuffers_.clear();
    DestroyAll(textures_);
    DestroyAll(shaders_);
}

// glFinish returns only when the GPU has completed all commands issued so far.
void RenderBackendGL::Suspend() { glFinish(); }

void RenderBackendGL::Resume() {}

void RenderBackendGL::Init() {
    Log(kLogInfo, kLogTagCore, StringFormat("GL renderer:%s", GLString(GL_RENDERER)));
    const char* extensions = GLString(GL_EXTENSIONS);
    Log(kLogInfo, kLogTagCore, StringFormat("GL extensions:%s", extensions));

    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    caps_.maxTextureSize = maxTextureSize;

    GLint framebuffer = 0;
    // The window's framebuffer need not be number 0, since some toolkits draw windows through a
    // framebuffer object. Whatever is bound now is what BindDefaultFramebuffer returns to.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    defaultFramebuffer_.framebuffer = framebuffer;
    // The search leaves out the vendor prefix, so both the EXT and the OES name of the extension
    // match.
    defaultFramebuffer_.packedDepthStencil = std::strstr(extensions, "packed_depth_stencil") != nullptr;
}

// OpenGL counts y from the bottom edge: in a target 720 high, a rectangle at y 100 with height 200
// starts at 720 - 100 - 200 = 420. A wrong target height shifts the picture vertically.
void RenderBackendGL::SetViewport(const Viewport& rect, int32_t, int32_t targetHeight) {
    glViewport(rect.x, targetHeight - rect.y - rect.height, rect.width, rect.height);
}

void RenderBackendGL::SetScissor(int32_t x, int32_t y, int32_t width, int32_t height, int32_t,
                                 int32_t targetHeight) {
    glScissor(x, targetHeight - (y + height), width, height);
}

// Sets the whole state on each call without comparing it to the last one, so no setting leaks from
// one command into the next. The order matters: the stencil write is set up first, and the stencil
// test after it may override its function and operations.
void RenderBackendGL::SetRenderState(const RenderState& state) {
    glDisable(GL_DEPTH_TEST);

    if (state.blend) {
        glEnable(GL_BLEND);
        glBlendFunc(BlendFactorToGL(state.srcFactor), BlendFactorToGL(state.dstFactor));
    } else {
        glDisable(GL_BLEND);
    }

    if (state.stencilWrite != 0) {
        // Every fragment fails the test and writes the value; nothing reaches
        // the colour buffer.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_NEVER, static_cast<GLint>(state.stencilWrite), 0xFF);
        glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    } else {
        // The masks have to be reopened here, or the draws after a stencil write would stay
        // invisible.
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_STENCIL_TEST);
    }

    if (state.stencilFunc == StencilFunc::None) {
        // With a stencil write and no test, the stencil test switched on above must stay on, as
        // OpenGL changes the stencil buffer only while it is enabled.
        if (state.stencilWrite == 0) glDisable(GL_STENCIL_TEST);
    } else {
        // With a stencil write as well, this test replaces the write's
        // function while the write's masks stay.
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(StencilFuncToGL(state.stencilFunc), static_cast<GLint>(state.stencilRef), 0xFF);
        // A plain test only reads the stencil buffer and leaves the mask in it for the following
        // draws.
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }

    if (state.scissor) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }

    // This counts calls, not settings that really differed.
    counters_.stateChanges += 1;
}

// glClear obeys the colour mask, the stencil mask and the scissor rectangle, so the state set last
// limits what is cleared.
void RenderBackendGL::Clear(const int32_t& flags) {
    if (flags == 0) return;
    GLbitfield mask = 0;
    if (flags & ClearFlags::Color) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & ClearFlags::Depth) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & ClearFlags::Stencil) mask |= GL_STENCIL_BUFFER_BIT;
    if (mask != 0) glClear(mask);
}

// The kind picks the vertex layout at compile time through the template argument. An unknown kind
// is logged and gives null, with nothing added to the list.
VertexBufferObject* RenderBackendGL::CreateVertexBuffer(int32_t vertexKind) {
    std::unique_ptr<VertexBufferObject> buffer;
    switch (vertexKind) {
        case kVertexKindP: buffer = std::make_unique<VertexBufferObjectGL<VertexP>>(counters_); break;
        case kVertexKindPC: buffer = std::make_unique<VertexBufferObjectGL<VertexPC>>(counters_); break;
        case kVertexKindPT: buffer = std::make_unique<VertexBufferObjectGL<VertexPT>>(counters_); break;
        case kVertexKindPTC: buffer = std::make_unique<VertexBufferObjectGL<VertexPTC>>(counters_); break;
        default:
            Log(kLogError, kLogTagCore,
                StringFormat("RenderBackendGL::CreateVertexBuffer: unknown vertex kind %d", vertexKind));
            return nullptr;
    }
    VertexBufferObject* object = buffer.get();
    // The size before the push is the index the buffer is about to get; DestroyVertexBuffer relies
    // on this number to find it without a search.
    object->SetOwnerSlot(vertexBuffers_.size());
    vertexBuffers_.push_back(std::move(buffer));
    return object;
}

// The buffer is read for its slot before it is checked, so the pointer must still refer to a live
// object, unlike in DestroyTexture, which only compares addresses.
void RenderBackendGL::DestroyVertexBuffer(VertexBufferObject* buffer) {
    if (buffer == nullptr) return;
    const size_t slot = buffer->GetOwnerSlot();
    if (slot >= vertexBuffers_.size() || vertexBuffers_[slot].get() != buffer) return;  // not ours
    if (slot + 1 != vertexBuffers_.size()) {
        std::swap(vertexBuffers_[slot], vertexBuffers_.back());
        // The moved buffer must learn its new place. With three buffers, destroying slot 0 puts
        // the one from slot 2 there; with its old number it would later fail the ownership check
        // and never be destroyed singly.
        vertexBuffers_[slot]->SetOwnerSlot(slot);
    }
    vertexBuffers_.pop_back();
}

std::unique_ptr<StreamingBuffer> RenderBackendGL::CreateStreamingBuffer() {
    return std::make_unique<StreamingBufferGL>(counters_);
}

void RenderBackendGL::UnbindBuffers() {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

TextureObject* RenderBackendGL::CreateTexture(int32_t width, int32_t height, int32_t format, int32_t linearFilter,
                                              bool zeroFill) {
    // Sizes come from decoded pictures; one the driver cannot hold would
    // leave an unusable texture whose byte count overflows.
    const int32_t limit = caps_.maxTextureSize > 0 ? caps_.maxTextureSize : 16384;
    // Until Init has read the driver's limit, 16384 applies. Even a texture of that size each way
    // takes 16384 x 16384 x 4 = 1,073,741,824 bytes, which still fits a signed 32-bit count.
    if (width <= 0 || height <= 0 || width > limit || height > limit) {
        Log(kLogError, kLogTagCore,
            StringFormat("RenderBackendGL::CreateTexture: invalid size %dx%d (limit %d)", width, height, limit));
        return nullptr;
    }
    textures_.push_back(std::make_unique<TextureObjectGL>(*this, width, height, format, linearFilter, zeroFill));
    return textures_.back().get();
}

void RenderBackendGL::DestroyTexture(TextureObject* texture) { DestroyOwned(textures_, texture); }

void RenderBackendGL::UnbindTexture() { glBindTexture(GL_TEXTURE_2D, 0); }

ShaderObject* RenderBackendGL::CreateShader(const std::string& name, int32_t layout, const char* vertexSource,
                                            const char* fragmentSource) {
    // The object is kept and returned even when compiling failed, so callers test its validity,
    // not the pointer.
    shaders_.push_back(std::make_unique<ShaderObjectGL>(name, layout, vertexSource, fragmentSource));
    return shaders_.back().get();
}

void RenderBackendGL::DestroyShader(ShaderObject* shader) { DestroyOwned(shaders_, shader); }

void RenderBackendGL::UnbindShader() { glUseProgram(0); }

std::unique_ptr<RenderTarget> RenderBackendGL::CreateRenderTarget(int32_t width, int32_t height,
                                                                  bool withStencil) {
    auto target = std::make_unique<RenderTargetGL>(*this);
    // A target that fails its setup is destroyed on return, and callers see only null.
    if (!target->Setup(width, height, withStencil)) return nullptr;
    return target;
}

void RenderBackendGL::BindDefaultFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(GetDefaultFramebuffer()->framebuffer));
}

void RenderBackendGL::ReadPixels(const Viewport& rect, void* destination, int32_t readFormat) {
    if (destination == nullptr || rect.width <= 0 || rect.height <= 0) return;

    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // An alignment of 1 packs rows without padding, as callers size their buffers. With 8, a row
    // of 3 pixels would take 16 bytes instead of 12 and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // Read from whatever is bound: the window's back buffer, or the colour
    // attachment of a framebuffer object (where GL_BACK is not a valid source).
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    GLint readBuffer = GL_BACK;
    // The read source is remembered because it is put back after the read, as is the pack
    // alignment, so reading pixels leaves no trace in the state.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(readFramebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0);

    const GLenum format = readFormat == ReadFormat::BGRA ? GL_BGRA : GL_RGBA;
    glReadPixels(rect.x, rect.y, rect.width, rect.height, format, GL_UNSIGNED_BYTE, destination);

    glReadBuffer(static_cast<GLenum>(readBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

void RenderBackendGL::MarkFrame(const std::string&) {}

void RenderBackendGL::Flush() { glFlush(); }

}  // namespace zavra::render
