// The song table's one writer: the layout of player/table.h, every field checked by the rules
// the program's reader applies.
#include "tools/disktool/table_write.h"

#include "player/table.h"
#include "system/panic.h"
#include "tools/disktext/disk_text.h"

#include <string>

namespace {

// The string goes out as one length byte and then its bytes, with no terminator. `name` picks the
// check: names go through table_name_fault, other text through the length limit and then
// table_text_fault. `what` is used only in the fatal message.
void put_counted(std::vector<uint8_t> &out, const std::string &value, bool name,
                 const std::string &what) {
    if (name) {
        if (const char *wrong = table_name_fault(value.data(), value.size()))
            s_panic("table: %s is %s", what.c_str(), wrong);
    } else if (value.size() > TABLE_TEXT_MAX) {
        s_panic("table: %s is longer than 255 bytes", what.c_str());
    } else if (const char *wrong = table_text_fault(value.data(), value.size())) {
        s_panic("table: %s holds %s", what.c_str(), wrong);
    }
    // One byte holds the length, so the checks must come first: a text of 300 bytes would
    // otherwise be counted as 44.
    out.push_back(uint8_t(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// The order of these four strings is part of the table's layout, since nothing but its length
// precedes each one.
void put_row(std::vector<uint8_t> &out, const DiskTrack &t, const std::string &row) {
    put_counted(out, t.module, true, row + "'s module name");
    put_counted(out, t.picture, true, row + "'s picture name");
    put_counted(out, t.title, false, row + "'s title");
    put_counted(out, t.composer, false, row + "'s composer");
}

} // namespace

std::vector<uint8_t> table_write(const DiskText &disk) {
    // The counts are checked before anything is written, because the header stores the constants
    // and not the sizes of these lists.
    if (disk.songs.size() != size_t(TABLE_SONGS) || disk.hidden.size() != size_t(TABLE_HIDDEN))
        s_panic("table: %zu song rows and %zu hidden rows; a disk has %d and %d", disk.songs.size(),
                disk.hidden.size(), TABLE_SONGS, TABLE_HIDDEN);
    if (disk.title.empty()) s_panic("table: the title is empty");
    std::vector<uint8_t> out(TABLE_MAGIC, TABLE_MAGIC + sizeof TABLE_MAGIC);
    // The version is two bytes, low byte first.
    out.push_back(uint8_t(TABLE_VERSION));
    out.push_back(uint8_t(TABLE_VERSION >> 8));
    out.push_back(uint8_t(TABLE_SONGS));
    out.push_back(uint8_t(TABLE_HIDDEN));
    put_counted(out, disk.title, false, "the title");
    for (size_t k = 0; k < disk.songs.size(); k++)
        put_row(out, disk.songs[k], "song " + std::to_string(k + 1));
    for (size_t k = 0; k < disk.hidden.size(); k++)
        put_row(out, disk.hidden[k], "hidden track " + std::to_string(k + 1));
    return out;
}
