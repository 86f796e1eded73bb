#pragma once
// SDL events built by hand, as SDL would deliver them, for the tests of the
// input translation (no window system needed).

#include <SDL2/SDL.h>

#include <cstdint>

namespace zavra::test {

inline SDL_Event SDLKey(uint32_t type, SDL_Keycode key, uint16_t modifiers, uint8_t repeat = 0,
                        SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = modifiers;
    e.key.repeat = repeat;
    return e;
}

inline SDL_Event SDLButton(uint32_t type, uint8_t button, int x, int y, uint8_t clicks) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

}  // namespace zavra::test
