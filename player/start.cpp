// player_main: the start-up every entry runs, in order, then the platform's message loop.
#include "memory/heap.h"
#include "player/content.h"
#include "player/player.h"
#include "system/system.h"
#include "video/video.h"

int player_main(int argc, char **argv) {
    // The help names the disk when the program carries one; a bare engine is just "korvath".
    if (s_usage_request(argc, argv) == 1) {
        open_disk();
        if (table_present()) load_table();
    }
    if (s_usage(argc, argv)) return 0;
    s_windows_init(argc, argv);
    h_init(3 << 20);
    s_saver_off();
    // The song table comes first: the names of everything else are in it.
    open_disk();
    load_table();
    load_assets();
    s_set_teardown_hook(music_stop);
    v_openscreen(FRAME_W, FRAME_H, 16, 0, frame_loop);
    return s_pump();
}
