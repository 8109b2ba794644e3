// Where the frame lands in an output of any size, and where a click on that output lands in the
// frame. Shared by every back-end: presentation draws into the rectangle, input maps through it.
#pragma once

#include <cstdint>

// A rectangle of output pixels: top-left corner and size.
struct VideoRect {
    int32_t x, y, w, h;
};

// The frame's place in an output of out_w x out_h: the largest uniform scale that fits, centred.
// A whole-number scale is taken instead when it reaches at least 90% of the fitting scale (on a
// wide output: 90% of its height), so pixels stay square and sharp. Empty (w = h = 0) when either
// size is not positive.
VideoRect v_fitrect(int32_t out_w, int32_t out_h, int32_t frame_w, int32_t frame_h);

// The frame pixel under output pixel (out_x, out_y) when the frame is shown in `rect`; false
// (and nothing written) for a point outside it.
bool v_mapclick(const VideoRect &rect, int32_t frame_w, int32_t frame_h, int32_t out_x,
                int32_t out_y, int32_t *frame_x, int32_t *frame_y);

// The parts of an out_w x out_h output that `rect` leaves uncovered, as up to four rectangles
// (above, below, left, right) painted black around the frame; returns how many.
int32_t v_borders(int32_t out_w, int32_t out_h, const VideoRect &rect, VideoRect borders[4]);

// A press at (out_x, out_y) of an output of out_w x out_h that shows the video layer's frame:
// the frame pixel under it, or false when it falls on the border around the frame.
bool v_clickpoint(int32_t out_w, int32_t out_h, int32_t out_x, int32_t out_y, int32_t *frame_x,
                  int32_t *frame_y);

// The fitting scale of `rect` for a frame frame_w wide, in hundredths (288 for 2.88 times).
int32_t v_scale100(const VideoRect &rect, int32_t frame_w);

// The window's scale asked for by "-zoom N" (or "/zoom N"): N from 1 to V_MAXZOOM; 1 without the
// option or without a number after it, V_MAXZOOM for a larger number.
constexpr int32_t V_MAXZOOM = 8;
int32_t v_zoomoption();
// The zoom for a window in an area of avail_w x avail_h: v_zoomoption, made smaller while the
// video layer's frame at that zoom would not fit; at least 1.
int32_t v_windowzoom(int32_t avail_w, int32_t avail_h);
