// disktool pack, list, extract and icons run as a user runs them.
#include "tests/archive/archive_craft.h"
#include "tests/support/process.h"
#include "tools/art/art.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

namespace {

// Takes args by value so that the program's own path can go in front as argv[0]; callers pass only
// what a user would type after it.
ProcessResult disktool(std::vector<std::string> args) {
    args.insert(args.begin(), DISKTOOL);
    return run_process(args);
}

// The seed comes from size and kind, so equal arguments give equal bytes and a test can compute
// its expected contents again. Kind 0 is noise, kind 1 repeats a 13-byte text, and any other kind
// makes runs of 100 equal bytes, wrapping to 0 after 25600.
Bytes sample(size_t size, int kind) {
    std::mt19937 rng(unsigned(size * 3 + kind));
    Bytes out(size);
    for (size_t i = 0; i < size; i++)
        out[i] = kind == 0   ? uint8_t(rng())
                 : kind == 1 ? uint8_t("korvath disk "[i % 13])
                             : uint8_t(i / 100);
    return out;
}

// Every test gets its own folder holding a fresh 3000-byte host of noise. The members initialise
// in the order written, and host needs dir, so dir has to stay first.
struct Disktool : testing::Test {
    TempFolder dir{"disktool"};
    std::string host = dir.path("disk.exe");
    Bytes host_bytes = sample(3000, 0);
    void SetUp() override { write_file(host, host_bytes); }
    std::string put(const std::string &name, const Bytes &bytes) {
        std::string path = dir.path(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        write_file(path, bytes);
        return path;
    }
};

} // namespace

TEST_F(Disktool, HelpExplainsEverySubcommand) {
    ProcessResult r = disktool({"--help"});
    EXPECT_EQ(r.code, 0);
    for (const char *usage : {"pack HOST FILE...", "list HOST", "extract HOST DIR [NAME...]",
                              "decode", "mo3", "modinfo"})
        EXPECT_NE(r.out.find(usage), std::string::npos) << usage;
    ProcessResult none = disktool({});
    EXPECT_NE(none.code, 0);
    EXPECT_NE(none.err.find("usage: disktool"), std::string::npos);
}

TEST_F(Disktool, PackListExtractGivesEveryFileBack) {
    // Edge sizes 0 and 1, noise that has to stay stored, and two inputs with repetition. The order
    // matters: the listing is compared line by line and files[3] is used again below.
    const std::pair<std::string, Bytes> files[] = {
        {"empty.dat", {}},
        {"one.bin", {7}},
        {"noise.bin", sample(5000, 0)},
        {"Text.TXT", sample(70000, 1)},
        {"ramp.raw", sample(100000, 2)},
    };
    std::vector<std::string> args = {"pack", host};
    for (const auto &[name, bytes] : files) args.push_back(put("in/" + name, bytes));
    ProcessResult packed = disktool(args);
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");

    ProcessResult list = disktool({"list", host});
    ASSERT_EQ(list.code, 0) << list.err;
    std::vector<std::string> lines;
    std::string line;
    for (char c : list.out) {
        if (c == '\n')
            lines.push_back(line), line.clear();
        else
            line += c;
    }
    ASSERT_EQ(lines.size(), std::size(files));
    // The name is padded to 13 columns, the method follows, and the last column is the unpacked
    // size. For stored entries both numbers are equal.
    EXPECT_EQ(lines[0], "empty.dat    stored           0          0");
    EXPECT_EQ(lines[1], "one.bin      stored           1          1");
    EXPECT_EQ(lines[2], "noise.bin    stored        5000       5000");
    // Only the name, the method and the unpacked size are pinned, since the packed size in between
    // depends on the compressor. The last column is 11 wide: six spaces and 70000.
    EXPECT_EQ(lines[3].substr(0, 20), "Text.TXT     lzss   ");
    EXPECT_EQ(lines[3].substr(lines[3].size() - 11), "      70000");

    ProcessResult all = disktool({"extract", host, dir.path("out")});
    ASSERT_EQ(all.code, 0) << all.err;
    for (const auto &[name, bytes] : files) EXPECT_EQ(read_file(dir.path("out/" + name)), bytes);

    // Only the NAMEs asked for, found regardless of case, written under the entry's name.
    ProcessResult some = disktool({"extract", host, dir.path("some"), "TEXT.txt"});
    ASSERT_EQ(some.code, 0) << some.err;
    EXPECT_EQ(read_file(dir.path("some/Text.TXT")), files[3].second);
    EXPECT_FALSE(std::filesystem::exists(dir.path("some/one.bin")));
}

TEST_F(Disktool, PackingAgainReplacesTheArchive) {
    ASSERT_EQ(disktool({"pack", host, put("a.bin", sample(9000, 1))}).code, 0);
    ASSERT_EQ(disktool({"pack", host, put("b.bin", sample(10, 0))}).code, 0);
    EXPECT_EQ(disktool({"list", host}).out, "b.bin        stored          10         10\n");
    // 3000 host bytes, 10 stored bytes and 44 bytes of directory and trailer give 3054. Were the
    // new archive appended behind the old one, the file would be larger.
    EXPECT_EQ(std::filesystem::file_size(host), host_bytes.size() + 10 + 28 + 16);
    Bytes now = read_file(host);
    EXPECT_TRUE(std::equal(host_bytes.begin(), host_bytes.end(), now.begin()));
}

// Every failure: one line on standard error, exit code 1, the host untouched.
TEST_F(Disktool, ErrorsAreOneLineAndLeaveTheHostAlone) {
    // a.gif and A.GIF go into different folders, so the files themselves never collide and the
    // clash arises only between their entry names.
    std::string a = put("x/a.gif", {1});
    std::string upper = put("y/A.GIF", {2});
    std::string long_name = put("thirteen_char", {3});
    std::string missing = dir.path("missing.gif");
    std::string no_host = dir.path("no-host.exe");
    std::filesystem::create_directories(dir.path("folder"));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"pack", host, a, missing}, "disktool: pack: " + missing + ": no such file"},
        {{"pack", host, dir.path("folder")},
         "disktool: pack: " + dir.path("folder") + ": not a regular file"},
        {{"pack", host, long_name},
         "disktool: pack: " + long_name +
             ": entry name 'thirteen_char' is longer than 12 characters"},
        {{"pack", host, a, upper},
         "disktool: pack: duplicate entry name 'A.GIF' (same as 'a.gif')"},
        {{"pack", no_host, a}, "disktool: pack: " + no_host + ": no such file"},
        {{"pack", host}, "disktool: usage: disktool pack HOST FILE..."},
        {{"list", host}, "disktool: list: " + host + ": no archive"},
        {{"list", no_host}, "disktool: list: " + no_host + ": cannot open"},
        {{"extract", host, dir.path("out")}, "disktool: extract: " + host + ": no archive"},
        {{"frobnicate"}, "disktool: unknown command 'frobnicate'"},
    };
    for (const Case &c : cases) {
        ProcessResult r = disktool(c.args);
        EXPECT_EQ(r.code, 1) << c.err;
        // Compares from the last "disktool:" to the end, which lets other text come before it.
        // Only the unknown command may have such text; for the other cases the first newline has
        // to be the final character.
        EXPECT_EQ(r.err.substr(r.err.rfind("disktool:")), c.err + "\n");
        if (c.args[0] != "frobnicate") {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
        EXPECT_EQ(read_file(host), host_bytes) << c.err;
    }
    EXPECT_FALSE(std::filesystem::exists(no_host));
}

