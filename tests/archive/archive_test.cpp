// open_archive, l_findentry, l_loadfile and l_alloc on hand-made host files.
#include "archive/archive.h"
#include "memory/heap.h"
#include "system/panic.h"
#include "tests/archive/archive_craft.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The open archive and the program path are global state that outlives a test, so both ends of
// each test reset them. The host files go into a folder of the test's own.
struct Archive : testing::Test {
    TempFolder dir{"archive"};
    void SetUp() override { l_closearchive(); }
    void TearDown() override {
        l_closearchive();
        l_setprogrampath(nullptr);
    }

    // Writes a host file and opens it as the archive.
    std::string open(const Bytes &bytes, const std::string &name = "host.exe") {
        // Tests that open several hosts overwrite the same host.exe and open it again without
        // closing the archive in between. The path is returned for tests that change the file
        // afterwards or look for it in messages.
        std::string path = dir.path(name);
        write_file(path, bytes);
        open_archive(path.c_str());
        return path;
    }
};

// Loads a whole entry or file and returns a copy. With heap 0 the buffer belongs to the caller and
// is released with free; a buffer from the internal heap is left to that heap. When the load
// panics nothing is returned, and panic_text picks up the message.
Bytes load(const std::string &name, int32_t heap = 0) {
    uint8_t *buffer = nullptr;
    int32_t size = l_loadfile(name.c_str(), &buffer, heap);
    Bytes out(buffer, buffer + size);
    if (heap == 0) std::free(buffer);
    return out;
}

// Eight bytes that start like a Windows executable. The length matters: the file sizes expected in
// the damage notices below include it.
const Bytes host_bytes = {'M', 'Z', 0x90, 0, 3, 0, 0, 0};

} // namespace

TEST_F(Archive, HostsWithoutAnArchiveSendEveryNameToTheDisk) {
    Bytes magic_no_entries = craft_archive(host_bytes, {}, {});
    Bytes wrong_magic = craft_archive(host_bytes, {'x'}, {entry("a", 0, 0, 1, 1)});
    // One wrong byte at either end of the magic, here the last and below the first, must be enough
    // to refuse the archive although its directory holds an "a".
    wrong_magic.back() = '.';
    Bytes lower_magic = craft_archive(host_bytes, {'x'}, {entry("a", 0, 0, 1, 1)});
    lower_magic[lower_magic.size() - 8] = 'K';
    const std::pair<const char *, Bytes> hosts[] = {
        {"empty file", {}},
        {"shorter than a trailer", Bytes(15, 'k')},
        {"no magic", Bytes(4000, 0x11)},
        {"magic, no entries", magic_no_entries},
        {"magic changed at the end", wrong_magic},
        {"magic in another case", lower_magic},
    };
    // A full path, so the load does not depend on the working directory.
    std::string disk = dir.path("a");
    write_file(disk, {'d', 'i', 's', 'k'});
    for (const auto &[what, bytes] : hosts) {
        open(bytes);
        EXPECT_EQ(l_findentry("a"), -1) << what;
        EXPECT_EQ(l_entrycount(), 0) << what;
        EXPECT_EQ(load(disk), (Bytes{'d', 'i', 's', 'k'})) << what;
    }
    // No host file at all.
    open_archive(dir.path("missing").c_str());
    EXPECT_EQ(l_findentry("a"), -1);
}

TEST_F(Archive, ANameInTheArchiveWinsOverTheDiskOthersComeFromTheWorkingDirectory) {
    // The same name with other contents on disk: getting "arc" back shows that the archive was
    // asked first.
    write_file(dir.path("pic.gif"), {'d', 'i', 's', 'k'});
    write_file(dir.path("other.gif"), {'o'});
    Bytes data = {'a', 'r', 'c'};
    open(craft_archive(host_bytes, data, {entry("pic.gif", 0, 0, 3, 3)}));
    // The working directory belongs to the whole process, so it is changed just for the two loads
    // and put back before the results are compared.
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Bytes in_archive = load("pic.gif");
    Bytes on_disk = load("other.gif");
    std::filesystem::current_path(before);
    EXPECT_EQ(in_archive, data);
    EXPECT_EQ(on_disk, Bytes{'o'});
}

