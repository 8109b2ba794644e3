// Music control over the sound layer, played through SDL's disk and dummy drivers.
#include "archive/archive.h"
#include "player/player.h"
#include "sound/sound.h"
#include "sound/sound_state.h"
#include "system/panic.h"
#include "tests/sound/modules.h"
#include "tests/sound/support.h"
#include "tests/support/panic_throw.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 16 rows of 6 ticks at 125 BPM: about two seconds per order in real time.
constexpr TestSong SLOW_SONG = {16, 6, 125, false};

class Music : public testing::Test {
  protected:
    static inline std::unique_ptr<TempFolder> folder;
    static inline std::string dir;
    static void SetUpTestSuite() {
        folder = std::make_unique<TempFolder>("sound");
        dir = folder->path();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_TRUE(write_file("fast.mod", make_mod(FAST_SONG)));
        ASSERT_TRUE(write_file("fast.xm", make_xm(FAST_SONG)));
        ASSERT_TRUE(write_file("jump.mod", make_mod({4, 1, 255, true})));
        ASSERT_TRUE(write_file("jump.xm", make_xm({4, 1, 255, true})));
        ASSERT_TRUE(write_file("slow.mod", make_mod(SLOW_SONG)));
    }
    static void TearDownTestSuite() {
        if (chdir("/") == 0) folder.reset();
    }
    void SetUp() override {
        player.music = 0;
        player.end_sync = 0;
        player.ended.store(0);
        player.song_orders = 0;
        player.start_time = 0;
        player.paused = 0;
        fake_time = 0;
        told = ToldRecord{};
    }
    void TearDown() override { music_stop(); }

    // Output to the disk driver: `file` gets the PCM; `delay` ms between buffers.
    static void disk_output(const char *file = "/dev/null", const char *delay = "0") {
        set_env("SDL_AUDIODRIVER", "disk");
        set_env("SDL_DISKAUDIOFILE", file);
        set_env("SDL_DISKAUDIODELAY", delay);
        music_init();
    }
    static bool ended() { return player.ended.load() != 0; }
};

TEST_F(Music, LengthInOrders) {
    disk_output();
    for (const char *name : {"fast.mod", "fast.xm", "jump.mod", "jump.xm", "slow.mod"}) {
        play_song(name);
        EXPECT_EQ(player.song_orders, 3) << name;
        EXPECT_NE(player.music, 0u);
    }
}

// While it plays, the order reported lies between the orders at the start and at the end of
// the last buffer handed to the device.
TEST_F(Music, OrderReportedIsTheOneBeingHeard) {
    std::vector<uint8_t> module = make_mod(SLOW_SONG);
    std::vector<int32_t> order_at; // order at every 64th frame, from libopenmpt alone
    {
        openmpt_module *mod =
            openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr);
        openmpt_module_set_repeat_count(mod, 0);
        int16_t buffer[128];
        do order_at.push_back(openmpt_module_get_current_order(mod));
        while (openmpt_module_read_interleaved_stereo(mod, SND_RATE, 64, buffer) == 64);
        openmpt_module_destroy(mod);
    }
    auto order_near = [&](int64_t frame) {
        size_t i = static_cast<size_t>(std::max<int64_t>(frame, 0) / 64);
        return order_at[std::min(i, order_at.size() - 1)];
    };

    disk_output("/dev/null", "1");
    play_song("slow.mod");
    bool seen[3] = {};
    int checks = 0;
    while (checks < 100000) {
        // The end is read under the lock with the rest: a last buffer rendered between a check
        // outside it and the reading would count frames past the song's end.
        snd_lock();
        bool done = ended();
        int64_t frames = static_cast<int64_t>(snd_frames(player.music));
        uint32_t order = music_order();
        snd_unlock();
        if (done) break;
        ASSERT_LT(order, 3u);
        seen[order] = true;
        EXPECT_GE(static_cast<int32_t>(order), order_near(frames - 2 * SND_BUFFER_FRAMES - 64));
        EXPECT_LE(static_cast<int32_t>(order), order_near(frames + 64));
        checks++;
        sleep_ms(2);
    }
    EXPECT_TRUE(ended());
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// The frame loop sleeps while nothing it shows changes: each new order (the dial turns) and the
// end wake it, once each.
TEST_F(Music, EachNewOrderAndTheEndWakeTheFrameLoop) {
    disk_output("/dev/null", "1");
    play_song("slow.mod"); // three orders
    frame_wakes = 0;
    ASSERT_TRUE(wait_for(ended));
    sleep_ms(50);
    EXPECT_EQ(frame_wakes.load(), 3); // orders 1 and 2 begin, the music ends
}

