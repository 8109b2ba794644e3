// The audio callback's work: render the playing music, publish its position, report its end.
#include "sound/sound_state.h"

#include <cstring>

void snd_publish_position() {
    uint32_t order = static_cast<uint32_t>(openmpt_module_get_current_order(snd.module));
    uint32_t row = static_cast<uint32_t>(openmpt_module_get_current_row(snd.module));
    const uint32_t before = snd.position.exchange((order & 0xFFFF) | (row << 16));
    void (*notify)() = snd.notify.load();
    if (notify && (before & 0xFFFF) != (order & 0xFFFF)) notify();
}

void snd_mix(int16_t *out, int32_t frames) {
    int32_t done = 0;
    if (snd.module && snd.playing && !snd.end_sent && !snd.paused) {
        // The position at the start of this buffer is what the listener hears while it plays.
        snd_publish_position();
        while (done < frames) {
            size_t got = openmpt_module_read_interleaved_stereo(
                snd.module, SND_RATE, static_cast<size_t>(frames - done), out + 2 * done);
            if (got == 0) break;
            done += static_cast<int32_t>(got);
        }
        snd.frames.fetch_add(static_cast<uint64_t>(done));
        if (done < frames) {
            // A read of 0 frames is the end: report it once for this run of the music.
            snd.end_sent = true;
            if (snd.sync_proc) snd.sync_proc(snd.sync, snd.music, 0, snd.sync_user);
        }
    }
    std::memset(out + 2 * done, 0, static_cast<size_t>(frames - done) * 4);
}
