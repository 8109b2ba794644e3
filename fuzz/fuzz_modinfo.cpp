// Fuzzes the module reader behind disktool modinfo: the sound layer loads the bytes from memory
// (through libopenmpt, which is not instrumented) and reports what it found.
#include "sound/sound.h"
#include "tests/support/panic_throw.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (install_throwing_panic_handler(), true);
    (void)ready;
    if (size > (1u << 20)) return 0;
    uint32_t music = snd_load_memory(data, size);
    if (!music) return 0;
    SndInfo info;
    if (!snd_info(music, &info)) std::abort();
    // Every text is terminated within its field.
    if (!std::memchr(info.type, 0, sizeof info.type) ||
        !std::memchr(info.type_long, 0, sizeof info.type_long) ||
        !std::memchr(info.title, 0, sizeof info.title) || info.orders < 0)
        std::abort();
    snd_music_free(music);
    if (snd_info(music, &info)) std::abort();
    return 0;
}
