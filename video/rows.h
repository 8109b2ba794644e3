// Changed rows: which rows of a frame differ from the frame shown last, so a presentation path
// sends the display only those. Most frames differ from the one before in a few rows or none
// (the clock changes once a second, the dial with the music's order). Shared by the back-ends'
// surface paths; the frame thread calls it under the video lock.
#pragma once

#include <cstdint>

constexpr int32_t V_FULL_EVERY = 60; // frames presented between two whole frames sent
constexpr int32_t V_MAX_RUNS = 16;   // runs of changed rows reported at most

// Rows [y, y + h) of the frame.
struct VideoRun {
    int32_t y, h;
};

// The runs of rows in which `buffer` (video.height rows of video.pitch bytes) differs from the
// frame given last, top to bottom, at most V_MAX_RUNS: when there are more, the last one reaches
// down to the last changed row. The whole frame is one run, and *full is set, when `whole` (the
// output's contents may be spoilt: a new surface or place, an expose), on the first call, after
// v_forgetrows, and every V_FULL_EVERY calls. The frame is remembered as shown. Returns the count.
int32_t v_changedrows(const uint8_t *buffer, bool whole, VideoRun *runs, bool *full);

// Forgets the frame shown last and frees its copy: the next call reports the whole frame.
void v_forgetrows();
