// Frame pacing and the frame count: the next tick of the display's refresh after each frame.
#include "video/pace.h"
#include "system/system.h"

#include <atomic>
#include <cstdio>

namespace {

// The program's start, near enough: this file's static initialisation, before main.
const v_clock::time_point started = v_clock::now();
std::atomic<v_clock::rep> first_after{0}; // the first frame's time after `started`

bool pacing = false;        // tick waits are made
bool display_paced = false; // presentation itself waits for the display
bool every = false;         // every pass presents (v_presentevery)
v_clock::duration period{};
// Written by the frame thread, read by whichever thread reports: the count and the times of the
// first and the latest frame shown, in clock ticks.
std::atomic<int64_t> frames{0}, drawn{0};
std::atomic<v_clock::rep> first{0}, last{0};
std::atomic<v_clock::rep> due{0}; // the tick after the last frame shown or kept
std::atomic<bool> reported{false};
std::atomic<bool> wanted{false}; // v_wantframe since the last v_takewant

} // namespace

void v_setpace(int32_t hz, bool display_waits) {
    if (hz <= 0) hz = V_DEFAULT_HZ;
    display_paced = display_waits;
    every = false;
    pacing = !display_waits && !s_option("nopace");
    period =
        std::chrono::duration_cast<v_clock::duration>(std::chrono::nanoseconds(1000000000) / hz);
    frames = 0;
    drawn = 0;
    due = 0;
    reported = false;
}

v_clock::time_point v_nextframe(v_clock::time_point now) {
    if (frames == 0) {
        first = now.time_since_epoch().count();
        first_after = (now - started).count();
    }
    last = now.time_since_epoch().count();
    frames++;
    drawn++;
    if (!pacing || period.count() <= 0) {
        due = now.time_since_epoch().count();
        return now;
    }
    // Ticks at first + k * period; a frame late by more than a period waits for the next tick
    // and the grid stays where it was.
    v_clock::time_point start{v_clock::duration(first.load())};
    const v_clock::time_point next = start + ((now - start) / period + 1) * period;
    due = next.time_since_epoch().count();
    return next;
}

void v_presentevery() {
    every = true;
}

bool v_keeping() {
    return !every && (pacing || display_paced) && period.count() > 0;
}

v_clock::time_point v_tickat(v_clock::time_point t) {
    if (frames == 0 || period.count() <= 0) return t;
    const v_clock::time_point start{v_clock::duration(first.load())};
    if (t <= start) return start;
    return start + ((t - start) + period - v_clock::duration(1)) / period * period;
}

void v_keepframe(v_clock::time_point t) {
    if (frames == 0 || period.count() <= 0) return;
    // The ticks after the last frame counted, up to and with t.
    const v_clock::time_point start{v_clock::duration(first.load())};
    const int64_t at = (t - start) / period;
    const int64_t counted = (v_clock::time_point(v_clock::duration(last.load())) - start) / period;
    if (at > counted) {
        frames += at - counted;
        last = (start + at * period).time_since_epoch().count();
    }
    due = (start + (at + 1) * period).time_since_epoch().count();
}

void v_wantframe() {
    wanted = true;
}

bool v_takewant() {
    return wanted.exchange(false);
}

v_clock::time_point v_due() {
    return v_clock::time_point(v_clock::duration(due.load()));
}

v_clock::duration v_period() {
    if (period.count() > 0) return period;
    return std::chrono::duration_cast<v_clock::duration>(std::chrono::nanoseconds(1000000000) /
                                                         V_DEFAULT_HZ);
}

int32_t v_pacehz() {
    if (!pacing || period.count() <= 0) return 0;
    return int32_t((std::chrono::nanoseconds(1000000000) + period / 2) / period);
}

void v_reportframes() {
    if (!s_option("v") || frames == 0 || reported.exchange(true)) return;
    const int64_t n = frames;
    const double seconds = std::chrono::duration<double>(v_clock::duration(last - first)).count();
    const double rate = seconds > 0 ? double(n - 1) / seconds : 0.0;
    char pace[48];
    if (int32_t hz = v_pacehz())
        std::snprintf(pace, sizeof pace, "paced at %d Hz", hz);
    else
        std::snprintf(pace, sizeof pace, "%s",
                      display_paced ? "paced by the display" : "not paced");
    std::fprintf(stderr, "video: %lld frames in %.2f s, %.1f per second, %s\n",
                 static_cast<long long>(n), seconds, rate, pace);
    std::fprintf(stderr, "video: %lld of them drawn, the rest kept on screen unchanged\n",
                 static_cast<long long>(drawn.load()));
    const double after =
        std::chrono::duration<double, std::milli>(v_clock::duration(first_after.load())).count();
    std::fprintf(stderr, "video: the first frame shown %.0f ms after the program started\n", after);
    std::fflush(stderr);
}
