// The program's failure handler. On the main thread: stop the frame thread, tear down, show the
// box, destroy the window, exit with code 0. On the frame thread: hand the text to the main
// thread (SDL's video calls stay there) and park until the process ends.
#include "system/system.h"
#include "system/system_sdl.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex failure_lock;
bool frame_failed = false; // the frame thread handed a text over
bool main_failing = false; // the main thread is reporting a failure
char frame_text[256];

[[noreturn]] void fail_on_main(const char *text) {
    // The frame thread stops first, so nothing it reads or draws into is released under it.
    s_stop_frame_thread();
    s_teardown();
    s_report("korvath system panic", text, SDL_MESSAGEBOX_ERROR);
    if (s_window) s_destroy();
    std::exit(0);
}

} // namespace

void s_fail(const char *text) {
    if (!s_on_main_thread()) {
        {
            std::lock_guard hold(failure_lock);
            if (!frame_failed && !main_failing) {
                frame_failed = true;
                std::snprintf(frame_text, sizeof frame_text, "%s", text);
            }
        }
        s_post(s_event_failure);
        s_park_frame_thread();
    }
    {
        std::lock_guard hold(failure_lock);
        if (main_failing) {
            // A failure while reporting one: say it and end.
            std::fprintf(stderr, "korvath system panic: %s\n", text);
            std::exit(0);
        }
        main_failing = true;
    }
    fail_on_main(text);
}

void s_take_frame_failure() {
    char text[256];
    {
        std::lock_guard hold(failure_lock);
        if (!frame_failed || main_failing) return;
        main_failing = true;
        std::snprintf(text, sizeof text, "%s", frame_text);
    }
    fail_on_main(text);
}
