// open_disk, the archive appended to the program, and load_assets: every picture, colour table
// and hidden module, before the window exists. Each colour table is built from the palette of
// the picture loaded just before it.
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

// Loads a picture as 8-bit pixels on the internal heap (aligned to 2^align). The composition
// reads every picture at one fixed size, so any other size is fatal.
void load_picture(const char *name, uint8_t **out, int32_t align, int32_t width, int32_t height) {
    l_loadpic(name, out, 2, align);
    if (l_picwidth != width || l_picheight != height) {
        if (*l_picrule()) s_reason("%s: %s", name, l_picrule()); // why the size came out wrong
        s_panic("load_assets: %s is %d x %d, expected %d x %d", name, l_picwidth, l_picheight,
                width, height);
    }
}

} // namespace

void open_disk() {
    l_owned path(l_alloc(PATH_SIZE, 0));
    s_exepath(reinterpret_cast<char *>(path.get()), PATH_SIZE);
    open_archive(reinterpret_cast<char *>(path.get()));
    // Files outside the archive (and the song modules) lie beside the program.
    l_setprogrampath(reinterpret_cast<char *>(path.get()));
}

// The archive is open (open_disk) and the song table read (load_table) by now.
void load_assets() {
    for (int i = 0; i < 2; i++) {
        hidden_size[i] = l_loadfile(hidden_modules[i], &hidden_data[i], 0);
        hidden_name[i] = hidden_modules[i];
    }
    for (int i = 0; i < 2; i++)
        load_picture(hidden_pictures[i], &hidden_pic[i], 2, PANEL_W, PANEL_H);
    load_picture("numbers.gif", &font_pic, 2, FONT_W, GLYPH_H);
    load_picture("tlorin.gif", &bg_pic, 2, BACKGROUND_W, BACKGROUND_H);
    bg_colors = colortable();
    load_picture("clock.gif", &dial_pic, 16, DIAL_SIZE, DIAL_SIZE);
    dial_colors = colortable();
    for (SongEntry &song : songs) load_picture(song.picture, &song.pic, 2, PANEL_W, PANEL_H);
    song_colors = colortable();
    for (int i = 0; i < 5; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "greets%d.gif", i);
        load_picture(name, &greets_pic[i], 2, PANEL_W, PANEL_H);
    }
}
