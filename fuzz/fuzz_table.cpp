// Fuzzes table_parse, the program's reader of the song table (player/table.h): no read outside
// the input, and what it accepts is exactly what disktool's writer makes of the rows it read (the
// format has one spelling for each table).
#include "player/table.h"
#include "tests/support/panic_throw.h"
#include "tools/disktext/disk_text.h"
#include "tools/disktool/table_write.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

DiskTrack track(const TableRow &row) {
    DiskTrack t;
    t.module = row.module, t.picture = row.picture, t.title = row.title;
    t.composer = row.composer;
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = (install_throwing_panic_handler(), true);
    (void)ready;
    static DiskTable table;
    char fault[160];
    // A copy of exactly `size` bytes, so any read past the input is one past a heap block.
    std::vector<uint8_t> input(data, data + size);
    if (!table_parse(input.data(), input.size(), table, fault, sizeof fault)) {
        if (!std::memchr(fault, 0, sizeof fault) || !fault[0]) std::abort();
        return 0;
    }
    DiskText disk;
    disk.title = table.title;
    for (const TableRow &row : table.songs) disk.songs.push_back(track(row));
    for (const TableRow &row : table.hidden) disk.hidden.push_back(track(row));
    std::vector<uint8_t> again;
    try {
        again = table_write(disk);
    } catch (const Panic &) {
        std::abort(); // the reader took what the writer refuses
    }
    if (again != input) std::abort();
    return 0;
}
