// Recording music control, a settable clock and key state for the player's tests.
#include "tests/player/stand_ins.h"

#include "player/player.h"
#include "system/system.h"

#include <cstdio>

// Answers the player's music and clock calls from two globals: control calls append a line of text
// to the record, while queries return what the test stored. reset_stand_ins must run before each
// scenario, because the record, the clock and the player state outlive a test.
MusicRecord music_record;
uint32_t test_clock;

uint32_t s_time() {
    return test_clock;
}

void play_song(const char *name) {
    music_record.calls.push_back(std::string("play_song ") + name);
}
void play_hidden(const uint8_t *data, int32_t size) {
    // A pointer that matches neither hidden track is recorded as -1.
    int index = data == hidden_data[0] ? 0 : data == hidden_data[1] ? 1 : -1;
    music_record.calls.push_back("play_hidden " + std::to_string(index) + " " +
                                 std::to_string(size));
}
uint32_t music_order() {
    return music_record.order;
}
void music_seek(uint32_t order) {
    music_record.calls.push_back("seek " + std::to_string(order));
}
void music_restart() {
    music_record.calls.push_back("restart");
}
void music_pause(bool paused) {
    music_record.calls.push_back(paused ? "pause" : "play on");
    // The flag is set here as well as recorded, so player code that reads it sees the pause.
    player.paused = paused;
}

void reset_stand_ins() {
    // Static, because hidden_data keeps pointing at these arrays after the function returns.
    static uint8_t images[2][222];
    music_record = MusicRecord{};
    test_clock = 0;
    for (auto &k : KeyState) k = 0;
    for (auto &k : KeyPressed) k = 0;
    player.current = 0;
    player.music = 0;
    player.ended = 0;
    player.greets_page = 0;
    player.greets_on = 0;
    player.hidden = 0;
    player.end_sync = 0;
    player.song_orders = 0;
    player.start_time = 0;
    player.paused = 0;
    player.paused_at = 0;
    base_angle = dial_angle = 0;
    // The song table as a disk's would fill it: every row's names different.
    for (int k = 0; k < 13; k++) {
        std::snprintf(songs[k].module, sizeof songs[k].module, "song%02d.mod", k);
        std::snprintf(songs[k].picture, sizeof songs[k].picture, "song%02d.gif", k);
    }
    hidden_data[0] = images[0];
    hidden_data[1] = images[1];
    hidden_size[0] = 111;
    hidden_size[1] = 222;
}