TEST_F(Archive, NamesCompareIgnoringTheCaseOfAToZOnly) {
    // Entry i holds the single byte i + 1, so a loaded byte tells which entry was used: 1 is
    // "Song.XM", 3 would be its duplicate "song.xm" at index 2.
    Bytes data = {1, 2, 3, 4, 5, 6};
    open(craft_archive(host_bytes, data,
                       {entry("Song.XM", 0, 0, 0, 1), entry("\xC9T\xC9.gif", 0, 1, 0, 1),
                        entry("song.xm", 0, 2, 0, 1), entry("a/b.gif", 0, 3, 0, 1),
                        entry("exactly13char", 0, 4, 0, 1)}));
    struct Case {
        const char *name;
        int32_t index;
    };
    // Whole names are compared: a folder part counts, and neither a trailing space nor a missing
    // last letter is forgiven. A 13-letter name fills the copied length; the 14-letter one must
    // not match it by being cut off.
    const Case cases[] = {
        {"song.xm", 0},
        {"SONG.XM", 0},
        {"sOnG.xM", 0},
        {"\xC9t\xC9.GIF", 1},
        {"\xE9t\xE9.gif", -1}, // accented letters are not folded
        {"a/b.gif", 3},
        {"b.gif", -1},
        {"song.xm ", -1},
        {"song.x", -1},
        {"", -1},
        {"exactly13char", 4},
        {"exactly13chars", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(l_findentry(c.name), c.index) << c.name;
    // The first of two equal names is used.
    EXPECT_EQ(load("SONG.xm"), Bytes{1});
}

TEST_F(Archive, StoredAndLzssEntriesYieldTheirSizes) {
    // The packed part is flag byte 0x01, meaning one literal and then a reference. The literal
    // 0x61 lands at ring position 4078; EE F2 refers to position 0xFEE = 4078 with length 2 + 3 =
    // 5. That makes six bytes of 0x61.
    Bytes data = {'h', 'i', 0x01, 0x61, 0xEE, 0xF2};
    open(craft_archive(host_bytes, data,
                       {entry("stored", 0, 0, 12345, 2), entry("packed", 1, 2, 6, 4)}));
    EXPECT_EQ(load("stored"), (Bytes{'h', 'i'})) << "the unpacked-size field is not used";
    EXPECT_EQ(load("PACKED"), Bytes(6, 0x61));
}

// Type 0 is stored and type 1 is LZSS; 2 is the first value beyond them. The message repeats the
// name as the caller spelled it, not as the directory has it.
TEST_F(Archive, UnknownCompressionTypeIsFatalWithTheRequestedName) {
    open(craft_archive(host_bytes, {1, 2}, {entry("pic.gif", 2, 0, 2, 2)}));
    EXPECT_EQ(panic_text([] { load("PIC.gif"); }),
              "l_loadfile: PIC.gif: unsupported compression type");
}

TEST_F(Archive, HostFilesOfAnyLength) {
    Bytes data = {'x', 'y', 'z', 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // The trailer records no host length, so the start of the data has to be worked out backwards
    // from the end of the file. The sizes include none at all, those around the 16-byte trailer,
    // the 28 bytes of one directory entry, and larger ones that are no round number.
    for (size_t host_size : {0u, 1u, 15u, 16u, 17u, 28u, 4095u, 65537u}) {
        Bytes host(host_size);
        for (size_t i = 0; i < host_size; i++) host[i] = uint8_t(i * 7);
        // A host that ends like a trailer does not confuse the reader.
        if (host_size >= 8) std::memcpy(host.data() + host_size - 8, ARCHIVE_MAGIC, 8);
        // "b" starts with the 0xFF at offset 3, a flag byte announcing eight literals, so 9 stored
        // bytes give 8.
        open(craft_archive(host, data, {entry("a", 0, 0, 3, 3), entry("b", 1, 3, 8, 9)}));
        EXPECT_EQ(load("a"), (Bytes{'x', 'y', 'z'})) << host_size;
        EXPECT_EQ(load("b"), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'})) << host_size;
    }
}

// What open_archive says on standard error about `bytes` as a host file, with its path replaced
// by HOST; the archive is then absent.
std::string damage_notice(Archive &t, const Bytes &bytes) {
    // The notice is written while the archive is being opened, so the capture has to begin before
    // that. An empty result means that nothing was said.
    testing::internal::CaptureStderr();
    std::string path = t.open(bytes);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(l_entrycount(), 0);
    // The temporary path differs from run to run; with it replaced, the notices can be compared as
    // whole strings.
    for (size_t at; (at = text.find(path)) != std::string::npos;)
        text.replace(at, path.size(), "HOST");
    return text;
}

// The complete line expected on standard error, of which only the reason varies.
std::string damaged(const std::string &why) {
    return "open_archive: HOST: the archive is damaged (" + why +
           "); files are read from the folder instead\n";
}

TEST_F(Archive, DamagedTrailersAreReportedAndTheFolderIsUsed) {
    const Bytes data = {1, 2, 3, 4};
    const std::vector<ArchiveEntry> dir1 = {entry("a", 0, 0, 4, 4)};
    // 56 bytes: 8 of host, 4 of data, 28 for the one entry and 16 of trailer. The notices below
    // quote this size.
    const Bytes good = craft_archive(host_bytes, data, dir1);
    // Drops the last n bytes, which come off the magic first because it closes the file.
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.end() - long(n)); };
    // Overwrites the magic alone and keeps the count, the data size and the directory intact.
    auto magic = [&](const char *m) {
        Bytes b = good;
        std::memcpy(b.data() + b.size() - 8, m, 8);
        return b;
    };
    struct Case {
        const char *what;
        Bytes bytes;
        std::string notice;
    };
    // Up to three missing or wrong magic bytes still count as a damaged archive and are reported;
    // with four, the file is taken for one without an archive. Of the entry cases, offset 2 + size
    // 3 = 5 passes the 4 data bytes, offset 5 is refused even with size 0, and 0xFFFFFFFF + 2
    // would wrap to 1 and seem to fit if added in 32 bits.
    const Case cases[] = {
        {"cut by a byte", cut(1),
         damaged("the file ends 1 bytes early, inside the trailer's magic")},
        {"cut by three bytes", cut(3),
         damaged("the file ends 3 bytes early, inside the trailer's magic")},
        {"a magic byte flipped", magic("korvaTh,"),
         damaged("1 of the trailer's 8 magic bytes are wrong")},
        {"three magic bytes wrong", magic("korvXYZ,"),
         damaged("3 of the trailer's 8 magic bytes are wrong")},
        {"data larger than the file", craft_archive(host_bytes, data, dir1, 1, 1000),
         damaged("1 entries and 1000 data bytes do not fit in a file of 56 bytes")},
        {"data reaching one byte before the file", craft_archive(host_bytes, data, dir1, 1, 13),
         damaged("1 entries and 13 data bytes do not fit in a file of 56 bytes")},
        {"more entries than the file holds", craft_archive(host_bytes, data, dir1, 1000, 4),
         damaged("1000 entries and 4 data bytes do not fit in a file of 56 bytes")},
        {"entry count near 2^32", craft_archive(host_bytes, data, dir1, 0xFFFFFFFF, 4),
         damaged("4294967295 entries and 4 data bytes do not fit in a file of 56 bytes")},
        {"data size near 2^32", craft_archive(host_bytes, data, dir1, 1, 0xFFFFFFFF),
         damaged("1 entries and 4294967295 data bytes do not fit in a file of 56 bytes")},
        {"entry outside the data", craft_archive(host_bytes, data, {entry("a", 0, 2, 3, 3)}),
         damaged("directory entry 0 of 1 (a) lies outside the data region")},
        {"offset past the data", craft_archive(host_bytes, data, {entry("a", 0, 5, 0, 0)}),
         damaged("directory entry 0 of 1 (a) lies outside the data region")},
        {"offset + size wraps 32 bits",
         craft_archive(host_bytes, data, {entry("a", 0, 0xFFFFFFFF, 2, 2)}),
         damaged("directory entry 0 of 1 (a) lies outside the data region")},
        {"empty name", craft_archive(host_bytes, data, {entry("", 0, 0, 4, 4)}),
         damaged("directory entry 0 of 1 has no valid name")},
        {"control byte in a name", craft_archive(host_bytes, data, {entry("a\x01", 0, 0, 4, 4)}),
         damaged("directory entry 0 of 1 has no valid name")},
    };
    for (const Case &c : cases) {
        // The notice is compared whole, and the lookup afterwards shows that no entry of the
        // refused directory stayed in use.
        EXPECT_EQ(damage_notice(*this, c.bytes), c.notice) << c.what;
        EXPECT_EQ(l_findentry("a"), -1) << c.what;
    }
    // Tails that do not look like an archive's go unmentioned.
    for (const Bytes &quiet : {cut(4), cut(9), magic("korXYZW,"), Bytes(4000, 0x11)})
        EXPECT_EQ(damage_notice(*this, quiet), "");
    // The whole file before the directory may be data.
    testing::internal::CaptureStderr();
    // 56 - 16 - 28 leaves 12 bytes before the directory, the largest data size that fits; the 13
    // in the table above is one too many. The entry's 4 bytes lie inside those 12, so the archive
    // opens without a notice.
    open(craft_archive(host_bytes, data, dir1, 1, 12));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(l_findentry("a"), 0);
}

TEST_F(Archive, AFlippedEntryCountIsCaughtByTheDirectory) {
    // 25 entries after a long host; flipping bits of the count's low byte (230 entries, ...)
    // still fits in the file but unscrambles into garbage.
    Bytes data;
    std::vector<ArchiveEntry> dir25;
    for (uint32_t i = 0; i < 25; i++) {
        // Each picture takes 10 bytes at offset i * 10, so the true directory covers the 250 data
        // bytes exactly.
        dir25.push_back(entry("pic" + std::to_string(i) + ".gif", 0, i * 10, 10, 10));
        for (int k = 0; k < 10; k++) data.push_back(uint8_t(i * 31 + k * 7));
    }
    Bytes host(20000);
    for (size_t i = 0; i < host.size(); i++) host[i] = uint8_t(i * 13 + (i >> 8));
    Bytes good = craft_archive(host, data, dir25);
    // The undamaged file must open silently first; otherwise the notices below would prove nothing
    // about the flipped bits.
    testing::internal::CaptureStderr();
    open(good);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(l_findentry("pic24.gif"), 24);
    // 25 becomes 230, 24, 27, 89 and 153. The directory ends at the trailer, so each entry too
    // many or too few moves its supposed start by 28 bytes. Even 230 entries need just 6440 bytes,
    // which the long host provides, so the size check alone cannot notice.
    for (uint8_t mask : {0xFF, 0x01, 0x02, 0x40, 0x80}) {
        Bytes b = good;
        // The trailer is 16 bytes long and begins with the count, so this is the count's low byte.
        b[b.size() - 16] ^= mask;
        std::string text = damage_notice(*this, b);
        EXPECT_NE(text.find("the archive is damaged (directory entry"), std::string::npos)
            << int(mask) << ": " << text;
    }
}

TEST_F(Archive, EntriesClaimingMoreThanTheyCanHoldAreFatal) {
    Bytes data(17, 0);
    // 17 stored bytes are at best one flag byte and eight two-byte references of 18 bytes each: 8
    // * 18 = 144. A claim of 145 is therefore the smallest impossible one. The last value would be
    // -1 if it were held in a signed 32-bit size.
    const ArchiveEntry cases[] = {
        entry("e", 1, 0, 145, 17),        // more than 17 LZSS bytes can give
        entry("e", 1, 0, 0x7FFFFFFF, 17), // 2 GiB
        entry("e", 1, 0, 0xFFFFFFFF, 17), // 4 GiB
    };
    for (const ArchiveEntry &e : cases) {
        open(craft_archive(host_bytes, data, {e}));
        std::string text = panic_text([] { load("E"); });
        // Only the start of the message is fixed; rfind with position 0 compares just there.
        EXPECT_EQ(text.rfind("l_loadfile: E: damaged archive entry", 0), 0u)
            << e.unpacked_size << ": " << text;
    }
    // The largest claim 17 stored bytes can honour is accepted: eight references of 18 spaces.
    Bytes refs = {0x00};
    // 00 0F is position 0 with length 15 + 3 = 18. Position 0 lies in the part of the ring that is
    // filled with spaces before decoding.
    for (int i = 0; i < 8; i++) refs.insert(refs.end(), {0x00, 0x0F});
    open(craft_archive(host_bytes, refs, {entry("e", 1, 0, 144, 17)}));
    EXPECT_EQ(load("e"), Bytes(144, ' '));
    // A stored entry does not use its unpacked-size field, so any value there is fine.
    const Bytes stored = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t unpacked : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        // Offset 2 with 3 stored bytes picks 3, 4, 5, whatever the unpacked size says.
        open(craft_archive(host_bytes, stored, {entry("s", 0, 2, unpacked, 3)}));
        EXPECT_EQ(load("s"), (Bytes{3, 4, 5})) << unpacked;
    }
}

TEST_F(Archive, ShortReadsAfterOpeningAreFatal) {
    Bytes data(100, 'q');
    // A flag byte for eight literals and the literals themselves: 9 bytes stored, 8 unpacked,
    // placed right behind the 100 bytes of "s".
    Bytes lz = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    data.insert(data.end(), lz.begin(), lz.end());
    std::string path = open(
        craft_archive(host_bytes, data, {entry("s", 0, 0, 100, 100), entry("l", 1, 100, 8, 9)}));
    // The host shrinks after open_archive: both entries now reach past its end.
    std::filesystem::resize_file(path, host_bytes.size() + 50);
    EXPECT_EQ(panic_text([] { load("s"); }), "l_loadfile: s: short read");
    EXPECT_EQ(panic_text([] { load("l"); }),
              "lzss_decode: premature end of input file (8 bytes left)");
    // The host is opened again for a load rather than kept open, so its removal shows up at the
    // next load.
    std::filesystem::remove(path);
    EXPECT_EQ(panic_text([] { load("s"); }), "l_loadfile: cannot reopen the archive " + path);
}

TEST_F(Archive, DiskFilesAndAllocation) {
    EXPECT_EQ(panic_text([] { load("no-such-file.gif"); }),
              "l_loadfile: no-such-file.gif not found");
    std::string empty = dir.path("empty");
    write_file(empty, {});
    // With heap 0 an empty file leads to an allocation of 0 bytes, which l_alloc refuses. The same
    // file loads with size 0 from the internal heap further down.
    EXPECT_EQ(panic_text([&] { load(empty); }), "Unable to allocate 0 bytes");
    EXPECT_EQ(panic_text([] { l_alloc(0, 0); }), "Unable to allocate 0 bytes");
    EXPECT_EQ(panic_text([] { l_alloc(-5, 0); }), "Unable to allocate -5 bytes");

    // heap != 0: the internal heap with that alignment; an empty file gives an empty result.
    h_init(1 << 20);
    uint8_t *out = nullptr;
    // The heap argument is the alignment as a power of two: 9 asks for 2^9 = 512 bytes, and 16
    // below for 65536.
    EXPECT_EQ(l_loadfile(empty.c_str(), &out, 9), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 512, 0u);
    std::string full = dir.path("full");
    write_file(full, Bytes(300, 7));
    EXPECT_EQ(l_loadfile(full.c_str(), &out, 16), 300);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 65536, 0u);
    EXPECT_EQ(Bytes(out, out + 300), Bytes(300, 7));
    // 2 MiB cannot fit into the 1 MiB heap set up above.
    EXPECT_EQ(panic_text([] { l_alloc(2 << 20, 2); }), "h_alloc: internal heap is full.");
    h_done();
    // A directory is not a readable file.
    std::string text = panic_text([&] { load(dir.path()); });
    // Asks for some panic, without fixing its wording.
    EXPECT_NE(text, "");
}

