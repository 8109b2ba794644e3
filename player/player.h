// The player: state, assets, music control, composition and input handling.
#pragma once

#include "player/content.h"
#include "player/layout.h"

#include <atomic>
#include <cstdint>

// The player's one state record.
struct PlayerState {
    int32_t current;            // selected song, 0..12
    uint32_t music;             // sound-layer handle of the music now loaded, 0 before the first
    std::atomic<int32_t> ended; // set by on_music_end (audio thread), cleared on every start
    int32_t greets_page;        // 0..4
    int32_t greets_on;
    int32_t hidden;      // 0: a song of the table, 1 or 2: a hidden track
    uint32_t end_sync;   // end-sync handle registered on `music`
    int32_t song_orders; // length of `music` in orders
    uint32_t start_time; // s_time() just before `music` was set playing (moved on by pauses)
    int32_t paused;      // the music held by a pause
    uint32_t paused_at;  // s_time() when it was held
};
extern PlayerState player;

// Frame-loop angles (radians): the dial's rotation at the start of the current song, and the one
// it was last drawn at (read by the click mapping).
extern float base_angle;
extern float dial_angle;

// The disk's state as every start of the frame loop sets it (the first, and the web page's start
// after Escape): song 1 selected, no hidden track, the greetings closed, the dial at rest.
// The music's own fields belong to music control, which sets them with each music it starts.
void player_start_state();

// Assets, loaded once by load_assets before the window exists.
extern uint8_t *hidden_data[2];    // MO3 memory images (general allocator)
extern int32_t hidden_size[2];     // their sizes in bytes
extern const char *hidden_name[2]; // and their names, for the reason of a failure
extern uint8_t *hidden_pic[2];     // 160 x 230
extern uint8_t *font_pic;          // 63 x 9: digits 0-9, then the colon
extern uint8_t *bg_pic;            // 350 x 250
extern uint8_t *dial_pic;          // 256 x 256, on a 65,536-byte boundary
extern uint8_t *greets_pic[5];     // 160 x 230
extern uint16_t *bg_colors;        // ColorTables, each on a 512-byte boundary
extern uint16_t *dial_colors;
extern uint16_t *song_colors; // shared by the song, hidden and greetings pictures and the font

void load_assets();

// Music control (over the sound layer).
void music_init();
void play_song(const char *name);
void play_hidden(const uint8_t *data, int32_t size);
uint32_t music_order();
void music_seek(uint32_t order);
void music_restart();
void music_stop();
// Holds the music and the clock where they are, or plays on from there; a song change plays on.
void music_pause(bool paused);
void on_music_end(uint32_t sync, uint32_t channel, uint32_t data, void *user);

// The program's start-up in order (options, system, heap, screen saver, the archive and the
// song table with the title, assets, screen and frame thread), then the platform's message loop;
// returns the exit code. Each platform's entry calls it.
int player_main(int argc, char **argv);

// Frame loop and song advance. setup_raster points the rasterizer at video.v_buffers[0] and
// the dial: the frame loop's first step once the screen is open.
void setup_raster();
int frame_loop(void *param);
void advance_song();

// Composition: the background pass, the dial, the panel (with the clock) and the clock.
void draw_background();
void draw_dial(float angle);
void draw_panel();
void draw_clock();
// What a frame is drawn from: equal states draw equal frames (the dial's angle as its bits, the
// buffer drawn into, the panel's picture and the clock's whole seconds, UINT32_MAX when hidden).
struct DrawState {
    uint32_t angle;
    const uint8_t *buffer;
    const uint8_t *panel;
    uint32_t clock;
    bool operator==(const DrawState &) const = default;
};
DrawState draw_state(float angle);
// Milliseconds until the clock shows another second; UINT32_MAX while it stands (paused, or
// hidden by the greetings).
uint32_t draw_next_change();
// Forgets the 16-bit forms of the background and panel pictures made so far; needed only when a
// picture or colour table changes in place (the disk's stay as loaded).
void draw_forget();

// Input: handles one click; returns true when it lay in the dial's ring (the pass goes on) and
// false for a button click (the pass ends without presenting).
bool handle_click(int32_t x, int32_t y);
// Shift with Control: hidden track 2.
void handle_keys();
// The arrows, Space and the desktop's media controls: the next or previous ring segment, pause
// and play (see system.h's S_VK_ codes). Returns false when nothing was asked.
bool handle_media();
// The next and previous ring segment: the song after or before the one selected, the dial moved
// with it; from a hidden track, those of the song selected before it.
void next_segment();
void previous_segment();

// Tells the platform what plays now (the song table's credits, the module's length, the panel
// picture, the pause): after every start of a music and every pause or play.
void now_playing_tell(double seconds);
