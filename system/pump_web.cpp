// s_pump on the web: runs the frame routine on the page's one thread (each presentation yields to
// the browser). Escape ends the disk; the page cannot close itself, so it says the disk has ended
// and a click starts it again, from the song that was playing.
#include "system/system.h"
#include "system/system_web.h"

#include <emscripten.h>

namespace {

int (*frame_routine)(void *) = nullptr;
bool started = false;

} // namespace

EM_JS(void, web_show_ended, (int ended), {
    if (Module.korvathShowEnded) Module.korvathShowEnded(!!ended);
});

void s_set_frame_routine(int (*body)(void *)) {
    frame_routine = body;
}

bool s_frame_started() {
    return started;
}

// Nothing asks the frame routine to stop: the page going away ends everything at once.
bool s_stopping() {
    return false;
}

// Escape: the frame routine returns to s_pump after this.
void s_close_window() {}

int32_t s_pump() {
    if (!frame_routine) return 0;
    for (;;) {
        started = true;
        frame_routine(nullptr);
        s_web_ended = true;
        s_web_restart = false;
        web_show_ended(1);
        while (!s_web_restart) emscripten_sleep(50);
        // The restarting click and the keys held meanwhile are not the disk's input.
        s_release_keys();
        for (std::atomic<uint8_t> &key : KeyPressed) key = 0;
        MouseClick.pending = 0;
        s_web_ended = false;
        web_show_ended(0);
    }
}
