// The background, 350 x 250: a night sky, the well the dial turns in with the two order buttons
// in its hub, the greetings button, the frame around the picture panel, a pointer above the dial.
#include "tools/makepics/makepics.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the program puts things: player/layout.h.
constexpr double HUB = 84; // the dial's transparent hub is 86 texels; keep buttons inside it

// A button: its rectangle, cut by the hub's circle, shrunk by `inset`.
struct HubButton {
    double x0, y0, x1, y1, inset;
    Rgb colour;
};

bool inside_hub_button(double x, double y, const void *s) {
    const HubButton &b = *static_cast<const HubButton *>(s);
    return x >= b.x0 + b.inset && x <= b.x1 - b.inset && y >= b.y0 + b.inset &&
           y <= b.y1 - b.inset && std::hypot(x - DIAL_X, y - DIAL_Y) <= HUB - b.inset;
}

Rgb paint_hub_button(double, double y, const void *s) {
    const HubButton &b = *static_cast<const HubButton *>(s);
    return mix(b.colour, mix(b.colour, rgb(0), 0.35f), float((y - b.y0) / (b.y1 - b.y0)));
}

void hub_button(Canvas &c, double x0, double y0, double x1, double y1, Rgb face) {
    HubButton edge{x0, y0, x1, y1, 0, mix(face, rgb(0xffffff), 0.5f)};
    fill(c, x0, y0, x1 + 1, y1 + 1, inside_hub_button, paint_hub_button, &edge);
    HubButton body{x0, y0, x1, y1, 1.5, face};
    fill(c, x0, y0, x1 + 1, y1 + 1, inside_hub_button, paint_hub_button, &body);
}

// Two triangles pointing left (dir -1) or right (+1), centred on (cx, cy).
void double_arrow(Canvas &c, double cx, double cy, double size, int dir, Rgb colour) {
    for (int i = 0; i < 2; i++) {
        double tip = cx + dir * (size * (i == 0 ? 0.0 : 1.0)), back = tip - dir * size;
        fill_triangle(c, tip + dir * size * 0.5, cy, back + dir * size * 0.5, cy - size * 0.75,
                      back + dir * size * 0.5, cy + size * 0.75, colour);
    }
}

} // namespace

Canvas draw_background(const DiskText &disk) {
    Canvas c(350, 250, rgb(0));
    for (int y = 0; y < 250; y++)
        for (int x = 0; x < 350; x++)
            c.at(x, y) = mix(rgb(0x1d1546), rgb(0x061528), float(y) / 250.0f);
    glow(c, 300, 250, 170, rgb(0x1f6f8a), 0.35f);
    glow(c, 20, 0, 150, rgb(0x6a3a8a), 0.35f);
    Random rnd{7};
    for (int i = 0; i < 160; i++) {
        double x = rnd.unit() * 350, y = rnd.unit() * 250, b = rnd.unit();
        c.blend(int(x), int(y), mix(rgb(0xb0c8ff), rgb(0xfff4d8), float(rnd.unit())),
                float(0.2 + 0.7 * b * b));
    }

    // The well the dial turns in, and its hub.
    glow(c, DIAL_X, DIAL_Y, 150, rgb(0xffc070), 0.18f);
    fill_ring(c, DIAL_X, DIAL_Y, 0, 131, rgb(0x9aa0d8));
    fill_ring(c, DIAL_X, DIAL_Y, 0, 129.5, rgb(0x0b0d20));
    for (int r = 0; r < 84; r++)
        fill_ring(c, DIAL_X, DIAL_Y, 0, 88 - r,
                  mix(rgb(0x0e1230), rgb(0x1e2656), float(r) / 84.0f));
    fill_ring(c, DIAL_X, DIAL_Y, 22, 23, rgb(0x3a4280), 0.8f);

    // The disk's title in the middle of the dial.
    int half = int(disk.title.find(' '));
    std::string top = half > 0 ? disk.title.substr(0, size_t(half)) : disk.title;
    std::string bottom = half > 0 ? disk.title.substr(size_t(half) + 1) : "";
    glow(c, 44, 178, 40, rgb(0xffc070), 0.35f);
    int size = 16;
    while (size > 9 &&
           std::max(text_width(FACE_BOLD, size, top), text_width(FACE_BOLD, size, bottom)) > 84)
        size--;
    text_draw(c, FACE_BOLD, size, 44 - text_width(FACE_BOLD, size, top) / 2, 176, top,
              rgb(0xfff0d0));
    text_draw(c, FACE_BOLD, size, 44 - text_width(FACE_BOLD, size, bottom) / 2, 176 + size + 3,
              bottom, rgb(0xffc070));

    // Previous order (7..92 x 92..132) and next order (94..123 x 143..236), inside the hub.
    Rgb face = rgb(0x33408a), mark = rgb(0xf2f0ff);
    hub_button(c, 9, 96, 90, 130, face);
    double_arrow(c, 30, 114, 7, -1, mark);
    text_draw(c, FACE_CONDENSED_BOLD, 10, 45, 118, "ORDER", mark);
    hub_button(c, 96, 145, 121, 234, face);
    double_arrow(c, 107, 160, 6, 1, mark);
    text_draw_turned(c, FACE_CONDENSED_BOLD, 10, 106, 196, M_PI / 2, "ORDER", mark);

    // Greetings on and off (85..167 x 0..68), clear of the dial's disc.
    bevel_box(c, 93, 6, 163, 56, 5, rgb(0x6a2f78));
    text_draw(c, FACE_BOLD, 18, 120, 31, "\u2605", rgb(0xffd27a));
    int w = text_width(FACE_CONDENSED_BOLD, 11, "GREETINGS");
    text_draw(c, FACE_CONDENSED_BOLD, 11, 128 - w / 2, 45, "GREETINGS", mark);

    // The pointer above the dial: the song at the top is the one playing.
    glow(c, DIAL_X, 47, 14, rgb(0xffd27a), 0.5f);
    fill_triangle(c, DIAL_X - 7, 40, DIAL_X + 7, 40, DIAL_X, 53, rgb(0xffd27a));

    // The panel's frame (the panel covers 178..337 x 10..239).
    glow(c, 258, 125, 150, rgb(0x4060c0), 0.2f);
    fill_round_rect(c, 173, 5, 343, 245, 5, rgb(0x9aa0d8));
    fill_round_rect(c, 175, 7, 341, 243, 4, rgb(0x2a2f60));
    fill_rect(c, 177, 9, 339, 241, rgb(0x05060f));
    for (int i = 0; i < 6; i++) {
        // Lamps down the frame's right side.
        Rgb hue = hsv(float(i) / 6.0f, 0.5f, 1.0f);
        glow(c, 347, 30 + i * 38, 4, hue, 0.8f);
    }

    // A speck in the bottom right corner, where hidden track 1 waits.
    c.blend(349, 249, rgb(0xfff4d8), 0.35f);
    return c;
}
