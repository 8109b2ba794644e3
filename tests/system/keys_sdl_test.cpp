// Key events into the key state: releases always apply, presses with Alt held are system keys,
// and a focus loss lets every key go.
#include "system/system.h"
#include "system/system_sdl.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Step {
    uint32_t type; // SDL_KEYDOWN, SDL_KEYUP, or 0 for a focus loss
    SDL_Keycode key;
    uint16_t mod;
};

void feed(const std::vector<Step> &steps) {
    s_release_keys();
    for (const Step &s : steps) {
        if (s.type == 0) {
            s_release_keys();
            continue;
        }
        SDL_KeyboardEvent e{};
        e.type = s.type;
        e.state = s.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.keysym.sym = s.key;
        e.keysym.mod = s.mod;
        s_key(e);
    }
}

struct Case {
    const char *what;
    std::vector<Step> steps;
    uint8_t shift, control, a;
};

const Case cases[] = {
    {"Shift, then Alt, Shift released under Alt",
     {{SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT},
      {SDL_KEYDOWN, SDLK_LALT, KMOD_LSHIFT | KMOD_LALT},
      {SDL_KEYUP, SDLK_LSHIFT, KMOD_LALT},
      {SDL_KEYUP, SDLK_LALT, KMOD_NONE}},
     0,
     0,
     0},
    {"Ctrl+Alt held while the focus goes",
     {{SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL},
      {SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LCTRL | KMOD_LSHIFT},
      {SDL_KEYDOWN, SDLK_LALT, KMOD_LCTRL | KMOD_LSHIFT | KMOD_LALT},
      {0, 0, 0}},
     0,
     0,
     0},
    {"a press with Alt held is a system key",
     {{SDL_KEYDOWN, SDLK_LALT, KMOD_LALT}, {SDL_KEYDOWN, SDLK_a, KMOD_LALT}},
     0,
     0,
     0},
    {"Shift and Control held",
     {{SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT}, {SDL_KEYDOWN, SDLK_RCTRL, KMOD_LSHIFT | KMOD_RCTRL}},
     1,
     1,
     0},
    {"a key pressed and released",
     {{SDL_KEYDOWN, SDLK_a, KMOD_NONE}, {SDL_KEYUP, SDLK_a, KMOD_NONE}, {SDL_KEYDOWN, SDLK_a, 0}},
     0,
     0,
     1},
};

TEST(SKey, ReleasesApplyAndFocusLossClears) {
    for (const Case &c : cases) {
        feed(c.steps);
        EXPECT_EQ(KeyState[16], c.shift) << c.what;
        EXPECT_EQ(KeyState[17], c.control) << c.what;
        EXPECT_EQ(KeyState[uint8_t('A')], c.a) << c.what;
    }
}

TEST(SKey, PressIsRememberedUntilTaken) {
    KeyPressed[27] = 0;
    feed({{SDL_KEYDOWN, SDLK_ESCAPE, KMOD_NONE}, {SDL_KEYUP, SDLK_ESCAPE, KMOD_NONE}});
    EXPECT_EQ(KeyState[27], 0);
    EXPECT_EQ(KeyPressed[27], 1);
    KeyPressed[27] = 0;
}

// A held key's auto-repeat keeps it down but is no new press: Space would otherwise toggle the
// pause at the repeat rate, and an arrow step the ring on every repeat.
TEST(SKey, RepeatIsNoNewPress) {
    for (SDL_Keycode key : {SDLK_SPACE, SDLK_ESCAPE, SDLK_LEFT, SDLK_RIGHT, SDLK_AUDIOPLAY}) {
        s_release_keys();
        uint8_t vk = s_vkey(key);
        KeyPressed[vk] = 0;
        SDL_KeyboardEvent e{};
        e.type = SDL_KEYDOWN;
        e.state = SDL_PRESSED;
        e.keysym.sym = key;
        s_key(e);
        EXPECT_EQ(KeyPressed[vk].exchange(0), 1) << "key " << key;
        for (int i = 0; i < 3; i++) {
            e.repeat = 1;
            s_key(e);
            EXPECT_EQ(KeyState[vk], 1) << "key " << key;
            EXPECT_EQ(KeyPressed[vk], 0) << "key " << key << " repeat " << i;
        }
        e.type = SDL_KEYUP;
        e.state = SDL_RELEASED;
        e.repeat = 0;
        s_key(e);
        EXPECT_EQ(KeyState[vk], 0) << "key " << key;
    }
}

} // namespace
