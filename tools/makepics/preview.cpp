// A frame composed the way the program composes it: background, the dial turned by an angle
// (texel 0 transparent), the panel picture and the clock showing 1:23.
#include "tools/makepics/makepics.h"

#include <cmath>
#include <cstdio>

// Paints an RGB buffer in layers, background, dial, panel and clock, where a later layer
// overwrites what lies under it, and returns it as a complete binary PPM image. The font and the
// panel are both looked up in panel_pal, so both must have been quantized to that one palette. A
// positive angle turns the dial clockwise.
std::vector<uint8_t> preview_frame(const Picture &bg, const Palette &bg_pal, const Picture &dial,
                                   const Palette &dial_pal, const Picture &panel,
                                   const Picture &font, const Palette &panel_pal, double angle) {
    const int W = 350, H = 250;
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    auto put = [&](int x, int y, const uint8_t *c) {
        for (int k = 0; k < 3; k++) rgb[(size_t(y) * W + x) * 3 + k] = c[k];
    };
    double cs = std::cos(angle), sn = std::sin(angle);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            put(x, y, bg_pal.rgb[bg.index[size_t(y) * W + x]]);
            // Back from the frame into the unturned square, then to texels.
            double dx = x + 0.5 - 40, dy = y + 0.5 - 180;
            // Turning the frame pixel back, rather than the texels forward, gives every pixel one
            // lookup and leaves no holes. The factor 255/256 takes the centre, 0, to 127.5, the
            // centre draw_dial draws around.
            double px = dx * cs + dy * sn, py = -dx * sn + dy * cs;
            int u = int(std::floor((px + 128) * 255 / 256)),
                v = int(std::floor((py + 128) * 255 / 256));
            if (u < 0 || v < 0 || u > 255 || v > 255) continue;
            uint8_t t = dial.index[size_t(v) * 256 + u];
            if (t) put(x, y, dial_pal.rgb[t]);
        }
    for (int y = 0; y < 230; y++)
        for (int x = 0; x < 160; x++)
            put(178 + x, 10 + y, panel_pal.rgb[panel.index[size_t(y) * 160 + x]]);
    const char *text = "1:23";
    int pen = 334 - 6 * 4;
    for (const char *p = text; *p; p++) {
        // Digits sit in cells of 6 columns, so 2 starts at column 12 and the colon at 60.
        int from = *p == ':' ? 60 : (*p - '0') * 6, width = *p == ':' ? 3 : 6;
        for (int r = 0; r < 9; r++)
            for (int k = 0; k < width; k++)
                put(pen + k, 19 + r, panel_pal.rgb[font.index[size_t(r) * 63 + from + k]]);
        pen += width;
    }
    char head[32];
    int n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", W, H);
    rgb.insert(rgb.begin(), head, head + n);
    return rgb;
}
