#pragma once
// An on-screen render window: an SDL2 window with an OpenGL 2.1
// compatibility context (RGBA8, 24-bit depth, 8-bit stencil, double
// buffered). Its event pump turns SDL input into platform events.

#include "foundation/platform/Event.h"
#include "platform/linux/FramePacer.h"
#include "platform/linux/LinuxRenderWindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace zavra::platform {

// What event translation needs of the window the events belong to.
struct SDLEventTarget {
    RenderWindow* window = nullptr;
    uint32_t windowId = 0;
    int32_t buttons = 0;  // MouseButton bits held, updated by translation
    // SDL's modifier state as of the last key event translated.
    uint16_t keyModifiers = 0;
};

class SDLWindow final : public LinuxRenderWindow {
public:
    // Null, after logging SDL's reason, when no window or context can be made
    // (no display, no suitable visual) or the size is outside 1..kMaxSize.
    // A window made `hidden` is never mapped until SDL_ShowWindow shows it.
    static std::unique_ptr<SDLWindow> Create(const std::string& title, int32_t width, int32_t height,
                                             bool hidden = false);
    ~SDLWindow() override;

    static constexpr int32_t kMaxSize = 16384;

    void GetWindowSize(int32_t& width, int32_t& height) const override;
    void GetFramebufferSize(int32_t& width, int32_t& height) const override;

    bool MakeCurrent() override;
    void ReleaseCurrent() override;
    // Swaps the buffers; where vsync does not pace the swaps, then waits
    // until the display's next refresh is due (FramePacer).
    void Present() override;
    bool PumpEvents() override;
    void Resize(int32_t width, int32_t height) override;
    bool IsHeadless() const override { return false; }

    // SDL's id of the window, which its window events carry.
    uint32_t GetWindowId() const { return windowId_; }
    // The pace of Present: the display's refresh rate and whether vsync
    // holds it.
    const FramePacer& Pacer() const { return pacer_; }

private:
    SDLWindow() = default;

    void* window_ = nullptr;   // SDL_Window*
    void* context_ = nullptr;  // SDL_GLContext
    uint32_t windowId_ = 0;
    SDLEventTarget input_;  // the translation state kept between pumps
    FramePacer pacer_;
};

// Turns one SDL event into the platform events it maps to (none, one, or a
// pinch and a rotation), appended to `records`, and keeps the pointer state;
// false when the event asks to close the window (a quit record is appended).
bool TranslateSDLEvent(const SDL_Event& event, SDLEventTarget& target, std::vector<Event>& records);
// The same, pushing the records onto the platform event queue.
bool TranslateSDLEvent(const SDL_Event& event, SDLEventTarget& target);

// Key translation: the arrow keys keep their codes; every other key is 0.
uint64_t TranslateKeyCode(int32_t sdlKey);
// Modifier translation: either key of a pair sets both bits of its modifier.
// The numeric-pad bit marks a key of the numeric keypad (by its scancode),
// not the Num Lock state.
uint64_t TranslateModifiers(uint32_t sdlModifiers, int32_t sdlScancode);

}  // namespace zavra::platform
