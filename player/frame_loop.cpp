// frame_loop: the frame thread. Starts the music and the rasterizer, then builds, presents and
// reacts pass after pass until Escape, or until the main thread asks it to stop.
#include "player/player.h"
#include "system/system.h"
#include "video/video.h"

#include <cfenv>

namespace {

// One pass after the background: the click, the keys (with the arrows, Space and the desktop's
// media controls), the music's position and end, the dial, the panel and the presentation.
// Returns early (nothing presented) after a button click or a stop request.
void pass() {
    if (MouseClick.pending) {
        // Cleared before the position is read: a press arriving meanwhile is not lost.
        MouseClick.pending = 0;
        if (!handle_click(MouseClick.x, MouseClick.y)) return;
        if (s_stopping()) return;
    }
    if (KeyState[S_VK_SHIFT] && KeyState[S_VK_CONTROL]) {
        handle_keys();
        if (s_stopping()) return;
    }
    if (handle_media() && s_stopping()) return;
    uint32_t order = music_order();
    if (player.ended) {
        if (player.hidden != 0) {
            // A hidden track ended: the song selected before it starts again.
            player.hidden = 0;
            play_song(songs[player.current].module);
        } else {
            advance_song();
        }
        order = 0;
        if (s_stopping()) return;
    }
    if (player.hidden != 0 || player.song_orders <= 0)
        dial_angle = base_angle;
    else
        dial_angle = float(base_angle - double(order) / player.song_orders * SEGMENT_ANGLE);
    draw_dial(dial_angle);
    draw_panel();
    if (s_stopping()) return;
    v_present(video.v_buffers[0]);
}

} // namespace

int frame_loop(void *) {
    music_init();
    std::fesetenv(FE_DFL_ENV); // round to nearest, ties to even
    setup_raster();
    player_start_state();
    play_song(songs[player.current].module);

    while (!s_stopping()) {
        draw_background();
        if (s_stopping()) break;
        pass();
        if (KeyState[S_VK_ESCAPE] || KeyPressed[S_VK_ESCAPE].exchange(0)) {
            music_stop();
            s_close_window(); // the window's destruction ends this thread
            break;
        }
    }
    return 0;
}
