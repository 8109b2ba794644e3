// The disk's content: title, song table and hidden tracks. load_table fills them once at start,
// from the song table the disk carries (player/table.h), before load_assets; they are read-only
// after, but for the pictures load_assets puts in.
#pragma once

#include "player/table.h"

#include <cstdint>

// One row of the song table: row k is song k and segment k of the dial.
struct SongEntry {
    char module[TABLE_NAME_MAX + 1];   // 8.3 name of the module beside the program
    char picture[TABLE_NAME_MAX + 1];  // its 160 x 230 picture
    char title[TABLE_TEXT_MAX + 1];    // what its credit says (UTF-8), for the desktop's media
    char composer[TABLE_TEXT_MAX + 1]; // controls
    uint8_t *pic;                      // the loaded picture; filled by load_assets
};

extern char disk_title[TABLE_TEXT_MAX + 1];
extern SongEntry songs[TABLE_SONGS];
extern char hidden_modules[TABLE_HIDDEN][TABLE_NAME_MAX + 1];   // MO3 modules in the archive
extern char hidden_pictures[TABLE_HIDDEN][TABLE_NAME_MAX + 1];  // their 160 x 230 pictures
extern char hidden_titles[TABLE_HIDDEN][TABLE_TEXT_MAX + 1];    // their credits' titles and
extern char hidden_composers[TABLE_HIDDEN][TABLE_TEXT_MAX + 1]; // composers

// Opens the archive appended to the program (its path as the platform reports it) and notes the
// program's folder, where files outside the archive and the song modules lie.
void open_disk();
// True when the disk has a song table to read: an entry of the archive, or a file beside the
// program or in the working folder.
bool table_present();
// Reads the song table (TABLE_ENTRY: from the archive, else from a file of that name) into the
// content above and the window's title. A table that is missing, damaged or breaks its rules is
// fatal, naming the entry and what is wrong.
void load_table();
