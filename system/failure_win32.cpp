// Win32 back-end of the failure handler: reporting on the main thread, and waking it when the
// frame thread hands a failure over.
#include "system/system.h"
#include "system/system_win32.h"

#include <cstdlib>

[[noreturn]] void s_fail_on_main(const char *text) {
    // The frame thread stops first, so nothing it reads or draws into is released under it.
    s_stop_frame_thread();
    s_teardown();
    s_report("korvath system panic", text, true);
    // WM_DESTROY: the music stopped, a second teardown.
    if (s_window && !s_window_gone) DestroyWindow(s_window);
    std::exit(0);
}

void s_post_failure() {
    if (s_window) PostMessageW(s_window, S_MSG_FAILURE, 0, 0);
}
