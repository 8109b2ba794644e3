// The span routine: walks the rows of one triangle part with integer arithmetic only, sampling
// the texture with wrapping coordinates and skipping texel 0.
#include "raster/raster.h"

#include <algorithm>

void tri_span() {
    EdgeState &e = tri_edge;
    // The 16.16 values advance with 32-bit wrapping additions.
    uint32_t left_x = static_cast<uint32_t>(e.left_x);
    uint32_t right_x = static_cast<uint32_t>(e.right_x);
    uint32_t left_u = static_cast<uint32_t>(e.left_u);
    uint32_t left_v = static_cast<uint32_t>(e.left_v);
    const uint32_t left_x_slope = static_cast<uint32_t>(e.left_x_slope);
    const uint32_t right_x_slope = static_cast<uint32_t>(e.right_x_slope);
    const uint32_t left_u_slope = static_cast<uint32_t>(e.left_u_slope);
    const uint32_t left_v_slope = static_cast<uint32_t>(e.left_v_slope);
    const uint32_t u_step = static_cast<uint32_t>(e.u_step);
    const uint32_t v_step = static_cast<uint32_t>(e.v_step);
    const int64_t clipright = tri_clipright;
    const uint8_t *const texture = tri_texture;
    const uint16_t *const colors = tri_colors;
    uint8_t *row = e.row_address;

    for (int32_t rows = e.rows; rows > 0; --rows) {
        // Columns: left edge inclusive, right edge exclusive, clipped to [0, clipright). The
        // arithmetic is 64-bit so that no edge position can wrap into a negative column.
        int64_t lx = static_cast<int32_t>(left_x);
        int64_t first, skip;
        if (lx < 0) {
            first = 0;
            skip = -lx;
        } else {
            first = (lx + 0xFFFF) >> FRACBITS;
            skip = (-lx) & 0xFFFF;
        }
        int64_t rx = std::min<int64_t>(static_cast<int32_t>(right_x), clipright);
        int64_t count = ((rx + 0xFFFF) >> FRACBITS) - first;
        if (count > 0) {
            // Texture coordinates at the first column: bits 16..47 of the exact 64-bit product.
            uint32_t u = left_u + static_cast<uint32_t>(
                                      (static_cast<int64_t>(static_cast<int32_t>(u_step)) * skip) >>
                                      FRACBITS);
            uint32_t v = left_v + static_cast<uint32_t>(
                                      (static_cast<int64_t>(static_cast<int32_t>(v_step)) * skip) >>
                                      FRACBITS);
            uint16_t *dst = reinterpret_cast<uint16_t *>(row) + first;
            // Four pixels per round; integer parts mod 256: texel (v, u) at v * 256 + u.
            for (; count >= 4; count -= 4, dst += 4) {
                uint32_t t0 = texture[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];
                uint32_t u1 = u + u_step, v1 = v + v_step;
                uint32_t t1 = texture[((v1 >> 8) & 0xFF00) | ((u1 >> 16) & 0xFF)];
                uint32_t u2 = u1 + u_step, v2 = v1 + v_step;
                uint32_t t2 = texture[((v2 >> 8) & 0xFF00) | ((u2 >> 16) & 0xFF)];
                uint32_t u3 = u2 + u_step, v3 = v2 + v_step;
                uint32_t t3 = texture[((v3 >> 8) & 0xFF00) | ((u3 >> 16) & 0xFF)];
                u = u3 + u_step;
                v = v3 + v_step;
                if (t0) dst[0] = colors[t0];
                if (t1) dst[1] = colors[t1];
                if (t2) dst[2] = colors[t2];
                if (t3) dst[3] = colors[t3];
            }
            for (; count > 0; count--, dst++) {
                uint32_t t0 = texture[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];
                u += u_step;
                v += v_step;
                if (t0) dst[0] = colors[t0];
            }
        }
        row += tri_pitch;
        left_x += left_x_slope;
        right_x += right_x_slope;
        left_u += left_u_slope;
        left_v += left_v_slope;
    }

    e.left_x = static_cast<fixed16_t>(left_x);
    e.right_x = static_cast<fixed16_t>(right_x);
    e.left_u = static_cast<fixed16_t>(left_u);
    e.left_v = static_cast<fixed16_t>(left_v);
    e.row_address = row;
    e.rows = 0;
}