TEST_F(Disktool, DamagedArchivesAreReportedNotFollowed) {
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char *what;
        Bytes file;
        // The first word is the subcommand, and the host's path goes in after it. OUT becomes the
        // output folder and any other word the path of new.gif.
        std::vector<std::string> command; // after HOST
        std::string err;
    };
    // The numbers in entry are type, offset and two sizes. With 8 data bytes, offset 4 plus 9
    // bytes ends at 13, outside the region. Numbers after the entry list set the entry count and
    // data size that the archive claims. Each one-entry file here has 3000 + 8 + 44 = 3052 bytes,
    // the figure in the messages.
    const Case cases[] = {
        {"entry past the data region",
         craft_archive(host_bytes, data, {entry("e.gif", 0, 4, 9, 9)}),
         {"extract", "OUT"},
         "open_archive: HOST: the archive is damaged (directory entry 0 of 1 (e.gif) lies "
         "outside the data region); files are read from the folder instead\n"
         "disktool: extract: HOST: no archive"},
        {"unknown compression type",
         craft_archive(host_bytes, data, {entry("t.gif", 7, 0, 8, 8)}),
         {"extract", "OUT"},
         "disktool: l_loadfile: t.gif: unsupported compression type"},
        {"name climbing out of the folder",
         craft_archive(host_bytes, data, {entry("../evil", 0, 0, 8, 8)}),
         {"extract", "OUT"},
         "disktool: extract: entry '../evil': name is not a plain file name; refusing to write "
         "it"},
        {"name with a slash",
         craft_archive(host_bytes, data, {entry("/tmp/evil", 0, 0, 8, 8)}),
         {"extract", "OUT"},
         "disktool: extract: entry '/tmp/evil': name is not a plain file name; refusing to "
         "write it"},
        {"name that is the folder itself",
         craft_archive(host_bytes, data, {entry(".", 0, 0, 8, 8)}),
         {"extract", "OUT"},
         "disktool: extract: entry '.': name is not a plain file name; refusing to write it"},
        {"trailer claiming more than the file",
         craft_archive(host_bytes, data, {entry("e", 0, 0, 8, 8)}, 1, 100000),
         {"list"},
         "open_archive: HOST: the archive is damaged (1 entries and 100000 data bytes do not "
         "fit in a file of 3052 bytes); files are read from the folder instead\n"
         "disktool: list: HOST: no archive"},
        {"packing over a damaged archive",
         craft_archive(host_bytes, data, {entry("e", 0, 0, 8, 8)}, 200, 8),
         {"pack", "FILE"},
         "disktool: pack: HOST carries a damaged archive (200 entries, 8 data bytes in a file "
         "of 3052 bytes); not replacing it"},
    };
    std::string file = put("new.gif", {9});
    for (const Case &c : cases) {
        write_file(host, c.file);
        std::vector<std::string> args = {c.command[0], host};
        for (size_t i = 1; i < c.command.size(); i++)
            args.push_back(c.command[i] == "OUT" ? dir.path("out") : file);
        ProcessResult r = disktool(args);
        std::string want = c.err;
        // A message can name HOST twice, so this replaces until none is left. The search restarts
        // at the front each time, so the host's path must not contain HOST itself, or the loop
        // would not end.
        for (size_t at; (at = want.find("HOST")) != std::string::npos;) want.replace(at, 4, host);
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(r.err, want + "\n") << c.what;
        EXPECT_EQ(read_file(host), c.file) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("evil")));
    // A file of this name may exist for other reasons, so the check fails only when it also holds
    // the eight data bytes.
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil") &&
                 read_file("/tmp/evil") == Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(Disktool, ExtractWritesWhatTheProgramWouldLoad) {
    // Two entries of equal names: the program only reaches the first.
    Bytes data = {'f', 'i', 'r', 's', 't', 's', 'e', 'c', 'o', 'n', 'd'};
    // Offsets 0 and 5 with lengths 5 and 6 split the data into "first" and "second", so the
    // extracted text shows which entry was used.
    write_file(host, craft_archive(host_bytes, data,
                                   {entry("Pic.gif", 0, 0, 5, 5), entry("pic.GIF", 0, 5, 6, 6)}));
    ProcessResult r = disktool({"extract", host, dir.path("out")});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("skipping entry 1 'pic.GIF'"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.path("out/Pic.gif")), (Bytes{'f', 'i', 'r', 's', 't'}));
    // Needs a case-sensitive file system; on others Pic.gif itself would answer to this name.
    EXPECT_FALSE(std::filesystem::exists(dir.path("out/pic.GIF")));
}

