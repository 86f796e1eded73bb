#pragma once
// What a render window tells its owner (the engine): creation, destruction,
// resizing and the request to render a frame.

#include <cstdint>

namespace zavra::platform {

class RenderWindow;

class RenderWindowDelegate {
public:
    virtual ~RenderWindowDelegate() = default;
    virtual void OnWindowCreated(RenderWindow* window) = 0;
    virtual void OnWindowDestroyed(RenderWindow* window) = 0;
    virtual void OnWindowResized(RenderWindow* window, int32_t width, int32_t height) = 0;
    virtual void OnRender(RenderWindow* window) = 0;
};

}  // namespace zavra::platform
