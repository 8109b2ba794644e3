// s_pump: the main thread's event loop. Keys and the left button go into the input state; a
// close request or quit destroys the window; the frame thread's requests are served here.
#include "system/system.h"
#include "system/system_sdl.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_sdl.h"

namespace {

void press(const SDL_MouseButtonEvent &e) {
    // Every press of the left button, the second of a double click too (no double-click
    // messages are asked for); other buttons record nothing.
    if (e.button != SDL_BUTTON_LEFT) return;
    // Window pixels to frame pixels through the frame's place in the window; a press on the
    // black border around the frame is nothing.
    int w = 0, h = 0;
    int32_t x, y;
    SDL_GetWindowSize(s_window, &w, &h);
    if (!v_clickpoint(w, h, e.x, e.y, &x, &y)) return;
    MouseClick.x = x;
    MouseClick.y = y;
    MouseClick.pending = 1;
}

} // namespace

void s_destroy() {
    s_destroy_steps();
    if (s_window) {
        SDL_DestroyWindow(s_window);
        s_window = nullptr;
    }
}

int32_t s_pump() {
    SDL_Event e;
    for (;;) {
        // Until the next frame is due (the display's next refresh), or an event arrives.
        bool got = SDL_WaitEventTimeout(&e, v_servewait());
        v_serve();
        if (s_quit_signalled()) {
            s_destroy();
            return 0;
        }
        if (!got || e.type == s_event_present) {
            continue;
        } else if (e.type == s_event_failure) {
            s_take_frame_failure();
        } else if (e.type == s_event_close || e.type == SDL_QUIT ||
                   (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            s_destroy();
            return 0;
        } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
            s_key(e.key);
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            s_release_keys();
        } else if (e.type == SDL_MOUSEBUTTONDOWN) {
            press(e.button);
        } else if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
            v_damage();
        }
        s_frame_wake(); // input or the window: the frame loop looks at once
    }
}
