// Drawing primitives over a float RGB canvas, antialiased by 4 x 4 supersampling.
#include "tools/makepics/makepics.h"

#include <algorithm>
#include <cmath>

// For example 0xff8000 gives 1, 0.502 and 0.
Rgb rgb(uint32_t hex) {
    return {float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f,
            float(hex & 255) / 255.0f};
}

// T is not clamped here: 0 gives A, 1 gives B, and values outside that range overshoot.
// Canvas::blend limits it before calling.
Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// H wraps to one turn, so -0.25 counts as 0.75. That becomes 4.5: sector 4 with f = 0.5, which at
// full s and v gives (0.5, 0, 1). The % 6 catches a tiny negative h whose wrapped value rounds up
// to a full turn; it lands in sector 0 as red.
Rgb hsv(float h, float s, float v) {
    h = (h - std::floor(h)) * 6.0f;
    int i = int(h) % 6;
    float f = h - float(int(h));
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

Canvas::Canvas(int width, int height, Rgb fill)
    : w(width), h(height), px(size_t(width) * height, fill), mask(size_t(width) * height, 0) {}

// Pixels off the canvas are skipped, so shapes may hang over its edges. The mask is left alone;
// code that needs it must set it itself.
void Canvas::blend(int x, int y, Rgb c, float alpha) {
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0) return;
    Rgb &p = at(x, y);
    p = mix(p, c, std::min(alpha, 1.0f));
}

// The box is rounded outwards to whole pixels and clipped to the canvas. PAINT is asked once per
// pixel, at its centre, even if only a corner is covered. With 10 of 16 samples inside and alpha
// 1, the pixel takes 0.625 of the colour.
void fill(Canvas &c, double x0, double y0, double x1, double y1, InsideFn inside, PaintFn paint,
          const void *shape, float alpha) {
    int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    int ix1 = std::min(c.w, int(std::ceil(x1))), iy1 = std::min(c.h, int(std::ceil(y1)));
    for (int y = iy0; y < iy1; y++)
        for (int x = ix0; x < ix1; x++) {
            int hits = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++)
                    hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4, shape);
            if (hits) c.blend(x, y, paint(x + 0.5, y + 0.5, shape), alpha * float(hits) / 16.0f);
        }
}