TEST_F(Music, SeekKeepsTheStartTime) {
    disk_output("/dev/null", "10");
    fake_time = 1000;
    play_song("slow.mod");
    EXPECT_EQ(player.start_time, 1000u);
    fake_time = 9000;
    music_seek(2);
    EXPECT_EQ(music_order(), 2u);
    music_seek(1);
    EXPECT_EQ(music_order(), 1u);
    EXPECT_EQ(player.start_time, 1000u);
    music_restart();
    EXPECT_EQ(music_order(), 0u);
    EXPECT_EQ(player.start_time, 1000u);
    // Playing a music again, even the same one, starts the clock again.
    play_song("slow.mod");
    EXPECT_EQ(player.start_time, 9000u);
}

TEST_F(Music, EndIsReportedOnceAndAgainAfterRestart) {
    disk_output();
    play_song("fast.mod");
    ASSERT_TRUE(wait_for(ended));
    // The frame loop would react now; the layer must not report the same end again.
    player.ended.store(0);
    uint64_t frames = snd_frames(player.music);
    sleep_ms(100);
    EXPECT_EQ(player.ended.load(), 0);
    EXPECT_EQ(snd_frames(player.music), frames); // nothing rendered after the end
    music_restart();
    EXPECT_EQ(player.ended.load(), 0);
    EXPECT_EQ(music_order(), 0u);
    ASSERT_TRUE(wait_for(ended));
    EXPECT_EQ(snd_frames(player.music), 2 * frames); // the whole music, once more
}

TEST_F(Music, EndSyncRunsOncePerEnd) {
    disk_output();
    static std::atomic<int> calls;
    calls = 0;
    std::vector<uint8_t> module = make_xm({4, 1, 255, true});
    uint32_t music = snd_load_memory(module.data(), module.size());
    ASSERT_NE(music, 0u);
    snd_set_end_sync(
        music, [](uint32_t, uint32_t, uint32_t, void *) { calls++; }, nullptr);
    snd_start();
    snd_play(music);
    ASSERT_TRUE(wait_for([] { return calls.load() > 0; }));
    sleep_ms(100);
    EXPECT_EQ(calls.load(), 1);
    snd_set_position(music, 2); // from the last order it ends once more
    ASSERT_TRUE(wait_for([] { return calls.load() > 1; }));
    sleep_ms(50);
    EXPECT_EQ(calls.load(), 2);
}

// The old music's end sync is gone once another one plays: a short song replaced at once by
// a long one never reports its end, although the long one has played past it.
TEST_F(Music, ReplacedMusicReportsNoEnd) {
    // Paced at about 11 times real time, so a busy machine cannot let the long song reach its
    // own end before the check below looks.
    disk_output("/dev/null", "2");
    play_song("fast.mod");
    play_song("slow.mod");
    uint64_t fast_frames = reference_render(make_mod(FAST_SONG)).size() / 2;
    ASSERT_TRUE(wait_for([&] { return snd_frames(player.music) > 2 * fast_frames; }));
    EXPECT_EQ(player.ended.load(), 0);
    // Freed while it plays: no report either.
    music_stop();
    EXPECT_EQ(player.ended.load(), 0);
}

std::string take_reason() {
    char text[1024];
    s_take_reason(text, sizeof text);
    return text;
}

