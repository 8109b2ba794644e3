// The release library: its tar.gz and zip read back by GNU tar, unzip and zipinfo as written
// (modes, owners, times, order, long names) and the same bytes twice; SHA-256 against sha256sum
// across block boundaries; the file names titles give; README.txt and LICENSES/ of a small disk.
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tools/disktext/disk_text.h"
#include "tools/release/release.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::vector<uint8_t> bytes(const std::string &s) {
    return {s.begin(), s.end()};
}

// The stream closes at the end of the statement, so the file is whole before an outside tool opens
// it. Empty data still makes an empty file, which the checksum test needs for size 0.
void write(const std::string &path, const std::vector<uint8_t> &data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

std::string text(const std::vector<uint8_t> &data) {
    return {data.begin(), data.end()};
}

const int64_t EPOCH = 1700000000; // 2023-11-14 22:13:20 UTC

// A download's kinds of file: an executable, a nested text, a name past tar's 100 bytes, and
// paths in byte order as a folder's walk lists them ("a", "a-b", "a/b").
std::vector<ReleaseFile> sample() {
    // 60 + 1 + 60 + 4 makes 125 bytes, or 133 with "top-1.0/" in front.
    std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + ".txt";
    // The list is out of order on purpose: korvath comes first here and last in the listing. "a-b"
    // sorts before "a/b" because '-' is 0x2D and '/' is 0x2F.
    return {{"korvath", true, bytes(std::string(70000, 'k'))},
            {"LICENSES/README.txt", false, bytes("the index\n")},
            {deep, false, bytes("deep")},
            {"a-b", false, bytes("beside")},
            {"a/b", false, bytes("inside")},
            {"empty.txt", false, {}}};
}

TEST(ReleasePack, TarGzReadsBackAsWritten) {
    TempFolder t("release-tar");
    std::vector<uint8_t> gz = release_tar_gz("top-1.0", sample(), EPOCH);
    // Packing the same files twice must give the same bytes, or two releases of one disk would
    // have different checksums.
    EXPECT_EQ(gz, release_tar_gz("top-1.0", sample(), EPOCH));
    // gzip: no file name (flags 0), the epoch as its time, "unknown" as the system.
    ASSERT_GT(gz.size(), 10u);
    EXPECT_EQ(gz[3], 0);
    // The time is four bytes, lowest first: 1700000000 is 0x6553F100, stored as 00 F1 53 65. The
    // last byte is made unsigned before the shift because 24 places could push a byte of 128 or
    // more into an int's sign bit.
    EXPECT_EQ(uint32_t(gz[4] | gz[5] << 8 | gz[6] << 16 | uint32_t(gz[7]) << 24), EPOCH);
    EXPECT_EQ(gz[9], 255);
    write(t.path("a.tar.gz"), gz);
    // Numeric owners print as 0/0, so the expected text does not depend on the user names of the
    // machine.
    ProcessResult list =
        run_process({"tar", "-tvzf", t.path("a.tar.gz"), "--full-time", "--numeric-owner"});
    ASSERT_EQ(list.code, 0) << list.err;
    std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + ".txt";
    const char *time = "2023-11-14 22:13:20";
    // Folders are entries of their own, each before what it holds. "a/" stands before "a-b" and
    // "a/b" after it, so a folder's entry and its files need not be neighbours.
    std::string want =
        std::string("drwxr-xr-x 0/0 0 ") + time + " top-1.0/\n" + "drwxr-xr-x 0/0 0 " + time +
        " top-1.0/LICENSES/\n" + "-rw-r--r-- 0/0 10 " + time + " top-1.0/LICENSES/README.txt\n" +
        "drwxr-xr-x 0/0 0 " + time + " top-1.0/a/\n" + "-rw-r--r-- 0/0 6 " + time +
        " top-1.0/a-b\n" + "-rw-r--r-- 0/0 6 " + time + " top-1.0/a/b\n" + "drwxr-xr-x 0/0 0 " +
        time + " top-1.0/" + std::string(60, 'd') + "/\n" + "-rw-r--r-- 0/0 4 " + time +
        " top-1.0/" + deep + "\n" + "-rw-r--r-- 0/0 0 " + time + " top-1.0/empty.txt\n" +
        "-rwxr-xr-x 0/0 70000 " + time + " top-1.0/korvath\n";
    // tar pads sizes to a column; compare with the runs of blanks made single.
    std::string got;
    // A blank is dropped only when the last character kept is a blank too; line ends stay, so the
    // lines can still be compared whole.
    for (char c : list.out)
        if (c != ' ' || got.empty() || got.back() != ' ') got += c;
    EXPECT_EQ(got, want);
    ProcessResult unpack = run_process({"tar", "-xzf", t.path("a.tar.gz"), "-C", t.path()});
    ASSERT_EQ(unpack.code, 0) << unpack.err;
    EXPECT_EQ(text(read_file(t.path("top-1.0/" + deep))), "deep");
    EXPECT_EQ(read_file(t.path("top-1.0/korvath")).size(), 70000u);
}

TEST(ReleasePack, ZipReadsBackAsWritten) {
    TempFolder t("release-zip");
    std::vector<uint8_t> zip = release_zip("top-1.0", sample(), EPOCH);
    EXPECT_EQ(zip, release_zip("top-1.0", sample(), EPOCH));
    write(t.path("a.zip"), zip);
    // unzip -t unpacks each entry in memory and checks its CRC, which the listing below does not
    // do.
    ProcessResult test = run_process({"unzip", "-tq", t.path("a.zip")});
    EXPECT_EQ(test.code, 0) << test.out << test.err;
    // With -T the times print as yyyymmdd.hhmmss, a fixed form that can be searched for.
    ProcessResult info = run_process({"zipinfo", "-T", t.path("a.zip")});
    ASSERT_EQ(info.code, 0) << info.err;
    // "-rwxr-xr-x  2.0 unx    70000 b- defN 20231114.221320 top-1.0/korvath": the mode, made on
    // Unix, deflated, the epoch's time (even seconds kept as they are).
    EXPECT_NE(info.out.find("drwxr-xr-x  2.0 unx        0 b- stor 20231114.221320 top-1.0/\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("-rwxr-xr-x  2.0 unx    70000 b- defN 20231114.221320 "
                            "top-1.0/korvath\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("-rw-r--r--  2.0 unx       10 b- defN 20231114.221320 "
                            "top-1.0/LICENSES/README.txt\n"),
              std::string::npos)
        << info.out;
    // The four folders are top-1.0, LICENSES, a and the one of sixty d's; each needs an entry
    // though sample() lists only files.
    EXPECT_NE(info.out.find("10 files"), std::string::npos) << info.out; // 6 files, 4 folders
    ProcessResult unpack = run_process({"unzip", "-q", t.path("a.zip"), "-d", t.path("out")});
    ASSERT_EQ(unpack.code, 0) << unpack.err;
    EXPECT_EQ(text(read_file(t.path("out/top-1.0/a/b"))), "inside");
    // Before 1980 zip has no time: 1980-01-01 is taken.
    write(t.path("old.zip"), release_zip("old", {{"x", false, bytes("x")}}, 0));
    ProcessResult old = run_process({"zipinfo", "-T", t.path("old.zip")});
    EXPECT_NE(old.out.find("19800101.000000 old/x"), std::string::npos) << old.out;
}

// Two rules on paths are held here, one through each packer: a path may come only once, and it may
// not start with a slash, which would put it outside the top folder.
TEST(ReleasePack, TwoFilesOfOneNameAreRefused) {
    std::vector<ReleaseFile> twice = {{"a", false, {}}, {"a", false, {}}};
    EXPECT_THROW(release_zip("t", twice, EPOCH), std::runtime_error);
    EXPECT_THROW(release_tar_gz("t", {{"/abs", false, {}}}, EPOCH), std::runtime_error);
}

TEST(ReleaseSha256, AgreesWithSha256sumAcrossBlockBoundaries) {
    TempFolder t("release-sha");
    std::vector<uint8_t> data;
    std::vector<std::string> args = {"sha256sum"};
    // SHA-256 pads with at least one byte and an eight-byte length. 55 bytes just fill one block
    // of 64 (55 + 1 + 8), while 56 need a second; 119 and 120 are the same pair one block later.
    // 63, 64 and 65 lie around the block's own edge.
    std::vector<size_t> sizes = {0, 1, 3, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 100000};
    for (size_t n : sizes) {
        data.resize(n);
        // The size goes into every byte, so files of different sizes also differ at the start: for
        // n = 3 the bytes are 3, 134 and 9.
        for (size_t i = 0; i < n; i++) data[i] = uint8_t(i * 131 + n);
        std::string name = t.path(std::to_string(n));
        write(name, data);
        args.push_back(name);
    }
    // One run hashes all the files and prints a line for each in the order given, the order the
    // loop below goes through sizes.
    ProcessResult sums = run_process(args);
    ASSERT_EQ(sums.code, 0) << sums.err;
    size_t line = 0;
    for (size_t n : sizes) {
        data.resize(n);
        // This must stay the same formula as above, since the bytes are made again here and not
        // read from the files.
        for (size_t i = 0; i < n; i++) data[i] = uint8_t(i * 131 + n);
        EXPECT_EQ(sums.out.substr(line, 64), release_sha256(data.data(), n)) << n << " bytes";
        // A line begins with the digest's 64 hex digits, so the next one is found just after the
        // newline.
        line = sums.out.find('\n', line) + 1;
    }
    // The well-known digest of "abc" is a fixed point that does not rest on the sha256sum program.
    EXPECT_EQ(release_sha256(reinterpret_cast<const uint8_t *>("abc"), 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ReleaseName, TitlesFoldToFileNames) {
    // Each run of other characters becomes one dash, with none left at the ends: ") & $" between
    // 2024 and HOME gives a single one. Some literals are split because a hex escape takes every
    // hex digit after it, so "\x87a" would read the 'a' as part of the number.
    const struct {
        const char *title, *name;
    } cases[] = {
        {"Tlorin Lights", "tlorin-lights"},
        {"Bob's disk (2024) & $HOME #1; \xC3\xBCn\xC3\xAF", "bob-s-disk-2024-home-1-uni"},
        {"\xC3\x87"
         "a va?",
         "ca-va"}, // accents go
        {"Stra\xC3\x9F"
         "e",
         "strae"},                                    // no decomposition: dropped
        {"\xC2\xBD Life", "12-life"},                 // one half: "12"
        {"\xEF\xBC\xA1\xEF\xBC\xA2 disk", "ab-disk"}, // full-width letters
        {"\xE6\x97\xA5\xE6\x9C\xAC", "disk"},         // nothing left
        {"--", "disk"},
        {"a\xC2\xA0"
         "b",
         "a-b"},          // a no-break space parts words
        {"\xC3", "disk"}, // a broken byte is dropped
    };
    for (const auto &c : cases) EXPECT_EQ(release_name(c.title), c.name) << c.title;
    // Length counts characters, not bytes: these five bytes are three letters. The line under the
    // README's title depends on it.
    EXPECT_EQ(release_length("\xC3\xBCn\xC3\xAF"), 3u);
}

// A disk of two licence kinds: songs with a licence line, hidden tracks without one.
DiskText small_disk() {
    // The title is split after \x9C because the 'b' that follows is a hex digit.
    std::string t = "title \xC3\x9C"
                    "ber Disk\n";
    // Thirteen songs take the numbering to two digits, so the README has to line up " 1." with
    // "13.".
    for (int k = 0; k < 13; k++)
        t += "song m" + std::to_string(k) + ".mod s" + std::to_string(k) + ".gif /src/m" +
             std::to_string(k) + ".mod\n";
    // The hidden tracks' sources end in .mod but their names on the disk in .mo3; the texts must
    // use the disk's name.
    t += "hidden h1.mo3 p1.gif /src/h1.mod\nhidden h2.mo3 p2.gif /src/h2.mod\n";
    // Credits are tied to songs by the picture's name. Pictures count from 0 and titles from 1, so
    // s3.gif belongs to Song 4. "Some Pkg/.." is a source that could not serve as a file name as
    // it stands.
    for (int k = 0; k < 13; k++)
        t += "credit s" + std::to_string(k) + ".gif | Song " + std::to_string(k + 1) +
             " | Someone | MOD, 4 channels | GPL-2+ | Some Pkg/..\n";
    // The first credit leaves its source empty and the second names one, for the two wordings of
    // the licence note.
    t += "credit p1.gif | H1 | C | MO3 | CC0 | \ncredit p2.gif | H2 | C | MO3 | CC0 | a site\n";
    // The first field equals the source in the thirteen credits, and that joins one licence text
    // to all those songs.
    t += "licence Some Pkg/.. | c.txt | the pkg | its tarball\n";
    DiskText disk;
    std::string error;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a DiskText.
    EXPECT_TRUE(disk_parse(t, "disk.txt", disk, error)) << error;
    return disk;
}

TEST(ReleaseTexts, ReadmeNamesEverySongAndThePlatform) {
    DiskText disk = small_disk();
    std::string linux = release_readme(disk, RELEASE_LINUX, "1.0.0", std::string(40, 'c'));
    // The 22 bytes are 10 for the title, whose first letter takes two, 1 newline, 9 signs and 2
    // newlines.
    EXPECT_EQ(linux.substr(0, 22), "\xC3\x9C"
                                   "ber Disk\n=========\n\n"); // one '=' per character
    EXPECT_NE(linux.find("Built with korvath 1.0.0 (commit cccccccccccc) for Linux (x86_64)."),
              std::string::npos);
    // The number is padded to two places, and the name in brackets is the module's, m0.mod, not
    // the picture's.
    EXPECT_NE(linux.find(" 1. Song 1 - Someone (m0.mod; MOD, 4 channels, GPL-2+; from Some "
                         "Pkg/..)\n"),
              std::string::npos);
    EXPECT_NE(linux.find("13. Song 13 - "), std::string::npos);
    // A hidden track has four blanks where a song has its number, so the titles stay in one
    // column.
    EXPECT_NE(linux.find("    H2 - C (h2.mo3; MO3, CC0; from a site)\n"), std::string::npos);
    EXPECT_NE(linux.find("./install.sh"), std::string::npos);
    EXPECT_NE(linux.find("(scaled by SDL's renderer)"), std::string::npos);
    // A commit shorter than twelve characters must be taken as it is, so the cut may not assume a
    // full one.
    std::string win = release_readme(disk, RELEASE_WIN32, "1.0.0", "c");
    EXPECT_NE(win.find("for Windows (32-bit, x86)."), std::string::npos);
    EXPECT_NE(win.find("Its icon in Explorer and the taskbar is the engine's"), std::string::npos);
    std::string web = release_readme(disk, RELEASE_WEB, "1.0.0", "c");
    // The page's README must have no Options heading, and its text for Escape says what happens on
    // the page.
    EXPECT_EQ(web.find("Options\n"), std::string::npos);
    EXPECT_NE(web.find("Escape quits (on the page: stops the music"), std::string::npos);
}

TEST(ReleaseTexts, LicencesHoldEachModulesTextUnderASafeName) {
    DiskText disk = small_disk();
    ReleaseLicences in;
    in.commit = "abc", in.source = "korvath-1.0.0-source.tar.gz", in.korvath = "GPL 3";
    // A piece gives its file name, what it covers, where its text came from and the text itself.
    in.pieces = {{"libopenmpt.txt", "libopenmpt, which plays the modules: BSD-3-Clause",
                  "/doc/libopenmpt0/copyright", "BSD and LGPL-2.1 parts"}};
    // The order here is kept in the index's last line, GPL-3 first, though the files themselves
    // are compared in name order.
    in.full = {{"GPL-3", "g3"}, {"GPL-2", "g2"}, {"LGPL-2.1", "l21"}};
    // The key has to be the source exactly as the credits and the licence line write it, not the
    // folded file name.
    in.modules = {{"Some Pkg/..", "the pkg's licence"}};
    // A map sorts by path, so the comparison below does not depend on the order in which
    // release_licences returns the files.
    std::map<std::string, std::string> files;
    for (const ReleaseFile &f : release_licences(disk, in)) files[f.path] = text(f.bytes);
    std::vector<std::string> names;
    for (const auto &f : files) names.push_back(f.first);
    // Thirteen songs share one some-pkg.txt, while each hidden track gets a file of its own. In
    // "Some Pkg/.." the slash and dots fold away, so the name cannot lead out of LICENSES/modules.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "LICENSES/GPL-2.txt", "LICENSES/GPL-3.txt", "LICENSES/LGPL-2.1.txt",
                         "LICENSES/README.txt", "LICENSES/korvath.txt", "LICENSES/libopenmpt.txt",
                         "LICENSES/modules/h1.mo3.txt", "LICENSES/modules/h2.mo3.txt",
                         "LICENSES/modules/some-pkg.txt"}));
    EXPECT_EQ(files["LICENSES/modules/some-pkg.txt"], "the pkg's licence");
    // With no licence line to give a text, the file is made from the credit: name, title, licence
    // and source.
    EXPECT_EQ(files["LICENSES/modules/h2.mo3.txt"], "h2.mo3 (H2)\nLicence: CC0\nSource: a site\n");
    EXPECT_EQ(files["LICENSES/modules/h1.mo3.txt"],
              "h1.mo3 (H1)\nLicence: CC0\nSource: not named in the disk's description\n");
    const std::string &index = files["LICENSES/README.txt"];
    EXPECT_NE(index.find("  (built from commit abc; its source is\n  korvath-1.0.0-source.tar.gz, "
                         "published beside this download)\n"),
              std::string::npos);
    EXPECT_NE(index.find("libopenmpt, which plays the modules: BSD-3-Clause: libopenmpt.txt\n  "
                         "(/doc/libopenmpt0/copyright)\n"),
              std::string::npos);
    // The entry joins three lines of the description: the song's name and path, the credit's title
    // and licence, and the licence line's package and source.
    EXPECT_NE(index.find("m3.mod (Song 4): GPL-2+, modules/some-pkg.txt; from the pkg (file "
                         "/src/m3.mod); its source: its tarball\n\n"),
              std::string::npos);
    EXPECT_NE(index.find("The full texts of the licences the files above name: GPL-3.txt, "
                         "GPL-2.txt, LGPL-2.1.txt\n"),
              std::string::npos);
    // The disk still has a licence line for "Some Pkg/..", so leaving out its text must stop the
    // release and not just drop the file.
    in.modules.clear();
    EXPECT_THROW(release_licences(disk, in), std::runtime_error);
}

} // namespace
