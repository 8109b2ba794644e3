// now_playing_tell: what plays, from the song table's credits, handed to the platform.
#include "player/player.h"
#include "system/system.h"

// Builds one record from the player's state, so callers must set the selection, pause and start
// time before calling.
void now_playing_tell(double seconds) {
    SNowPlaying now{};
    if (player.hidden == 1 || player.hidden == 2) {
        int h = player.hidden - 1;
        // Hidden tracks number on after the thirteen songs: hidden 1 gives track 14, hidden 2
        // gives 15.
        now.track = SONG_COUNT + 1 + h;
        now.title = hidden_titles[h];
        now.composer = hidden_composers[h];
        now.picture = hidden_pic[h];
    } else {
        now.track = player.current + 1;
        now.title = songs[player.current].title;
        now.composer = songs[player.current].composer;
        now.picture = songs[player.current].pic;
    }
    now.album = disk_title;
    now.seconds = seconds;
    now.colors = song_colors;
    now.paused = player.paused != 0;
    // Paused, the count stands still: started at 2000 and held at 5000, it stays 3000.
    now.played_ms = (now.paused ? player.paused_at : s_time()) - player.start_time;
    s_now_playing(now);
}
