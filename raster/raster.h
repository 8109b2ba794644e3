// Triangle rasterizer: affine texture-mapped triangles, texel 0 transparent, into a 16-bit frame.
#pragma once

#include <cstdint>

// Signed 16.16 fixed point: value x 65536.
using fixed16_t = int32_t;
constexpr int FRACBITS = 16;

// A corner: screen column and row in pixels, texture column and row in texels (taken mod 256).
struct TriVertex {
    float x, y, u, v;
};

// Vertex registers, written before each tri_draw (which leaves them sorted by y).
extern TriVertex tri_vertex[3];

// Set-up registers, written once before any triangle.
constexpr int TRI_MAX_ROWS = 1024;
extern uint8_t *tri_rows[TRI_MAX_ROWS]; // address of each frame-buffer row
extern int32_t tri_height;              // rows at and below it are never drawn (<= 1024)
extern fixed16_t tri_clipright;         // columns at or right of it are never drawn
extern int32_t tri_pitch;               // bytes from one row to the next
extern void (*tri_spanfn)();            // the span routine tri_draw calls
extern const uint8_t *tri_texture;      // 256 x 256 texels, row-major
extern const uint16_t *tri_colors;      // frame pixel by texel value

// What tri_draw prepares and the span routine consumes and advances, row by row:
//
//   left x  --- left u, v at the left edge --->  u step, v step per pixel --->  right x
//     | left x slope, left u/v slope               (constant per part)            | right x slope
//     v                                                                           v
struct EdgeState {
    fixed16_t left_x;
    fixed16_t left_x_slope;
    fixed16_t right_x;
    fixed16_t right_x_slope;
    fixed16_t left_u;
    fixed16_t left_u_slope;
    fixed16_t u_step;
    fixed16_t left_v;
    fixed16_t left_v_slope;
    fixed16_t v_step;
    int32_t rows;         // rows the span routine is to draw
    uint8_t *row_address; // first byte of the current frame-buffer row
};
extern EdgeState tri_edge;

// Ceiling of a float given by its bit pattern, for row numbers: negatives, zero and denormals
// give 0, values of 2^31 and above (infinity and NaN included) 0x7FFFFFFF.
int32_t tri_ceil(uint32_t bits);
// Rounds to the nearest 16.16 value, ties to even; the result wraps modulo 2^32.
fixed16_t tri_tofixed(double value);
// Draws the triangle in tri_vertex.
void tri_draw();
// Draws tri_edge.rows rows of the current part; texel 0 leaves the pixel unchanged.
void tri_span();
