// s_pump on the web: runs the frame routine on the page's one thread (each presentation yields to
// the browser). Escape ends the disk; the page cannot close itself, so it says the disk has ended
// and a click starts it again, afresh: the frame routine sets the disk's state as at the first
// start (song 1, the dial at rest).
#include "system/system.h"
#include "system/system_web.h"
#include "video/video.h"

#include <emscripten.h>

namespace {

int (*frame_routine)(void *) = nullptr;

} // namespace

EM_JS(void, web_show_ended, (int ended), {
    if (Module.korvathShowEnded) Module.korvathShowEnded(!!ended);
});

// One thread: v_openscreen's frame routine is not started but handed to s_pump, which runs it;
// once it has run, video.frame_thread says so (the teardown then stops the music).
void s_start_frame_thread(int (*body)(void *)) {
    frame_routine = body;
}
void s_stop_frame_thread() {}

// Nothing asks the frame routine to stop: the page going away ends everything at once.
bool s_stopping() {
    return false;
}

// Escape: the frame routine returns to s_pump after this.
void s_close_window() {}

int32_t s_pump() {
    if (!frame_routine) return 0;
    for (;;) {
        video.frame_thread = &frame_routine; // any non-null mark
        frame_routine(nullptr);
        s_now_playing_end(); // the browser's media controls let go of the disk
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
