/*
 * Opens an SDL window with an OpenGL 2.1 context and turns SDL's events into the engine's event
 * records. PumpEvents drains SDL's queue through TranslateSDLEvent, which updates the shared mouse
 * state and the buttons and modifiers kept in the SDLEventTarget, then pushes the resulting
 * records. That target lasts from one pump to the next, so a wheel event can be read with the
 * modifiers of an earlier key event. Present swaps the buffers and sleeps for as long as the frame
 * pacer asks.
 */
#include "platform/linux/SDLWindow.h"

#include "foundation/Log.h"
#include "foundation/platform/EventQueue.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <thread>

namespace zavra::platform {
namespace {

constexpr const char* kTag = "zavra_log:platform";
// The pinch scale of one notch of the wheel with Control held.
constexpr double kWheelPinchStep = 1.1;

SDL_Window* AsWindow(void* window) { return static_cast<SDL_Window*>(window); }

// Zero stands for a button the engine does not get; the caller drops such events.
uint8_t ButtonBit(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        default: return 0;
    }
}

// Takes SDL's mask of all the buttons held, unlike ButtonBit, which takes the number of a single
// button.
uint8_t HeldButtons(uint32_t sdlState) {
    uint8_t bits = 0;
    if (sdlState & SDL_BUTTON_LMASK) bits |= MouseButton::Left;
    if (sdlState & SDL_BUTTON_RMASK) bits |= MouseButton::Right;
    return bits;
}

// The keys of the numeric keypad: Num Lock (Clear) to the keypad's period,
// its equals and comma, and the extended keypad block.
bool IsKeypadKey(int32_t scancode) {
    return (scancode >= SDL_SCANCODE_NUMLOCKCLEAR && scancode <= SDL_SCANCODE_KP_PERIOD) ||
           scancode == SDL_SCANCODE_KP_EQUALS || scancode == SDL_SCANCODE_KP_COMMA ||
           scancode == SDL_SCANCODE_KP_EQUALSAS400 ||
           (scancode >= SDL_SCANCODE_KP_00 && scancode <= SDL_SCANCODE_KP_HEXADECIMAL);
}

// Both limits are inclusive: 1 and kMaxSize pass, 0 and kMaxSize + 1 do not.
bool ValidSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= SDLWindow::kMaxSize && height <= SDLWindow::kMaxSize;
}

// Must run before SDL_CreateWindow, since SDL uses the buffer sizes when it picks the window's
// pixel format. The reset clears values left by earlier users of these process-wide attributes.
void SetContextAttributes() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

// Only the arrow keys have a code of their own. Other keys give None, but their down and up events
// are still queued with their modifiers.
uint64_t TranslateKeyCode(int32_t sdlKey) {
    switch (sdlKey) {
        case SDLK_LEFT: return KeyCode::Left;
        case SDLK_RIGHT: return KeyCode::Right;
        case SDLK_DOWN: return KeyCode::Down;
        case SDLK_UP: return KeyCode::Up;
        default: return KeyCode::None;
    }
}

uint64_t TranslateModifiers(uint32_t sdlModifiers, int32_t sdlScancode) {
    uint64_t bits = 0;
    if (sdlModifiers & KMOD_SHIFT) bits |= KeyModifier::Shift;
    if (sdlModifiers & KMOD_CTRL) bits |= KeyModifier::Control;
    if (sdlModifiers & KMOD_ALT) bits |= KeyModifier::Option;
    if (sdlModifiers & KMOD_GUI) bits |= KeyModifier::Command;
    // This bit comes from the key itself and not from the modifier state: Shift with keypad 5
    // gives Shift and NumericPad together.
    if (IsKeypadKey(sdlScancode)) bits |= KeyModifier::NumericPad;
    if (sdlModifiers & KMOD_CAPS) bits |= KeyModifier::CapsLock;
    return bits;
}

std::unique_ptr<SDLWindow> SDLWindow::Create(const std::string& title, int32_t width, int32_t height, bool hidden) {
    if (!ValidSize(width, height)) {
        Log(kLogError, kTag, StringFormat("SDLWindow::Create: invalid size %dx%d", width, height));
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log(kLogError, kTag, StringFormat("SDLWindow::Create: SDL video failed: %s", SDL_GetError()));
        return nullptr;
    }
    // From here each early return destroys this object, and the destructor releases whatever has
    // been stored in it so far.
    std::unique_ptr<SDLWindow> window(new SDLWindow());
    SetContextAttributes();
    SDL_Window* sdlWindow =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                             (hidden ? SDL_WINDOW_HIDDEN : 0));
    if (sdlWindow == nullptr) {
        Log(kLogError, kTag, StringFormat("SDLWindow::Create: no window: %s", SDL_GetError()));
        // window_ is still null, so the destructor will not undo the video initialisation; it has
        // to be balanced here. Once window_ is set below, the destructor does it.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    window->window_ = sdlWindow;
    window->windowId_ = SDL_GetWindowID(sdlWindow);
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (context == nullptr) {
        Log(kLogError, kTag, StringFormat("SDLWindow::Create: no OpenGL 2.1 context: %s", SDL_GetError()));
        return nullptr;
    }
    window->context_ = context;
    if (SDL_GL_MakeCurrent(sdlWindow, context) != 0) {
        Log(kLogError, kTag, StringFormat("SDLWindow::Create: cannot make the context current: %s", SDL_GetError()));
        return nullptr;
    }
    // Vsync paces the loop where the display offers it; where it does not,
    // Present waits out the rest of the display's refresh period.
    window->pacer_.SetVsync(SDL_GL_SetSwapInterval(1) == 0 && SDL_GL_GetSwapInterval() != 0);

    // Queued only after every step has succeeded, so a failed Create leaves no record. The record
    // carries a plain pointer, while the caller owns the window.
    Event created;
    created.type = EventType::WindowCreated;
    created.window = window.get();
    PushEvent(created);
    return window;
}

