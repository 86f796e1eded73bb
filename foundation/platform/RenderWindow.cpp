/*
 * Passes a window's notifications and render requests to its delegate. A stateless do-nothing
 * delegate, shared by all windows, stands in whenever none is installed, so the forwarding methods
 * call through the pointer without a null check. An installed delegate is not owned and must
 * outlive its use here.
 */
#include "foundation/platform/RenderWindow.h"

#include "foundation/platform/RenderWindowDelegate.h"

namespace zavra::platform {
namespace {

class NullDelegate final : public RenderWindowDelegate {
public:
    void OnWindowCreated(RenderWindow*) override {}
    void OnWindowDestroyed(RenderWindow*) override {}
    void OnWindowResized(RenderWindow*, int32_t, int32_t) override {}
    void OnRender(RenderWindow*) override {}
};

RenderWindowDelegate* SharedNullDelegate() {
    static NullDelegate delegate;
    return &delegate;
}

}  // namespace

RenderWindow::RenderWindow() : delegate_(SharedNullDelegate()) {}

RenderWindow::~RenderWindow() = default;

void RenderWindow::NotifyCreated() { delegate_->OnWindowCreated(this); }

void RenderWindow::NotifyDestroyed() { delegate_->OnWindowDestroyed(this); }

void RenderWindow::NotifyResized(int32_t width, int32_t height) {
    delegate_->OnWindowResized(this, width, height);
}

void RenderWindow::GetPixelScale(float& x, float& y) const {
    int32_t width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    GetSize(width, height);
    GetPixelSize(pixelWidth, pixelHeight);
    // A window 800 points wide with 1600 pixels gives 2.0. Each axis is tested separately, so a
    // zero width yields 1 for x without affecting y and never divides by zero.
    x = width > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(width) : 1.0f;
    y = height > 0 ? static_cast<float>(pixelHeight) / static_cast<float>(height) : 1.0f;
}

void RenderWindow::Render() { delegate_->OnRender(this); }

void RenderWindow::SetDelegate(RenderWindowDelegate* delegate) {
    delegate_ = delegate ? delegate : SharedNullDelegate();
}

}  // namespace zavra::platform
