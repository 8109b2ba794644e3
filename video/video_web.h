// Web back-end of the video layer: the canvas the frame is put on.
#pragma once

#include <cstdint>

// The converted frame, width x height pixels of 4 bytes in the canvas's order.
extern uint8_t *v_canvas_pixels;
// Sizes the page's canvas (#screen) to the frame.
void v_canvas_init(int32_t width, int32_t height);
