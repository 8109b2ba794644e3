// The panel pictures (songs, hidden tracks, greetings pages) and the clock's digit font. They all
// share one palette, so they are drawn from one set of colours: a night blue ground, light text,
// and an accent per song in the hue of its segment on the dial.
#include "tools/makepics/makepics.h"

#include <algorithm>
#include <cmath>

const Rgb PANEL_CLOCK_BG = {0.035f, 0.043f, 0.098f};
const Rgb PANEL_CLOCK_INK = {1.0f, 0.84f, 0.52f};

namespace {

const Rgb INK = rgb(0xf2f0ff), DIM = rgb(0x8c8fb8), RULE = rgb(0x2c3160);

Rgb accent(int row) {
    return hsv(float(row) / 13.0f, 0.55f, 0.98f);
}

Canvas panel_ground() {
    Canvas c(PANEL_W, PANEL_H, rgb(0));
    for (int y = 0; y < PANEL_H; y++)
        for (int x = 0; x < PANEL_W; x++)
            c.at(x, y) = mix(rgb(0x161b3a), rgb(0x0a0c1d), float(y) / PANEL_H);
    return c;
}

void header(Canvas &c, const std::string &label, Rgb colour) {
    fill_rect(c, 0, 0, PANEL_W, 26, rgb(0x0d1026));
    fill_rect(c, 0, 26, PANEL_W, 27, colour, 0.8f);
    text_draw(c, FACE_CONDENSED_BOLD, 12, 7, 18, label, colour);
}

// A night scene with one bright light: the song's picture, different for every row.
void scene(Canvas &c, int x0, int y0, int w, int h, uint32_t seed, Rgb light) {
    Canvas art(w, h, rgb(0));
    Random rnd{seed * 2654435761u + 12345u};
    float hue = float(seed % 13) / 13.0f;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            art.at(x, y) = mix(mix(rgb(0x0b0f2a), hsv(hue, 0.6f, 0.25f), 0.3f),
                               mix(rgb(0x232a5c), hsv(hue, 0.5f, 0.5f), 0.4f), float(y) / float(h));
    for (int i = 0; i < 30; i++) {
        int sx = int(rnd.unit() * w), sy = int(rnd.unit() * h * 0.7);
        art.blend(sx, sy, rgb(0xffffff), float(0.25 + 0.6 * rnd.unit()));
    }
    double lx = w * (0.25 + 0.5 * rnd.unit()), ly = h * (0.28 + 0.2 * rnd.unit());
    double core = 7 + 5 * rnd.unit();
    glow(art, lx, ly, core * 5.5, light, 0.55f);
    int rings = 1 + int(rnd.next() % 3);
    for (int i = 1; i <= rings; i++)
        fill_ring(art, lx, ly, core + 6 * i, core + 6 * i + 1, light, 0.35f / float(i));
    fill_ring(art, lx, ly, 0, core, mix(light, rgb(0xffffff), 0.65f));
    int kind = int(seed % 4);
    if (kind == 1) {
        // A crescent: the sky covers most of the light's disc.
        fill_ring(art, lx + core * 0.45, ly - core * 0.3, 0, core * 0.9, art.at(int(lx), 2));
    } else if (kind == 2) {
        // Curtains of light drifting across the sky.
        for (int band = 0; band < 3; band++) {
            double f = 0.03 + 0.02 * rnd.unit(), p = 6.28 * rnd.unit(),
                   y0 = h * (0.1 + 0.12 * band);
            for (int x = 0; x < w; x++) {
                double top = y0 + 6 * std::sin(x * f + p);
                for (int y = int(top); y < int(top) + 18 && y < h; y++)
                    if (y >= 0) art.blend(x, y, light, 0.16f * float(1 - (y - top) / 18));
            }
        }
    } else if (kind == 3) {
        // A second, smaller light far away.
        double fx = std::fmod(lx + w * 0.45, double(w)), fy = ly + h * 0.12;
        glow(art, fx, fy, 16, mix(light, rgb(0xffffff), 0.3f), 0.45f);
        fill_ring(art, fx, fy, 0, 2.5, rgb(0xffffff));
    }
    // Two ranges of hills; the nearer one carries a few small lamps.
    for (int layer = 0; layer < 2; layer++) {
        double base = h * (layer ? 0.86 : 0.72), amp = h * (layer ? 0.07 : 0.1);
        double f1 = 0.02 + 0.03 * rnd.unit(), f2 = 0.05 + 0.06 * rnd.unit();
        double p1 = 6.28 * rnd.unit(), p2 = 6.28 * rnd.unit();
        Rgb ground =
            mix(layer ? rgb(0x070914) : rgb(0x161b3c), hsv(hue, 0.5f, 0.3f), layer ? 0.1f : 0.25f);
        for (int x = 0; x < w; x++) {
            double top = base - amp * (std::sin(x * f1 + p1) + 0.5 * std::sin(x * f2 + p2));
            for (int y = std::max(0, int(top)); y < h; y++)
                art.blend(x, y, ground, float(std::clamp(y + 1 - top, 0.0, 1.0)));
            if (layer && rnd.unit() < 0.06) {
                glow(art, x + 0.5, top + 3, 5, rgb(0xffd890), 0.7f);
                art.blend(x, int(top + 3), rgb(0xfff2c8), 1);
            }
        }
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) c.at(x0 + x, y0 + y) = art.at(x, y);
    Rgb edge = mix(light, rgb(0), 0.35f);
    fill_rect(c, x0 - 1, y0 - 1, x0 + w + 1, y0, edge);
    fill_rect(c, x0 - 1, y0 + h, x0 + w + 1, y0 + h + 1, edge);
    fill_rect(c, x0 - 1, y0, x0, y0 + h, edge);
    fill_rect(c, x0 + w, y0, x0 + w + 1, y0 + h, edge);
}

// Draws `text` on one line at the largest size from `size` down to `smallest` that fits `width`,
// else wrapped at `smallest`; returns the last line's baseline.
int fitted(Canvas &c, Face face, int size, int smallest, int x, int baseline, int width,
           const std::string &text, Rgb colour) {
    while (size > smallest && text_width(face, size, text) > width) size--;
    std::vector<std::string> lines = text_wrap(face, size, text, width);
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) baseline += size + 3;
        text_draw(c, face, size, x, baseline, lines[i], colour);
    }
    return baseline;
}

