// The program's failure handler. On the main thread: stop the frame thread, tear down, show the
// box, destroy the window, exit with code 0. On the frame thread: hand the text to the main
// thread and park until the process ends, so the thread is never cut off while it holds the
// video lock or is inside the sound layer.
#include "system/system.h"
#include "system/system_win32.h"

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
    s_report("korvath system panic", text, MB_ICONERROR);
    if (s_window) DestroyWindow(s_window); // WM_DESTROY: music stopped, a second teardown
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
        if (s_window) PostMessageA(s_window, S_MSG_FAILURE, 0, 0);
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
