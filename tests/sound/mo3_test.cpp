// disktool mo3 and modinfo on the tests' own modules.
#include "player/player.h"
#include "sound/sound.h"
#include "tests/sound/modules.h"
#include "tests/sound/support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// A folder for the tests' files, removed when the tests end.
std::string temp_dir() {
    // The folder is made on the first call and then shared by the tests here, so a file written
    // under a name used before replaces the earlier one.
    static TempFolder dir("mo3");
    return dir.path();
}

// The name becomes the file's name in the shared folder, and the modinfo test reads the expected
// format from its extension.
struct Source {
    const char *name;
    std::vector<uint8_t> data;
};

// libopenmpt plays an XM that FastTracker 2 wrote (its name, a title padded with spaces) with
// FastTracker 2's mix levels.
std::vector<uint8_t> as_written_by_ft2(std::vector<uint8_t> xm) {
    // The title sits at bytes 17 to 36, after the 17-byte signature, and the tracker name at bytes
    // 38 to 57, after the 0x1A at 37. Both texts are exactly 20 characters, so no terminator is
    // copied.
    std::memcpy(&xm[17], "korvath ft2         ", 20);
    std::memcpy(&xm[38], "FastTracker v2.00   ", 20);
    return xm;
}

// The MOD songs keep the default tempo: libopenmpt applies a MOD file's tempo command one tick
// late, as ProTracker does, and MO3 has no way to say so.
std::vector<Source> sources() {
    // Values are rows, speed, tempo, jump_back. The order of entries matters: the hidden-track
    // test takes index 2, long.mod.
    return {
        {"fast.mod", make_mod({4, 1, 125, false})},
        {"jump.mod", make_mod({4, 1, 125, true})},
        {"long.mod", make_mod({16, 3, 125, false})},
        {"fast.xm", make_xm(FAST_SONG)},
        {"jump.xm", make_xm({6, 2, 180, true})},
        {"ft2.xm", as_written_by_ft2(make_xm({6, 2, 180, false}))},
    };
}

// Converts `source` with disktool and returns the MO3 image.
std::vector<uint8_t> convert(const Source &source) {
    // Appending to the full name keeps outputs apart: fast.mod gives fast.mod.mo3 and fast.xm
    // gives fast.xm.mo3.
    std::string in = temp_dir() + "/" + source.name, out = in + ".mo3";
    // ASSERT macros cannot be used in a function that returns a value, so a failure here is
    // recorded and the run goes on to the caller's size check.
    EXPECT_TRUE(write_file(in, source.data));
    int status;
    std::string text = disktool({"mo3", in, out}, &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text, "");
    return read_file(out);
}

TEST(Mo3, ConvertedModulesRenderTheSamePcm) {
    for (const Source &source : sources()) {
        std::vector<uint8_t> mo3 = convert(source);
        // Stops the test before the three signature bytes are read from a shorter image.
        ASSERT_GT(mo3.size(), 12u) << source.name;
        EXPECT_EQ(std::string(mo3.begin(), mo3.begin() + 3), "MO3");
        std::vector<int16_t> expected = reference_render(source.data);
        // Without a minimum length, two empty renders would compare equal and pass.
        ASSERT_GT(expected.size(), 1000u);
        EXPECT_TRUE(reference_render(mo3) == expected) << source.name;
        openmpt::module a(source.data), b(mo3);
        EXPECT_EQ(b.get_metadata("type"), "mo3");
        EXPECT_EQ(a.get_num_orders(), b.get_num_orders());
        EXPECT_EQ(a.get_duration_seconds(), b.get_duration_seconds());
    }
}

