// The failure handler shared by the back-ends: where a fatal error is reported, and the one
// hand-over from the frame thread to the main thread.
#include "system/failure.h"
#include "system/panic.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex failure_lock;
bool frame_failed = false; // the frame thread handed a text over
bool main_failing = false; // the main thread is reporting a failure
char frame_text[256];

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
        s_post_failure();
        s_park_frame_thread();
    }
    {
        std::lock_guard hold(failure_lock);
        if (main_failing) {
            // A failure while reporting one: say it and end.
            s_print_report("korvath system panic", text, true);
            std::exit(0);
        }
        main_failing = true;
    }
    s_fail_on_main(text);
}

void s_take_frame_failure() {
    char text[256];
    {
        std::lock_guard hold(failure_lock);
        if (!frame_failed || main_failing) return;
        main_failing = true;
        std::snprintf(text, sizeof text, "%s", frame_text);
    }
    s_fail_on_main(text);
}
