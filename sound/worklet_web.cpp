// The sound thread's program on the web (korvath-sound.wasm): the sound layer with libopenmpt,
// run by sound/worklet_web.js in the page's AudioWorklet (or on the page's thread where a
// browser has none). It exports what the page's calls become (load, play, pause, seek, free)
// and the render the audio thread asks for; there is no device here: whoever runs it copies
// the rendered frames to the speakers. Messages and renders take turns on that one thread, so
// the sound layer's lock has nothing to do. The first five seconds each music renders are hashed
// (FNV-1a over the 16-bit samples, little-endian) for checks against libopenmpt's own render.
#include "sound/sound_state.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>

SndState snd;

void snd_lock() {}
void snd_unlock() {}
// The worklet renders each 128-frame quantum as asked: the pause is heard with the next one.
void snd_device_pause(bool) {}

namespace {

constexpr int32_t MAX_FRAMES = 4096;
constexpr int32_t CAPTURE_FRAMES = 5 * SND_RATE;

int16_t buffer[2 * MAX_FRAMES];
bool ended = false; // the end sync ran during the last render

struct Capture {
    uint32_t music;
    int32_t frames;
    uint64_t hash;
} capture{0, 0, 0};
bool capture_done = false;

void on_end(uint32_t, uint32_t, uint32_t, void *) {
    ended = true;
}

void hash_frames(const int16_t *samples, int32_t frames) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(samples);
    for (int32_t i = 0; i < frames * 4; i++)
        capture.hash = (capture.hash ^ bytes[i]) * 0x100000001B3ull;
}

void capture_frames(uint32_t music, uint64_t before, int32_t played) {
    if (music && before == 0 && played > 0 && capture.music != music)
        capture = Capture{music, 0, 0xCBF29CE484222325ull};
    if (!music || music != capture.music || capture.frames >= CAPTURE_FRAMES || played <= 0) return;
    int32_t take =
        played < CAPTURE_FRAMES - capture.frames ? played : CAPTURE_FRAMES - capture.frames;
    hash_frames(buffer, take);
    capture.frames += take;
    capture_done = capture.frames == CAPTURE_FRAMES;
}

} // namespace

#define SW_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

// Memory for a module image the page sends, and its release.
SW_EXPORT uint8_t *sw_alloc(uint32_t size) {
    return static_cast<uint8_t *>(std::malloc(size ? size : 1));
}
SW_EXPORT void sw_release(uint8_t *bytes) {
    std::free(bytes);
}

// Loads a module image (replacing the music): its handle, or 0 and sw_error says why.
SW_EXPORT uint32_t sw_load(const uint8_t *data, uint32_t size) {
    uint32_t music = snd_load_memory(data, size);
    if (music) snd_set_end_sync(music, on_end, nullptr);
    return music;
}
SW_EXPORT const char *sw_error() {
    return snd_error();
}
SW_EXPORT int32_t sw_orders(uint32_t music) {
    return snd_length(music);
}
// What snd_info says, as the bytes of SndInfo (the page's side is the same wasm32 layout), or
// null for an unknown music.
SW_EXPORT const SndInfo *sw_info(uint32_t music) {
    static SndInfo info;
    return snd_info(music, &info) ? &info : nullptr;
}
SW_EXPORT uint32_t sw_info_size() {
    return sizeof(SndInfo);
}

SW_EXPORT void sw_play(uint32_t music) {
    snd_play(music);
}
SW_EXPORT void sw_pause(int32_t paused) {
    snd_pause(paused != 0);
}
SW_EXPORT void sw_seek(uint32_t music, uint32_t order) {
    snd_set_position(music, order);
}
SW_EXPORT void sw_free(uint32_t music) {
    snd_music_free(music);
}

// The music, the position being heard (order | row << 16) and its frames handed out so far.
SW_EXPORT uint32_t sw_music() {
    return snd.music;
}
SW_EXPORT uint32_t sw_position() {
    return snd.position.load();
}
SW_EXPORT double sw_frames() {
    return static_cast<double>(snd.frames.load());
}

// Renders `frames` (at most 4096) stereo frames of the music into the 16-bit buffer it returns:
// silence while the output is stopped (`running` 0), after the end and while held.
SW_EXPORT int16_t *sw_render(int32_t frames, int32_t running) {
    if (frames > MAX_FRAMES) frames = MAX_FRAMES;
    if (frames <= 0) return buffer;
    if (!running) {
        std::memset(buffer, 0, size_t(frames) * 4);
        return buffer;
    }
    const uint32_t music = snd.music;
    const uint64_t before = snd.frames.load();
    snd_mix(buffer, frames);
    capture_frames(music, before, static_cast<int32_t>(snd.frames.load() - before));
    return buffer;
}

// Whether the music reached its end during the renders since the last call (once per end).
SW_EXPORT int32_t sw_ended() {
    bool was = ended;
    ended = false;
    return was ? 1 : 0;
}

// The hash of a music's first five seconds, once: its music, or 0 while none is complete; the
// hash's high and low halves follow.
SW_EXPORT uint32_t sw_capture() {
    if (!capture_done) return 0;
    capture_done = false;
    return capture.music;
}
SW_EXPORT uint32_t sw_capture_high() {
    return uint32_t(capture.hash >> 32);
}
SW_EXPORT uint32_t sw_capture_low() {
    return uint32_t(capture.hash);
}
