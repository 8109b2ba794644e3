// Loading and freeing the music: decoded outside the device lock, swapped in under it.
#include "sound/sound_load.h"
#include "sound/sound_state.h"

#include <cstring>

namespace {

// Installs `module` as the one music (nullptr: none) and returns the one it replaced.
openmpt_module *swap_in(openmpt_module *module) {
    snd_lock();
    openmpt_module *old = snd.module;
    snd.module = module;
    snd_flush_ahead();
    if (module && ++snd.last_handle == 0) ++snd.last_handle; // 0 is never a handle
    snd.music = module ? snd.last_handle : 0;
    snd.playing = false;
    snd.end_sent = false;
    snd.sync = 0;
    snd.sync_proc = nullptr;
    snd.sync_user = nullptr;
    snd.position.store(0);
    snd.frames.store(0);
    snd_unlock();
    return old;
}

// An MO3 image names the size its music block unpacks to, and libopenmpt reserves that much
// before it unpacks anything: a few damaged bytes could ask for up to 4 GiB. The block is refused
// beyond what a whole module file may have.
bool mo3_music_too_large(const uint8_t *bytes, size_t size) {
    if (size < 8 || std::memcmp(bytes, "MO3", 3) != 0) return false;
    uint32_t music = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24;
    if (music <= SND_MAX_FILE) return false;
    snd_fail("an MO3 whose music unpacks to %u bytes (a module may have %u)", unsigned(music),
             unsigned(SND_MAX_FILE));
    return true;
}

uint32_t load(const void *data, size_t size) {
    if (!data || size == 0) return snd_fail("empty");
    if (mo3_music_too_large(static_cast<const uint8_t *>(data), size)) return 0;
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    int error = 0;
    const char *message = nullptr;
    openmpt_module *module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, &error, &message, ctls);
    if (!module) {
        const char *text = message ? message : openmpt_error_string(error);
        snd_fail("libopenmpt: %s", text && *text ? text : "not a module");
        if (text != message) openmpt_free_string(text);
        openmpt_free_string(message);
        return 0;
    }
    openmpt_free_string(message);
    snd_succeeded();
    // Played once, and undithered so the output is exactly libopenmpt's render.
    openmpt_module_set_repeat_count(module, 0);
    openmpt_module_ctl_set_integer(module, "dither", 0);
    openmpt_module *old = swap_in(module);
    if (old) openmpt_module_destroy(old);
    return snd.music;
}

} // namespace

uint32_t snd_load_memory(const void *data, size_t size) {
    return load(data, size);
}

void snd_music_free(uint32_t music) {
    if (music == 0 || music != snd.music) return;
    openmpt_module *old = swap_in(nullptr);
    if (old) openmpt_module_destroy(old);
}
