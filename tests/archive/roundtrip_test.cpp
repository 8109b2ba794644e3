// The archive writer and the reader together: pack, append to a host, load every entry back.
#include "archive/archive.h"
#include "tests/archive/archive_craft.h"
#include "tests/support/panic_throw.h"
#include "tools/disktool/archive_write.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Packs generated entries, appends the archive to a host file and loads every entry back, then
// checks a second pack, a damaged archive and bad entry names. make builds the input bytes from a
// seed, so a run can be repeated, and load fetches one entry by name from the open archive. That
// open archive is state shared by the whole process, so the first two tests close whatever an
// earlier one left before they write their own host.
Bytes make(const std::string &kind, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    if (kind == "random") {
        out.resize(size);
        for (auto &b : out) b = uint8_t(rng());
    } else if (kind == "text") {
        static const char *words[] = {"Korvath ", "plays ", "thirteen ", "songs; ", "the ",
                                      "dial ",    "turns ", "by ",       "one ",    "segment.\n"};
        while (out.size() < size) {
            const char *w = words[rng() % 10];
            out.insert(out.end(), w, w + std::strlen(w));
        }
    } else { // runs
        while (out.size() < size) out.resize(out.size() + 1 + rng() % 200, uint8_t(rng() % 4));
    }
    // The text and runs loops add whole words and runs, so they can pass size, and this cuts the
    // surplus: for size 1, a first word "Korvath " of 8 bytes is cut to "K".
    out.resize(size);
    return out;
}

Bytes load(const std::string &name) {
    uint8_t *buffer = nullptr;
    int32_t size = l_loadfile(name.c_str(), &buffer, 0);
    // The returned copy is built before hold goes out of scope, so the bytes are read while the
    // buffer is still held.
    l_owned hold(buffer);
    return Bytes(buffer, buffer + size);
}

} // namespace

TEST(RoundTrip, PackThenLoadGivesEveryByteBack) {
    l_closearchive();
    TempFolder dir("roundtrip");
    std::vector<PackEntry> entries;
    uint32_t seed = 1;
    // Four letters of the kind keep the longest name, "rand.1048576", at exactly the 12 characters
    // an entry name may have. The sizes lie on both sides of 4096.
    for (const char *kind : {"random", "text", "runs"})
        for (size_t size : {size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{1} << 20})
            entries.push_back({std::string(kind).substr(0, 4) + "." + std::to_string(size),
                               make(kind, size, seed++)});
    Bytes host = make("random", 12345, 99);
    std::string path = dir.path("host.exe");
    write_file(path, host);
    pack_write(path.c_str(), pack_archive(entries));

    Bytes written = read_file(path);
    // Must hold before std::equal, which reads host.size() bytes from written without checking its
    // end.
    ASSERT_GT(written.size(), host.size());
    EXPECT_TRUE(std::equal(host.begin(), host.end(), written.begin())) << "host bytes kept";

    open_archive(path.c_str());
    ASSERT_EQ(l_entrycount(), int32_t(entries.size()));
    // Backwards, so each LZSS decode starts from the ring another entry left.
    for (size_t i = entries.size(); i-- > 0;) {
        const PackEntry &e = entries[i];
        const ArchiveEntry &d = *l_entry(int32_t(i));
        EXPECT_EQ(load(e.name), e.bytes) << e.name;
        EXPECT_EQ(d.unpacked_size, e.bytes.size()) << e.name;
        bool random = e.name.rfind("rand.", 0) == 0;
        // Sizes 1 and 4095 of text and runs are left out here; the stored_size bound below still
        // covers them.
        if (e.bytes.size() >= 4096 && !random) {
            EXPECT_EQ(d.type, ARCHIVE_TYPE_LZSS) << e.name;
        }
        if (random || e.bytes.size() == 1) {
            EXPECT_EQ(d.type, ARCHIVE_TYPE_STORED) << e.name << ": LZSS only where smaller";
        }
        EXPECT_LE(d.stored_size, e.bytes.size()) << e.name;
    }
    l_closearchive();
}

TEST(RoundTrip, PackingAgainReplacesTheArchive) {
    l_closearchive();
    TempFolder dir("repack");
    std::string path = dir.path("host.exe");
    Bytes host = make("text", 5000, 4);
    write_file(path, host);
    pack_write(path.c_str(), pack_archive({{"one.gif", make("text", 9000, 1)},
                                           {"two.gif", make("runs", 9000, 2)}}));
    Bytes second = pack_archive({{"three.xm", make("random", 300, 3)}});
    pack_write(path.c_str(), second);
    // Host plus second archive, with no byte of the first archive between them.
    Bytes want = host;
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(read_file(path), want);

    // A host whose archive is damaged is left alone.
    Bytes damaged = want;
    // Overwrites the four bytes that start 12 before the end of the file, inside the archive's
    // tail.
    archive_put32(damaged.data() + damaged.size() - 12, 0x7FFFFFFF);
    write_file(path, damaged);
    // rfind with position 0 gives 0 only when the message starts with this text, so the panic may
    // say more after it.
    EXPECT_EQ(panic_text([&] {
                  pack_write(path.c_str(), second);
              }).rfind("pack: " + path + " carries a damaged archive", 0),
              0u);
    EXPECT_EQ(read_file(path), damaged);
}

TEST(RoundTrip, EntryNamesAreCheckedBeforeAnythingIsWritten) {
    // The folder part is dropped before the length is counted, and exactly 12 characters still
    // pass.
    EXPECT_EQ(pack_entry_name("content/pictures/dial.gif"), "dial.gif");
    EXPECT_EQ(pack_entry_name("twelve_chars"), "twelve_chars");
    EXPECT_EQ(panic_text([] { pack_entry_name("dir/thirteen_char"); }),
              "pack: dir/thirteen_char: entry name 'thirteen_char' is longer than 12 characters");
    EXPECT_EQ(panic_text([] { pack_entry_name("dir/"); }), "pack: dir/: not a file name");
    // The clash is found although "b" stands between the two names, and the message gives the
    // later one first.
    EXPECT_EQ(panic_text([] {
                  pack_archive({{"Pic.GIF", {1}}, {"b", {2}}, {"pic.gif", {3}}});
              }),
              "pack: duplicate entry name 'pic.gif' (same as 'Pic.GIF')");
    // Only A-Z fold: these are different names.
    EXPECT_EQ(panic_text([] { pack_archive({{"\xC9.gif", {1}}, {"\xE9.gif", {2}}}); }), "");
}
