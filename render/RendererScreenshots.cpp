// The renderer's screenshots and pixel reads, and the off-screen target of
// full-screen anti-aliasing.
#include <algorithm>

#include "foundation/Log.h"
#include "render/Renderer.h"
#include "render/backend/MeshData.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/VertexBufferObject.h"
#include "render/image/ImageBuffer.h"
#include "render/image/JPEGWriter.h"
#include "render/image/PNGWriter.h"
#include "render/scene/Matrix4.h"

namespace zavra::render {

// A null currentTarget_ stands for the window's framebuffer. Code that binds a target of its own,
// such as the render-to-texture queue, calls this to go back to where the frame was being drawn.
void Renderer::BindCurrentTarget() {
    if (currentTarget_ != nullptr) {
        currentTarget_->Bind();
    } else {
        backend_->BindDefaultFramebuffer();
    }
}

// The caller's buffer must hold width x height x 4 bytes. The rows come bottom first and are not
// turned here, and on a rejected call the buffer is left as it was.
void Renderer::ReadPixels(const Viewport& rect, void* out) {
    if (!initialized_ || out == nullptr || rect.width <= 0 || rect.height <= 0) return;
    backend_->ReadPixels(rect, out, ReadFormat::BGRA);
}

bool Renderer::SaveScreenshot(const Path& path, const Viewport& rect) {
    if (!initialized_ || rect.width <= 0 || rect.height <= 0) {
        Log(kLogError, kLogTagCore, "SaveScreenshot: nothing to read");
        return false;
    }
    ImageBufferPtr picture = image::CreateImage(rect.width, rect.height, kImageFormatRGBA, kImageKindPNG, false);
    if (!picture) {
        Log(kLogError, kLogTagCore, "SaveScreenshot: no memory for the picture");
        return false;
    }
    // The factors are widened before multiplying so that large rectangles do not overflow 32 bits;
    // 1920 x 1080 takes 8,294,400 bytes.
    std::vector<uint8_t> bytes(size_t(rect.width) * size_t(rect.height) * 4);
    backend_->ReadPixels(rect, bytes.data(), ReadFormat::RGBA);
    for (int32_t y = 0; y < rect.height; ++y) {
        std::copy_n(&bytes[size_t(y) * size_t(rect.width) * 4], size_t(rect.width) * 4, picture->Row(y));
    }
    // OpenGL delivers the bottom row first, while the image writers are handed the top row first.
    image::FlipVertically(*picture);
    // Only an extension equal to "jpg" selects JPEG; whatever else the path ends in is written as
    // PNG.
    if (path.GetExtension() == "jpg") {
        return JPEG::WriteImage(path, rect.width, rect.height, picture->stride, picture->Pixels(), 90);
    }
    return PNG::WriteImage(path, rect.width, rect.height, picture->stride, picture->Pixels(), 4, false);
}

// Each call must be matched by one ResolveFSAARenderTarget, since the frame size is multiplied
// here and divided there: 1280 x 720 with factor 2 is drawn as 2560 x 1440 and then comes back.
// Factors below 1 count as 1.
void Renderer::InitFSAARenderTarget(int factor) {
    if (!initialized_) return;
    factor = std::max(factor, 1);
    // At this point width_ and height_ still hold the unscaled size, so a resized window or a new
    // factor replaces the target and otherwise the old one is reused.
    if (!fsaaTarget_ || factor != fsaaFactor_ || fsaaTarget_->GetWidth() != factor * width_ ||
        fsaaTarget_->GetHeight() != factor * height_) {
        // Releasing the old target first avoids holding two large ones in GPU memory at once.
        fsaaTarget_.reset();
        // With a stencil: masked images clip in the larger frame as well.
        fsaaTarget_ = backend_->CreateRenderTarget(factor * width_, factor * height_, true);
        if (!fsaaTarget_) {
            Log(kLogError, kLogTagCore, "InitFSAARenderTarget: failed to create render target");
            // The frame size has not been scaled yet, so drawing can go on straight to the window.
            backend_->BindDefaultFramebuffer();
            return;
        }
    }
    fsaaFactor_ = factor;
    width_ *= factor;
    height_ *= factor;
    fsaaTarget_->Bind();
    currentTarget_ = fsaaTarget_.get();
    moviePlayer_->UpdateRenderTarget(width_, height_);
    ResetFrameState();
}

void Renderer::ResolveFSAARenderTarget(float alpha) {
    if (!fsaaTarget_ || !initialized_) {
        Log(kLogError, kLogTagCore, "ResolveFSAARenderTarget: no target");
        return;
    }
    currentTarget_ = nullptr;
    backend_->BindDefaultFramebuffer();
    // The division is exact because InitFSAARenderTarget multiplied by the same factor; the
    // maximum guards against dividing by zero.
    width_ /= std::max(fsaaFactor_, 1);
    height_ /= std::max(fsaaFactor_, 1);
    backend_->SetViewport(Viewport{0, 0, width_, height_}, width_, height_);
    // Id 0 means the quad was never made, as NewVertexBufferId starts at 1. A quad the cache no
    // longer holds is built again under a new id.
    VertexBufferObject* quad = fullscreenQuadId_ != 0 ? vertexBufferCache_.fixed.Find(fullscreenQuadId_) : nullptr;
    if (quad == nullptr) {
        const Matrix4f identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        VertexBufferData data;
        data.mesh = MakeTexturedQuadMesh(identity.data());
        data.vertexKind = kVertexKindPT;
        fullscreenQuadId_ = NewVertexBufferId();
        quad = vertexBufferCache_.fixed.Get(fullscreenQuadId_, data);
    }
    // The command stores only a pointer to its uniforms, so they live in a member rather than in a
    // local record.
    fullscreenUniforms_.alpha = alpha;
    fullscreenUniforms_.textureUnit = 0;
    DrawCommand command;
    command.sortKey = 1;
    command.programId = static_cast<uint8_t>(ProgramId::FullscreenTexture);
    command.shader = shaderCache_.Find(command.programId);
    command.uniforms = &fullscreenUniforms_;
    command.texture = fsaaTarget_->GetColorTexture();
    command.state = RenderState();
    // With blending off the OpenGL back end never passes the two factors on, so the quad replaces
    // what the window held.
    command.state.blend = false;
    command.state.srcFactor = BlendFactor::One;
    command.state.dstFactor = BlendFactor::One;
    command.vertexBuffer = quad;
    command.primitive = 2;
    command.indexCount = 6;
    IssueDrawCommand(command);
}

}  // namespace zavra::render
