// table_parse: the song table's bytes (player/table.h) into a DiskTable. The bytes come from a
// file a user may have damaged or crafted: every length is checked against what is left and
// against its bound before anything is copied, and every field against its rules.
#include "player/table.h"

#include <cstdio>

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    char *fault;
    size_t fault_size;
    char field[48] = ""; // the field being read, for the fault

    bool fail(const char *what) {
        std::snprintf(fault, fault_size, "%s %s", field, what);
        return false;
    }
    bool cut() {
        std::snprintf(fault, fault_size, "cut short in %s (the table ends at byte %zu)", field,
                      size);
        return false;
    }
    // A counted field: its length byte, then its bytes, copied with a terminator into OUT
    // (TABLE_NAME_MAX + 1 or TABLE_TEXT_MAX + 1 bytes: a text's length byte bounds it).
    bool counted(char *out, bool name) {
        if (at >= size) return cut();
        size_t length = data[at];
        if (at + 1 + length > size) return cut();
        const char *bytes = reinterpret_cast<const char *>(data + at + 1);
        if (const char *wrong =
                name ? table_name_fault(bytes, length) : table_text_fault(bytes, length)) {
            char what[96];
            std::snprintf(what, sizeof what, "%s %s", name ? "is" : "holds", wrong);
            return fail(what);
        }
        std::memcpy(out, bytes, length);
        out[length] = 0;
        at += 1 + length;
        return true;
    }
};

bool read_row(Reader &r, TableRow &row, const char *kind, int number) {
    struct Field {
        const char *name;
        char *out;
        bool is_name;
    } fields[] = {{"module name", row.module, true},
                  {"picture name", row.picture, true},
                  {"title", row.title, false},
                  {"composer", row.composer, false}};
    for (const Field &f : fields) {
        std::snprintf(r.field, sizeof r.field, "%s %d's %s", kind, number, f.name);
        if (!r.counted(f.out, f.is_name)) return false;
    }
    return true;
}

} // namespace

bool table_parse(const uint8_t *data, size_t size, DiskTable &out, char *fault, size_t fault_size) {
    Reader r{data, size, 0, fault, fault_size};
    std::snprintf(r.field, sizeof r.field, "its header");
    size_t head = size < sizeof TABLE_MAGIC ? size : sizeof TABLE_MAGIC;
    if (head > 0 && std::memcmp(data, TABLE_MAGIC, head) != 0) {
        std::snprintf(fault, fault_size, "not a song table (it does not begin with \"KVTB\")");
        return false;
    }
    if (size < TABLE_HEADER) return r.cut();
    unsigned version = data[4] | unsigned(data[5]) << 8;
    if (version != TABLE_VERSION) {
        std::snprintf(fault, fault_size, "version %u, and this program reads version %u", version,
                      unsigned(TABLE_VERSION));
        return false;
    }
    if (data[6] != TABLE_SONGS || data[7] != TABLE_HIDDEN) {
        std::snprintf(fault, fault_size, "%u song rows and %u hidden rows; a disk has %d and %d",
                      data[6], data[7], TABLE_SONGS, TABLE_HIDDEN);
        return false;
    }
    r.at = TABLE_HEADER;
    std::snprintf(r.field, sizeof r.field, "the title");
    if (!r.counted(out.title, false)) return false;
    if (!out.title[0]) return r.fail("is empty");
    for (int k = 0; k < TABLE_SONGS; k++)
        if (!read_row(r, out.songs[k], "song", k + 1)) return false;
    for (int k = 0; k < TABLE_HIDDEN; k++)
        if (!read_row(r, out.hidden[k], "hidden track", k + 1)) return false;
    if (r.at != size) {
        size_t more = size - r.at;
        std::snprintf(fault, fault_size, "%zu byte%s after the last row", more,
                      more == 1 ? "" : "s");
        return false;
    }
    return true;
}
