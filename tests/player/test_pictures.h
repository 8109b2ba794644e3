// Pictures made for the composition tests: a background, a dial with thirteen numbered segments
// and transparent corners, a digit font, song, hidden and greetings pictures, colour tables.
#pragma once

#include <cstdint>

// Draws a seven-segment digit w x h with strokes t thick into an 8-bit picture.
void draw_digit(uint8_t *pic, int stride, int x0, int y0, int w, int h, int t, int digit,
                uint8_t index);

// Allocates the pictures and tables once and points the player's asset variables at them.
void make_test_pictures();

// The segment colour index of segment k in the dial picture.
uint8_t dial_segment_index(int k);
