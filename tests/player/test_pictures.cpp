// Test pictures: flat colours and seven-segment numbers, so the golden frames stay small and
// easy to read.
#include "tests/player/test_pictures.h"

#include "player/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

uint16_t rgb565(int r, int g, int b) {
    return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

// A table of 256 5-6-5 values on a 512-byte boundary: a few fixed colours, then a hue ramp
// whose brightness depends on `shade`.
uint16_t *make_table(int shade) {
    auto *t = static_cast<uint16_t *>(std::aligned_alloc(512, 512));
    const int fixed[][3] = {{0, 0, 0},      {255, 255, 255}, {40, 40, 48},   {220, 40, 40},
                            {40, 200, 60},  {50, 80, 230},   {240, 220, 40}, {40, 220, 220},
                            {220, 60, 220}, {250, 140, 30}};
    for (int i = 0; i < 256; i++) {
        if (i < 10) {
            t[i] = rgb565(fixed[i][0], fixed[i][1], fixed[i][2]);
            continue;
        }
        double h = (i - 10) / 246.0 * 6.0;
        int sector = static_cast<int>(h) % 6;
        int rise = static_cast<int>((h - std::floor(h)) * shade);
        int fall = shade - rise;
        int rgb[6][3] = {{shade, rise, 0}, {fall, shade, 0}, {0, shade, rise},
                         {0, fall, shade}, {rise, 0, shade}, {shade, 0, fall}};
        t[i] = rgb565(rgb[sector][0], rgb[sector][1], rgb[sector][2]);
    }
    return t;
}

uint8_t *make_pic(int w, int h, uint8_t fill, int align = 4) {
    size_t alignment = size_t{1} << align,
           size = (size_t(w) * h + alignment - 1) & ~(alignment - 1);
    auto *p = static_cast<uint8_t *>(std::aligned_alloc(alignment, size));
    std::memset(p, fill, size_t(w) * h);
    return p;
}

void fill_rect(uint8_t *pic, int stride, int x0, int y0, int w, int h, uint8_t index) {
    for (int y = y0; y < y0 + h; y++) std::memset(pic + y * stride + x0, index, w);
}

// A 160 x 230 panel picture: a flat background, a frame and a big number.
uint8_t *make_panel(uint8_t background, uint8_t ink, int number) {
    uint8_t *p = make_pic(160, 230, background);
    fill_rect(p, 160, 0, 0, 160, 4, ink);
    fill_rect(p, 160, 0, 226, 160, 4, ink);
    fill_rect(p, 160, 0, 0, 4, 230, ink);
    fill_rect(p, 160, 156, 0, 4, 230, ink);
    if (number >= 10) {
        draw_digit(p, 160, 30, 80, 40, 70, 8, number / 10, ink);
        draw_digit(p, 160, 90, 80, 40, 70, 8, number % 10, ink);
    } else {
        draw_digit(p, 160, 60, 80, 40, 70, 8, number, ink);
    }
    return p;
}

} // namespace

void draw_digit(uint8_t *pic, int stride, int x0, int y0, int w, int h, int t, int digit,
                uint8_t index) {
    // Segments a (top), b (top right), c (bottom right), d (bottom), e, f, g (middle).
    static const char *const lit[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                        "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    for (const char *s = lit[digit]; *s; s++) {
        switch (*s) {
        case 'a': fill_rect(pic, stride, x0, y0, w, t, index); break;
        case 'b': fill_rect(pic, stride, x0 + w - t, y0, t, h / 2 + 1, index); break;
        case 'c': fill_rect(pic, stride, x0 + w - t, y0 + h / 2, t, h - h / 2, index); break;
        case 'd': fill_rect(pic, stride, x0, y0 + h - t, w, t, index); break;
        case 'e': fill_rect(pic, stride, x0, y0 + h / 2, t, h - h / 2, index); break;
        case 'f': fill_rect(pic, stride, x0, y0, t, h / 2 + 1, index); break;
        case 'g': fill_rect(pic, stride, x0, y0 + (h - t) / 2, w, t, index); break;
        }
    }
}

uint8_t dial_segment_index(int k) {
    return static_cast<uint8_t>(10 + k * 19);
}

void make_test_pictures() {
    static bool made = false;
    if (made) return;
    made = true;
    const double pi = 3.141592653589793;

    bg_colors = make_table(140);
    dial_colors = make_table(255);
    song_colors = make_table(200);

    // Background: bands of colour with a coarse checker.
    bg_pic = make_pic(350, 250, 0);
    for (int y = 0; y < 250; y++)
        for (int x = 0; x < 350; x++)
            bg_pic[y * 350 + x] =
                static_cast<uint8_t>(((x / 25 + y / 25) % 2 ? 2 : 10 + (y / 25) * 24));

    // Dial: 13 segments clockwise from the top, segment k centred k x 2pi/13 from it, white
    // borders, a black hub with a transparent hole, transparent outside radius 127, and each
    // segment's number near the rim.
    dial_pic = make_pic(256, 256, 0, 16);
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) {
            double px = u - 127.5, py = v - 127.5, r = std::hypot(px, py);
            double a = std::atan2(px, -py); // clockwise from up
            double seg = a / (2 * pi / 13);
            int k = static_cast<int>(std::floor(seg + 0.5));
            double off = std::fabs(seg - k) * (2 * pi / 13) * r; // pixels from the centre line
            double edge = (0.5 * (2 * pi / 13)) * r - off;       // pixels from the border
            uint8_t t;
            if (r > 127)
                t = 0;
            else if (r < 6)
                t = 0;
            else if (r < 20)
                t = 2;
            else if (edge < 1.0 || r > 124)
                t = 1;
            else
                t = dial_segment_index(((k % 13) + 13) % 13);
            dial_pic[v * 256 + u] = t;
        }
    for (int k = 0; k < 13; k++) {
        double a = k * 2 * pi / 13;
        int cx = static_cast<int>(std::lround(127.5 + 92 * std::sin(a)));
        int cy = static_cast<int>(std::lround(127.5 - 92 * std::cos(a)));
        if (k >= 10) {
            draw_digit(dial_pic, 256, cx - 11, cy - 8, 9, 17, 2, k / 10, 2);
            draw_digit(dial_pic, 256, cx + 2, cy - 8, 9, 17, 2, k % 10, 2);
        } else {
            draw_digit(dial_pic, 256, cx - 4, cy - 8, 9, 17, 2, k, 2);
        }
    }

    // Font: digits 0-9 in 6-column cells (5 drawn, 1 blank), then the colon in 3 columns.
    font_pic = make_pic(63, 9, 2);
    for (int d = 0; d < 10; d++) draw_digit(font_pic, 63, d * 6, 0, 5, 9, 1, d, 1);
    font_pic[2 * 63 + 61] = font_pic[6 * 63 + 61] = 1;

    for (int k = 0; k < 13; k++) songs[k].pic = make_panel(dial_segment_index(k), 2, k);
    hidden_pic[0] = make_panel(3, 1, 1);
    hidden_pic[1] = make_panel(5, 1, 2);
    for (int g = 0; g < 5; g++) {
        greets_pic[g] = make_panel(6, 2, g);
        for (int line = 0; line < 6; line++)
            fill_rect(greets_pic[g], 160, 20, 20 + line * 8, 120, 3, 2);
    }
}