// The hidden-track path: the MO3 image played from memory through music control, captured by
// the disk driver, is the source module's own render.
TEST(Mo3, HiddenTrackPlaysLikeItsSource) {
    Source source = sources()[2];
    std::vector<uint8_t> mo3 = convert(source);
    std::string pcm_file = temp_dir() + "/hidden.pcm";
    // SDL picks its driver when audio starts, so these are set before music_init. With a delay of
    // 0 the disk driver does not wait between buffers.
    set_env("SDL_AUDIODRIVER", "disk");
    set_env("SDL_DISKAUDIOFILE", pcm_file.c_str());
    set_env("SDL_DISKAUDIODELAY", "0");
    music_init();
    play_hidden(mo3.data(), static_cast<int32_t>(mo3.size()));
    EXPECT_EQ(player.song_orders, 3);
    // Stopping before the end is reported would cut the capture short.
    ASSERT_TRUE(wait_for([] { return player.ended.load() != 0; }));
    music_stop();
    std::vector<uint8_t> bytes = read_file(pcm_file);
    std::vector<int16_t> captured(bytes.size() / 2);
    // Two bytes make one sample, low byte first: 0x34 0x12 becomes 0x1234, and 0xFF 0xFF becomes
    // -1.
    for (size_t i = 0; i < captured.size(); i++)
        captured[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    EXPECT_TRUE(trim_silence(captured) == trim_silence(reference_render(source.data)));
}

// The message is the whole expected output, newline included, so an extra line fails the test too.
struct BadInput {
    const char *what;
    std::vector<uint8_t> data;
    const char *message;
};

TEST(Mo3, BadInputIsOneLineAndAFailure) {
    std::vector<uint8_t> mod = make_mod(FAST_SONG), xm = make_xm(FAST_SONG);
    // The MOD header takes 1084 bytes, which leaves 16 for patterns, while three patterns need 3 *
    // 1024 = 3072.
    std::vector<uint8_t> no_patterns(mod.begin(), mod.begin() + 1100);
    // The cut falls inside the XM header, which starts at byte 60 and is 276 bytes long.
    std::vector<uint8_t> xm_header(xm.begin(), xm.begin() + 70);
    std::vector<uint8_t> bad_orders = mod;
    // Byte 950 is the song length: 20 title bytes and 31 sample headers of 30 bytes come before
    // it.
    bad_orders[950] = 0;
    const BadInput cases[] = {
        {"text", std::vector<uint8_t>(2000, 'x'), "disktool: mo3.mod: not a 31-sample MOD\n"},
        {"short", std::vector<uint8_t>(10, 0),
         "disktool: mo3.mod: file too short for a MOD (10 bytes)\n"},
        {"no patterns", no_patterns, "disktool: mo3.mod: 3 patterns do not fit in 1100 bytes\n"},
        {"no orders", bad_orders, "disktool: mo3.mod: bad song length 0\n"},
        {"xm header", xm_header, "disktool: mo3.xm: not an XM module\n"},
    };
    for (const BadInput &c : cases) {
        // One neutral file name serves all the cases, so the choice between the MOD and XM
        // messages cannot come from the extension.
        std::string in = temp_dir() + "/bad.in";
        ASSERT_TRUE(write_file(in, c.data));
        int status;
        EXPECT_EQ(disktool({"mo3", in, temp_dir() + "/bad.mo3"}, &status), c.message) << c.what;
        EXPECT_EQ(status, 1);
    }
    int status;
    EXPECT_EQ(disktool({"mo3", "/nonexistent/a.mod", temp_dir() + "/x.mo3"}, &status),
              "disktool: mo3: cannot read /nonexistent/a.mod\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(disktool({"mo3", "onlyone"}, &status), "disktool: usage: disktool mo3 IN OUT\n");
    EXPECT_EQ(status, 1);
}

// Fields of modinfo's output.
struct ModInfo {
    std::string format;
    // Stays -1 when the line is missing, which no real order count equals.
    int orders = -1;
    std::string duration; // seconds, three decimals
};
// Labels are padded to ten columns, so a value starts at column 10. Lines with other labels are
// skipped, and a missing line leaves its field at the default.
ModInfo parse_modinfo(const std::string &text) {
    ModInfo info;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("format    ", 0) == 0) info.format = line.substr(10);
        if (line.rfind("orders    ", 0) == 0) info.orders = std::stoi(line.substr(10));
        // Takes the text up to the next space, so "duration  1.234 s" gives "1.234". With no space
        // after it, the rest of the line is taken.
        if (line.rfind("duration  ", 0) == 0)
            info.duration = line.substr(10, line.find(' ', 10) - 10);
    }
    return info;
}

TEST(ModInfo, ReportsWhatLibopenmptReports) {
    for (const Source &source : sources()) {
        std::string path = temp_dir() + "/" + source.name;
        ASSERT_TRUE(write_file(path, source.data));
        int status;
        ModInfo info = parse_modinfo(disktool({"modinfo", path}, &status));
        EXPECT_EQ(status, 0);
        openmpt::module mod(source.data);
        EXPECT_EQ(info.orders, mod.get_num_orders()) << source.name;
        char duration[32];
        // Rounded to three decimals as modinfo prints it, so the two can be compared as text.
        std::snprintf(duration, sizeof duration, "%.3f", mod.get_duration_seconds());
        EXPECT_EQ(info.duration, duration) << source.name;
        // The space in "xm " makes sure the type ends there and is not the start of a longer word.
        EXPECT_EQ(info.format.substr(0, 3),
                  std::string(source.name).find(".xm") != std::string::npos ? "xm " : "mod");
    }
    int status;
    EXPECT_EQ(disktool({"modinfo", "/nonexistent.mod"}, &status),
              "disktool: modinfo: cannot load /nonexistent.mod as a module\n");
    EXPECT_EQ(status, 1);
}

} // namespace
