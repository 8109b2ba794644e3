// The sound layer's loads for disktool in the maker's page: the module is opened by the web
// engine's own sound layer (korvath-sound.wasm, libopenmpt), which the page's worker runs beside
// disktool and offers as Module.korvathSound (maker/worker.js): the same checks as the program's,
// without a second libopenmpt in the page. Only what disktool asks of the layer is here.
#include "sound/sound.h"
#include "sound/sound_load.h"

#include <emscripten.h>

#include <cstring>

namespace {

// Loads the image into the sound layer: its handle, or 0 with the reason in WHY.
EM_JS(uint32_t, maker_load, (const void *data, size_t size, char *why, int room),
      { return Module.korvathSound.load(HEAPU8.subarray(data, data + size), why, room); });
// Copies the music's SndInfo (the same wasm32 layout on both sides) into INFO; false when unknown.
EM_JS(int, maker_info, (uint32_t music, void *info, int size),
      { return Module.korvathSound.info(music, HEAPU8.subarray(info, info + size)) ? 1 : 0; });
EM_JS(void, maker_free, (uint32_t music), { Module.korvathSound.free(music); });

} // namespace

uint32_t snd_load_memory(const void *data, size_t size) {
    char why[256] = "";
    uint32_t music = maker_load(data, size, why, int(sizeof why));
    if (!music) return snd_fail("%s", why);
    snd_succeeded();
    return music;
}

void snd_music_free(uint32_t music) {
    maker_free(music);
}

bool snd_info(uint32_t music, SndInfo *info) {
    std::memset(info, 0, sizeof *info);
    return maker_info(music, info, int(sizeof *info)) != 0;
}
