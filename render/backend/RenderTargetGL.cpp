/*
 * Builds an off-screen framebuffer from a colour texture made by the back end and renderbuffers
 * made here, and releases them together. Setup must succeed before Bind is of use; it creates the
 * storage, attaches it, checks the result and returns to the window's framebuffer. The back end is
 * held by reference and used again in the destructor, so it must outlive the target.
 */
#include "render/backend/RenderTargetGL.h"

#include "foundation/Log.h"
#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/RenderBackendGL.h"
#include "render/backend/TextureObject.h"

namespace zavra::render {
namespace {

// Leaves the new renderbuffer bound; Setup clears that binding once all are made.
GLuint MakeRenderbuffer(GLenum storage, int32_t width, int32_t height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    return name;
}

}  // namespace

RenderTargetGL::RenderTargetGL(RenderBackend& backend) : backend_(backend) {}

RenderTargetGL::~RenderTargetGL() {
    // Without a usable context nothing is released here, and the colour texture is not handed back
    // to the back end either.
    if (!IsGLReleaseAllowed()) return;
    backend_.DestroyTexture(colorTexture_);
    colorTexture_ = nullptr;
    if (depthRenderbuffer_ != 0) glDeleteRenderbuffers(1, &depthRenderbuffer_);
    depthRenderbuffer_ = 0;
    if (stencilRenderbuffer_ != 0) glDeleteRenderbuffers(1, &stencilRenderbuffer_);
    stencilRenderbuffer_ = 0;
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
}

// Meant to be called once per object: a second call would overwrite the names held from the first.
// After a failure the names made so far stay in the members for the destructor.
bool RenderTargetGL::Setup(int32_t width, int32_t height, bool withStencil) {
    width_ = width;
    height_ = height;
    // Format 3 is RGBA, with linear filtering and no zero fill, so clear or cover the target
    // before reading it.
    colorTexture_ = backend_.CreateTexture(width, height, 3, 1, false);
    if (colorTexture_ == nullptr) return false;

    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_->GetName(), 0);

    const bool packed = backend_.GetDefaultFramebuffer()->packedDepthStencil;
    // With packed storage one renderbuffer serves both attachment points and stencilRenderbuffer_
    // stays 0, so the destructor deletes it only once. A target without stencil takes the 16-bit
    // depth branch even where packed storage is available.
    if (withStencil && packed) {
        depthRenderbuffer_ = MakeRenderbuffer(GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
    } else {
        depthRenderbuffer_ = MakeRenderbuffer(GL_DEPTH_COMPONENT16, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
        if (withStencil) {
            stencilRenderbuffer_ = MakeRenderbuffer(GL_STENCIL_INDEX8, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      stencilRenderbuffer_);
        }
    }

    // The status query looks at the framebuffer bound now, so it must run before the default one
    // is bound again.
    const bool complete = CheckStatus(glCheckFramebufferStatus(GL_FRAMEBUFFER));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    backend_.BindDefaultFramebuffer();
    return complete;
}

// The viewport is separate context state and is not changed here.
void RenderTargetGL::Bind() { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }

const char* RenderTargetGL::StatusName(uint32_t status) {
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE: return "GL_FRAMEBUFFER_COMPLETE";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
        default: return "<UNKNOWN>";
    }
}

bool RenderTargetGL::CheckStatus(uint32_t status) {
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    // The number is logged beside the name because unlisted statuses all read <UNKNOWN>; an
    // unsupported one prints as GL_FRAMEBUFFER_UNSUPPORTED (36061).
    Log(kLogError, kLogTagCore,
        StringFormat("RenderTargetGL::CheckStatus: %s (%i)", StatusName(status), static_cast<int>(status)));
    return false;
}

}  // namespace zavra::render
