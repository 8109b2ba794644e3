// disktool release run as a maker runs it, on an engines folder of the test's own (the Linux
// engine this build made, stand-in bytes for the others): the five downloads and SHA256SUMS in
// dist/ beside the description, the same bytes from a second run, each program its engine with
// the archive after it, the Linux download with the engine's lib/, the icons and install.sh
// carrying the title; and each mistake one line with exit code 1.
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tools/release/release.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The folders come first, because an ofstream does not make them. Binary mode keeps the text byte
// for byte, and the unnamed stream closes at the end of its statement, so the file is complete for
// whatever runs next.
void put(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string text_of(const std::string &path) {
    Bytes b = read_file(path);
    return {b.begin(), b.end()};
}

// The arguments come by value, so the program's path can go in front without changing the caller's
// list.
ProcessResult disktool(std::vector<std::string> args) {
    args.insert(args.begin(), DISKTOOL);
    return run_process(args);
}

// An engines folder as scripts/engines.sh lays it out.
void make_engines(const std::string &e) {
    fs::create_directories(e + "/linux-x86_64");
    // copy_file throws when the target exists or its folder does not, so the folder is made just
    // before and the engines folder must be a fresh one.
    fs::copy_file(LINUX_ENGINE, e + "/linux-x86_64/korvath");
    put(e + "/linux-x86_64/lib/libcarried.so.0", "a carried library");
    put(e + "/windows-x64/korvath.exe", "MZ the x64 engine");
    put(e + "/windows-x86/korvath.exe", "MZ the x86 engine");
    fs::create_directories(e + "/web");
    fs::copy_file(WEB_PAGE, e + "/web/index.html");
    put(e + "/web/korvath.js", "the glue");
    put(e + "/web/korvath.wasm", "the program");
    put(e + "/web/extra/worklet.js", "what else the page loads");
    // The version ends up in the download names and the first twelve digits of the commit in
    // README.txt. The source line must give the name of the file written next.
    put(e + "/release/engines.txt", "# about\nversion 9.8.7\ncommit " + std::string(40, 'a') +
                                        "\nepoch 1700000000\nsource korvath-9.8.7-source.tar.gz\n");
    put(e + "/release/korvath-9.8.7-source.tar.gz", "the source");
    // The title line is the one release fills in. The test expects the rest of that line, the
    // shell comment, to be gone afterwards.
    put(e + "/release/install.sh", "#!/bin/sh\ntitle='' # written in\necho \"$title\"\n");
    for (const char *name : {"korvath", "GPL-3", "GPL-2", "LGPL-2.1", "libopenmpt", "carried"})
        put(e + "/release/licences/" + name + ".txt", std::string(name) + " licence\n");
    // Each line has three fields parted by bars: a file in licences/, what it covers and where
    // that came from. All four platforms get the same list, though only the Linux folder has a
    // lib/.
    for (const char *platform : {"linux-x86_64", "windows-x64", "windows-x86", "web"})
        put(e + "/release/pieces-" + platform + ".txt",
            "libopenmpt.txt | libopenmpt, which plays the modules | its copyright\n"
            "carried.txt | lib/libcarried.so.0 | somewhere\n");
}

// Each test gets a temporary folder, engines and a copy of the disk of its own, so files one test
// writes cannot reach another.
struct ReleaseCommand : testing::Test {
    TempFolder t{"release-cmd"};
    // Both paths are built from t, so t has to stay declared above them. The blank in "my disk"
    // takes every run through a path with a space.
    std::string engines = t.path("engines"), disk = t.path("my disk/disk.txt");
    void SetUp() override {
        make_engines(engines);
        fs::create_directories(t.path("my disk"));
        // Only the description is copied, which is why release() has to say with --pictures where
        // the pictures are.
        fs::copy_file(KORVATH_DISK_TXT, disk);
    }
    // Extra options go after the fixed ones. Without --out among them the downloads land in dist/
    // beside the description.
    ProcessResult release(std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"release", disk,         "--engines",
                                         engines,   "--pictures", KORVATH_PICTURES};
        args.insert(args.end(), more.begin(), more.end());
        return disktool(args);
    }
};

TEST_F(ReleaseCommand, WritesFiveDownloadsTheSameEachTime) {
    ProcessResult r = release();
    ASSERT_EQ(r.code, 0) << r.err;
    std::string dist = t.path("my disk/dist"), base = "tlorin-lights-9.8.7-";
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dist)) names.push_back(e.path().filename());
    // A directory iterator promises no order. Sorted by bytes, capitals come before small letters,
    // so SHA256SUMS is names[0].
    std::sort(names.begin(), names.end());
    // Comparing the whole list also fails on a stray extra file in dist/.
    ASSERT_EQ(names, (std::vector<std::string>{
                         "SHA256SUMS", "korvath-9.8.7-source.tar.gz", base + "linux-x86_64.tar.gz",
                         base + "web.zip", base + "windows-x64.zip", base + "windows-x86.zip"}));
    std::string sums;
    // Counting starts at 1 to skip SHA256SUMS, which does not list itself. The other lines follow
    // in name order, each with two blanks after the digest as sha256sum writes them.
    for (size_t i = 1; i < names.size(); i++) {
        Bytes b = read_file(dist + "/" + names[i]);
        sums += release_sha256(b.data(), b.size()) + "  " + names[i] + "\n";
    }
    EXPECT_EQ(text_of(dist + "/SHA256SUMS"), sums);
    EXPECT_EQ(text_of(dist + "/korvath-9.8.7-source.tar.gz"), "the source");

    // The second run writes to a folder the test has not made, so --out has to create it. A time
    // read from the clock would make the archives differ.
    ProcessResult again = release({"--out", t.path("again")});
    ASSERT_EQ(again.code, 0) << again.err;
    for (const std::string &name : names)
        EXPECT_EQ(read_file(dist + "/" + name), read_file(t.path("again/" + name))) << name;

    // --version and --epoch change the names and the times, nothing else.
    ProcessResult other = release({"--out", t.path("other"), "--version", "2.0", "--epoch", "0"});
    ASSERT_EQ(other.code, 0) << other.err;
    EXPECT_TRUE(fs::exists(t.path("other/tlorin-lights-2.0-web.zip")));
}

