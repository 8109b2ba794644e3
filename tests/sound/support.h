// Helpers shared by the sound tests: a clock the tests set, libopenmpt's own render, and
// waiting for the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The value s_time() returns.
extern uint32_t fake_time;
// Calls of s_frame_wake (the music's end and each new order wake the frame loop).
extern std::atomic<int32_t> frame_wakes;

// What the player told the desktop last (s_now_playing's stand-in), and how often.
struct ToldRecord {
    int32_t track = 0;
    bool paused = false;
    uint32_t played_ms = 0;
    double seconds = 0;
    int count = 0;
};
extern ToldRecord told;

// libopenmpt alone: the module played once, 44,100 Hz stereo 16-bit, no dither, at most
// `max_frames` frames.
std::vector<int16_t> reference_render(const std::vector<uint8_t> &module,
                                      size_t max_frames = SIZE_MAX);

// Waits (up to `seconds`) until `done` returns true; returns its last result.
template <typename Fn> bool wait_for(Fn &&done, double seconds = 20.0);

// Sets or clears an environment variable.
void set_env(const char *name, const char *value);

// The samples from the first non-zero one to the last non-zero one.
std::vector<int16_t> trim_silence(const std::vector<int16_t> &pcm);

void sleep_ms(int ms);

// Runs disktool with `args` and returns what it wrote (standard output and error, in the order
// written); `status` gets its exit code, -1 when it did not exit.
std::string disktool(const std::vector<std::string> &args, int *status);

template <typename Fn> bool wait_for(Fn &&done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 1000); i++) {
        if (done()) return true;
        sleep_ms(1);
    }
    return done();
}
