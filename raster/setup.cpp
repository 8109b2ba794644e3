// Triangle set-up: sorts the corners, works out edge and texture gradients, clips at the top and
// bottom and hands each part of the triangle to the span routine.
#include "raster/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

TriVertex tri_vertex[3];
uint8_t *tri_rows[TRI_MAX_ROWS];
int32_t tri_height;
fixed16_t tri_clipright;
int32_t tri_pitch;
void (*tri_spanfn)() = tri_span;
const uint8_t *tri_texture;
const uint16_t *tri_colors;
EdgeState tri_edge;

int32_t tri_ceil(uint32_t bits) {
    uint32_t e = (bits >> 23) & 0xFF;
    if ((bits & 0x80000000u) || e == 0) return 0;
    if (e < 127) return 1;
    uint32_t mantissa = (bits & 0x7FFFFF) | 0x800000;
    if (e <= 150) {
        uint32_t shift = 150 - e;
        uint32_t whole = mantissa >> shift;
        return static_cast<int32_t>(whole + ((mantissa & ((1u << shift) - 1)) != 0));
    }
    if (e <= 157) return static_cast<int32_t>(mantissa << (e - 150));
    return 0x7FFFFFFF;
}

fixed16_t tri_tofixed(double value) {
    // value x 65536 is exact; llrint rounds in the default environment (nearest, ties to even)
    // to 64 bits, which are then cut to 32: values beyond +-32768 wrap on every platform (lrint
    // would saturate where long has 32 bits). Out-of-range and non-finite values only occur for
    // degenerate triangles, whose rows are empty or clipped; any 32-bit result is acceptable there.
    return static_cast<fixed16_t>(static_cast<uint32_t>(std::llrint(value * 65536.0)));
}

namespace {

int32_t row_of(float y) {
    uint32_t bits; // the float's bits (memcpy, not std::bit_cast: the web's libc++ lacks it)
    std::memcpy(&bits, &y, sizeof bits);
    return tri_ceil(bits);
}

// Draws `rows` rows from `start` unless they reach the clip bound, in which case only the rows
// down to and including tri_height - 1.
void draw_part(int32_t start, int32_t end, int32_t height) {
    int32_t rows = end >= height ? height - start : end - start;
    if (rows <= 0) return;
    tri_edge.rows = rows;
    tri_spanfn();
}

} // namespace

void tri_draw() {
    TriVertex *t = tri_vertex;
    if (t[1].y - t[0].y < 0) std::swap(t[0], t[1]);
    if (t[2].y - t[1].y < 0) {
        std::swap(t[1], t[2]);
        if (t[1].y - t[0].y < 0) std::swap(t[0], t[1]);
    }
    // tri_rows bounds the rows that can ever be addressed.
    int32_t height = std::min(tri_height, TRI_MAX_ROWS);
    EdgeState &e = tri_edge;

    if (t[0].y == t[1].y) {
        // Flat top: vertex 0 is the top-left corner, vertex 1 the top-right.
        if (t[1].x - t[0].x < 0) std::swap(t[0], t[1]);
        const double x0 = t[0].x, y0 = t[0].y, u0 = t[0].u, v0 = t[0].v;
        const double x1 = t[1].x, u1 = t[1].u, v1 = t[1].v;
        const double x2 = t[2].x, y2 = t[2].y, u2 = t[2].u, v2 = t[2].v;
        int32_t first = row_of(t[0].y);
        if (first >= height) return;
        e.row_address = tri_rows[first];
        double slope02 = (x2 - x0) / (y2 - y0);
        double slope12 = (x2 - x1) / (y2 - y0);
        int32_t last = std::max(row_of(t[2].y), first);
        double prestep = first - y0;
        double du = (u2 - u0) / (y2 - y0), dv = (v2 - v0) / (y2 - y0);
        e.left_x = tri_tofixed(x0 + slope02 * prestep);
        e.left_x_slope = tri_tofixed(slope02);
        e.right_x = tri_tofixed(x1 + slope12 * prestep);
        e.right_x_slope = tri_tofixed(slope12);
        e.u_step = tri_tofixed((u1 - u0) / (x1 - x0));
        e.left_u_slope = tri_tofixed(du);
        e.left_u = tri_tofixed(u0 + du * prestep);
        e.v_step = tri_tofixed((v1 - v0) / (x1 - x0));
        e.left_v_slope = tri_tofixed(dv);
        e.left_v = tri_tofixed(v0 + dv * prestep);
        draw_part(first, last, height);
        return;
    }

    const double x0 = t[0].x, y0 = t[0].y, u0 = t[0].u, v0 = t[0].v;
    const double x1 = t[1].x, y1 = t[1].y, u1 = t[1].u, v1 = t[1].v;
    const double x2 = t[2].x, y2 = t[2].y, u2 = t[2].u, v2 = t[2].v;
    int32_t first = row_of(t[0].y);
    if (first >= height) return;
    double slope01 = (x1 - x0) / (y1 - y0);
    // Never above the first row, so the row address always matches the part's start row.
    int32_t middle = std::max(row_of(t[1].y), first);
    double slope02 = (x2 - x0) / (y2 - y0);
    e.row_address = tri_rows[first];
    double prestep = first - y0;
    double du01 = (u1 - u0) / (y1 - y0), du02 = (u2 - u0) / (y2 - y0);
    double dv01 = (v1 - v0) / (y1 - y0), dv02 = (v2 - v0) / (y2 - y0);
    e.u_step = tri_tofixed((du01 - du02) / (slope01 - slope02));
    e.v_step = tri_tofixed((dv01 - dv02) / (slope01 - slope02));

    bool middle_left = slope01 - slope02 < 0;
    double left_slope = middle_left ? slope01 : slope02;
    double right_slope = middle_left ? slope02 : slope01;
    double left_du = middle_left ? du01 : du02, left_dv = middle_left ? dv01 : dv02;
    e.left_x = tri_tofixed(x0 + left_slope * prestep);
    e.left_x_slope = tri_tofixed(left_slope);
    e.left_u = tri_tofixed(u0 + left_du * prestep);
    e.left_u_slope = tri_tofixed(left_du);
    e.left_v = tri_tofixed(v0 + left_dv * prestep);
    e.left_v_slope = tri_tofixed(left_dv);
    e.right_x = tri_tofixed(x0 + right_slope * prestep);
    e.right_x_slope = tri_tofixed(right_slope);

    draw_part(first, middle, height);
    if (middle >= height) return;

    // Lower part: the edge that ends at vertex 1 is replaced; the other edge, the steps and the
    // row address go on from where the upper part left them.
    int32_t last = std::max(row_of(t[2].y), middle);
    double slope12 = (x2 - x1) / (y2 - y1);
    double prestep1 = middle - y1;
    if (middle_left) {
        double du12 = (u2 - u1) / (y2 - y1), dv12 = (v2 - v1) / (y2 - y1);
        e.left_x = tri_tofixed(x1 + slope12 * prestep1);
        e.left_x_slope = tri_tofixed(slope12);
        e.left_u = tri_tofixed(u1 + du12 * prestep1);
        e.left_u_slope = tri_tofixed(du12);
        e.left_v = tri_tofixed(v1 + dv12 * prestep1);
        e.left_v_slope = tri_tofixed(dv12);
    } else {
        e.right_x = tri_tofixed(x1 + slope12 * prestep1);
        e.right_x_slope = tri_tofixed(slope12);
    }
    draw_part(middle, last, height);
}
