#pragma once
// The abstract window the engine renders into. The platform layer implements
// it (an on-screen window, or an off-screen target without a display) and
// the engine only installs itself as the delegate and reads the sizes.

#include <cstdint>

namespace zavra::platform {

class RenderWindowDelegate;

class RenderWindow {
public:
    RenderWindow();
    virtual ~RenderWindow();

    RenderWindow(const RenderWindow&) = delete;
    RenderWindow& operator=(const RenderWindow&) = delete;

    // Forward to the delegate with this window.
    virtual void NotifyCreated();
    virtual void NotifyDestroyed();
    virtual void NotifyResized(int32_t width, int32_t height);

    // Pixel size divided by size in points, per axis; (1, 1) for a window of
    // no size.
    virtual void GetPixelScale(float& x, float& y) const;
    // Size in points.
    virtual void GetSize(int32_t& width, int32_t& height) const = 0;
    // Size in device pixels.
    virtual void GetPixelSize(int32_t& width, int32_t& height) const = 0;
    // Size in device pixels of the framebuffer that frames are drawn into:
    // the pixel size, unless the window is the top left part of a larger
    // drawable (a canvas above controls of its own window).
    virtual void GetFramebufferSize(int32_t& width, int32_t& height) const { GetPixelSize(width, height); }

    virtual void Render();

    // Null installs the shared delegate whose operations do nothing, so the
    // delegate is never null.
    void SetDelegate(RenderWindowDelegate* delegate);
    RenderWindowDelegate* GetDelegate() const { return delegate_; }

private:
    RenderWindowDelegate* delegate_;
};

}  // namespace zavra::platform
