// Music control: the player's calls into the sound layer, and the end-of-music callback.
#include "player/player.h"

#include "archive/archive.h"
#include "sound/sound.h"
#include "system/panic.h"
#include "system/system.h"

#include <cinttypes>

namespace {

constexpr uint32_t MUSIC_VERSION = 0x80000; // the sound interface this player was written for

double music_seconds; // the length of the music now loaded, for the desktop

// Plays the music just loaded: output started again, end sync, length, start time, playing (a
// pause lifted), and the desktop told.
void start_music(uint32_t music) {
    player.music = music;
    player.paused = 0;
    snd_pause(false);
    snd_start();
    player.end_sync = snd_set_end_sync(music, on_music_end, nullptr);
    player.song_orders = snd_length(music);
    SndInfo info;
    music_seconds = snd_info(music, &info) ? info.duration : 0;
    player.start_time = s_time();
    snd_play(music);
    now_playing_tell(music_seconds);
}

// The first steps of every start: drop the old sync, stop, free, clear the end flag. The flag
// is cleared after the sync is gone, so an end reported by the old music in between cannot
// leave it set for the new one.
void drop_music() {
    if (player.end_sync) snd_remove_sync(player.music, player.end_sync);
    snd_stop();
    if (player.music) snd_music_free(player.music);
    player.music = 0;
    player.end_sync = 0;
    player.ended.store(0);
}

} // namespace

void music_init() {
    if (snd_version() != MUSIC_VERSION) s_panic("bass version 0.8 was not loaded");
    if (!snd_init()) s_panic("bass: can't initialize device");
    // A new order turns the dial: the frame loop is woken for it instead of polling.
    snd_set_notify(s_frame_wake);
}

// The module is found beside the program first, then in the working folder.
void play_song(const char *name) {
    drop_music();
    char path[1100];
    l_findfile(name, path, sizeof path);
    uint32_t music = snd_load_file(path);
    if (!music) {
        l_reason(name, path, snd_error());
        s_panic("bass: can't play file %s", name);
    }
    start_music(music);
}

// The image is read within `size` bytes: the layer never looks past the end of the buffer.
void play_hidden(const uint8_t *data, int32_t size) {
    drop_music();
    uint32_t music = size > 0 ? snd_load_memory(data, static_cast<size_t>(size)) : 0;
    if (!music) {
        // The message gives only the image's address; the reason names the track.
        const char *track = "a module image";
        for (int i = 0; i < 2; i++)
            if (data == hidden_data[i] && hidden_name[i]) track = hidden_name[i];
        s_reason("%s (%d bytes): %s", track, size, size > 0 ? snd_error() : "empty");
        s_panic("bass: can't play hidden file 0x%" PRIxPTR, reinterpret_cast<uintptr_t>(data));
    }
    start_music(music);
}

uint32_t music_order() {
    return snd_position(player.music) & 0xFFFF;
}

void music_seek(uint32_t order) {
    snd_set_position(player.music, order & 0xFFFF);
}

// The flag is cleared once the output is stopped, so no end report can slip in after it.
void music_restart() {
    snd_stop();
    player.ended.store(0);
    snd_start();
    snd_play(player.music);
}

// The clock's start moves on by the time held, so it shows the same second when play goes on.
void music_pause(bool paused) {
    if (paused == (player.paused != 0)) return;
    if (paused)
        player.paused_at = s_time();
    else
        player.start_time += s_time() - player.paused_at;
    player.paused = paused;
    snd_pause(paused);
    now_playing_tell(music_seconds);
}

void music_stop() {
    snd_stop();
    snd_free();
}

void on_music_end(uint32_t, uint32_t, uint32_t, void *) {
    player.ended.store(1);
    s_frame_wake();
}
