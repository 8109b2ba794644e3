// Frame pacing: presentation shows no more frames than the display does. After each frame the
// frame thread waits for the next tick of the display's refresh, on a grid that starts with the
// first frame; "-nopace" turns the wait off (for measurements). Frames are counted for "-v".
#pragma once

#include <chrono>
#include <cstdint>

using v_clock = std::chrono::steady_clock;

// Refresh rate assumed when the display does not say.
constexpr int32_t V_DEFAULT_HZ = 60;

// The display's refresh rate in hertz (0 or less: unknown, V_DEFAULT_HZ) and whether presentation
// already waits for it (a flip that waits for the display): then no tick wait is added. Reads
// "-nopace". Called by the back-end once the window exists, before the frame thread starts.
void v_setpace(int32_t hz, bool display_waits);

// Frame thread, after a frame was shown: counts it and answers until when to wait before the
// next pass, the next tick after `now`; `now` itself when pacing is off or the display waits.
v_clock::time_point v_nextframe(v_clock::time_point now);

// The display's refresh period (of V_DEFAULT_HZ when unknown), whether frames are paced or not: a
// presentation that has to drop a frame waits this long before the next try.
v_clock::duration v_period();

// The refresh rate in force (V_DEFAULT_HZ for an unknown one), 0 when pacing is off.
int32_t v_pacehz();

// "-v": one line on standard error with the frames shown, the time between the first and the
// last, and their rate; once per run, nothing before the first frame.
void v_reportframes();