// The context goes before the window it was made for, and the video subsystem last. SDL counts its
// initialisations, so this gives back only the one made in Create.
SDLWindow::~SDLWindow() {
    if (context_ != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_ != nullptr) {
        SDL_DestroyWindow(AsWindow(window_));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// In window coordinates, the units Resize takes; on a high-density display these may be larger
// than pixels.
void SDLWindow::GetWindowSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(AsWindow(window_), &w, &h);
    width = w;
    height = h;
}

// In pixels, the units for the GL viewport. At a scale of 2, a window of 800x600 has a drawable of
// 1600x1200.
void SDLWindow::GetFramebufferSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(AsWindow(window_), &w, &h);
    width = w;
    height = h;
}

bool SDLWindow::MakeCurrent() {
    return SDL_GL_MakeCurrent(AsWindow(window_), static_cast<SDL_GLContext>(context_)) == 0;
}

// Detaches the context from the calling thread; a context can be current on only one thread at a
// time, so another thread can take it after this.
void SDLWindow::ReleaseCurrent() { SDL_GL_MakeCurrent(AsWindow(window_), nullptr); }

void SDLWindow::Present() {
    SDL_GL_SwapWindow(AsWindow(window_));
    // The window may have moved to a display of another rate.
    SDL_DisplayMode mode{};
    // The rate is set before FrameShown so that the wait is worked out for the current display; 0
    // is passed when SDL cannot tell the mode.
    pacer_.SetRefreshRate(SDL_GetWindowDisplayMode(AsWindow(window_), &mode) == 0 ? mode.refresh_rate : 0);
    // The time is taken after the swap, so any blocking in it for vsync has already passed.
    const FramePacer::Clock::duration wait = pacer_.FrameShown(FramePacer::Clock::now());
    if (wait > FramePacer::Clock::duration::zero()) std::this_thread::sleep_for(wait);
}

// Returns false once a quit or a close of this window has been seen, yet still drains the rest of
// the queue, so events behind it are translated too.
bool SDLWindow::PumpEvents() {
    input_.window = this;
    input_.windowId = windowId_;
    bool open = true;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (!TranslateSDLEvent(event, input_)) open = false;
    }
    return open;
}

void SDLWindow::Resize(int32_t width, int32_t height) {
    if (!ValidSize(width, height)) {
        Log(kLogError, kTag, StringFormat("SDLWindow::Resize: invalid size %dx%d", width, height));
        return;
    }
    // The window system answers with a size-changed event, which queues the
    // resize record.
    SDL_SetWindowSize(AsWindow(window_), width, height);
}

// Appends zero, one or two records for an event. False is returned only for a quit or a close of
// the target's window; an ignored event returns true, so the result does not tell whether anything
// was recorded.
bool TranslateSDLEvent(const SDL_Event& sdl, SDLEventTarget& target, std::vector<Event>& records) {
    Event event;
    switch (sdl.type) {
        case SDL_QUIT:
            event.type = EventType::Quit;
            records.push_back(event);
            return false;
        case SDL_WINDOWEVENT:
            // Window events of other windows are dropped, so closing one of them does not end this
            // loop.
            if (sdl.window.windowID != target.windowId) return true;
            if (sdl.window.event == SDL_WINDOWEVENT_CLOSE) {
                event.type = EventType::Quit;
                records.push_back(event);
                return false;
            }
            // SDL sends this event for changes from the program and from the user alike. The
            // separate RESIZED event is left alone, otherwise a resize by the user would be
            // recorded twice.
            if (sdl.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                event.type = EventType::WindowResized;
                event.window = target.window;
                event.size = Event::Size{0, 0, sdl.window.data1, sdl.window.data2};
                records.push_back(event);
            }
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Stored before the repeat check, so that even a repeated key keeps the modifiers up
            // to date for later wheel events.
            target.keyModifiers = sdl.key.keysym.mod;
            if (sdl.key.repeat != 0) return true;  // held keys queue one down and one up
            event.type = sdl.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
            event.key = Event::Key{TranslateKeyCode(sdl.key.keysym.sym),
                                   TranslateModifiers(sdl.key.keysym.mod, sdl.key.keysym.scancode)};
            records.push_back(event);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const uint8_t bit = ButtonBit(sdl.button.button);
            if (bit == 0) return true;  // other buttons are not forwarded
            const bool down = sdl.type == SDL_MOUSEBUTTONDOWN;
            // Updated before SetMouseState, so the shared state already includes this press or
            // release. With left held, pressing right gives both bits, and releasing left then
            // leaves right.
            target.buttons = down ? (target.buttons | bit) : (target.buttons & ~bit);
            event.type = down ? EventType::MouseDown : EventType::MouseUp;
            event.mouse = Event::Mouse{sdl.button.x, sdl.button.y, 0, 0, 0, 0};
            // The record names only the button that changed; the full set of held ones goes to
            // SetMouseState.
            event.button = bit;
            event.clicks = sdl.button.clicks;
            SetMouseState(target.buttons, sdl.button.x, sdl.button.y);
            records.push_back(event);
            return true;
        }
        case SDL_MOUSEMOTION: {
            const uint8_t held = HeldButtons(sdl.motion.state);
            if (held == 0) return true;  // movement without a button is not forwarded
            // Adds buttons that SDL reports as held but whose press did not reach this target.
            // Bits are cleared only by a button-up event.
            target.buttons |= held;
            event.type = EventType::MouseMove;
            event.mouse = Event::Mouse{sdl.motion.x, sdl.motion.y, sdl.motion.xrel, sdl.motion.yrel, 0, 0};
            // A move can carry several buttons at once, unlike a press or release.
            event.button = held;
            SetMouseState(target.buttons, sdl.motion.x, sdl.motion.y);
            records.push_back(event);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            // The pointer and the keys as they were when the wheel turned:
            // SDL's current state may already be that of later events
            // waiting in the same batch.
            const int x = sdl.wheel.mouseX, y = sdl.wheel.mouseY;
            SetMouseState(target.buttons, x, y);
            if ((target.keyModifiers & KMOD_CTRL) != 0) {
                // Control and the wheel stand in for a pinch, as touchpads
                // send them: one notch scales by 1.1, a horizontal scroll
                // does not zoom.
                if (sdl.wheel.y == 0) return true;
                event.type = EventType::PinchChanged;
                event.gestureX = static_cast<float>(x);
                event.gestureY = static_cast<float>(y);
                // The power makes notches multiply: 2 notches give 1.21 and -1 gives about 0.91,
                // so turning back by the same amount restores the scale.
                event.scale = static_cast<float>(std::pow(kWheelPinchStep, sdl.wheel.y));
                records.push_back(event);
                return true;
            }
            event.type = EventType::MouseWheel;
            // The last two fields are the scroll amounts in notches; the movement fields stay zero
            // because the pointer itself did not move.
            event.mouse = Event::Mouse{x, y, 0, 0, sdl.wheel.x, sdl.wheel.y};
            records.push_back(event);
            return true;
        }
        case SDL_MULTIGESTURE: {
            // Two or more fingers on a touch device: the spread is a pinch
            // step, the turn a rotation step (SDL measures it with y
            // downwards, so positive is clockwise on screen, as the engine
            // wants). The centre comes normalised to the device.
            int32_t width = 0, height = 0;
            // Without a window the size stays 0x0 and the centre falls on 0,0. In a window 800
            // wide, a normalised x of 0.5 becomes 400.
            if (target.window) target.window->GetSize(width, height);
            event.gestureX = sdl.mgesture.x * static_cast<float>(width);
            event.gestureY = sdl.mgesture.y * static_cast<float>(height);
            SetMouseState(target.buttons, static_cast<int32_t>(event.gestureX), static_cast<int32_t>(event.gestureY));
            // One gesture event can give both records, pinch first. Each starts as a copy of
            // event, so both carry the same centre.
            if (sdl.mgesture.dDist != 0.0f) {
                Event pinch = event;
                pinch.type = EventType::PinchChanged;
                // dDist is the change since the last gesture event, so the scale is a step around
                // 1: 0.05 gives 1.05 and -0.05 gives 0.95.
                pinch.scale = 1.0f + sdl.mgesture.dDist;
                records.push_back(pinch);
            }
            if (sdl.mgesture.dTheta != 0.0f) {
                Event rotate = event;
                rotate.type = EventType::RotateChanged;
                rotate.rotation = sdl.mgesture.dTheta;
                records.push_back(rotate);
            }
            return true;
        }
        default:
            return true;
    }
}

// Collects the records with the overload above and queues them in the same order. They are pushed
// even when the result is false, so the Quit record reaches the queue.
bool TranslateSDLEvent(const SDL_Event& sdl, SDLEventTarget& target) {
    std::vector<Event> records;
    const bool open = TranslateSDLEvent(sdl, target, records);
    for (const Event& record : records) PushEvent(record);
    return open;
}

}  // namespace zavra::platform
