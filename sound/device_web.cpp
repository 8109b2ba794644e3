// The output on the web: a WebAudio ScriptProcessorNode on the AudioContext the page made at the
// click to start (44,100 Hz), pulling 16-bit stereo from snd_mix on the page's one thread. The
// first five seconds each music fed the output are hashed (FNV-1a over the 16-bit samples,
// little-endian) and published on the page as Module.korvathSound, for checks against
// libopenmpt's own render; the position can be read too.
#include "sound/sound_state.h"

#include <emscripten.h>

#include <cstring>

SndState snd;

namespace {

constexpr int32_t CAPTURE_FRAMES = 5 * SND_RATE;

bool running = false;
int16_t buffer[2 * 4096];

struct Capture {
    uint32_t music;
    int32_t frames;
    uint64_t hash;
} capture{0, 0, 0};

void hash_frames(const int16_t *samples, int32_t frames) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(samples);
    for (int32_t i = 0; i < frames * 4; i++)
        capture.hash = (capture.hash ^ bytes[i]) * 0x100000001B3ull;
}

} // namespace

EM_JS(int, web_audio_open, (int frames), {
    var ctx = Module.korvathAudio;
    if (!ctx) return 0;
    var node;
    try {
        node = ctx.createScriptProcessor(frames, 0, 2);
    } catch (e) {
        return 0;
    }
    node.onaudioprocess = function(event) {
        var out = event.outputBuffer, n = out.length;
        var at = Module._snd_web_fill(n) >> 1;
        var left = out.getChannelData(0), right = out.getChannelData(1);
        for (var i = 0; i < n; i++) {
            left[i] = HEAP16[at + 2 * i] / 32768;
            right[i] = HEAP16[at + 2 * i + 1] / 32768;
        }
    };
    node.connect(ctx.destination);
    Module.korvathNode = node;
    return 1;
});

EM_JS(void, web_audio_close, (), {
    if (Module.korvathNode) Module.korvathNode.disconnect();
    Module.korvathNode = null;
});

EM_JS(void, web_publish_capture, (uint32_t music, int32_t frames, uint32_t high, uint32_t low), {
    var hex = function(v) {
        return ("00000000" + (v >>> 0).toString(16)).slice(-8);
    };
    Module.korvathSound = {music : music, frames : frames, fnv1a64 : hex(high) + hex(low)};
});

// The ScriptProcessorNode's pull: `frames` stereo frames rendered into the buffer it reads.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t *snd_web_fill(int32_t frames) {
    if (frames > 4096) frames = 4096;
    if (!running) {
        std::memset(buffer, 0, sizeof buffer);
        return buffer;
    }
    const uint32_t music = snd.music;
    const uint64_t before = snd.frames.load();
    snd_mix(buffer, frames);
    const int32_t played = static_cast<int32_t>(snd.frames.load() - before);
    if (music && before == 0 && played > 0 && capture.music != music)
        capture = Capture{music, 0, 0xCBF29CE484222325ull};
    if (music && music == capture.music && capture.frames < CAPTURE_FRAMES && played > 0) {
        int32_t take =
            played < CAPTURE_FRAMES - capture.frames ? played : CAPTURE_FRAMES - capture.frames;
        hash_frames(buffer, take);
        capture.frames += take;
        if (capture.frames == CAPTURE_FRAMES)
            web_publish_capture(music, capture.frames, uint32_t(capture.hash >> 32),
                                uint32_t(capture.hash));
    }
    return buffer;
}

// The music's position (order | row << 16), for the page's checks: Module._snd_web_position().
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t snd_web_position() {
    return snd.position.load();
}

bool snd_init() {
    if (snd.device) return true;
    if (!web_audio_open(SND_BUFFER_FRAMES)) return false;
    snd.device = 1;
    snd.audio_up = true;
    return true;
}

// One thread: the pull never runs in the middle of another call.
void snd_lock() {}
void snd_unlock() {}

void snd_start() {
    if (snd.device) running = true;
}

void snd_stop() {
    running = false;
}

void snd_free() {
    if (snd.device) {
        web_audio_close();
        snd.device = 0;
        snd.audio_up = false;
    }
    running = false;
    snd_music_free(snd.music);
}
