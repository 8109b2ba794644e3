// The song table: disktool's writer and the program's reader agree on every field (round trip);
// each damaged or rule-breaking table ends with the system's message naming the entry and what
// is wrong, as load_table meets it beside the program; the archive's table wins over a file.
#include "archive/archive.h"
#include "player/content.h"
#include "system/panic.h"
#include "system/system.h"
#include "tests/support/panic_throw.h"
#include "tests/support/temp_folder.h"
#include "tools/disktext/disk_text.h"
#include "tools/disktool/archive_write.h"
#include "tools/disktool/table_write.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// Truncates, so a test can write one damaged table after another to the same path. The ASSERT
// leaves only this helper; the caller runs on with the failure recorded.
void write_file(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A disk whose rows are all different, with the edges of what a row may hold: a title of 255
// bytes in UTF-8 (two-byte characters), every mark an 8.3 name may hold, a tab, an empty
// composer, four-byte characters.
DiskText edge_disk() {
    DiskText d;
    for (int i = 0; i < 127; i++) d.title += "\xC3\xA9"; // 254 bytes
    d.title += "!";
    for (int k = 0; k < 13; k++) {
        DiskTrack t;
        t.module = "m" + std::to_string(k) + (k % 2 ? ".xm" : ".mod");
        t.picture = "p" + std::to_string(k) + ".gif";
        t.title = "Song\t" + std::to_string(k + 1);
        // The concatenation binds tighter than the conditional, so row 3 gets an empty composer
        // and the other rows get the text plus their number. The space after \xB5 also ends the
        // hex escape.
        t.composer = k == 3 ? "" : "Composer \xF0\x9F\x8E\xB5 " + std::to_string(k);
        d.songs.push_back(t);
    }
    // This name and the next are each exactly 12 bytes, the longest a name may be, and between
    // them they use every mark that the writer's error message lists as allowed.
    d.songs[5].module = "!#$%&'()-@^_";
    d.songs[6].module = "`{}~.12345AZ";
    for (int h = 0; h < 2; h++) {
        DiskTrack t;
        t.module = "hidden" + std::to_string(h + 1) + ".mo3";
        t.picture = "h" + std::to_string(h + 1) + ".gif";
        // 255 bytes of 'a' for the first hidden track and of 'b' for the second: the largest
        // length one byte can hold, and different enough to show swapped rows.
        t.title = std::string(255, 'a' + char(h));
        t.composer = "Hidden composer " + std::to_string(h);
        d.hidden.push_back(t);
    }
    return d;
}

// Uses EXPECT, so one wrong field does not hide the others of the same row.
void expect_rows(const TableRow &row, const DiskTrack &t, const std::string &what) {
    EXPECT_EQ(row.module, t.module) << what;
    EXPECT_EQ(row.picture, t.picture) << what;
    EXPECT_EQ(row.title, t.title) << what;
    EXPECT_EQ(row.composer, t.composer) << what;
}

TEST(Table, WhatTheWriterWritesTheReaderReadsBack) {
    std::vector<DiskText> disks = {edge_disk()};
    DiskText shipped;
    std::string error;
    // The second disk comes from the real disk text, so the round trip covers actual content as
    // well as the made-up edges. ASSERT stops here, since an unread disk would have no rows to
    // index below.
    ASSERT_TRUE(disk_read(KORVATH_DISK_TXT, shipped, error)) << error;
    disks.push_back(shipped);
    for (const DiskText &d : disks) {
        Bytes bytes = table_write(d);
        // Static and shared by both passes: the second parse has to replace everything the first
        // one left, or the comparisons below fail.
        static DiskTable table;
        char fault[160] = "";
        // The reader's own explanation is printed if it rejects what the writer made.
        ASSERT_TRUE(table_parse(bytes.data(), bytes.size(), table, fault, sizeof fault)) << fault;
        EXPECT_EQ(table.title, d.title);
        for (int k = 0; k < 13; k++) expect_rows(table.songs[k], d.songs[size_t(k)], "song");
        for (int h = 0; h < 2; h++) expect_rows(table.hidden[h], d.hidden[size_t(h)], "hidden");
    }
}

// What the writer refuses, the reader would refuse too: the writer never makes such a table.
TEST(Table, TheWriterRefusesWhatBreaksTheRules) {
    // Each case breaks one rule of an otherwise valid disk, so the expected message can only come
    // from that change. Rows are counted from 1 in the messages: songs[3] is song 4 and hidden[1]
    // is hidden track 2.
    struct Case {
        std::function<void(DiskText &)> change;
        const char *message;
    } cases[] = {
        {[](DiskText &d) { d.songs.pop_back(); },
         "table: 12 song rows and 2 hidden rows; a disk has 13 and 2"},
        {[](DiskText &d) { d.title = ""; }, "table: the title is empty"},
        {[](DiskText &d) { d.title = std::string(256, 'x'); },
         "table: the title is longer than 255 bytes"},
        {[](DiskText &d) { d.songs[3].module = "thirteen.char"; },
         "table: song 4's module name is longer than 12 bytes"},
        {[](DiskText &d) { d.hidden[1].picture = "a/b.gif"; },
         "table: hidden track 2's picture name is not an 8.3 name (letters, digits and "
         ".!#$%&'()-@^_`{}~)"},
        {[](DiskText &d) { d.songs[0].composer = "bad \xC3("; },
         "table: song 1's composer holds bytes that are not UTF-8"},
    };
    for (const Case &c : cases) {
        // A fresh disk per case keeps one case's damage out of the next.
        DiskText d = edge_disk();
        c.change(d);
        EXPECT_EQ(panic_text([&] { table_write(d); }), c.message);
    }
}

// Where each field of edge_disk()'s table begins: the title, then four per row.
struct Layout {
    // The header takes 8 bytes: the four letters KVTB, two bytes of version, the number of song
    // rows and the number of hidden rows. The title's length byte comes right after it.
    size_t title = 8;
    std::vector<size_t> field; // row r's field f at 4 * r + f; rows: 13 songs, then 2 hidden
    size_t end = 0;
};
Layout layout_of(const DiskText &d) {
    Layout l;
    // Skips the title's length byte and its text. With edge_disk's 255-byte title this is 8 + 1 +
    // 255 = 264, where song 1's module name begins.
    size_t at = l.title + 1 + d.title.size();
    std::vector<const DiskTrack *> rows;
    for (const DiskTrack &t : d.songs) rows.push_back(&t);
    for (const DiskTrack &t : d.hidden) rows.push_back(&t);
    for (const DiskTrack *t : rows)
        for (const std::string *f : {&t->module, &t->picture, &t->title, &t->composer}) {
            // Records the position of the length byte, not of the text. Song 1's module "m0.mod"
            // has 6 bytes, so its picture name begins at 264 + 1 + 6 = 271.
            l.field.push_back(at);
            at += 1 + f->size();
        }
    l.end = at;
    return l;
}

// Field f of row r replaced by VALUE (its length byte too).
Bytes with_field(Bytes b, size_t at, const std::string &value) {
    // The old length is read before anything is erased, since it says how many bytes to remove.
    // Later fields move by the difference in length, so offsets from layout_of hold only for the
    // unmodified table. An empty value leaves just a zero length byte. The table is taken by
    // value, so the caller's copy stays intact.
    size_t old = b[at];
    b.erase(b.begin() + long(at), b.begin() + long(at + 1 + old));
    Bytes field = {uint8_t(value.size())};
    field.insert(field.end(), value.begin(), value.end());
    b.insert(b.begin() + long(at), field.begin(), field.end());
    return b;
}

// Points the program path into a temporary folder with no archive open, so load_table has to find
// the table as a file there. The destructor clears the path again before the folder member is
// destroyed.
struct TableFolder {
    TempFolder dir{"table"};
    TableFolder() {
        l_closearchive();
        l_setprogrampath(dir.path("korvath").c_str());
    }
    ~TableFolder() { l_setprogrampath(""); }
    std::string load(const Bytes &bytes) {
        write_file(dir.path(TABLE_ENTRY), bytes);
        // Clears what an earlier load left, so the reason taken afterwards belongs to this one.
        // The result is the panic message, or an empty string when the table loads.
        s_clear_reason();
        return panic_text([] { load_table(); });
    }
};

TEST(Table, EachDamageEndsWithTheEntrysNameAndWhatIsWrong) {
    const DiskText d = edge_disk();
    const Bytes good = table_write(d);
    const Layout l = layout_of(d);
    // Rows and fields count from 0: song 5's composer is row 4, field 3, index 19, and hidden
    // track 1's module name is row 13, field 0, index 52. Cutting 3 bytes past the composer's
    // start leaves its length byte and two characters.
    const size_t song5_composer = l.field[4 * 4 + 3], hidden1 = l.field[4 * 13];
    // Keeps the first n bytes, so n is also the end position the message must report.
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    // Changes one header byte. The version is stored low byte first: 2 at offset 4 reads as
    // version 2, while 1 at offset 5 added to the existing low byte 1 reads as 1 + 256 = 257.
    auto set = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    struct Case {
        const char *what;
        Bytes bytes;
        std::string fault;
    } cases[] = {
        {"empty", {}, "cut short in its header (the table ends at byte 0)"},
        {"another file", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0},
         "not a song table (it does not begin with \"KVTB\")"},
        {"cut in the header", cut(6), "cut short in its header (the table ends at byte 6)"},
        {"unknown version", set(4, 2), "version 2, and this program reads version 1"},
        {"a later version", set(5, 1), "version 257, and this program reads version 1"},
        {"12 songs", set(6, 12), "12 song rows and 2 hidden rows; a disk has 13 and 2"},
        {"3 hidden tracks", set(7, 3), "13 song rows and 3 hidden rows; a disk has 13 and 2"},
        {"cut in the title", cut(100), "cut short in the title (the table ends at byte 100)"},
        {"cut in a composer", cut(song5_composer + 3),
         "cut short in song 5's composer (the table ends at byte " +
             std::to_string(song5_composer + 3) + ")"},
        {"cut before the hidden tracks", cut(hidden1),
         "cut short in hidden track 1's module name (the table ends at byte " +
             std::to_string(hidden1) + ")"},
        {"cut before the last byte", cut(good.size() - 1),
         "cut short in hidden track 2's composer (the table ends at byte " +
             std::to_string(good.size() - 1) + ")"},
        {"a byte more",
         [&] {
             Bytes b = good;
             // The rows are complete here, so only a check that the table ends with its last row
             // can catch this byte.
             b.push_back(0);
             return b;
         }(),
         "1 byte after the last row"},
        {"no title", with_field(good, l.title, ""), "the title is empty"},
        {"a title not UTF-8", with_field(good, l.title, "T\xC3("),
         "the title holds bytes that are not UTF-8"},
        {"a long name", with_field(good, l.field[0], "thirteen.mod1"),
         "song 1's module name is longer than 12 bytes"},
        {"an empty name", with_field(good, l.field[4 * 14], ""),
         "hidden track 2's module name is empty"},
        {"a path for a name", with_field(good, l.field[4 * 2 + 1], "../x.gif"),
         "song 3's picture name is not an 8.3 name (letters, digits and .!#$%&'()-@^_`{}~)"},
        {"a name '..'", with_field(good, l.field[4 * 12], ".."),
         "song 13's module name is '.' or '..'"},
        {"a zero in a name", with_field(good, l.field[4 * 7], std::string("a\0b.mod", 7)),
         "song 8's module name is not an 8.3 name (letters, digits and .!#$%&'()-@^_`{}~)"},
        {"a control character", with_field(good, l.field[4 * 12 + 3], "bell\a"),
         "song 13's composer holds a control character"},
        {"a surrogate", with_field(good, l.field[4 * 13 + 2], "\xED\xA0\x80"),
         "hidden track 1's title holds bytes that are not UTF-8"},
    };
    // One folder serves all the cases; each load overwrites the previous file.
    TableFolder folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(folder.load(c.bytes), "load_table: disk.tbl: " + c.fault);
        // The reason says where the table came from: here the file beside the program.
        char reason[1024];
        // Taken right after the load, before the next case clears it.
        s_take_reason(reason, sizeof reason);
        EXPECT_EQ(std::string(reason),
                  folder.dir.path(TABLE_ENTRY) + ": " + std::to_string(c.bytes.size()) + " bytes");
    }
    // The undamaged table must still load after all the failures. The checks that follow sample
    // the title, song rows and hidden rows in the player's own variables.
    EXPECT_EQ(folder.load(good), "");
    EXPECT_EQ(std::string(s_title), d.title);
    EXPECT_STREQ(songs[6].module, "`{}~.12345AZ");
    EXPECT_STREQ(songs[12].title, "Song\t13");
    EXPECT_STREQ(hidden_modules[1], "hidden2.mo3");
    EXPECT_STREQ(hidden_composers[1], "Hidden composer 1");
}

