// The page's events into the input state: keys on the window (DOM key codes are the Windows
// virtual-key codes the state is indexed by), the left button on the canvas mapped from CSS
// pixels to frame pixels, and the page losing the focus letting every key go.
#include "system/system.h"
#include "system/system_web.h"
#include "video/scale.h"
#include "video/video.h"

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
    KeyState[code] = 1;
    KeyPressed[code] = 1;
    return EM_FALSE; // the browser keeps its own keys (reload, zoom, ...)
}

EM_BOOL mouse(int, const EmscriptenMouseEvent *e, void *) {
    if (e->button != 0) return EM_FALSE; // the left button only
    if (s_web_ended) {
        s_web_restart = true;
        return EM_TRUE;
    }
    // The canvas is stretched over its CSS box with the frame's shape kept, so the frame pixel
    // is the position scaled by the box's size.
    double w = 0, h = 0;
    emscripten_get_element_css_size("#screen", &w, &h);
    VideoRect box{0, 0, static_cast<int32_t>(w + 0.5), static_cast<int32_t>(h + 0.5)};
    int32_t x, y;
    if (!v_mapclick(box, video.width, video.height, static_cast<int32_t>(e->targetX),
                    static_cast<int32_t>(e->targetY), &x, &y))
        return EM_FALSE;
    MouseClick.x = x;
    MouseClick.y = y;
    MouseClick.pending = 1;
    return EM_TRUE;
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
    emscripten_set_mousedown_callback("#screen", nullptr, EM_FALSE, mouse);
}