void credit_text(Canvas &c, const DiskTrack &cr, Rgb colour, const std::string &footer) {
    int y = fitted(c, FACE_BOLD, 15, 12, 8, 134, 144, cr.title, INK);
    y = fitted(c, FACE_CONDENSED, 12, 10, 8, y + 16, 144, "by " + cr.composer, colour);
    fill_rect(c, 8, y + 6, 152, y + 7, RULE);
    y += 19;
    const char *labels[3] = {"format", "licence", "from"};
    const std::string *values[3] = {&cr.format, &cr.licence, &cr.package};
    for (int i = 0; i < 3; i++) {
        text_draw(c, FACE_CONDENSED, 10, 8, y, labels[i], DIM);
        y = fitted(c, FACE_CONDENSED, 10, 9, 46, y, 106, *values[i], INK) + 12;
    }
    if (y - 12 > 212 && !getenv("MAKEPICS_LOOSE"))
        fail("the credits of " + cr.picture + " do not fit the picture");
    text_draw(c, FACE_CONDENSED, 9, 8, 224, footer, DIM);
}

// The greetings pages' three controls, where the program tests them: back a page, close, on a page.
void page_controls(Canvas &c, int page) {
    Rgb face = rgb(0x2a3170), mark = INK, off = rgb(0x4a4f78);
    bevel_box(c, 109, 210, 123, 224, 2, face);
    Rgb back = page > 0 ? mark : off;
    fill_triangle(c, 112.5, 217, 119.5, 213, 119.5, 221, back);
    bevel_box(c, 124, 209, 140, 225, 2, rgb(0x70263a));
    for (int d = -1; d <= 1; d += 2) {
        // An X from two thin quads, each as two triangles.
        double ax = 128, ay = d < 0 ? 213 : 221, bx = 136, by = d < 0 ? 221 : 213, t = 0.9;
        fill_triangle(c, ax - t, ay, ax + t, ay, bx + t, by, mark);
        fill_triangle(c, ax - t, ay, bx - t, by, bx + t, by, mark);
    }
    bevel_box(c, 142, 210, 155, 224, 2, face);
    Rgb fwd = page < 4 ? mark : off;
    fill_triangle(c, 151.5, 217, 144.5, 213, 144.5, 221, fwd);
}

} // namespace