// The panic message names just the file; the cause, with the path tried, is kept separately and
// fetched here.
std::string take_reason() {
    char text[1024];
    s_take_reason(text, sizeof text);
    return text;
}

TEST_F(Archive, FilesOutsideTheArchiveAreFoundBesideTheProgramThenInTheWorkingFolder) {
    std::filesystem::create_directories(dir.path("prog"));
    std::filesystem::create_directories(dir.path("work"));
    // Ends in a slash, because names are appended to it directly and the expected reasons begin
    // with it.
    std::string prog = dir.path("prog/");
    write_file(prog + "a.gif", {'p'});
    write_file(dir.path("work/a.gif"), {'w'});
    write_file(dir.path("work/b.gif"), {'b'});
    // Three names that exist beside the program but cannot be loaded: a folder, a pipe and a link
    // to nothing. None of them exists in the working folder.
    std::filesystem::create_directories(prog + "c.gif");
    ASSERT_EQ(mkfifo((prog + "d.gif").c_str(), 0600), 0);
    std::filesystem::create_symlink(prog + "nowhere", prog + "e.gif");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path("work"));
    // Takes the path of the program itself, not of its folder; "korvath" need not exist.
    l_setprogrampath((prog + "korvath").c_str());

    EXPECT_EQ(load("a.gif"), Bytes{'p'});
    EXPECT_EQ(load("b.gif"), Bytes{'b'});
    EXPECT_EQ(load(dir.path("work/a.gif")), Bytes{'w'}) << "a full path is used as it is";
    struct Case {
        const char *name, *reason;
    };
    // For a name found in neither place the reason speaks of the working folder, the last one
    // tried, and mentions the program's folder in brackets. The unusable names below are instead
    // reported with their path beside the program.
    const std::string missing = "f.gif: No such file or directory (in the working folder; nothing "
                                "of that name beside the program in " +
                                prog + ")";
    const Case cases[] = {
        {"c.gif", "c.gif: Is a directory"},
        {"d.gif", "d.gif: not a regular file"}, // a pipe would block for ever
        {"e.gif", "e.gif: No such file or directory"},
    };
    for (const Case &c : cases) {
        // Cleared first, so that a reason left by an earlier failure cannot satisfy the
        // comparison.
        s_clear_reason();
        EXPECT_EQ(panic_text([&] { load(c.name); }),
                  "l_loadfile: " + std::string(c.name) + " not found");
        EXPECT_EQ(take_reason(), prog + c.reason);
    }
    EXPECT_EQ(panic_text([] { load("f.gif"); }), "l_loadfile: f.gif not found");
    EXPECT_EQ(take_reason(), missing);

    // The program's folder unknown: the working folder only.
    l_setprogrampath("");
    // The same name gave 'p' while the program's folder was known.
    EXPECT_EQ(load("a.gif"), Bytes{'w'});
    EXPECT_EQ(panic_text([] { load("f.gif"); }), "l_loadfile: f.gif not found");
    EXPECT_EQ(take_reason(), "f.gif: No such file or directory");
    l_setprogrampath(nullptr);
    std::filesystem::current_path(before);
}

