// The disk's song table as the archive carries it: one entry, TABLE_ENTRY, in a small versioned
// format of our own. The program reads it at start (table_parse, called by load_table); disktool
// writes it (tools/disktool/table_write.cpp). Shared by the reader and the writer: change both
// together, and the version with any change of layout.
//
// Little-endian; every field is counted, nothing is terminated, nothing follows the last row.
//   0  char[4]  magic "KVTB"
//   4  u16      version: TABLE_VERSION
//   6  u8       song rows: 13
//   7  u8       hidden rows: 2
//   8  text     the disk's title: 1-255 bytes (the window's caption)
//   then the 13 song rows in programme order and the 2 hidden rows, each:
//      name     module: an 8.3 name (the song's file beside the program; a hidden track's entry
//               in the archive)
//      name     picture: an 8.3 name (its 160 x 230 picture)
//      text     title: 0-255 bytes (its credit's title, told to the desktop)
//      text     composer: 0-255 bytes
// name: u8 length 1-12, then that many bytes of the 8.3 set: letters, digits and
//       .!#$%&'()-@^_`{}~ ; never "." or "..".
// text: u8 length, then that many bytes of UTF-8 without control characters (the tab allowed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr char TABLE_ENTRY[] = "disk.tbl";
constexpr char TABLE_MAGIC[4] = {'K', 'V', 'T', 'B'};
constexpr uint16_t TABLE_VERSION = 1;
constexpr int TABLE_SONGS = 13;
constexpr int TABLE_HIDDEN = 2;
constexpr size_t TABLE_NAME_MAX = 12;
constexpr size_t TABLE_TEXT_MAX = 255;
constexpr size_t TABLE_HEADER = 8;
static_assert(TABLE_TEXT_MAX == 255, "a text's length is one byte");

struct TableRow {
    char module[TABLE_NAME_MAX + 1];
    char picture[TABLE_NAME_MAX + 1];
    char title[TABLE_TEXT_MAX + 1];
    char composer[TABLE_TEXT_MAX + 1];
};

struct DiskTable {
    char title[TABLE_TEXT_MAX + 1];
    TableRow songs[TABLE_SONGS];
    TableRow hidden[TABLE_HIDDEN];
};

// Reads SIZE bytes of a table into OUT (every string zero-terminated). On a fault returns false
// with what is wrong in FAULT ("cut short in song 4's composer", ...); OUT is then undefined.
bool table_parse(const uint8_t *data, size_t size, DiskTable &out, char *fault, size_t fault_size);

// The rules for a name and a text, shared by the reader and the writer: nullptr when BYTES
// (LENGTH of them) keep them, else what breaks them.
inline const char *table_name_fault(const char *bytes, size_t length) {
    static const char marks[] = ".!#$%&'()-@^_`{}~";
    if (length == 0) return "empty";
    if (length > TABLE_NAME_MAX) return "longer than 12 bytes";
    if ((length == 1 && bytes[0] == '.') || (length == 2 && bytes[0] == '.' && bytes[1] == '.'))
        return "'.' or '..'";
    for (size_t i = 0; i < length; i++) {
        char c = bytes[i];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     (c != 0 && std::strchr(marks, c));
        if (!plain) return "not an 8.3 name (letters, digits and .!#$%&'()-@^_`{}~)";
    }
    return nullptr;
}

inline const char *table_text_fault(const char *bytes, size_t length) {
    for (size_t i = 0; i < length;) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) return "a control character";
            i++;
            continue;
        }
        size_t n = c >= 0xf0 && c <= 0xf4  ? 4
                   : c >= 0xe0 && c < 0xf0 ? 3
                   : c >= 0xc2 && c < 0xe0 ? 2
                                           : 0;
        if (n == 0 || i + n > length) return "bytes that are not UTF-8";
        uint32_t cp = c & (0x7f >> n);
        for (size_t k = 1; k < n; k++) {
            auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xc0) != 0x80) return "bytes that are not UTF-8";
            cp = cp << 6 | (t & 0x3f);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return "bytes that are not UTF-8";
        i += n;
    }
    return nullptr;
}
