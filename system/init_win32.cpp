// s_windows_init: the video lock, the command line, the input state and the failure handler.
#include "system/panic.h"
#include "system/system.h"
#include "system/system_win32.h"

#include <cstdlib>
#include <cstring>

HINSTANCE s_instance = nullptr;
int32_t s_show = -1;
HWND s_window = nullptr;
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

    // The arguments after the program's name, joined by single spaces, A-Z lower-cased.
    size_t length = 1;
    for (int i = 1; i < argc; i++) length += std::strlen(argv[i]) + 1;
    char *text = static_cast<char *>(std::calloc(length, 1));
    if (!text) s_panic("s_windows_init: not enough memory for the command line");
    for (int i = 1; i < argc; i++) {
        if (i > 1) std::strcat(text, " ");
        std::strcat(text, argv[i]);
    }
    for (char *c = text; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c + ('a' - 'A'));
    s_cmdline = text;

    for (auto &key : KeyState) key = 0;
    for (auto &key : KeyPressed) key = 0;
}
