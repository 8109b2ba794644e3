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

// Back-end, after v_setpace: every pass presents a frame, changed or not (the web page, whose
// presentation is where the browser gets its turn).
void v_presentevery();

// Whether the frame loop may leave the frame on screen while nothing it shows changes: frames are
// paced (by ticks or by the display), not run flat out for a measurement with "-nopace", and the
// back-end does not present every pass.
bool v_keeping();

// Frame thread, keeping the frame on screen: the tick at or after `t` on the grid of frames
// (`t` itself before the first frame).
v_clock::time_point v_tickat(v_clock::time_point t);

// Frame thread, at tick `t` (from v_tickat) with the frame on screen kept: counts the ticks it
// stayed there since the last frame shown or kept, as frames shown, so "-v" tells the display's
// rate while the disk draws only what changes. A frame handed over now is shown at the next tick.
void v_keepframe(v_clock::time_point t);

// Any thread: the output's contents may be spoilt (an expose, a move, a new surface, a frame that
// could not be shown): the frame loop presents its next pass even when nothing it shows has
// changed. The caller wakes the frame thread (s_frame_wake) when it is another thread.
void v_wantframe();

// Frame thread: true once after v_wantframe.
bool v_takewant();

// When the next frame may be shown: the tick after the last one shown or kept.
v_clock::time_point v_due();

// The display's refresh period (of V_DEFAULT_HZ when unknown), whether frames are paced or not: a
// presentation that has to drop a frame waits this long before the next try.
v_clock::duration v_period();

// The refresh rate in force (V_DEFAULT_HZ for an unknown one), 0 when pacing is off.
int32_t v_pacehz();

// "-v": one line on standard error with the frames shown (kept ones too), the time between the
// first and the last, and their rate, then how many of them were drawn and how long after the
// program's start the first one was shown; once per run, nothing before the first frame.
void v_reportframes();
