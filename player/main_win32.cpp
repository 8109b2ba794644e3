// The program's entry (Win32 back-end): the instance and show command, then the start-up.
#include "player/player.h"
#include "system/system_win32.h"

#include <cstdlib>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    s_instance = instance;
    s_show = show;
    // The run-time library splits the command line; s_windows_init joins the words again.
    return player_main(__argc, __argv);
}
