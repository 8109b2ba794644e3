// The disk's content, read from its song table at start (after open_disk), before load_assets and
// the first frame.
#include "archive/archive.h"
#include "player/content.h"
#include "system/panic.h"
#include "system/system.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

char disk_title[TABLE_TEXT_MAX + 1];
SongEntry songs[TABLE_SONGS];
char hidden_modules[TABLE_HIDDEN][TABLE_NAME_MAX + 1];
char hidden_pictures[TABLE_HIDDEN][TABLE_NAME_MAX + 1];
char hidden_titles[TABLE_HIDDEN][TABLE_TEXT_MAX + 1];
char hidden_composers[TABLE_HIDDEN][TABLE_TEXT_MAX + 1];

namespace {

template <size_t N> void copy(char (&to)[N], const char (&from)[N]) {
    std::memcpy(to, from, N);
}

// An empty table is damaged like any other, not a failure to allocate: l_loadfile cannot give
// 0 bytes, so it is not asked to.
bool empty_table(int32_t entry) {
    if (entry >= 0) {
        const ArchiveEntry *e = l_entry(entry);
        return (e->type == ARCHIVE_TYPE_LZSS ? e->unpacked_size : e->stored_size) == 0;
    }
    char path[1100];
    l_findfile(TABLE_ENTRY, path, sizeof path);
    std::error_code ec;
    return std::filesystem::is_regular_file(l_path(path), ec) &&
           std::filesystem::file_size(l_path(path), ec) == 0 && !ec;
}

} // namespace

bool table_present() {
    if (l_findentry(TABLE_ENTRY) >= 0) return true;
    char path[1100];
    l_findfile(TABLE_ENTRY, path, sizeof path);
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(l_path(path), ec));
}

void load_table() {
    if (!table_present()) {
        // A bare engine, or a disk's program that lost its archive and has no table beside it.
        char path[1100];
        l_findfile(TABLE_ENTRY, path, sizeof path);
        l_reason(TABLE_ENTRY, path, "not in the program's archive, and no such file");
        s_panic("load_table: %s not found: the program carries no disk (disktool assemble packs "
                "one onto it)",
                TABLE_ENTRY);
    }
    int32_t entry = l_findentry(TABLE_ENTRY);
    bool archived = entry >= 0;
    static uint8_t none[1];
    uint8_t *bytes = none;
    int32_t size = empty_table(entry) ? 0 : l_loadfile(TABLE_ENTRY, &bytes, 0);
    l_owned hold(bytes == none ? nullptr : bytes);
    static DiskTable table; // 8 KB: not on the stack
    char fault[160];
    if (!table_parse(bytes, size_t(size), table, fault, sizeof fault)) {
        // Where the table came from: a file beside the program may stand in for the archive's.
        if (archived) {
            s_reason("%s: %d bytes, in the archive appended to %s", TABLE_ENTRY, size,
                     l_archivepath());
        } else {
            char path[1100];
            l_findfile(TABLE_ENTRY, path, sizeof path);
            s_reason("%s: %d bytes", path, size);
        }
        s_panic("load_table: %s: %s", TABLE_ENTRY, fault);
    }
    copy(disk_title, table.title);
    for (int k = 0; k < TABLE_SONGS; k++) {
        copy(songs[k].module, table.songs[k].module);
        copy(songs[k].picture, table.songs[k].picture);
        copy(songs[k].title, table.songs[k].title);
        copy(songs[k].composer, table.songs[k].composer);
    }
    for (int h = 0; h < TABLE_HIDDEN; h++) {
        copy(hidden_modules[h], table.hidden[h].module);
        copy(hidden_pictures[h], table.hidden[h].picture);
        copy(hidden_titles[h], table.hidden[h].title);
        copy(hidden_composers[h], table.hidden[h].composer);
    }
    std::snprintf(s_title, sizeof s_title, "%s", disk_title);
}
