// The program's entry on the web, run by the page after its click to start: start-up in order,
// then s_pump runs the frame loop on the page's thread.
#include "memory/heap.h"
#include "player/content.h"
#include "player/player.h"
#include "system/system.h"
#include "video/video.h"

#include <cstdio>

int main(int argc, char **argv) {
    std::snprintf(s_title, sizeof s_title, "%s", disk_title);
    s_windows_init(argc, argv);
    h_init(3 << 20);
    s_saver_off();
    load_assets();
    s_set_teardown_hook(music_stop);
    v_openscreen(350, 250, 16, 0, frame_loop);
    return s_pump();
}
