// SDL keys to Windows virtual-key codes, the index of KeyState, and key events into KeyState.
#include "system/system.h"
#include "system/system_sdl.h"

namespace {

struct KeyCode {
    SDL_Keycode key;
    uint8_t vkey;
};

const KeyCode keys[] = {
    {SDLK_BACKSPACE, 8},     {SDLK_TAB, 9},       {SDLK_RETURN, 13},    {SDLK_KP_ENTER, 13},
    {SDLK_LSHIFT, 16},       {SDLK_RSHIFT, 16},   {SDLK_LCTRL, 17},     {SDLK_RCTRL, 17},
    {SDLK_PAUSE, 19},        {SDLK_CAPSLOCK, 20}, {SDLK_ESCAPE, 27},    {SDLK_SPACE, 32},
    {SDLK_PAGEUP, 33},       {SDLK_PAGEDOWN, 34}, {SDLK_END, 35},       {SDLK_HOME, 36},
    {SDLK_LEFT, 37},         {SDLK_UP, 38},       {SDLK_RIGHT, 39},     {SDLK_DOWN, 40},
    {SDLK_INSERT, 45},       {SDLK_DELETE, 46},   {SDLK_KP_0, 96},      {SDLK_KP_1, 97},
    {SDLK_KP_2, 98},         {SDLK_KP_3, 99},     {SDLK_KP_4, 100},     {SDLK_KP_5, 101},
    {SDLK_KP_6, 102},        {SDLK_KP_7, 103},    {SDLK_KP_8, 104},     {SDLK_KP_9, 105},
    {SDLK_KP_MULTIPLY, 106}, {SDLK_KP_PLUS, 107}, {SDLK_KP_MINUS, 109}, {SDLK_KP_PERIOD, 110},
    {SDLK_KP_DIVIDE, 111},   {SDLK_F1, 112},      {SDLK_F2, 113},       {SDLK_F3, 114},
    {SDLK_F4, 115},          {SDLK_F5, 116},      {SDLK_F6, 117},       {SDLK_F7, 118},
    {SDLK_F8, 119},          {SDLK_F9, 120},      {SDLK_F11, 122},      {SDLK_F12, 123},
};

// The keyboard's media keys: next track, previous track, play/pause.
const KeyCode media_keys[] = {
    {SDLK_AUDIONEXT, 0xB0}, {SDLK_AUDIOPREV, 0xB1}, {SDLK_AUDIOPLAY, 0xB3}};

} // namespace

uint8_t s_vkey(SDL_Keycode key) {
    // Letters and digits: their upper-case ASCII codes.
    if (key >= SDLK_a && key <= SDLK_z) return uint8_t(key - SDLK_a + 'A');
    if (key >= SDLK_0 && key <= SDLK_9) return uint8_t(key);
    for (const KeyCode &k : keys)
        if (k.key == key) return k.vkey;
    for (const KeyCode &k : media_keys)
        if (k.key == key) return k.vkey;
    return 0;
}

void s_key(const SDL_KeyboardEvent &event) {
    uint8_t vk = s_vkey(event.keysym.sym);
    if (!vk) return;
    if (event.type == SDL_KEYUP) {
        // Also with Alt held: a key released after Alt went down must not stay down.
        KeyState[vk] = 0;
        return;
    }
    if (event.keysym.mod & KMOD_ALT) return;
    s_key_down(vk, event.repeat != 0);
}