// A name that changes between a regular file and a pipe while it is opened: the file opened is
// the one checked, so an open never blocks on the pipe and never hands one out. A check of the
// name before the open loses this race within a few thousand tries.
TEST_F(Archive, OpeningANameSwappedForAPipeNeverBlocks) {
    const std::string name = dir.path("swap.mod"), file = dir.path("file"), pipe = dir.path("pipe");
    write_file(file, Bytes(64, 1));
    // A file of its own, not a link to `file`: renaming one link over another link to the same
    // file does nothing under POSIX. The first rename would then leave `tmp` behind, the next link
    // would fail, and the name would never change.
    write_file(name, Bytes(64, 1));
    // `done` ends both helper threads; `blocked` is set by the watchdog and ends the main loop
    // early.
    std::atomic<bool> done{false}, blocked{false};
    std::atomic<int> opens{0};
    // Checked before a thread is started, as an ASSERT leaves the function at once.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread swapper([&] {
        // Each turn puts the regular file, then the pipe, in the name's place (as new links, so
        // both keep names of their own).
        const std::string tmp = dir.path("tmp");
        while (!done) {
            for (const std::string *target : {&file, &pipe}) {
                link(target->c_str(), tmp.c_str());
                // rename puts the new link in place in one step, so the name exists at every
                // moment. That is why "not a regular file" is the one refusal accepted below.
                std::rename(tmp.c_str(), name.c_str());
            }
        }
    });
    std::thread watchdog([&] {
        // An open stuck on the pipe is freed by a writer, and the test fails.
        int seen = -1;
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // No open finished for 300 ms, so the main thread is taken to be stuck.
            if (opens == seen) {
                blocked = true;
                // A reader blocked in open is released as soon as a writer opens the pipe. It is
                // opened by its own name because the swapped name may be the regular file by now.
                // O_NONBLOCK makes the call fail when there is no reader, where it would otherwise
                // block the watchdog too.
                int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
            }
            seen = opens;
        }
    });
    int regular = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until && !blocked) {
        char why[256];
        std::FILE *f = l_openfile(name.c_str(), why, sizeof why);
        if (f) {
            struct stat st;
            // Asks the opened file, not the name, which may have been swapped again since.
            ASSERT_EQ(fstat(fileno(f), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "a pipe was handed out";
            // Both regular files were written with 64 bytes, so the length holds for whichever was
            // opened.
            EXPECT_EQ(l_filelength(f), 64);
            std::fclose(f);
            regular++;
        } else {
            EXPECT_STREQ(why, "not a regular file");
        }
        // Counts refusals as well as successes: it is the sign of life the watchdog looks for.
        opens++;
    }
    // Must come before the joins, as both threads loop until it is set.
    done = true;
    swapper.join();
    watchdog.join();
    EXPECT_FALSE(blocked) << "an open blocked on the pipe";
    // Without this the test could pass on refusals alone, never having opened the regular file.
    EXPECT_GT(regular, 0);
}
