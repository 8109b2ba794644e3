// The window's destruction, the same steps on every back-end, and the player's teardown hook.
#include "system/failure.h"
#include "system/system.h"
#include "video/video.h"

namespace {
void (*teardown_hook)() = nullptr;
}

void s_set_teardown_hook(void (*hook)()) {
    teardown_hook = hook;
}

void s_destroy_steps() {
    if (video.frame_thread) {
        s_stop_frame_thread();
        // Once only: a failure reported from here destroys the window a second time.
        if (void (*hook)() = teardown_hook) {
            teardown_hook = nullptr;
            hook();
        }
        s_take_frame_failure(); // a fatal error the thread met while it was being stopped
    }
    s_teardown();
}
