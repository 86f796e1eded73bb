// The event record's key codes and modifier bits are SDL2's own numbers, so
// the Linux layer passes them on unchanged.

#include "foundation/platform/Event.h"

#include <gtest/gtest.h>

#include <SDL.h>

namespace zavra::platform {
namespace event_codes_test {

TEST(EventCodesTest, KeyCodesAndModifierBitsEqualSdlValues) {
    struct Case {
        const char* name;
        uint64_t ours;
        uint64_t sdl;
    };
    const Case cases[] = {
        {"left", KeyCode::Left, SDLK_LEFT},
        {"right", KeyCode::Right, SDLK_RIGHT},
        {"down", KeyCode::Down, SDLK_DOWN},
        {"up", KeyCode::Up, SDLK_UP},
        {"escape", KeyCode::Escape, SDLK_ESCAPE},
        {"shift", KeyModifier::Shift, KMOD_SHIFT},
        {"control", KeyModifier::Control, KMOD_CTRL},
        {"option", KeyModifier::Option, KMOD_ALT},
        {"command", KeyModifier::Command, KMOD_GUI},
        {"numeric pad", KeyModifier::NumericPad, KMOD_NUM},
        {"caps lock", KeyModifier::CapsLock, KMOD_CAPS},
        {"left and right shift", KeyModifier::Shift, KMOD_LSHIFT | KMOD_RSHIFT},
        {"left and right command", KeyModifier::Command, KMOD_LGUI | KMOD_RGUI},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ours, c.sdl) << c.name;
    }
}

}  // namespace event_codes_test
}  // namespace zavra::platform
