// The dial, 256 x 256: a ring of thirteen numbered segments, segment k centred k x 2pi/13
// clockwise from the top. Outside the ring (the hub and the corners) every texel is 0, which the
// rasterizer leaves transparent, so the background's buttons show through the hub.
#include "tools/makepics/makepics.h"

#include <cmath>

namespace {

// Radii in texels: the click ring (90..115 frame pixels) is the numbered band.
constexpr double C = 127.5, HUB = 86, BAND0 = 90, BAND1 = 116, RIM = 126.5;
constexpr double SEG = 2 * M_PI / 13;

} // namespace

Canvas draw_dial() {
    Canvas c(256, 256, rgb(0x080a18));
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            double d = std::hypot(x + 0.5 - C, y + 0.5 - C);
            c.mask[size_t(y) * 256 + x] = d >= HUB - 0.5 && d <= RIM;
        }
    fill_ring(c, C, C, HUB - 1, RIM + 1, rgb(0x1c2040));
    fill_ring(c, C, C, HUB - 1, HUB + 1.5, rgb(0x8a90c8));
    fill_ring(c, C, C, BAND1 + 1, RIM + 1, rgb(0x262b52));
    fill_ring(c, C, C, RIM - 1.5, RIM + 1, rgb(0x555b90));
    for (int k = 0; k < 13; k++) {
        double a = k * SEG;
        Rgb hue = hsv(float(k) / 13.0f, 0.55f, 0.98f);
        // The segment: a coloured wedge with a lighter outer half, gaps between segments.
        double gap = 0.012;
        fill_ring(c, C, C, BAND0, BAND1, hsv(float(k) / 13.0f, 0.6f, 0.42f), 1, a - SEG / 2 + gap,
                  a + SEG / 2 - gap);
        fill_ring(c, C, C, (BAND0 + BAND1) / 2, BAND1, hsv(float(k) / 13.0f, 0.55f, 0.52f), 1,
                  a - SEG / 2 + gap, a + SEG / 2 - gap);
        fill_ring(c, C, C, BAND1 - 1.5, BAND1, hue, 0.9f, a - SEG / 2 + gap, a + SEG / 2 - gap);
        // Its lamp on the rim.
        double lx = C + 121.5 * std::sin(a), ly = C - 121.5 * std::cos(a);
        glow(c, lx, ly, 6, hue, 0.7f);
        fill_ring(c, lx, ly, 0, 2.2, mix(hue, rgb(0xffffff), 0.6f));
        // A tick on the rim where this segment meets the next.
        double ta = a + SEG / 2;
        fill_ring(c, C, C, BAND1 + 1, RIM - 1, rgb(0x8a90c8), 0.8f, ta - 0.008, ta + 0.008);
        // The number, upright when its segment stands at the top.
        // 6 and 9 carry a dot so that turned upside down they are not taken for each other.
        std::string n = std::to_string(k + 1) + (k == 5 || k == 8 ? "." : "");
        double nr = (BAND0 + BAND1) / 2;
        double nx = C + nr * std::sin(a), ny = C - nr * std::cos(a);
        text_draw_turned(c, FACE_BOLD, 16, nx + 1, ny + 1, a, n, rgb(0x05060f));
        text_draw_turned(c, FACE_BOLD, 16, nx, ny, a, n, rgb(0xffffff));
    }
    return c;
}
