// The output: opening the SDL audio device (with the dummy-driver fallback), start, stop, free.
#include "sound/sound_state.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

SndState snd;

namespace {

void callback(void *, Uint8 *stream, int bytes) {
    snd_mix(reinterpret_cast<int16_t *>(stream), bytes / 4);
}

// Starts SDL audio on `driver` (nullptr: SDL_AUDIODRIVER or SDL's own order) and opens the
// device paused. False, with everything undone, when either step fails.
bool open_on(const char *driver) {
    if (SDL_AudioInit(driver) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = SND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = SND_BUFFER_FRAMES;
    want.callback = callback;
    // No changes allowed: SDL converts to whatever the device wants, so the callback always
    // renders 44,100 Hz stereo 16-bit.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        SDL_AudioQuit();
        return false;
    }
    snd.device = device;
    snd.audio_up = true;
    // SDL's thread wakes for every buffer: render several at each wake (see mix.cpp).
    snd.ahead = SND_AHEAD_MAX;
    return true;
}

} // namespace

bool snd_init() {
    if (snd.device) return true;
    const char *named = std::getenv("SDL_AUDIODRIVER");
    if (named && *named) return open_on(nullptr); // the driver asked for, or nothing
    if (open_on(nullptr)) return true;
    // No sound card: the dummy driver pulls at real time, so songs still advance and end.
    std::fprintf(stderr, "sound: no audio device (%s); playing silently on SDL's dummy driver\n",
                 SDL_GetError());
    return open_on("dummy");
}

void snd_lock() {
    if (snd.device) SDL_LockAudioDevice(snd.device);
}

void snd_unlock() {
    if (snd.device) SDL_UnlockAudioDevice(snd.device);
}

// SDL's queue is one buffer of SND_BUFFER_FRAMES (23 ms): the callback's silence is soon heard.
void snd_device_pause(bool) {}

void snd_start() {
    if (snd.device) SDL_PauseAudioDevice(snd.device, 0);
}

void snd_stop() {
    if (snd.device) SDL_PauseAudioDevice(snd.device, 1);
}

void snd_free() {
    if (snd.device) {
        // Closing waits for the callback to finish, so no sync runs after this.
        SDL_CloseAudioDevice(snd.device);
        snd.device = 0;
    }
    if (snd.audio_up) {
        SDL_AudioQuit();
        snd.audio_up = false;
    }
    snd_music_free(snd.music);
}
