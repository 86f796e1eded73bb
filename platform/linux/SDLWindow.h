#pragma once
// An on-screen render window: an SDL2 window with an OpenGL 2.1
// compatibility context (RGBA8, 24-bit depth, 8-bit stencil, double
// buffered). Its event pump turns SDL input into platform events.

#include "platform/linux/LinuxRenderWindow.h"

#include <cstdint>
#include <memory>
#include <string>

union SDL_Event;

namespace zavra::platform {

class SDLWindow final : public LinuxRenderWindow {
public:
    // Null, after logging SDL's reason, when no window or context can be made
    // (no display, no suitable visual) or the size is outside 1..kMaxSize.
    static std::unique_ptr<SDLWindow> Create(const std::string& title, int32_t width, int32_t height);
    ~SDLWindow() override;

    static constexpr int32_t kMaxSize = 16384;

    void GetSize(int32_t& width, int32_t& height) const override;
    void GetPixelSize(int32_t& width, int32_t& height) const override;

    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    void Present() override;
    bool PumpEvents() override;
    void Resize(int32_t width, int32_t height) override;
    bool IsHeadless() const override { return false; }

private:
    SDLWindow() = default;

    void* window_ = nullptr;   // SDL_Window*
    void* context_ = nullptr;  // SDL_GLContext
    uint32_t windowId_ = 0;
    int32_t buttons_ = 0;
};

// What event translation needs of the window the events belong to.
struct SDLEventTarget {
    RenderWindow* window = nullptr;
    uint32_t windowId = 0;
    int32_t buttons = 0;  // MouseButton bits held, updated by translation
};

// Turns one SDL event into a platform event (when it maps to one) and keeps
// the pointer state; false when the event asks to close the window.
bool TranslateSDLEvent(const SDL_Event& event, SDLEventTarget& target);

// Key translation: the arrow keys keep their codes; every other key is 0.
uint64_t TranslateKeyCode(int32_t sdlKey);
// Modifier translation: either key of a pair sets both bits of its modifier.
uint64_t TranslateModifiers(uint32_t sdlModifiers);

}  // namespace zavra::platform
