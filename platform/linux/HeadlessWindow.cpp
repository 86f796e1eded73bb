/*
 * Gives the program an OpenGL 2.1 context without a screen: drawing goes to a framebuffer object
 * whose renderbuffers take the place of a window's buffers. Creation takes a share of a
 * process-wide EGL display, then makes a context current on the calling thread, then builds the
 * framebuffer in it. Each step stores what it gained in the window at once, so the destructor can
 * undo a creation that stopped halfway. Creation and resizing report themselves through the event
 * queue. GL calls here act on the current context, so the window's own must be current for them.
 */
#include "platform/linux/HeadlessWindow.h"

#include "foundation/Log.h"
#include "foundation/platform/EventQueue.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must stand before the GL headers: glext.h declares functions such as glGenFramebuffers for
// direct calls only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <mutex>

namespace zavra::platform {
namespace {

constexpr const char* kTag = "zavra_log:platform";

// Every headless window shares the one surfaceless display; it is
// initialised by the first window and terminated with the last.
struct SharedDisplay {
    // Guards both fields below, and is held through eglInitialize and eglTerminate, so no thread
    // meets a display that is half set up or being closed.
    std::mutex mutex;
    EGLDisplay display = EGL_NO_DISPLAY;
    int users = 0;
};

SharedDisplay& Shared() {
    static SharedDisplay shared;
    return shared;
}

// Returns the shared display and counts the caller as a user, who owes one ReleaseDisplay. A
// failure returns EGL_NO_DISPLAY and leaves the count at 0, so the next window tries the whole
// set-up again.
EGLDisplay AcquireDisplay() {
    SharedDisplay& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.users == 0) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            Log(kLogError, kTag, "HeadlessWindow::Create: eglGetPlatformDisplayEXT is not available");
            return EGL_NO_DISPLAY;
        }
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
            Log(kLogError, kTag,
                StringFormat("HeadlessWindow::Create: no surfaceless EGL display (error 0x%x)", eglGetError()));
            return EGL_NO_DISPLAY;
        }
        shared.display = display;
    }
    ++shared.users;
    return shared.display;
}

// With two windows the first release only lowers the count from 2 to 1; the second reaches 0 and
// terminates the display, and a later window initialises it anew.
void ReleaseDisplay() {
    SharedDisplay& shared = Shared();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.users == 0) return;
    if (--shared.users == 0) {
        eglTerminate(shared.display);
        shared.display = EGL_NO_DISPLAY;
    }
}

bool ValidSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= HeadlessWindow::kMaxSize && height <= HeadlessWindow::kMaxSize;
}

}  // namespace

std::unique_ptr<HeadlessWindow> HeadlessWindow::Create(int32_t width, int32_t height) {
    if (!ValidSize(width, height)) {
        Log(kLogError, kTag, StringFormat("HeadlessWindow::Create: invalid size %dx%d", width, height));
        return nullptr;
    }
    std::unique_ptr<HeadlessWindow> window(new HeadlessWindow());
    window->width_ = width;
    window->height_ = height;
    // On failure the local window is destroyed on return, which frees whatever was made so far; no
    // event has been pushed by then.
    if (!window->CreateContext() || !window->CreateFramebuffer()) return nullptr;

    Event created;
    created.type = EventType::WindowCreated;
    // The event carries a plain pointer that does not keep the window alive; the caller owns the
    // window.
    created.window = window.get();
    PushEvent(created);
    return window;
}

bool HeadlessWindow::CreateContext() {
    EGLDisplay display = AcquireDisplay();
    if (display == EGL_NO_DISPLAY) return false;
    // Stored before anything else can fail, since the destructor gives the display back only when
    // this is set.
    display_ = display;

    // EGL keeps the bound API per thread and starts with OpenGL ES, so this has to come before
    // eglCreateContext.
    if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
        Log(kLogError, kTag, "HeadlessWindow::Create: the OpenGL API is not available through EGL");
        return false;
    }
    // The surface type is named because EGL otherwise asks for configs that support windows. No
    // pbuffer is created: the context is made current without a surface.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) != EGL_TRUE || configCount < 1) {
        Log(kLogError, kTag, "HeadlessWindow::Create: no EGL config for OpenGL");
        return false;
    }
    // A compatibility context: the programs are GLSL 1.20 and the textures
    // use luminance formats.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_CONTEXT_MINOR_VERSION, 1, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        Log(kLogError, kTag,
            StringFormat("HeadlessWindow::Create: cannot create an OpenGL 2.1 context (error 0x%x)", eglGetError()));
        return false;
    }
    context_ = context;
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        Log(kLogError, kTag,
            StringFormat("HeadlessWindow::Create: cannot make the context current (error 0x%x)", eglGetError()));
        return false;
    }
    return true;
}

bool HeadlessWindow::CreateFramebuffer() {
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colorRenderbuffer_);
    glGenRenderbuffers(1, &depthStencilRenderbuffer_);
    // Comes before the attaching: a generated name becomes a renderbuffer object only when first
    // bound, which happens in here.
    AllocateStorage();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer_);
    // Depth and stencil share one packed renderbuffer, attached at both points.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencilRenderbuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilRenderbuffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Log(kLogError, kTag, StringFormat("HeadlessWindow::Create: framebuffer incomplete (0x%x)", status));
        return false;
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width_, height_);
    return true;
}

// Gives both renderbuffers storage of the current width_ and height_. They stay attached when this
// runs again, so a resize needs no new framebuffer, but their earlier contents are lost.
void HeadlessWindow::AllocateStorage() {
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencilRenderbuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

HeadlessWindow::~HeadlessWindow() {
    if (context_ != nullptr) {
        // The GL objects can only be deleted with their context current, which it may not be here.
        // Afterwards the calling thread has no current context, even if another window's was
        // current before.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
        if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
        if (colorRenderbuffer_ != 0) glDeleteRenderbuffers(1, &colorRenderbuffer_);
        if (depthStencilRenderbuffer_ != 0) glDeleteRenderbuffers(1, &depthStencilRenderbuffer_);
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    // Last, as it may terminate the display that the calls above still use.
    if (display_ != nullptr) ReleaseDisplay();
}

void HeadlessWindow::GetWindowSize(int32_t& width, int32_t& height) const {
    width = width_;
    height = height_;
}

void HeadlessWindow::GetFramebufferSize(int32_t& width, int32_t& height) const {
    width = width_;
    height = height_;
}

bool HeadlessWindow::MakeCurrent() {
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) != EGL_TRUE) return false;
    // Without a surface the context has no default framebuffer to draw to, so the window's own is
    // bound again, whatever was bound before.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
}

void HeadlessWindow::ReleaseCurrent() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

// There are no buffers to swap; this waits until the GL has finished all drawing issued so far.
void HeadlessWindow::Present() { glFinish(); }

void HeadlessWindow::Resize(int32_t width, int32_t height) {
    // A refused size leaves the window, its storage and the event queue as they were.
    if (!ValidSize(width, height)) {
        Log(kLogError, kTag, StringFormat("HeadlessWindow::Resize: invalid size %dx%d", width, height));
        return;
    }
    width_ = width;
    height_ = height;
    AllocateStorage();

    Event resized;
    resized.type = EventType::WindowResized;
    resized.window = this;
    resized.size = Event::Size{0, 0, width, height};
    PushEvent(resized);
}

}  // namespace zavra::platform