// A dial of three colours: clear corners and hub (colour 0), a red ring with a green quarter.
Bytes test_dial() {
    std::vector<uint8_t> index(256 * 256);
    uint8_t rgb[256][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            double dx = x - 127.5, dy = y - 127.5, r = std::hypot(dx, dy);
            // y grows downwards, so the green quarter is the lower right one. Pixel (200, 200) has
            // dx = dy = 72.5 and r about 102.5, inside the ring from 60 to 120, and gets colour 2.
            index[size_t(y) * 256 + size_t(x)] = r < 60 || r > 120 ? 0 : dx > 0 && dy > 0 ? 2 : 1;
        }
    return art_gif(256, 256, index.data(), rgb);
}

TEST_F(Disktool, IconsAreTheDialDrawnSmallWithItsClearParts) {
    ASSERT_EQ(disktool({"pack", host, put("clock.gif", test_dial())}).code, 0);
    std::filesystem::create_directories(dir.path("icons"));
    ProcessResult r = disktool({"icons", host, dir.path("icons")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        ArtRgba icon;
        std::string error, name = dir.path("icons/korvath-" + std::to_string(size) + ".png");
        ASSERT_TRUE(art_read_png(name, icon, error)) << name << ": " << error;
        ASSERT_EQ(icon.w, size);
        ASSERT_EQ(icon.h, size);
        // Turns fractions of the icon's side into a pixel and returns its red, green, blue and
        // alpha. At size 16, 0.14 gives row 2 and 0.75 gives 12. Fractions must stay below 1.
        auto at = [&](double fx, double fy) {
            size_t x = size_t(fx * size), y = size_t(fy * size);
            return std::vector<int>(&icon.px[(y * size_t(size) + x) * 4],
                                    &icon.px[(y * size_t(size) + x) * 4 + 4]);
        };
        EXPECT_EQ(at(0, 0)[3], 0) << size << ": a corner";
        EXPECT_EQ(at(0.5, 0.5)[3], 0) << size << ": the hub";
        // Both points sit well inside the ring at each size, so the colour has to be exact and
        // fully opaque. At size 256 this one is row 35, about 92 from the centre.
        EXPECT_EQ(at(0.5, 0.14), (std::vector<int>{255, 0, 0, 255})) << size << ": the ring";
        EXPECT_EQ(at(0.75, 0.75), (std::vector<int>{0, 255, 0, 255})) << size << ": its quarter";
    }
    Bytes first = read_file(dir.path("icons/korvath-32.png"));
    ASSERT_EQ(disktool({"icons", host, dir.path("icons")}).code, 0);
    EXPECT_EQ(read_file(dir.path("icons/korvath-32.png")), first); // the same bytes again

    // Packing replaces the archive, so the clock.gif from before is gone; the same picture under
    // another name is not accepted.
    ASSERT_EQ(disktool({"pack", host, put("other.gif", test_dial())}).code, 0);
    ProcessResult none = disktool({"icons", host, dir.path("icons")});
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.err, "disktool: icons: " + host + ": no clock.gif in its archive\n");
}
