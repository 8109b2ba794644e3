// The sound layer: tracker music decoded by libopenmpt and played on the platform's audio device
// (device_sdl.cpp: SDL2 audio; device_win32.cpp: WinMM). It offers what music control relies on:
// a version to check, output start and stop, one music loaded from a file or a memory image, its
// length and position in orders, an end sync called from the audio thread, and freeing.
#pragma once

#include <cstddef>
#include <cstdint>

// The interface version this layer is compatible with (0.8 of the closed library's numbering).
constexpr uint32_t SND_VERSION = 0x80000;
uint32_t snd_version();

// Output format.
constexpr int32_t SND_RATE = 44100;         // Hz, stereo, signed 16-bit
constexpr int32_t SND_BUFFER_FRAMES = 1024; // frames per device buffer

// Opens the output (paused). SDL: the driver SDL_AUDIODRIVER names, else SDL's default device,
// else SDL's silent "dummy" driver with a notice on standard error. WinMM: the default device,
// else a silent output rendering at real time. False when no output opens.
bool snd_init();
// Starts or stops (pauses) the output. Nothing happens without an open output.
void snd_start();
void snd_stop();
// Closes the output and frees the loaded music. A second call does nothing.
void snd_free();

// Loads a music, replacing (and freeing) the one loaded before; it is not playing yet.
// Returns its handle, or 0 when the file or image is not a module. A file is named relative
// to the working directory and must be a regular file of at most 64 MiB; an image is read
// within its size only.
uint32_t snd_load_file(const char *name);
uint32_t snd_load_memory(const void *data, size_t size);
// Why the last load returned 0: the system's error text, "not a regular file", "too large (...)"
// or "libopenmpt: <its message>"; "" after a load that succeeded.
const char *snd_error();
// Frees the music; its end sync is gone with it.
void snd_music_free(uint32_t music);

// Sets the music playing from its beginning (also after its end).
void snd_play(uint32_t music);
// Holds the music where it is (silence, nothing advances) or lets it play on from there. A
// music loaded or set playing keeps the hold; the caller lifts it.
void snd_pause(bool paused);
// Length in orders; 0 for an unknown handle.
int32_t snd_length(uint32_t music);
// Position being heard: order in the low 16 bits, row in the high 16 bits.
uint32_t snd_position(uint32_t music);
// Moves to the start of the order in the low 16 bits of `position`.
void snd_set_position(uint32_t music, uint32_t position);
// `notify` runs on the audio thread (or the caller's) whenever the order snd_position gives
// changes, so a reader need not poll it; nullptr for none.
void snd_set_notify(void (*notify)());

// End sync: `proc` runs on the audio thread, once each time the music reaches its end, never
// for a music that was replaced or freed. Returns the sync's handle (0 for an unknown music).
using SndSyncProc = void (*)(uint32_t sync, uint32_t music, uint32_t data, void *user);
uint32_t snd_set_end_sync(uint32_t music, SndSyncProc proc, void *user);
void snd_remove_sync(uint32_t music, uint32_t sync);

// What disktool shows about a music.
struct SndInfo {
    char type[16];      // "mod", "xm", "mo3", ...
    char type_long[64]; // "ProTracker MOD (M.K.)", ...
    char title[128];
    int32_t orders;
    double duration; // seconds, played once
};
bool snd_info(uint32_t music, SndInfo *info);

// Frames of the music handed to the device so far (0 until its first sample is out).
uint64_t snd_frames(uint32_t music);

// Renders `frames` stereo frames of the music now playing into `out`, silence after its end,
// and runs the end sync: the device callback's work. Outside the callback, call it only while
// the output is stopped or not open.
void snd_mix(int16_t *out, int32_t frames);
