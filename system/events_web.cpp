// The page's events into the input state: keys on the window (DOM key codes are the Windows
// virtual-key codes the state is indexed by) and the page losing the focus letting every key go;
// the pointer on the canvas is pointer_web.cpp's.
#include "system/system.h"
#include "system/system_web.h"

#include <emscripten/html5.h>

bool s_web_ended = false;
bool s_web_restart = false;

namespace {

constexpr uint32_t VK_MENU = 18, VK_F10 = 121;

EM_BOOL key(int type, const EmscriptenKeyboardEvent *e, void *) {
    uint32_t code = e->keyCode;
    if (code == 0 || code > 255) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_KEYUP) {
        KeyState[code] = 0; // every release applies
        return EM_FALSE;
    }
    // Alt, F10 and presses with Alt held are the system's keys: not recorded.
    if (e->altKey || code == VK_MENU || code == VK_F10) return EM_FALSE;
    s_key_down(uint8_t(code), e->repeat);
    return EM_FALSE; // the browser keeps its own keys (reload, zoom, ...)
}

EM_BOOL blur(int, const EmscriptenFocusEvent *, void *) {
    s_release_keys();
    return EM_FALSE;
}

} // namespace

void s_events_init() {
    const char *window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, EM_FALSE, key);
    emscripten_set_keyup_callback(window, nullptr, EM_FALSE, key);
    emscripten_set_blur_callback(window, nullptr, EM_FALSE, blur);
    s_pointer_init();
}