TEST_F(Music, ModulesThatCannotBePlayedAreFatalWithTheReason) {
    disk_output();
    std::filesystem::create_directories("folder.mod");
    ASSERT_EQ(mkfifo("fifo.mod", 0600), 0); // opening it would block for ever
    ASSERT_TRUE(write_file("text.mod", std::vector<uint8_t>(3000, 'x')));
    ASSERT_TRUE(write_file("empty.mod", {}));
    // 200 MB of zeros, without writing them: refused by its size, never read.
    ASSERT_TRUE(write_file("zeros.mod", {}));
    ASSERT_EQ(truncate("zeros.mod", 200000000), 0);
    struct Case {
        const char *name, *reason;
    };
    const Case cases[] = {
        {"nosuch.mod", "nosuch.mod: No such file or directory"},
        {"folder.mod", "folder.mod: Is a directory"},
        {"fifo.mod", "fifo.mod: not a regular file"},
        {"zeros.mod", "zeros.mod: too large (200000000 bytes; a module may have 67108864)"},
        {"empty.mod", "empty.mod: empty"},
        {"text.mod", "text.mod: libopenmpt: "},
    };
    for (const Case &c : cases) {
        s_clear_reason();
        EXPECT_EQ(panic_text([&] { play_song(c.name); }),
                  std::string("bass: can't play file ") + c.name);
        EXPECT_EQ(player.music, 0u);
        std::string reason = take_reason();
        EXPECT_EQ(reason.substr(0, std::strlen(c.reason)), c.reason) << reason;
        if (std::string(c.reason).back() == ' ') {
            EXPECT_GT(reason.size(), std::strlen(c.reason)) << "libopenmpt's message is missing";
        }
    }
}

TEST_F(Music, ModulesAreFoundBesideTheProgramFirst) {
    disk_output();
    std::string prog = dir + "/prog/";
    std::filesystem::create_directories(prog);
    ASSERT_TRUE(write_file(prog + "beside.xm", make_xm(FAST_SONG)));
    // An XM under a MOD's name, so the one played can be told apart.
    ASSERT_TRUE(write_file(prog + "fast.mod", make_xm(FAST_SONG)));
    l_setprogrampath((prog + "korvath").c_str());
    auto type = [] {
        SndInfo info{};
        snd_info(player.music, &info);
        return std::string(info.type);
    };
    play_song("beside.xm"); // not in the working folder at all
    EXPECT_EQ(type(), "xm");
    play_song("fast.mod"); // the one beside the program wins
    EXPECT_EQ(type(), "xm");
    play_song("jump.mod"); // only in the working folder
    EXPECT_EQ(type(), "mod");
    s_clear_reason();
    EXPECT_EQ(panic_text([] { play_song("nosuch.xm"); }), "bass: can't play file nosuch.xm");
    EXPECT_EQ(take_reason(), "nosuch.xm: No such file or directory (in the working folder; "
                             "nothing of that name beside the program in " +
                                 prog + ")");
    l_setprogrampath(nullptr);
}

