// The sound tests' stand-ins for the rest of the program, and their helpers.
#include "tests/sound/support.h"

#include "player/player.h"
#include "system/system.h"
#include "tests/support/process.h"

#include <libopenmpt/libopenmpt.hpp>

#include <chrono>
#include <cstdlib>
#include <thread>

uint32_t fake_time;
uint32_t s_time() {
    return fake_time;
}

// Atomic, so a wake from another thread can be counted while a test reads the total.
std::atomic<int32_t> frame_wakes{0};
void s_frame_wake() {
    frame_wakes++;
}

ToldRecord told;
void s_now_playing(const SNowPlaying &now) {
    // A new report replaces the previous one; only the count grows, so a test can tell a repeated
    // report from none.
    told.track = now.track;
    told.paused = now.paused;
    told.played_ms = now.played_ms;
    told.seconds = now.seconds;
    told.count++;
}

std::vector<int16_t> reference_render(const std::vector<uint8_t> &module, size_t max_frames) {
    // With "stop", the read below returns 0 once the module has ended, which ends the loop.
    openmpt::module mod(module.data(), module.size(), std::clog, {{"play.at_end", "stop"}});
    mod.set_repeat_count(0);
    mod.ctl_set_integer("dither", 0);
    std::vector<int16_t> pcm;
    int16_t buffer[2 * 1024];
    size_t got;
    while (pcm.size() / 2 < max_frames && (got = mod.read_interleaved_stereo(44100, 1024, buffer)))
        pcm.insert(pcm.end(), buffer, buffer + 2 * got);
    // Whole blocks can overshoot the limit: for 1,500 frames the loop reads 2,048, cut here to
    // 3,000 samples.
    if (pcm.size() / 2 > max_frames) pcm.resize(2 * max_frames);
    return pcm;
}

void set_env(const char *name, const char *value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

std::vector<int16_t> trim_silence(const std::vector<int16_t> &pcm) {
    size_t first = 0, last = pcm.size();
    while (first < last && pcm[first] == 0) first++;
    while (last > first && pcm[last - 1] == 0) last--;
    // Keep whole frames.
    first &= ~size_t(1);
    // Rounds up to a frame's end, as the start was rounded down: 0 0 0 7 5 0 gives first 3 to 2
    // and last 5 to 6, so 0 7 5 0 is kept.
    last += last & 1;
    return std::vector<int16_t>(pcm.begin() + first, pcm.begin() + last);
}

std::string disktool(const std::vector<std::string> &args, int *status) {
    std::vector<std::string> command = {DISKTOOL};
    command.insert(command.end(), args.begin(), args.end());
    ProcessOptions options;
    options.merge_output = true;
    ProcessResult r = run_process(command, options);
    *status = r.code;
    // A program that did not start wrote nothing, so the reason from err stands in for its output.
    return r.out + (r.started ? "" : r.err);
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
