#pragma once
// A render window without a display: a surfaceless EGL context on Mesa's
// software rasteriser, rendering into a framebuffer object of its own
// (RGBA8 colour, packed 24-bit depth and 8-bit stencil). For tests and for
// rendering where no window system exists.

#include "platform/linux/LinuxRenderWindow.h"

#include <cstdint>
#include <memory>

namespace zavra::platform {

class HeadlessWindow final : public LinuxRenderWindow {
public:
    // Null, after logging the failing step, when no context can be made or
    // the size is outside 1..kMaxSize.
    static std::unique_ptr<HeadlessWindow> Create(int32_t width, int32_t height);
    ~HeadlessWindow() override;

    static constexpr int32_t kMaxSize = 8192;

    void GetWindowSize(int32_t& width, int32_t& height) const override;
    void GetFramebufferSize(int32_t& width, int32_t& height) const override;

    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    void Present() override;
    bool PumpEvents() override { return true; }
    void Resize(int32_t width, int32_t height) override;
    bool IsHeadless() const override { return true; }

    // The framebuffer object the window renders into.
    uint32_t GetFramebuffer() const { return framebuffer_; }

private:
    HeadlessWindow() = default;
    bool CreateContext();
    bool CreateFramebuffer();
    void AllocateStorage();

    void* display_ = nullptr;
    void* context_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t colorRenderbuffer_ = 0;
    uint32_t depthStencilRenderbuffer_ = 0;
};

}  // namespace zavra::platform