TEST_F(Music, ImageThatIsNotAModuleIsFatal) {
    disk_output();
    static const uint8_t text[] = "this is not a tracker module, only some text to read";
    char expected[96];
    std::snprintf(expected, sizeof expected, "bass: can't play hidden file 0x%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(text));
    EXPECT_EQ(panic_text([] { play_hidden(text, sizeof text); }), expected);
    EXPECT_EQ(take_reason().rfind("a module image (53 bytes): libopenmpt: ", 0), 0u);
    EXPECT_EQ(panic_text([] { play_hidden(text, 0); }), expected);
    EXPECT_EQ(take_reason(), "a module image (0 bytes): empty");
    // A hidden track is named.
    hidden_data[1] = const_cast<uint8_t *>(text);
    hidden_name[1] = "hidden2.mo3";
    EXPECT_EQ(panic_text([] { play_hidden(text, 20); }), expected);
    EXPECT_EQ(take_reason().rfind("hidden2.mo3 (20 bytes): libopenmpt: ", 0), 0u);
    hidden_data[1] = nullptr;
    hidden_name[1] = nullptr;
}

TEST_F(Music, Mo3ThatAsksForTooMuchMemoryIsFatal) {
    disk_output();
    // "MO3", version 5, then the size the music block unpacks to: 989,857,591 bytes, which
    // libopenmpt would reserve before unpacking (a fuzzer found this in 356 bytes).
    static uint8_t image[64] = {'M', 'O', '3', 5, 0x37, 0x07, 0x00, 0x3b};
    char expected[96];
    std::snprintf(expected, sizeof expected, "bass: can't play hidden file 0x%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(image));
    EXPECT_EQ(panic_text([] { play_hidden(image, sizeof image); }), expected);
    EXPECT_EQ(take_reason(), "a module image (64 bytes): an MO3 whose music unpacks to 989857591 "
                             "bytes (a module may have 67108864)");
    // At the bound the image goes on to libopenmpt, which finds it damaged.
    image[4] = 0, image[5] = 0, image[6] = 0, image[7] = 4;
    EXPECT_EQ(panic_text([] { play_hidden(image, sizeof image); }), expected);
    EXPECT_EQ(take_reason().rfind("a module image (64 bytes): libopenmpt: ", 0), 0u);
}

TEST_F(Music, HiddenImageIsReadWithinItsSize) {
    disk_output();
    std::vector<uint8_t> module = make_xm(FAST_SONG);
    fake_time = 77;
    play_hidden(module.data(), static_cast<int32_t>(module.size()));
    EXPECT_EQ(player.song_orders, 3);
    EXPECT_EQ(player.start_time, 77u);
    EXPECT_TRUE(wait_for(ended));
}

TEST_F(Music, NamedDriverThatFailsIsFatal) {
    set_env("SDL_AUDIODRIVER", "nosuchdriver");
    EXPECT_EQ(panic_text([] { music_init(); }), "bass: can't initialize device");
    music_stop();
    music_stop(); // after the output was freed: nothing happens
}

TEST_F(Music, DummyDriverPlaysInRealTime) {
    set_env("SDL_AUDIODRIVER", "dummy");
    music_init();
    play_song("fast.mod"); // about 0.12 s of music
    EXPECT_FALSE(ended());
    EXPECT_TRUE(wait_for(ended));
    music_stop();
    music_stop();
}

struct CaptureCase {
    const char *name;
    std::vector<uint8_t> (*make)(const TestSong &);
    TestSong song;
};

// What the disk driver wrote equals libopenmpt's own render of the module.
TEST_F(Music, DiskCaptureEqualsLibopenmptRender) {
    const CaptureCase cases[] = {
        {"cap.mod", make_mod, FAST_SONG},
        {"cap.xm", make_xm, FAST_SONG},
        {"capjump.mod", make_mod, {4, 1, 255, true}},
        {"capjump.xm", make_xm, {5, 2, 200, true}},
    };
    for (const CaptureCase &c : cases) {
        std::vector<uint8_t> module = c.make(c.song);
        ASSERT_TRUE(write_file(c.name, module));
        std::string pcm_file = std::string(c.name) + ".pcm";
        disk_output(pcm_file.c_str());
        play_song(c.name);
        ASSERT_TRUE(wait_for(ended)) << c.name;
        music_stop();
        std::vector<uint8_t> bytes = read_file(pcm_file);
        std::remove(pcm_file.c_str());
        std::vector<int16_t> captured(bytes.size() / 2);
        for (size_t i = 0; i < captured.size(); i++)
            captured[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        std::vector<int16_t> reference = trim_silence(reference_render(module));
        ASSERT_GT(reference.size(), 2000u) << c.name; // not silent
        EXPECT_TRUE(trim_silence(captured) == reference) << c.name;
    }
}

// A seek is heard at once: the capture holds the song up to the seek, then the song from the
// order sought, with nothing that was rendered ahead of the seek.
TEST_F(Music, SeekIsHeardAtOnce) {
    std::vector<uint8_t> module = make_mod(SLOW_SONG);
    disk_output("seek.pcm", "1");
    play_song("slow.mod");
    ASSERT_TRUE(wait_for([] { return snd_frames(player.music) > 20000; }));
    snd_lock(); // no buffer is handed out between the count and the seek
    const uint64_t before = snd_frames(player.music);
    music_seek(2);
    snd_unlock();
    ASSERT_TRUE(wait_for(ended, 60));
    music_stop();

    std::vector<uint8_t> bytes = read_file("seek.pcm");
    std::remove("seek.pcm");
    std::vector<int16_t> captured(bytes.size() / 2);
    for (size_t i = 0; i < captured.size(); i++)
        captured[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // libopenmpt alone: the same frames, the same seek, the rest.
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module *mod = openmpt_module_create_from_memory2(
        module.data(), module.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ctls);
    ASSERT_NE(mod, nullptr);
    openmpt_module_set_repeat_count(mod, 0);
    openmpt_module_ctl_set_integer(mod, "dither", 0);
    std::vector<int16_t> expected(2 * before);
    ASSERT_EQ(openmpt_module_read_interleaved_stereo(mod, SND_RATE, before, expected.data()),
              before);
    openmpt_module_set_position_order_row(mod, 2, 0);
    int16_t buffer[2 * 1024];
    while (size_t got = openmpt_module_read_interleaved_stereo(mod, SND_RATE, 1024, buffer))
        expected.insert(expected.end(), buffer, buffer + 2 * got);
    openmpt_module_destroy(mod);
    EXPECT_TRUE(trim_silence(captured) == trim_silence(expected))
        << captured.size() << " samples captured, " << expected.size() << " expected";
}

// A pause holds the music where it is: silence while it lasts, then the rest of the song from
// the same sample on; the clock's start moves on by the time held; the desktop is told both.
TEST_F(Music, PauseHoldsTheMusicAndPlaysOnFromTheSamePlace) {
    std::vector<uint8_t> module = make_mod(SLOW_SONG);
    disk_output("pause.pcm", "1");
    fake_time = 1000;
    player.current = 2;
    player.hidden = 0;
    play_song("slow.mod");
    EXPECT_EQ(told.track, 3);
    EXPECT_FALSE(told.paused);
    EXPECT_GT(told.seconds, 1.0);
    ASSERT_TRUE(wait_for([] { return snd_frames(player.music) > 30000; }));
    fake_time = 3500;
    music_pause(true);
    EXPECT_TRUE(told.paused);
    EXPECT_EQ(told.played_ms, 2500u);
    uint64_t held = snd_frames(player.music);
    sleep_ms(200); // the device pulls silence meanwhile
    EXPECT_EQ(snd_frames(player.music), held);
    EXPECT_FALSE(ended());
    fake_time = 9500;
    music_pause(false);
    EXPECT_FALSE(told.paused);
    EXPECT_EQ(player.start_time, 7000u); // 2.5 s played, as when it was held
    EXPECT_EQ(told.played_ms, 2500u);
    ASSERT_TRUE(wait_for(ended, 60));
    music_stop();

    std::vector<uint8_t> bytes = read_file("pause.pcm");
    std::remove("pause.pcm");
    // Frames (both channels) with the all-zero ones left out, and the longest zero run.
    auto sounding = [](const int16_t *pcm, size_t frames, size_t *longest) {
        std::vector<int16_t> out;
        size_t run = 0;
        for (size_t i = 0; i < frames; i++) {
            bool zero = pcm[2 * i] == 0 && pcm[2 * i + 1] == 0;
            run = zero ? run + 1 : 0;
            if (longest && run > *longest) *longest = run;
            if (!zero) out.insert(out.end(), {pcm[2 * i], pcm[2 * i + 1]});
        }
        return out;
    };
    std::vector<int16_t> captured(bytes.size() / 2);
    for (size_t i = 0; i < captured.size(); i++)
        captured[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    size_t longest = 0;
    std::vector<int16_t> heard = sounding(captured.data(), captured.size() / 2, &longest);
    std::vector<int16_t> reference = reference_render(module);
    std::vector<int16_t> expected = sounding(reference.data(), reference.size() / 2, nullptr);
    EXPECT_GE(longest, size_t{5 * SND_BUFFER_FRAMES}); // the pause, in silence
    ASSERT_GT(expected.size(), 60000u);
    EXPECT_TRUE(heard == expected)
        << heard.size() << " sounding samples, " << expected.size() << " expected";
}

// A song started while paused plays: the pause ends with the song it held.
TEST_F(Music, ASongChangePlaysOn) {
    disk_output("/dev/null", "1");
    play_song("slow.mod");
    music_pause(true);
    ASSERT_TRUE(player.paused);
    play_song("slow.mod");
    EXPECT_FALSE(player.paused);
    EXPECT_FALSE(told.paused);
    uint64_t before = snd_frames(player.music);
    EXPECT_TRUE(wait_for([&] { return snd_frames(player.music) > before; }));
}

} // namespace
