// open_archive, l_findentry, l_loadfile and l_alloc on hand-made host files.
#include "archive/archive.h"
#include "memory/heap.h"
#include "tests/archive/archive_craft.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Archive : testing::Test {
    TempDir dir{"archive"};
    void SetUp() override { l_closearchive(); }
    void TearDown() override { l_closearchive(); }

    // Writes a host file and opens it as the archive.
    std::string open(const Bytes &bytes, const std::string &name = "host.exe") {
        std::string path = dir.file(name);
        write_file(path, bytes);
        open_archive(path.c_str());
        return path;
    }
};

Bytes load(const std::string &name, int32_t heap = 0) {
    uint8_t *buffer = nullptr;
    int32_t size = l_loadfile(name.c_str(), &buffer, heap);
    Bytes out(buffer, buffer + size);
    if (heap == 0) std::free(buffer);
    return out;
}

const Bytes host_bytes = {'M', 'Z', 0x90, 0, 3, 0, 0, 0};

} // namespace

TEST_F(Archive, HostsWithoutAnArchiveSendEveryNameToTheDisk) {
    Bytes magic_no_entries = craft_archive(host_bytes, {}, {});
    Bytes wrong_magic = craft_archive(host_bytes, {'x'}, {entry("a", 0, 0, 1, 1)});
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
    std::string disk = dir.file("a");
    write_file(disk, {'d', 'i', 's', 'k'});
    for (const auto &[what, bytes] : hosts) {
        open(bytes);
        EXPECT_EQ(l_findentry("a"), -1) << what;
        EXPECT_EQ(l_entrycount(), 0) << what;
        EXPECT_EQ(load(disk), (Bytes{'d', 'i', 's', 'k'})) << what;
    }
    // No host file at all.
    open_archive(dir.file("missing").c_str());
    EXPECT_EQ(l_findentry("a"), -1);
}

TEST_F(Archive, ANameInTheArchiveWinsOverTheDiskOthersComeFromTheWorkingDirectory) {
    write_file(dir.file("pic.gif"), {'d', 'i', 's', 'k'});
    write_file(dir.file("other.gif"), {'o'});
    Bytes data = {'a', 'r', 'c'};
    open(craft_archive(host_bytes, data, {entry("pic.gif", 0, 0, 3, 3)}));
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    Bytes in_archive = load("pic.gif");
    Bytes on_disk = load("other.gif");
    std::filesystem::current_path(before);
    EXPECT_EQ(in_archive, data);
    EXPECT_EQ(on_disk, Bytes{'o'});
}

TEST_F(Archive, NamesCompareIgnoringTheCaseOfAToZOnly) {
    Bytes data = {1, 2, 3, 4, 5, 6};
    open(craft_archive(host_bytes, data,
                       {entry("Song.XM", 0, 0, 0, 1), entry("\xC9T\xC9.gif", 0, 1, 0, 1),
                        entry("song.xm", 0, 2, 0, 1), entry("a/b.gif", 0, 3, 0, 1),
                        entry("exactly13char", 0, 4, 0, 1)}));
    struct Case {
        const char *name;
        int32_t index;
    };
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
    Bytes data = {'h', 'i', 0x01, 0x61, 0xEE, 0xF2};
    open(craft_archive(host_bytes, data,
                       {entry("stored", 0, 0, 12345, 2), entry("packed", 1, 2, 6, 4)}));
    EXPECT_EQ(load("stored"), (Bytes{'h', 'i'})) << "the unpacked-size field is not used";
    EXPECT_EQ(load("PACKED"), Bytes(6, 0x61));
}

TEST_F(Archive, UnknownCompressionTypeIsFatalWithTheRequestedName) {
    open(craft_archive(host_bytes, {1, 2}, {entry("pic.gif", 2, 0, 2, 2)}));
    EXPECT_EQ(panic_text([] { load("PIC.gif"); }),
              "l_loadfile: PIC.gif: unsupported compression type");
}