TEST_F(ReleaseCommand, EachDownloadIsItsEngineWithTheDisk) {
    ASSERT_EQ(release().code, 0);
    std::string dist = t.path("my disk/dist"), out = t.path("unpacked");
    fs::create_directories(out);
    ASSERT_EQ(
        run_process({"tar", "-xzf", dist + "/tlorin-lights-9.8.7-linux-x86_64.tar.gz", "-C", out})
            .code,
        0);
    // Every archive holds one top folder named after the download, so all four can be unpacked
    // into the same place.
    for (const char *zip : {"windows-x64", "windows-x86", "web"})
        ASSERT_EQ(
            run_process({"unzip", "-q", dist + "/tlorin-lights-9.8.7-" + zip + ".zip", "-d", out})
                .code,
            0);
    std::string linux = out + "/tlorin-lights-9.8.7-linux-x86_64/";
    Bytes engine = read_file(LINUX_ENGINE), program = read_file(linux + "korvath");
    // This has to be an ASSERT: std::equal below reads engine.size() bytes of the program and
    // would run past the end of a shorter one.
    ASSERT_GT(program.size(), engine.size());
    EXPECT_TRUE(std::equal(engine.begin(), engine.end(), program.begin()));
    EXPECT_TRUE(fs::status(linux + "korvath").permissions() == fs::perms(0755));
    EXPECT_EQ(text_of(linux + "lib/libcarried.so.0"), "a carried library");
    EXPECT_EQ(text_of(linux + "install.sh"), "#!/bin/sh\ntitle='Tlorin Lights'\necho \"$title\"\n");
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(fs::exists(linux + "icons/korvath-" + std::to_string(size) + ".png")) << size;
    EXPECT_TRUE(fs::exists(linux + "heroes01.xm"));
    EXPECT_EQ(text_of(linux + "LICENSES/carried.txt"), "carried licence\n");
    EXPECT_NE(text_of(linux + "LICENSES/README.txt")
                  .find("lib/libcarried.so.0: carried.txt\n  (somewhere)\n"),
              std::string::npos);
    EXPECT_NE(text_of(linux + "README.txt").find("Built with korvath 9.8.7 (commit aaaaaaaaaaaa)"),
              std::string::npos);

    std::string win = out + "/tlorin-lights-9.8.7-windows-x64/";
    // Only the front is compared, since the disk's archive follows the engine's 17 bytes.
    EXPECT_EQ(text_of(win + "korvath.exe").substr(0, 17), "MZ the x64 engine");
    EXPECT_TRUE(fs::exists(win + "heroes01.xm"));
    // The piece list for Windows names lib/libcarried.so.0 too, but its engine folder has no lib/,
    // and a list entry alone must not create one.
    EXPECT_FALSE(fs::exists(win + "lib"));
    std::string web = out + "/tlorin-lights-9.8.7-web/";
    EXPECT_EQ(text_of(web + "extra/worklet.js"), "what else the page loads");
    // make_engines puts no korvath.dat in web/, so release itself must have written it.
    EXPECT_TRUE(fs::exists(web + "korvath.dat"));
    EXPECT_NE(text_of(web + "index.html").find("Tlorin Lights"), std::string::npos);
}

TEST_F(ReleaseCommand, MistakesAreOneLine) {
    // The folder holds nothing but this file, so the missing epoch has to be reported before any
    // engine is looked for.
    put(t.path("bad/release/engines.txt"), "version 1\ncommit c\nsource s.tar.gz\n");
    std::string text = text_of(disk);
    // The path replaced is 39 characters long. If the description stopped naming it, find would
    // give npos and replace would throw. The new name is relative and is looked up beside the
    // description, as the expected message shows.
    put(t.path("nolicence/disk.txt"),
        text.replace(text.find("/usr/share/doc/freedroid-data/copyright"), 39, "missing.txt"));
    // Each err is the beginning of the expected message, so the usage case can stop before the
    // rest of its line.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"release", disk, "--engines", t.path("none")},
         "disktool: release: no engines folder at " + t.path("none") +
             " (--engines DIR names one)\n"},
        {{"release", disk, "--engines", t.path("bad")},
         "disktool: release: " + t.path("bad") + "/release/engines.txt names no epoch\n"},
        {{"release", t.path("nolicence/disk.txt"), "--engines", engines, "--pictures",
          KORVATH_PICTURES},
         "disktool: release: " + t.path("nolicence") + "/missing.txt: not a file\n"},
        {{"release", disk, "--epoch", "soon", "--engines", engines},
         "disktool: release: --epoch takes seconds since 1970\n"},
        {{"release", disk, "--loud"}, "disktool: usage: disktool release DISK [--out DIR]"},
    };
    for (const auto &c : cases) {
        ProcessResult r = disktool(c.args);
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
        // The prefix check alone would let more lines follow; exactly one newline rules that out.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace
