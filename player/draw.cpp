// Screen composition: the background, the dial as two textured triangles, the picture panel and
// the clock. Every picture reaches the 16-bit frame through its colour table.
#include "player/player.h"
#include "raster/raster.h"
#include "system/system.h"
#include "video/video.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The fixed layout of a 350 x 250 frame is in player/layout.h.

uint16_t *frame() {
    return reinterpret_cast<uint16_t *>(video.v_buffers[0]);
}

// The panel and the clock are placed for a frame of at least 350 x 250 pixels.
bool frame_fits() {
    return video.v_buffers[0] && video.width >= FRAME_W && video.height >= FRAME_H &&
           video.pitch >= 2 * video.width;
}

// The square's corners, (px, py) from its centre, with their texture coordinates; two triangles
// that share the diagonal from the top-left to the bottom-right corner.
struct DialCorner {
    double px, py;
    float u, v;
};
constexpr double H = DIAL_SIZE / 2;
constexpr float T = DIAL_SIZE - 1;
constexpr DialCorner dial_triangles[2][3] = {
    {{-H, -H, 0, 0}, {-H, H, 0, T}, {H, H, T, T}},
    {{-H, -H, 0, 0}, {H, H, T, T}, {H, -H, T, 0}},
};

// Pixel i of `out` = colors[in[i]]; four per round, as the loop costs as much as the lookup.
void lookup_row(const uint8_t *in, uint16_t *out, const uint16_t *colors, int32_t n) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        out[i] = colors[in[i]];
        out[i + 1] = colors[in[i + 1]];
        out[i + 2] = colors[in[i + 2]];
        out[i + 3] = colors[in[i + 3]];
    }
    for (; i < n; i++) out[i] = colors[in[i]];
}

// The 16-bit forms of the background and of the panel picture shown last, with the picture and
// colour table each was made from. Pictures and tables stay as loaded while the disk runs, so a
// form is made once, when the picture shown changes (a song, a greetings page), and each pass
// copies it.
struct Form {
    const uint8_t *pic;
    const uint16_t *colors;
};
uint16_t bg_form[FRAME_W * FRAME_H];
uint16_t panel_form[PANEL_W * PANEL_H];
Form bg_made{nullptr, nullptr}, panel_made{nullptr, nullptr};

const uint16_t *form(uint16_t *out, Form &made, const uint8_t *pic, const uint16_t *colors,
                     int32_t pixels) {
    if (made.pic != pic || made.colors != colors) {
        lookup_row(pic, out, colors, pixels);
        made = Form{pic, colors};
    }
    return out;
}

} // namespace

void draw_forget() {
    bg_made = Form{nullptr, nullptr};
    panel_made = Form{nullptr, nullptr};
}

void draw_background() {
    uint16_t *out = frame();
    if (!out) return;
    // The background picture holds one frame of 350 x 250 pixels; never read past it.
    int32_t pixels = video.buffer_size / 2;
    if (pixels > FRAME_W * FRAME_H) pixels = FRAME_W * FRAME_H;
    const uint16_t *bg = form(bg_form, bg_made, bg_pic, bg_colors, FRAME_W * FRAME_H);
    std::memcpy(out, bg, size_t(pixels) * 2);
}

void draw_dial(float angle) {
    // y grows downwards, so a positive angle turns the dial clockwise on screen.
    const double a = angle;
    const double c = std::cos(a), s = std::sin(a);
    for (const auto &triangle : dial_triangles) {
        for (int i = 0; i < 3; i++) {
            const DialCorner &k = triangle[i];
            tri_vertex[i] = {static_cast<float>(DIAL_X + k.px * c - k.py * s),
                             static_cast<float>(DIAL_Y + k.px * s + k.py * c), k.u, k.v};
        }
        tri_draw();
    }
}

namespace {

// The picture the panel shows: a greetings page, a hidden track's or the song's.
const uint8_t *panel_picture() {
    if (player.greets_on) return greets_pic[player.greets_page];
    if (player.hidden == 1) return hidden_pic[0];
    if (player.hidden == 2) return hidden_pic[1];
    return songs[player.current].pic;
}

// Whole seconds the music has played, truncated; held while it is paused.
uint32_t clock_seconds() {
    uint32_t elapsed = (player.paused ? player.paused_at : s_time()) - player.start_time;
    return static_cast<uint32_t>(elapsed * 0.001);
}

} // namespace

DrawState draw_state(float angle) {
    DrawState state{};
    std::memcpy(&state.angle, &angle, sizeof angle);
    state.buffer = video.v_buffers[0];
    state.panel = panel_picture();
    state.clock = player.greets_on ? UINT32_MAX : clock_seconds();
    return state;
}

uint32_t draw_next_change() {
    if (player.greets_on || player.paused) return UINT32_MAX;
    // The clock turns when the next whole second of elapsed time begins.
    const uint32_t elapsed = s_time() - player.start_time;
    uint32_t next = (clock_seconds() + 1) * 1000;
    while (static_cast<uint32_t>(next * 0.001) <= clock_seconds())
        next++; // as clock_seconds rounds
    return next - elapsed;
}

void draw_panel() {
    if (!frame_fits()) return;
    const uint8_t *pic = panel_picture();

    const uint16_t *in = form(panel_form, panel_made, pic, song_colors, PANEL_W * PANEL_H);
    uint16_t *out = frame() + PANEL_Y * video.width + PANEL_X;
    for (int y = 0; y < PANEL_H; y++, out += video.width, in += PANEL_W)
        std::memcpy(out, in, PANEL_W * 2);

    if (!player.greets_on) draw_clock();
}

void draw_clock() {
    if (!frame_fits()) return;
    uint32_t seconds = clock_seconds();
    char text[16];
    int n = std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);

    // Right-aligned: the last column is 330 whatever the length.
    const uint16_t *colors = song_colors;
    uint16_t *pen = frame() + CLOCK_Y * video.width + CLOCK_RIGHT - DIGIT_W * n;
    for (int i = 0; i < n; i++) {
        int x0 = text[i] == ':' ? COLON_X : DIGIT_W * (text[i] - '0');
        int w = text[i] == ':' ? COLON_W : DIGIT_W;
        for (int r = 0; r < GLYPH_H; r++) {
            const uint8_t *in = font_pic + r * FONT_W + x0;
            uint16_t *out = pen + r * video.width;
            for (int x = 0; x < w; x++) out[x] = colors[in[x]];
        }
        pen += w;
    }
}
