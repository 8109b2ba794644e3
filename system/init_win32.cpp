// s_windows_init: the video lock, the command line, the input state and the failure handler.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_win32.h"

#include <cstdlib>
#include <cstring>

HINSTANCE s_instance = nullptr;
int32_t s_show = -1;
HWND s_window = nullptr;
bool s_window_gone = false;
CRITICAL_SECTION s_video_lock;

namespace {
DWORD main_thread = 0;
}

bool s_on_main_thread() {
    return GetCurrentThreadId() == main_thread;
}

void s_windows_init(int argc, char **argv) {
    InitializeCriticalSection(&s_video_lock);
    main_thread = GetCurrentThreadId();
    s_set_panic_handler(s_fail);

    s_input_init(argc, argv);
}
