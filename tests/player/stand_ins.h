// Stand-ins for what the player calls outside this folder: music control records its calls,
// the clock and the key state are set by the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MusicRecord {
    std::vector<std::string> calls; // "play_song NAME", "play_hidden I SIZE", "seek N", "restart",
                                    // "pause", "play on"
    uint32_t order = 0;             // what music_order answers
};
extern MusicRecord music_record;
extern uint32_t test_clock; // what s_time answers

// Resets the record, the clock, the keys and the player state, names the song table's modules
// and pictures song00.mod, song00.gif ..., and gives the hidden tracks two small images of 111 and
// 222 bytes.
void reset_stand_ins();
