// disktool modinfo: a module's format, title, orders and duration, as the sound layer sees it.
#include "tools/disktool/disktool.h"

#include "sound/sound.h"

#include <cstdio>

// Loads the module through the sound layer, takes its description into a SndInfo, frees the music
// and prints the fields.
int cmd_modinfo(int argc, char **argv) {
    if (argc != 2) return tool_fail("usage: disktool modinfo FILE");
    uint32_t music = snd_load_file(argv[1]);
    if (!music) return tool_fail(std::string("modinfo: cannot load ") + argv[1] + " as a module");
    SndInfo info;
    snd_info(music, &info);
    snd_music_free(music);
    // Rounds to the nearest millisecond before splitting: 83.4567 s becomes 83457 ms and prints as
    // 1:23.457. Minutes are not carried into hours, so 3600 s prints as 60:00.000.
    int32_t ms = static_cast<int32_t>(info.duration * 1000.0 + 0.5);
    std::printf("format    %s (%s)\n", info.type, info.type_long);
    std::printf("title     %s\n", info.title);
    std::printf("orders    %d\n", info.orders);
    std::printf("duration  %.3f s (%d:%02d.%03d)\n", info.duration, ms / 60000, ms / 1000 % 60,
                ms % 1000);
    return 0;
}
