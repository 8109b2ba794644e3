// player_main: the start-up every entry runs, in order, then the platform's message loop.
#include "memory/heap.h"
#include "player/content.h"
#include "player/player.h"
#include "system/system.h"
#include "video/video.h"

#include <cstdio>

int player_main(int argc, char **argv) {
    std::snprintf(s_title, sizeof s_title, "%s", disk_title);
    if (s_usage(argc, argv)) return 0;
    s_windows_init(argc, argv);
    h_init(3 << 20);
    s_saver_off();
    load_assets();
    s_set_teardown_hook(music_stop);
    v_openscreen(FRAME_W, FRAME_H, 16, 0, frame_loop);
    return s_pump();
}
