// The audio callback's work: render the playing music, publish its position, report its end.
//
// A back-end whose device wakes its thread for every buffer may ask for several buffers to be
// rendered at each wake (snd.ahead): libopenmpt's reads then run back to back with warm caches,
// which costs about half as much as one read per wake. Each rendered buffer keeps the position
// it started at, published when it is handed out, and the end is reported when the last of the
// music is handed out, so what the player sees follows what is heard as without the ring.
#include "sound/sound_state.h"

#include <cstring>

namespace {

struct Ahead {
    int16_t pcm[SND_AHEAD_MAX][2 * SND_BUFFER_FRAMES];
    uint32_t position[SND_AHEAD_MAX]; // order | row << 16 at the start of each buffer
    int32_t frames[SND_AHEAD_MAX];    // frames in each buffer; fewer than full: the end follows
    int32_t first;                    // the buffer being handed out
    int32_t count;                    // buffers rendered and not yet all handed out
    int32_t used;                     // frames of the first buffer handed out
    bool ended;                       // the music's end is rendered
};
Ahead ahead;

uint32_t module_position() {
    uint32_t order = static_cast<uint32_t>(openmpt_module_get_current_order(snd.module));
    uint32_t row = static_cast<uint32_t>(openmpt_module_get_current_row(snd.module));
    return (order & 0xFFFF) | (row << 16);
}

void publish(uint32_t position) {
    const uint32_t before = snd.position.exchange(position);
    void (*notify)() = snd.notify.load();
    if (notify && (before & 0xFFFF) != (position & 0xFFFF)) notify();
}

// Reads up to `frames` frames; fewer only at the end of the music.
int32_t read(int16_t *out, int32_t frames) {
    int32_t done = 0;
    while (done < frames) {
        size_t got = openmpt_module_read_interleaved_stereo(
            snd.module, SND_RATE, static_cast<size_t>(frames - done), out + 2 * done);
        if (got == 0) break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

// Renders the ring full, or up to the music's end.
void fill() {
    const int32_t depth = snd.ahead < SND_AHEAD_MAX ? snd.ahead : SND_AHEAD_MAX;
    while (ahead.count < depth && !ahead.ended) {
        const int32_t slot = (ahead.first + ahead.count) % SND_AHEAD_MAX;
        ahead.position[slot] = module_position();
        ahead.frames[slot] = read(ahead.pcm[slot], SND_BUFFER_FRAMES);
        ahead.ended = ahead.frames[slot] < SND_BUFFER_FRAMES;
        if (ahead.frames[slot] > 0) ahead.count++;
    }
}

// Hands out up to `frames` frames from the ring, rendering when it runs dry.
int32_t take(int16_t *out, int32_t frames) {
    int32_t done = 0;
    while (done < frames) {
        if (ahead.count == 0) fill();
        if (ahead.count == 0) break; // the end
        const int32_t slot = ahead.first;
        if (ahead.used == 0) publish(ahead.position[slot]);
        int32_t n = ahead.frames[slot] - ahead.used;
        if (n > frames - done) n = frames - done;
        std::memcpy(out + 2 * done, ahead.pcm[slot] + 2 * ahead.used, static_cast<size_t>(n) * 4);
        done += n;
        ahead.used += n;
        if (ahead.used == ahead.frames[slot]) {
            ahead.first = (slot + 1) % SND_AHEAD_MAX;
            ahead.count--;
            ahead.used = 0;
        }
    }
    return done;
}

} // namespace

void snd_publish_position() {
    publish(module_position());
}

void snd_flush_ahead() {
    ahead.first = ahead.count = ahead.used = 0;
    ahead.ended = false;
}

void snd_mix(int16_t *out, int32_t frames) {
    int32_t done = 0;
    if (snd.module && snd.playing && !snd.end_sent && !snd.paused) {
        if (snd.ahead > 1) {
            done = take(out, frames);
        } else {
            // The position at the start of this buffer is what the listener hears while it plays.
            snd_publish_position();
            done = read(out, frames);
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
