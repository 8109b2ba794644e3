// The disk's content, generated from content/disk.txt: title, song table, hidden tracks.
#pragma once

#include <cstdint>

// One row of the song table: row k is song k and segment k of the dial.
struct SongEntry {
    char module[13];   // 8.3 name of the XM or MOD module beside the program
    char picture[13];  // its 160 x 230 picture
    const char *title; // what its credit says (UTF-8), for the desktop's media controls
    const char *composer;
    uint8_t *pic; // the loaded picture; filled by load_assets
};

extern const char disk_title[];
extern SongEntry songs[13];
extern const char *const hidden_modules[2];  // MO3 modules in the archive
extern const char *const hidden_pictures[2]; // their 160 x 230 pictures
extern const char *const hidden_titles[2];   // and their credits' titles and composers
extern const char *const hidden_composers[2];
