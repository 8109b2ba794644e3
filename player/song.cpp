// Song advance: the next song of the table, the dial moved on by one segment.
#include "player/player.h"

void advance_song() {
    player.current = (player.current + 1) % SONG_COUNT;
    play_song(songs[player.current].module);
    base_angle = static_cast<float>(base_angle - SEGMENT_ANGLE);
}
