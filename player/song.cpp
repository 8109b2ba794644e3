// Song advance and the ring's next and previous segment: the song after or before, the dial
// moved by one segment with it.
#include "player/player.h"

void advance_song() {
    player.current = (player.current + 1) % SONG_COUNT;
    play_song(songs[player.current].module);
    base_angle = static_cast<float>(base_angle - SEGMENT_ANGLE);
}

void next_segment() {
    player.hidden = 0;
    advance_song();
}

void previous_segment() {
    player.hidden = 0;
    player.current = (player.current + SONG_COUNT - 1) % SONG_COUNT;
    play_song(songs[player.current].module);
    base_angle = static_cast<float>(base_angle + SEGMENT_ANGLE);
}
