// The version, playing, position, length, end sync and information for the loaded music.
#include "sound/sound_state.h"

#include <cstdio>
#include <cstring>

namespace {

// Copies libopenmpt's metadata text `key` into `out`.
template <size_t N> void metadata(const char *key, char (&out)[N]) {
    // libopenmpt hands back a string the caller must release, so it is copied out, cut to N - 1
    // bytes if longer, and then freed.
    const char *text = openmpt_module_get_metadata(snd.module, key);
    std::snprintf(out, N, "%s", text ? text : "");
    openmpt_free_string(text);
}

} // namespace

uint32_t snd_version() {
    return SND_VERSION;
}

void snd_play(uint32_t music) {
    snd_lock();
    if (music && music == snd.music) {
        openmpt_module_set_position_order_row(snd.module, 0, 0);
        snd_flush_ahead();
        snd.playing = true;
        snd.end_sent = false;
        snd_publish_position();
    }
    snd_unlock();
}

void snd_pause(bool paused) {
    snd_lock();
    snd.paused = paused;
    snd_device_pause(paused);
    snd_unlock();
}

int32_t snd_length(uint32_t music) {
    snd_lock();
    int32_t orders = music && music == snd.music ? openmpt_module_get_num_orders(snd.module) : 0;
    snd_unlock();
    return orders;
}

// Takes no lock: it loads the value last published, which is why both seeking functions publish
// before they unlock.
uint32_t snd_position(uint32_t music) {
    return music && music == snd.music ? snd.position.load() : 0;
}

void snd_set_position(uint32_t music, uint32_t position) {
    snd_lock();
    if (music && music == snd.music) {
        // Only the low 16 bits choose the order, and the row is always 0: 0x00030002 goes to order
        // 2, row 0.
        openmpt_module_set_position_order_row(snd.module, static_cast<int32_t>(position & 0xFFFF),
                                              0);
        snd_flush_ahead();
        snd.end_sent = false; // it can end again
        snd_publish_position();
    }
    snd_unlock();
}

void snd_set_notify(void (*notify)()) {
    snd.notify = notify;
}

// There is one sync slot, so a second call replaces the first and makes its handle stale. Returns
// 0 when the music is not the loaded one.
uint32_t snd_set_end_sync(uint32_t music, SndSyncProc proc, void *user) {
    snd_lock();
    uint32_t sync = 0;
    if (music && music == snd.music) {
        // 0 means no sync, so the counter skips it on wrapping: 0xFFFFFFFF is followed by 1.
        if (++snd.last_handle == 0) ++snd.last_handle;
        sync = snd.sync = snd.last_handle;
        snd.sync_proc = proc;
        snd.sync_user = user;
    }
    snd_unlock();
    return sync;
}

void snd_remove_sync(uint32_t music, uint32_t sync) {
    snd_lock();
    // A stale handle must not clear the sync that replaced it.
    if (music && music == snd.music && sync && sync == snd.sync) {
        snd.sync = 0;
        snd.sync_proc = nullptr;
        snd.sync_user = nullptr;
    }
    snd_unlock();
}

// When it returns false, info is left unwritten.
bool snd_info(uint32_t music, SndInfo *info) {
    snd_lock();
    bool known = music && music == snd.music;
    if (known) {
        metadata("type", info->type);
        metadata("type_long", info->type_long);
        metadata("title", info->title);
        info->orders = openmpt_module_get_num_orders(snd.module);
        info->duration = openmpt_module_get_duration_seconds(snd.module);
    }
    snd_unlock();
    return known;
}

uint64_t snd_frames(uint32_t music) {
    return music && music == snd.music ? snd.frames.load() : 0;
}