void draw_clock_slot(Canvas &c) {
    fill_round_rect(c, 121, 5, 158, 22, 3, rgb(0x3a3f70));
    fill_rect(c, 122, 6, 157, 21, PANEL_CLOCK_BG);
}

Canvas draw_song(const DiskText &disk, int row) {
    Canvas c = panel_ground();
    Rgb a = accent(row);
    char label[32];
    std::snprintf(label, sizeof label, "SONG %d / 13", row + 1);
    header(c, label, a);
    draw_clock_slot(c);
    scene(c, 8, 33, 144, 80, uint32_t(row), a);
    credit_text(c, disk.songs[size_t(row)], a, disk.title);
    return c;
}

Canvas draw_hidden(const DiskText &disk, int which) {
    Canvas c = panel_ground();
    Rgb a = which == 0 ? rgb(0x9dffb0) : rgb(0xff8fd8);
    header(c, which == 0 ? "HIDDEN TRACK 1" : "HIDDEN TRACK 2", a);
    draw_clock_slot(c);
    scene(c, 8, 33, 144, 80, uint32_t(20 + which), a);
    credit_text(c, disk.hidden[size_t(which)], a,
                which == 0 ? "found in the corner" : "found with Shift and Ctrl");
    return c;
}

Canvas draw_greets(const DiskText &disk, int page) {
    Canvas c = panel_ground();
    const std::vector<std::string> &lines = disk.greets[page];
    Rgb a = rgb(0xffd27a);
    size_t first = 0;
    std::string heading = "GREETINGS";
    if (!lines.empty() && lines[0].rfind("= ", 0) == 0) heading = lines[0].substr(2), first = 1;
    header(c, heading, a);
    int y = 44;
    for (size_t i = first; i < lines.size() && y < 204; i++) {
        const std::string &l = lines[i];
        if (l == ".") {
            y += 6;
        } else if (l.rfind("= ", 0) == 0) {
            y += 2;
            text_draw(c, FACE_BOLD, 11, 8, y, l.substr(2), a);
            y += 14;
        } else if (l.rfind("- ", 0) == 0) {
            text_draw(c, FACE_CONDENSED, 10, 9, y, "\u2022", a);
            for (const std::string &w : text_wrap(FACE_CONDENSED, 10, l.substr(2), 136)) {
                text_draw(c, FACE_CONDENSED, 10, 16, y, w, rgb(0xc4c6e6));
                y += 12;
            }
        } else {
            for (const std::string &w : text_wrap(FACE_CONDENSED, 11, l, 144)) {
                text_draw(c, FACE_CONDENSED, 11, 8, y, w, INK);
                y += 13;
            }
        }
    }
    if (y >= 204) fail("greetings page " + std::to_string(page) + " holds too many lines");
    char count[16];
    std::snprintf(count, sizeof count, "%d / 5", page + 1);
    text_draw(c, FACE_CONDENSED, 10, 8, 221, count, DIM);
    page_controls(c, page);
    return c;
}

Canvas draw_numbers() {
    // 63 x 9: the digits 0-9 in cells of 6 columns, then the colon in 3. Each digit is drawn into
    // the first 5 columns of its cell, so a blank column always parts two digits.
    Canvas c(63, 9, PANEL_CLOCK_BG);
    for (int d = 0; d < 10; d++) {
        std::string s(1, char('0' + d));
        Canvas cell(5, 9, PANEL_CLOCK_BG);
        text_draw(cell, FACE_MONO_BOLD, 10, (5 - text_width(FACE_MONO_BOLD, 10, s)) / 2, 8, s,
                  PANEL_CLOCK_INK);
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 5; x++) c.at(d * 6 + x, y) = cell.at(x, y);
    }
    fill_rect(c, 61, 2, 62, 3, PANEL_CLOCK_INK);
    fill_rect(c, 61, 6, 62, 7, PANEL_CLOCK_INK);
    return c;
}
