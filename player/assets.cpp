// load_assets: every picture, colour table and hidden module, before the window exists. Each
// colour table is built from the palette of the picture loaded just before it.
#include "archive/archive.h"
#include "picture/picture.h"
#include "player/player.h"
#include "system/panic.h"
#include "system/system.h"

#include <cstdio>

namespace {

constexpr int32_t PATH_SIZE = 512;

// The ColorTable of the picture loaded last, on a 512-byte boundary.
uint16_t *colortable() {
    uint8_t pal6[768];
    l_getpalette6(pal6);
    uint16_t *table;
    l_colortable(pal6, &table, 9);
    return table;
}

} // namespace

void load_assets() {
    l_owned path(l_alloc(PATH_SIZE, 0));
    s_exepath(reinterpret_cast<char *>(path.get()), PATH_SIZE);
    open_archive(reinterpret_cast<char *>(path.get()));

    for (int i = 0; i < 2; i++) hidden_size[i] = l_loadfile(hidden_modules[i], &hidden_data[i], 0);
    for (int i = 0; i < 2; i++) l_loadpic(hidden_pictures[i], &hidden_pic[i], 2, 2);
    l_loadpic("numbers.gif", &font_pic, 2, 2);
    l_loadpic("tlorin.gif", &bg_pic, 2, 2);
    bg_colors = colortable();
    l_loadpic("clock.gif", &dial_pic, 2, 16);
    dial_colors = colortable();
    for (SongEntry &song : songs) l_loadpic(song.picture, &song.pic, 2, 2);
    song_colors = colortable();
    for (int i = 0; i < 5; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "greets%d.gif", i);
        l_loadpic(name, &greets_pic[i], 2, 2);
    }
}