TEST_F(Archive, HostFilesOfAnyLength) {
    Bytes data = {'x', 'y', 'z', 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    for (size_t host_size : {0u, 1u, 15u, 16u, 17u, 28u, 4095u, 65537u}) {
        Bytes host(host_size);
        for (size_t i = 0; i < host_size; i++) host[i] = uint8_t(i * 7);
        // A host that ends like a trailer does not confuse the reader.
        if (host_size >= 8) std::memcpy(host.data() + host_size - 8, ARCHIVE_MAGIC, 8);
        open(craft_archive(host, data, {entry("a", 0, 0, 3, 3), entry("b", 1, 3, 8, 9)}));
        EXPECT_EQ(load("a"), (Bytes{'x', 'y', 'z'})) << host_size;
        EXPECT_EQ(load("b"), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'})) << host_size;
    }
}

TEST_F(Archive, TrailersClaimingMoreThanTheFileHoldsAreFatal) {
    const Bytes data = {1, 2, 3, 4};
    const std::vector<ArchiveEntry> dir1 = {entry("a", 0, 0, 4, 4)};
    struct Case {
        const char *what;
        int64_t count, data_size;
    };
    const Case cases[] = {
        {"data larger than the file", 1, 1000},
        {"data reaching one byte before the file", 1, 4 + 8 + 1},
        {"more entries than the file holds", 1000, 4},
        {"entry count near 2^32", 0xFFFFFFFF, 4},
        {"data size near 2^32", 1, 0xFFFFFFFF},
    };
    for (const Case &c : cases) {
        std::string path = dir.file("host.exe");
        write_file(path, craft_archive(host_bytes, data, dir1, c.count, c.data_size));
        std::string text = panic_text([&] { open_archive(path.c_str()); });
        EXPECT_EQ(text.rfind("open_archive: " + path + ": damaged archive", 0), 0u)
            << c.what << ": " << text;
        EXPECT_EQ(l_findentry("a"), -1) << c.what;
    }
    // The whole file before the directory may be data.
    std::string path = dir.file("host.exe");
    write_file(path, craft_archive(host_bytes, data, dir1, 1, 12));
    EXPECT_EQ(panic_text([&] { open_archive(path.c_str()); }), "");
}

TEST_F(Archive, EntriesReachingPastTheDataRegionAreFatal) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char *what;
        ArchiveEntry e;
    };
    const Case cases[] = {
        {"stored bytes past the data", entry("e", 0, 4, 5, 5)},
        {"offset past the data", entry("e", 0, 9, 0, 0)},
        {"offset + size wraps 32 bits", entry("e", 0, 0xFFFFFFFF, 2, 2)},
        {"size near 2^32", entry("e", 0, 0, 0, 0xFFFFFFFF)},
        {"lzss stored bytes past the data", entry("e", 1, 6, 3, 3)},
        {"lzss claiming more than its bytes can give", entry("e", 1, 0, 145, 17)},
        {"lzss claiming 2 GiB", entry("e", 1, 0, 0x7FFFFFFF, 8)},
    };
    for (const Case &c : cases) {
        open(craft_archive(host_bytes, data, {c.e}));
        std::string text = panic_text([] { load("E"); });
        EXPECT_EQ(text.rfind("l_loadfile: E: damaged archive entry", 0), 0u)
            << c.what << ": " << text;
    }
    // The largest claim 17 stored bytes can honour is accepted: eight references of 18 spaces.
    Bytes refs = {0x00};
    for (int i = 0; i < 8; i++) refs.insert(refs.end(), {0x00, 0x0F});
    open(craft_archive(host_bytes, refs, {entry("e", 1, 0, 144, 17)}));
    EXPECT_EQ(load("e"), Bytes(144, ' '));
}

TEST_F(Archive, ShortReadsAfterOpeningAreFatal) {
    Bytes data(100, 'q');
    Bytes lz = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    data.insert(data.end(), lz.begin(), lz.end());
    std::string path = open(
        craft_archive(host_bytes, data, {entry("s", 0, 0, 100, 100), entry("l", 1, 100, 8, 9)}));
    // The host shrinks after open_archive: both entries now reach past its end.
    std::filesystem::resize_file(path, host_bytes.size() + 50);
    EXPECT_EQ(panic_text([] { load("s"); }), "l_loadfile: s: short read");
    EXPECT_EQ(panic_text([] { load("l"); }),
              "lzss_decode: premature end of input file (8 bytes left)");
    std::filesystem::remove(path);
    EXPECT_EQ(panic_text([] { load("s"); }), "l_loadfile: cannot reopen the archive " + path);
}

TEST_F(Archive, DiskFilesAndAllocation) {
    EXPECT_EQ(panic_text([] { load("no-such-file.gif"); }),
              "l_loadfile: no-such-file.gif not found");
    std::string empty = dir.file("empty");
    write_file(empty, {});
    EXPECT_EQ(panic_text([&] { load(empty); }), "Unable to allocate 0 bytes");
    EXPECT_EQ(panic_text([] { l_alloc(0, 0); }), "Unable to allocate 0 bytes");
    EXPECT_EQ(panic_text([] { l_alloc(-5, 0); }), "Unable to allocate -5 bytes");

    // heap != 0: the internal heap with that alignment; an empty file gives an empty result.
    h_init(1 << 20);
    uint8_t *out = nullptr;
    EXPECT_EQ(l_loadfile(empty.c_str(), &out, 9), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 512, 0u);
    std::string full = dir.file("full");
    write_file(full, Bytes(300, 7));
    EXPECT_EQ(l_loadfile(full.c_str(), &out, 16), 300);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 65536, 0u);
    EXPECT_EQ(Bytes(out, out + 300), Bytes(300, 7));
    EXPECT_EQ(panic_text([] { l_alloc(2 << 20, 2); }), "h_alloc: internal heap is full.");
    h_done();
    // A directory is not a readable file.
    std::string text = panic_text([&] { load(dir.path.string()); });
    EXPECT_NE(text, "");
}