TEST(Table, AMissingTableIsNamed) {
    TableFolder folder;
    // With the archive closed and the folder empty, neither source has a table. The test also
    // relies on the working folder holding no disk.tbl, since the expected reason names that place
    // as searched too.
    EXPECT_FALSE(table_present());
    s_clear_reason();
    EXPECT_EQ(panic_text([] { load_table(); }),
              "load_table: disk.tbl not found: the program carries no disk (disktool assemble "
              "packs one onto it)");
    char reason[1024];
    s_take_reason(reason, sizeof reason);
    EXPECT_EQ(std::string(reason),
              "disk.tbl: not in the program's archive, and no such file (in the working folder; "
              "nothing of that name beside the program in " +
                  folder.dir.path() + "/)");
}

// The archive's table is the one read; a file of the same name beside the program is not.
TEST(Table, TheArchivesTableWinsOverAFile) {
    TableFolder folder;
    DiskText archived = edge_disk();
    // Only the archived title differs from the file's, so the title shows which table was read.
    archived.title = "From the archive";
    std::string host = folder.dir.path("korvath");
    // 64 filler bytes play the program that the archive is appended to.
    write_file(host, Bytes(64, 0x90));
    pack_write(host.c_str(), pack_archive({{TABLE_ENTRY, table_write(archived)}}));
    write_file(folder.dir.path(TABLE_ENTRY), table_write(edge_disk()));
    open_archive(host.c_str());
    EXPECT_TRUE(table_present());
    EXPECT_EQ(panic_text([] { load_table(); }), "");
    EXPECT_STREQ(disk_title, "From the archive");
    // Damaged in the archive: the reason names the archive's host.
    Bytes bad = table_write(archived);
    // Offset 4 is the low byte of the version; the high byte stays 0, so the reader sees version
    // 9.
    bad[4] = 9;
    pack_write(host.c_str(), pack_archive({{TABLE_ENTRY, bad}}));
    // Opened again after each rewrite of the host, so the load works from the new archive. The
    // intact file still lies beside the program, so a fallback to it would show up as a missing
    // panic.
    open_archive(host.c_str());
    s_clear_reason();
    EXPECT_EQ(panic_text([] { load_table(); }),
              "load_table: disk.tbl: version 9, and this program reads version 1");
    char reason[1024];
    s_take_reason(reason, sizeof reason);
    EXPECT_EQ(std::string(reason), "disk.tbl: " + std::to_string(bad.size()) +
                                       " bytes, in the archive appended to " + host);
    // An empty entry is a table cut short, like any other.
    pack_write(host.c_str(), pack_archive({{TABLE_ENTRY, {}}}));
    open_archive(host.c_str());
    EXPECT_EQ(panic_text([] { load_table(); }),
              "load_table: disk.tbl: cut short in its header (the table ends at byte 0)");
    // The open archive is global state, closed here so that it does not carry over into later
    // tests.
    l_closearchive();
}

} // namespace