namespace {

// Flat, Ring and Tri travel through fill as a const void *, so each must be paired with the inside
// and paint functions that cast back to the same type.
struct Flat {
    Rgb colour;
    double x0, y0, x1, y1, r;
};

Rgb paint_flat(double, double, const void *s) {
    return static_cast<const Flat *>(s)->colour;
}

bool inside_round_rect(double x, double y, const void *s) {
    const Flat &f = *static_cast<const Flat *>(s);
    if (x < f.x0 || x > f.x1 || y < f.y0 || y > f.y1) return false;
    // The nearest point of the rectangle shrunk by r; the sample is inside if it lies within r of
    // it. In a box from 0 to 10 with r = 3, (1, 1) is measured from (3, 3): 8 <= 9, inside; (0.5,
    // 0.5) gives 12.5, outside. With r = 0 the distance is 0 and corners are square. R must not
    // exceed half of either side, or the clamp's limits would cross.
    double cx = std::clamp(x, f.x0 + f.r, f.x1 - f.r), cy = std::clamp(y, f.y0 + f.r, f.y1 - f.r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= f.r * f.r;
}

struct Ring {
    Rgb colour;
    double cx, cy, r0, r1, a0, a1;
};

bool inside_ring(double x, double y, const void *s) {
    const Ring &r = *static_cast<const Ring *>(s);
    double dx = x - r.cx, dy = y - r.cy, d2 = dx * dx + dy * dy;
    if (d2 < r.r0 * r.r0 || d2 > r.r1 * r.r1) return false;
    if (r.a0 == r.a1) return true;
    // Angle clockwise from straight up, 0..2pi, then tested against a0..a1 (may wrap).
    double a = std::atan2(dx, -dy);
    if (a < 0) a += 2 * M_PI;
    // Both angles are brought to 0..2pi and REL is how far the sample lies clockwise past the
    // start. For a0 = -0.5 and a1 = 0.5, a sample at 0.2 has lo = 5.78 and rel = 0.7, within the
    // span of 1. An a1 below a0 gives a negative span and draws nothing.
    double lo = std::fmod(r.a0 + 4 * M_PI, 2 * M_PI), span = r.a1 - r.a0;
    double rel = std::fmod(a - lo + 4 * M_PI, 2 * M_PI);
    return rel <= span;
}

Rgb paint_ring(double, double, const void *s) {
    return static_cast<const Ring *>(s)->colour;
}

struct Tri {
    Rgb colour;
    double x[3], y[3];
};

bool inside_tri(double x, double y, const void *s) {
    const Tri &t = *static_cast<const Tri *>(s);
    double d[3];
    for (int i = 0; i < 3; i++) {
        int j = (i + 1) % 3;
        // The sign tells on which side of edge i the point lies. Three equal signs mean inside,
        // whichever way round the corners are given; a zero, on an edge, counts too.
        d[i] = (t.x[j] - t.x[i]) * (y - t.y[i]) - (t.y[j] - t.y[i]) * (x - t.x[i]);
    }
    return (d[0] >= 0 && d[1] >= 0 && d[2] >= 0) || (d[0] <= 0 && d[1] <= 0 && d[2] <= 0);
}

Rgb paint_tri(double, double, const void *s) {
    return static_cast<const Tri *>(s)->colour;
}

} // namespace

void fill_rect(Canvas &c, double x0, double y0, double x1, double y1, Rgb colour, float alpha) {
    fill_round_rect(c, x0, y0, x1, y1, 0, colour, alpha);
}

void fill_round_rect(Canvas &c, double x0, double y0, double x1, double y1, double radius,
                     Rgb colour, float alpha) {
    Flat f{colour, x0, y0, x1, y1, radius};
    fill(c, x0, y0, x1, y1, inside_round_rect, paint_flat, &f, alpha);
}

void fill_ring(Canvas &c, double cx, double cy, double r0, double r1, Rgb colour, float alpha,
               double a0, double a1) {
    Ring r{colour, cx, cy, r0, r1, a0, a1};
    fill(c, cx - r1, cy - r1, cx + r1 + 1, cy + r1 + 1, inside_ring, paint_ring, &r, alpha);
}

void fill_triangle(Canvas &c, double x0, double y0, double x1, double y1, double x2, double y2,
                   Rgb colour, float alpha) {
    Tri t{colour, {x0, x1, x2}, {y0, y1, y2}};
    fill(c, std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}) + 1,
         std::max({y0, y1, y2}) + 1, inside_tri, paint_tri, &t, alpha);
}

// Takes one sample per pixel, and the light falls with the square of the distance left: halfway
// out, a quarter of ALPHA remains.
void glow(Canvas &c, double cx, double cy, double radius, Rgb colour, float alpha) {
    int x0 = std::max(0, int(cx - radius)), x1 = std::min(c.w - 1, int(cx + radius) + 1);
    int y0 = std::max(0, int(cy - radius)), y1 = std::min(c.h - 1, int(cy + radius) + 1);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            if (d < 1) c.blend(x, y, colour, alpha * float((1 - d) * (1 - d)));
        }
}

// Three layers, each covering most of the one before: the dark one stays visible along the right
// and bottom, the light one along the left and top. The order therefore matters.
void bevel_box(Canvas &c, double x0, double y0, double x1, double y1, double radius, Rgb face) {
    Rgb light = mix(face, rgb(0xffffff), 0.45f), dark = mix(face, rgb(0x000000), 0.6f);
    fill_round_rect(c, x0, y0, x1, y1, radius, dark);
    fill_round_rect(c, x0, y0, x1 - 1, y1 - 1, radius, light);
    fill_round_rect(c, x0 + 1, y0 + 1, x1 - 1, y1 - 1, std::max(0.0, radius - 1), face);
}

// The state wraps modulo 2^32. The low 8 bits are dropped because they repeat with short periods
// in this kind of generator, which leaves 24 bits.
uint32_t Random::next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

double Random::unit() {
    // The largest value is 16777215 / 16777216, so 1 is not reached.
    return double(next()) / double(1u << 24);
}
