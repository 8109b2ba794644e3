// frame_loop: the frame thread. Starts the music and the rasterizer, then reacts, builds and
// presents pass after pass until Escape, or until the main thread asks it to stop. A frame is
// built and presented only when something it shows has changed; meanwhile the one on screen
// stays and the thread sleeps until the next thing that can change it.
#include "player/player.h"
#include "system/system.h"
#include "video/pace.h"
#include "video/video.h"

#include <cfenv>

namespace {

// The longest sleep while nothing is due: a wake that never came costs at most this much.
constexpr uint32_t LONGEST_WAIT_MS = 1000;

// The click, the keys (with the arrows, Space and the desktop's media controls), the music's
// position and end, and the dial's angle. Returns false when the pass ends early (nothing
// presented): after a button click or a stop request.
bool react() {
    if (MouseClick.pending) {
        // Cleared before the position is read: a press arriving meanwhile is not lost.
        MouseClick.pending = 0;
        if (!handle_click(MouseClick.x, MouseClick.y)) return false;
        if (s_stopping()) return false;
    }
    if (KeyState[S_VK_SHIFT] && KeyState[S_VK_CONTROL]) {
        handle_keys();
        if (s_stopping()) return false;
    }
    if (handle_media() && s_stopping()) return false;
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
        if (s_stopping()) return false;
    }
    if (player.hidden != 0 || player.song_orders <= 0)
        dial_angle = base_angle;
    else
        dial_angle = float(base_angle - double(order) / player.song_orders * SEGMENT_ANGLE);
    return true;
}

// The background, the dial, the panel and the presentation. False on a stop request.
bool draw_and_present() {
    draw_background();
    if (s_stopping()) return false;
    draw_dial(dial_angle);
    draw_panel();
    if (s_stopping()) return false;
    v_present(video.v_buffers[0]);
    return true;
}

// Until when the frame on screen can stay: the clock's next second, or the next tick while
// Shift with Control are held (each pass then starts the hidden track again, as it always has);
// input, the music's next order and end, and a spoilt window wake the thread before that.
uint32_t wait_ms() {
    if (KeyState[S_VK_SHIFT] && KeyState[S_VK_CONTROL]) return 0;
    const uint32_t clock = draw_next_change();
    return clock < LONGEST_WAIT_MS ? clock : LONGEST_WAIT_MS;
}

// Sleeps until `until` unless woken; true when woken first.
bool sleep_until(v_clock::time_point until) {
    const v_clock::time_point now = v_clock::now();
    if (now >= until) return false;
    s_frame_wait(uint32_t(std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
    return v_clock::now() < until;
}

// Keeps the frame on screen: asleep until the tick at or after the next change that comes by
// itself, or until woken, and then until the tick after the wake: the ticks at which a loop
// that drew every frame would have started a pass, so a change shows at the same tick as it
// did then. The ticks passed are counted as frames.
void keep_frame() {
    // A millisecond early: s_time counts whole milliseconds. At worst a pass too many.
    const uint32_t ms = wait_ms();
    v_clock::time_point tick =
        v_tickat(v_clock::now() + std::chrono::milliseconds(ms > 0 ? ms - 1 : 0));
    while (!s_stopping() && sleep_until(tick)) tick = v_tickat(v_clock::now());
    v_keepframe(tick);
}

} // namespace

int frame_loop(void *) {
    music_init();
    std::fesetenv(FE_DFL_ENV); // round to nearest, ties to even
    setup_raster();
    player_start_state();

    // The first frame goes out before the first song is loaded, which takes longer than the
    // rest of the start: the dial at rest, the clock at 0:00 and song 1's picture, as they are
    // once it plays.
    player.song_orders = 0;
    player.start_time = s_time();
    if (!draw_and_present()) return 0;
    bool shown = true; // a frame was presented, drawn from `state`
    DrawState state = draw_state(dial_angle);
    play_song(songs[player.current].module);

    while (!s_stopping()) {
        if (react() && !s_stopping()) {
            const DrawState now = draw_state(dial_angle);
            const bool want = v_takewant();
            if (!v_keeping() || !shown || want || !(now == state)) {
                if (!draw_and_present()) break;
                shown = true;
                state = now;
            } else {
                keep_frame();
            }
        }
        if (KeyState[S_VK_ESCAPE] || KeyPressed[S_VK_ESCAPE].exchange(0)) {
            music_stop();
            s_close_window(); // the window's destruction ends this thread
            break;
        }
    }
    return 0;
}
