// Loading and freeing the music: decoded outside the device lock, swapped in under it.
#include "sound/sound_state.h"

#include <cstdio>
#include <vector>

namespace {

// Module files larger than this are refused rather than read into memory.
constexpr long MAX_FILE = 64L << 20;

// Installs `module` as the one music (nullptr: none) and returns the one it replaced.
openmpt_module *swap_in(openmpt_module *module) {
    snd_lock();
    openmpt_module *old = snd.module;
    snd.module = module;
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

uint32_t load(const void *data, size_t size) {
    if (!data || size == 0) return 0;
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module *module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore,
                                                                nullptr, nullptr, nullptr, ctls);
    if (!module) return 0;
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

uint32_t snd_load_file(const char *name) {
    std::FILE *f = std::fopen(name, "rb");
    if (!f) return 0;
    std::vector<unsigned char> data;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size > 0 && size <= MAX_FILE && std::fseek(f, 0, SEEK_SET) == 0) {
        data.resize(static_cast<size_t>(size));
        if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
    }
    std::fclose(f);
    return load(data.data(), data.size());
}

void snd_music_free(uint32_t music) {
    if (music == 0 || music != snd.music) return;
    openmpt_module *old = swap_in(nullptr);
    if (old) openmpt_module_destroy(old);
}
