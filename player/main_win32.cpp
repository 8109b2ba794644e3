// The program's entry (Win32 back-end): start-up in order, then the message loop.
#include "memory/heap.h"
#include "player/content.h"
#include "player/player.h"
#include "system/system.h"
#include "system/system_win32.h"
#include "video/video.h"

#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    std::snprintf(s_title, sizeof s_title, "%s", disk_title);
    s_instance = instance;
    s_show = show;
    // The run-time library splits the command line; s_windows_init joins the words again.
    if (s_usage(__argc, __argv)) return 0;
    s_windows_init(__argc, __argv);
    h_init(3 << 20);
    s_saver_off();
    load_assets();
    s_set_teardown_hook(music_stop);
    v_openscreen(350, 250, 16, 0, frame_loop);
    return s_pump();
}
