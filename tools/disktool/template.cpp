// The maker's templates and the layout picture, drawn from the program's own layout
// (player/layout.h): every box, button and the dial's ring where the program puts them.
#include "tools/disktool/template.h"

#include "player/layout.h"
#include "tools/disktool/glyphs.h"

#include "tools/art/art.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// What each part of the layout is drawn in.
constexpr Rgba GROUND = {30, 34, 46, 255}, GRID = {40, 45, 60, 255}, GRID5 = {54, 60, 78, 255};
constexpr Rgba INK = {240, 240, 240, 255}, PANEL_INK = {255, 255, 255, 255};
constexpr Rgba CLOCK_INK = {255, 220, 60, 255}, RING_INK = {255, 150, 40, 255};
constexpr Rgba ORDER_INK = {90, 230, 110, 255}, GREETS_INK = {70, 210, 240, 255};
constexpr Rgba PAGE_INK = {240, 100, 230, 255}, HIDDEN_INK = {255, 60, 60, 255};
constexpr Rgba CLEAR = {0, 0, 0, 0};

// Pixels are stored row by row with no padding, so (x, y) is at y * width + x. The size_t cast
// widens the product before it is multiplied.
Sheet blank(int32_t w, int32_t h, Rgba fill) {
    Sheet s;
    s.width = w;
    s.height = h;
    s.px.assign(size_t(w) * h, fill);
    return s;
}

// Pixels off the sheet are dropped, so text and marks may run over an edge. The colour replaces
// what was there, alpha included.
void put(Sheet &s, int32_t x, int32_t y, Rgba c) {
    if (x >= 0 && y >= 0 && x < s.width && y < s.height) s.px[size_t(y) * s.width + x] = c;
}

// `a` runs from 0 (all `under`) to 1 (all `over`), and the alpha stays that of `under`. For
// example, 30 under 240 at 0.25 is 82.5, which rounds to 83.
Rgba blend(Rgba under, Rgba over, float a) {
    auto m = [a](uint8_t u, uint8_t o) { return uint8_t(std::lround(u + (o - u) * a)); };
    return {m(under.r, over.r), m(under.g, over.g), m(under.b, over.b), under.a};
}

// A rectangle's edges (both included), and its inside tinted by `tint`.
void box(Sheet &s, const ClickRect &r, Rgba c, float tint) {
    for (int32_t y = r.top; y <= r.bottom; y++)
        for (int32_t x = r.left; x <= r.right; x++) {
            // Clipping is done per pixel and edges are judged by the unclipped rectangle, so a box
            // partly off the sheet gets no false edge at the border.
            if (x < 0 || y < 0 || x >= s.width || y >= s.height) continue;
            Rgba &p = s.px[size_t(y) * s.width + x];
            bool edge = x == r.left || x == r.right || y == r.top || y == r.bottom;
            // A tint of 0 leaves the inside as it was, and 1 fills it solid.
            p = edge ? c : blend(p, c, tint);
        }
}

// Text in the 5 x 7 font, each font pixel `scale` pixels square, top-left at (x, y).
void text(Sheet &s, int32_t x, int32_t y, const char *t, Rgba c, int32_t scale = 1) {
    // Each character moves on by its columns plus one blank column. The step is in the loop
    // header, so a character with no glyph still leaves a gap of the same width.
    for (; *t; t++, x += (GLYPH_COLUMNS + 1) * scale) {
        const char *rows = glyph_rows(*t);
        if (!rows) continue;
        // For each set font pixel, `k` counts through its square: at scale 2, k = 3 is the pixel
        // one right and one down.
        for (int gy = 0; gy < GLYPH_ROWS; gy++)
            for (int gx = 0; gx < GLYPH_COLUMNS; gx++)
                if (rows[gy * GLYPH_COLUMNS + gx] == '#')
                    for (int32_t k = 0; k < scale * scale; k++)
                        put(s, x + gx * scale + k % scale, y + gy * scale + k / scale, c);
    }
}
// The blank column after the last character is taken off: "CLOCK" at scale 1 is 5 * 6 - 1 = 29
// pixels. This must follow the step used in text().
int32_t text_width(const char *t, int32_t scale = 1) {
    return int32_t(std::strlen(t)) * (GLYPH_COLUMNS + 1) * scale - scale;
}
void text_centred(Sheet &s, int32_t cx, int32_t y, const char *t, Rgba c, int32_t scale = 1) {
    text(s, cx - text_width(t, scale) / 2, y, t, c, scale);
}
// The centre of a button, for its label.
int32_t mid_x(const ClickRect &r) {
    // Both edges are included, so an even width has two middle pixels and the right one is taken:
    // 10 to 13 gives 12.
    return (r.left + r.right + 1) / 2;
}
int32_t mid_y(const ClickRect &r) {
    return (r.top + r.bottom + 1) / 2;
}

// A colour of the wheel: hue in degrees, as bright and as saturated as asked.
Rgba hue_colour(double hue, double sat, double val) {
    // Hues of 360 and more wrap round, which template_panel needs for hue + 40. A hue must not be
    // negative, as it would fall into the first sixth.
    double h = std::fmod(hue, 360.0) / 60.0, c = val * sat;
    // `c` is the strongest channel's share, `x` the middle one's, and `m` is added to all three.
    // Hue 210, saturation 0.6 and value 0.55 give h = 3.5, c = 0.33, x = 0.165 and m = 0.22, so
    // the colour is (56, 98, 140).
    double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = val - c;
    double r = 0, g = 0, b = 0;
    if (h < 1)
        r = c, g = x;
    else if (h < 2)
        r = x, g = c;
    else if (h < 3)
        g = c, b = x;
    else if (h < 4)
        g = x, b = c;
    else if (h < 5)
        r = x, b = c;
    else
        r = c, b = x;
    auto k = [m](double v) { return uint8_t(std::lround((v + m) * 255)); };
    return {k(r), k(g), k(b), 255};
}

// The clock's box in frame pixels: wide enough for "10:00", the widest text a song shows in
// its first hour and a half.
ClickRect clock_box() {
    return {CLOCK_RIGHT - DIGIT_W * 5, CLOCK_Y, CLOCK_RIGHT - 4, CLOCK_Y + GLYPH_H - 1};
}
// Layout boxes are in frame pixels; a panel picture has its own origin at the panel's top-left
// corner.
ClickRect on_panel(const ClickRect &r) {
    return {r.left - PANEL_X, r.top - PANEL_Y, r.right - PANEL_X, r.bottom - PANEL_Y};
}

// Multiples of 50 are multiples of 10 too, so the brighter line has to be tested first.
void grid(Sheet &s) {
    for (int32_t y = 0; y < s.height; y++)
        for (int32_t x = 0; x < s.width; x++)
            if (x % 50 == 0 || y % 50 == 0)
                s.px[size_t(y) * s.width + x] = GRID5;
            else if (x % 10 == 0 || y % 10 == 0)
                s.px[size_t(y) * s.width + x] = GRID;
}

// One line of the layout picture's legend.
struct LegendLine {
    Rgba ink;
    char text[96];
};
// The attribute lets the compiler check the arguments against the format, as it does for printf. A
// text over 95 characters is cut to fit.
__attribute__((format(printf, 3, 4))) void legend_line(LegendLine &line, Rgba ink,
                                                       const char *format, ...) {
    line.ink = ink;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line.text, sizeof line.text, format, args);
    va_end(args);
}
} // namespace

Sheet template_background() {
    // Later drawing covers earlier drawing, so the grid comes first and the labels follow the
    // boxes they lie on.
    Sheet s = blank(BACKGROUND_W, BACKGROUND_H, GROUND);
    grid(s);
    // The dial's click ring and centre; the dial picture turns over it and covers it where the
    // dial is not transparent.
    for (int32_t y = 0; y < s.height; y++)
        for (int32_t x = 0; x < s.width; x++) {
            // Distance is measured from the dial's centre; accepting less than half a pixel either
            // side makes each circle about one pixel thick.
            double d = std::hypot(x - DIAL_X, y - DIAL_Y);
            Rgba &p = s.px[size_t(y) * s.width + x];
            if (std::fabs(d - RING_INNER) < 0.5 || std::fabs(d - RING_OUTER) < 0.5)
                p = RING_INK;
            else if (d > RING_INNER && d < RING_OUTER)
                p = blend(p, RING_INK, 0.25f);
        }
    for (int32_t k = -4; k <= 4; k++) {
        put(s, DIAL_X + k, DIAL_Y, RING_INK);
        put(s, DIAL_X, DIAL_Y + k, RING_INK);
    }
    // Above the dial: the segment at the top is the song playing.
    for (int32_t y = 0; y < 7; y++)
        for (int32_t x = -6 + y; x <= 6 - y; x++) put(s, DIAL_X + x, 44 + y, RING_INK);
    // The letters fill rows 34 to 40, which leaves three free rows above the arrow that starts at
    // row 44.
    text_centred(s, DIAL_X, 34, "PLAYING", RING_INK);

    // The panel covers its box whatever the background holds there.
    ClickRect panel = {PANEL_X, PANEL_Y, PANEL_X + PANEL_W - 1, PANEL_Y + PANEL_H - 1};
    box(s, panel, PANEL_INK, 0.12f);
    text_centred(s, mid_x(panel), 100, "PANEL", PANEL_INK, 2);
    char size[32];
    std::snprintf(size, sizeof size, "%d X %d", PANEL_W, PANEL_H);
    text_centred(s, mid_x(panel), 120, size, PANEL_INK);
    text_centred(s, mid_x(panel), 132, "COVERED BY THE", PANEL_INK);
    text_centred(s, mid_x(panel), 142, "SONG PICTURES", PANEL_INK);
    box(s, clock_box(), CLOCK_INK, 0.3f);
    text(s, clock_box().left - text_width("CLOCK") - 3, CLOCK_Y + 1, "CLOCK", CLOCK_INK);

    // The buttons.
    box(s, BUTTON_GREETS, GREETS_INK, 0.2f);
    // Text is placed by its top row, so 3 less than the middle centres the 7 rows.
    text_centred(s, mid_x(BUTTON_GREETS), mid_y(BUTTON_GREETS) - 3, "GREETINGS", GREETS_INK);
    box(s, BUTTON_PREVIOUS_ORDER, ORDER_INK, 0.2f);
    // The two lines take rows -8 to -2 and +2 to +8 around the middle, with three rows between
    // them.
    text_centred(s, mid_x(BUTTON_PREVIOUS_ORDER), mid_y(BUTTON_PREVIOUS_ORDER) - 8, "PREVIOUS",
                 ORDER_INK);
    text_centred(s, mid_x(BUTTON_PREVIOUS_ORDER), mid_y(BUTTON_PREVIOUS_ORDER) + 2, "ORDER",
                 ORDER_INK);
    box(s, BUTTON_NEXT_ORDER, ORDER_INK, 0.2f);
    text_centred(s, mid_x(BUTTON_NEXT_ORDER), mid_y(BUTTON_NEXT_ORDER) - 8, "NEXT", ORDER_INK);
    text_centred(s, mid_x(BUTTON_NEXT_ORDER), mid_y(BUTTON_NEXT_ORDER) + 2, "ORDER", ORDER_INK);
    const ClickRect pages[3] = {BUTTON_PAGE_DOWN, BUTTON_GREETS_CLOSE, BUTTON_PAGE_UP};
    const char *marks[3] = {"<", "X", ">"};
    for (int i = 0; i < 3; i++) {
        box(s, pages[i], PAGE_INK, 0.3f);
        text_centred(s, mid_x(pages[i]), mid_y(pages[i]) - 3, marks[i], PAGE_INK);
    }
    box(s, BUTTON_HIDDEN, HIDDEN_INK, 1.0f);
    text(s, BUTTON_HIDDEN.left - 3 - text_width("HIDDEN >"), FRAME_H - GLYPH_ROWS - 1, "HIDDEN >",
         HIDDEN_INK);
    return s;
}

Sheet template_dial() {
    Sheet s = blank(DIAL_SIZE, DIAL_SIZE, CLEAR);
    // `c` is the centre in pixel indices: with an even size it falls between two pixels, so the
    // dial is symmetrical.
    const double c = (DIAL_SIZE - 1) / 2.0, rim = DIAL_SIZE / 2.0, two_pi = 2 * std::acos(-1.0);
    for (int32_t y = 0; y < DIAL_SIZE; y++)
        for (int32_t x = 0; x < DIAL_SIZE; x++) {
            double dx = x - c, dy = y - c, d = std::hypot(dx, dy);
            if (d < RING_INNER || d > rim) continue; // the hub and the corners: transparent
            // Clockwise from the picture's top; segment k is centred k segments on.
            double phi = std::atan2(dx, -dy);
            // atan2 gives the left half negative angles; adding a full turn makes the angle run on
            // clockwise from 0 at the top.
            if (phi < 0) phi += two_pi;
            double at = phi / SEGMENT_ANGLE;
            // Rounding lets segment k reach from k - 0.5 to k + 0.5. A value that rounds to
            // SONG_COUNT wraps to 0, so the first segment lies on both sides of the top.
            int k = int(std::lround(at)) % SONG_COUNT;
            // Borders lie at the half steps. At 2.4 the border is 0.1 of a segment away;
            // multiplying by the angle and by `d` turns that into pixels along the arc, so borders
            // keep their thickness at every radius.
            double to_border = std::fabs(at - std::floor(at) - 0.5) * SEGMENT_ANGLE * d;
            Rgba p = hue_colour(k * 360.0 / SONG_COUNT, 0.55, k % 2 ? 0.62 : 0.8);
            if (d > RING_OUTER) p = blend(p, {0, 0, 0, 255}, 0.45f); // beyond the click ring
            // The dark lines come last, so they replace both the segment's colour and the shading
            // beyond the click ring.
            if (to_border < 0.75 || std::fabs(d - RING_OUTER) < 0.5 || d > rim - 1)
                p = {10, 10, 16, 255};
            s.px[size_t(y) * DIAL_SIZE + x] = p;
        }
    for (int k = 0; k < SONG_COUNT; k++) {
        double a = k * SEGMENT_ANGLE, r = (RING_INNER + RING_OUTER) / 2.0;
        // The same clockwise angle as above, turned back into a position; cosine is subtracted
        // because y grows downwards.
        int32_t x = int32_t(std::lround(c + r * std::sin(a))),
                y = int32_t(std::lround(c - r * std::cos(a)));
        char n[4];
        std::snprintf(n, sizeof n, "%d", k + 1);
        // At scale 2 a number is 2 * GLYPH_ROWS high, so going up by GLYPH_ROWS centres it.
        text_centred(s, x, y - GLYPH_ROWS, n, {255, 255, 255, 255}, 2);
    }
    return s;
}

Sheet template_panel(const std::string &label, int32_t hue, bool greets) {
    Sheet s = blank(PANEL_W, PANEL_H, GROUND);
    const Rgba top = hue_colour(hue, 0.6, 0.55), bottom = hue_colour(hue + 40, 0.7, 0.25);
    // Dividing by PANEL_H - 1 makes the first row exactly `top` and the last exactly `bottom`.
    for (int32_t y = 0; y < PANEL_H; y++)
        for (int32_t x = 0; x < PANEL_W; x++)
            s.px[size_t(y) * PANEL_W + x] = blend(top, bottom, float(y) / (PANEL_H - 1));
    for (int32_t y = 0; y < PANEL_H; y++)
        for (int32_t x = 0; x < PANEL_W; x++)
            if (x % 10 == 0 || y % 10 == 0)
                s.px[size_t(y) * PANEL_W + x] = blend(s.px[size_t(y) * PANEL_W + x], INK, 0.12f);
    // With no tint only the border is drawn and the gradient stays.
    box(s, {0, 0, PANEL_W - 1, PANEL_H - 1}, PANEL_INK, 0);
    text_centred(s, PANEL_W / 2, 90, label.c_str(), INK, 3);
    char size[32];
    std::snprintf(size, sizeof size, "%d X %d", PANEL_W, PANEL_H);
    text_centred(s, PANEL_W / 2, 125, size, INK);
    if (greets) {
        // Shown without the clock; its page buttons lie on it.
        const ClickRect pages[3] = {BUTTON_PAGE_DOWN, BUTTON_GREETS_CLOSE, BUTTON_PAGE_UP};
        const char *marks[3] = {"<", "X", ">"};
        for (int i = 0; i < 3; i++) {
            ClickRect r = on_panel(pages[i]);
            box(s, r, PAGE_INK, 0.3f);
            text_centred(s, mid_x(r), mid_y(r) - 3, marks[i], PAGE_INK);
        }
    } else {
        // The clock is placed from the same box as on the background, so the two templates agree.
        ClickRect r = on_panel(clock_box());
        box(s, r, CLOCK_INK, 0.3f);
        text(s, r.left - text_width("CLOCK") - 3, r.top + 1, "CLOCK", CLOCK_INK);
    }
    return s;
}

Sheet template_digits() {
    Sheet s = blank(FONT_W, GLYPH_H, {16, 18, 28, 255});
    // Digit d starts at column d * DIGIT_W, the offset template_layout uses to copy it out again.
    for (int d = 0; d < 10; d++) {
        char t[2] = {char('0' + d), 0};
        text(s, d * DIGIT_W, 1, t, CLOCK_INK);
    }
    put(s, COLON_X + 1, 3, CLOCK_INK);
    put(s, COLON_X + 1, 6, CLOCK_INK);
    return s;
}

Sheet template_layout(int32_t scale) {
    // The frame: background, the dial at rest (angle 0: texel (u, v) lies u, v pixels from the
    // square's top-left corner, scaled by 255/256), song 1's picture, the clock at 0:00.
    Sheet f = template_background();
    const Sheet dial = template_dial();
    // From here the frame is indexed with FRAME_W as its row length, so BACKGROUND_W must equal
    // it.
    for (int32_t y = 0; y < FRAME_H; y++)
        for (int32_t x = 0; x < FRAME_W; x++) {
            double px = x + 0.5 - DIAL_X + DIAL_SIZE / 2.0, py = y + 0.5 - DIAL_Y + DIAL_SIZE / 2.0;
            // This test comes before the conversion to int, which would turn -0.5 into 0 and smear
            // the dial's first column and row outside its square.
            if (px < 0 || py < 0 || px >= DIAL_SIZE || py >= DIAL_SIZE) continue;
            int32_t u = int32_t(px * (DIAL_SIZE - 1) / DIAL_SIZE),
                    v = int32_t(py * (DIAL_SIZE - 1) / DIAL_SIZE);
            Rgba t = dial.px[size_t(v) * DIAL_SIZE + u];
            // A dial pixel either replaces the background or leaves it alone; there is no
            // blending.
            if (t.a >= 128) f.px[size_t(y) * FRAME_W + x] = {t.r, t.g, t.b, 255};
        }
    const Sheet panel = template_panel("SONG 1", 210, false), digits = template_digits();
    for (int32_t y = 0; y < PANEL_H; y++)
        for (int32_t x = 0; x < PANEL_W; x++)
            f.px[size_t(y + PANEL_Y) * FRAME_W + x + PANEL_X] = panel.px[size_t(y) * PANEL_W + x];
    const char *clock = "0:00";
    // The start counts each character as DIGIT_W wide, the colon too, while `pen` moves on by
    // COLON_W after the colon.
    int32_t pen = CLOCK_RIGHT - DIGIT_W * int32_t(std::strlen(clock));
    for (const char *c = clock; *c; c++) {
        int32_t x0 = *c == ':' ? COLON_X : DIGIT_W * (*c - '0'), w = *c == ':' ? COLON_W : DIGIT_W;
        for (int32_t r = 0; r < GLYPH_H; r++)
            for (int32_t x = 0; x < w; x++)
                f.px[size_t(CLOCK_Y + r) * FRAME_W + pen + x] =
                    digits.px[size_t(r) * FONT_W + x0 + x];
        pen += w;
    }

    // Where the page buttons are while a greetings page is shown.
    for (const ClickRect &r : {BUTTON_PAGE_DOWN, BUTTON_GREETS_CLOSE, BUTTON_PAGE_UP})
        box(f, r, PAGE_INK, 0);

    // Scaled up, with the legend below.
    LegendLine legend[8];
    // `n` counts the lines used, and later sets the picture's height. The array has room for 8, so
    // a longer legend needs a larger one.
    int n = 0;
    // The text is passed through "%s", so a percent sign in it would be plain text.
    auto line = [&](Rgba ink, const char *text) { legend_line(legend[n++], ink, "%s", text); };
    legend_line(legend[n++], PANEL_INK, "PANEL %d X %d AT %d,%d: SONG, HIDDEN, GREETINGS", PANEL_W,
                PANEL_H, PANEL_X, PANEL_Y);
    legend_line(legend[n++], CLOCK_INK, "CLOCK %d ROWS FROM %d, ENDS AT COLUMN %d", GLYPH_H,
                CLOCK_Y, CLOCK_RIGHT - 4);
    legend_line(legend[n++], RING_INK, "DIAL %d X %d ON %d,%d, CLICK RING %d-%d", DIAL_SIZE,
                DIAL_SIZE, DIAL_X, DIAL_Y, int(RING_INNER), int(RING_OUTER));
    line(ORDER_INK, "PREVIOUS AND NEXT ORDER BUTTONS");
    line(GREETS_INK, "GREETINGS BUTTON: SHOWS AND HIDES THE PAGES");
    line(PAGE_INK, "PAGE BUTTONS < X >: ONLY ON A GREETINGS PAGE");
    legend_line(legend[n++], HIDDEN_INK, "HIDDEN SPOT %d,%d (2 X 2): HIDDEN TRACK 1",
                BUTTON_HIDDEN.left, BUTTON_HIDDEN.top);
    // A legend row is 7 font pixels of text and 3 of space, all multiplied by `scale`.
    const int32_t row = 10 * scale, top = FRAME_H * scale + 6 * scale;
    Sheet s = blank(FRAME_W * scale, top + n * row + 4 * scale, {12, 12, 18, 255});
    // Each frame pixel becomes a square of `scale` by `scale`: at scale 3, columns 6 to 8 all read
    // column 2. The scale must be at least 1.
    for (int32_t y = 0; y < FRAME_H * scale; y++)
        for (int32_t x = 0; x < FRAME_W * scale; x++)
            s.px[size_t(y) * s.width + x] = f.px[size_t(y / scale) * FRAME_W + x / scale];
    for (int i = 0; i < n; i++) {
        int32_t y = top + i * row;
        // The colour swatch ends at 10 * scale and the text starts at 14 * scale, clear of it.
        box(s, {4 * scale, y, 4 * scale + 6 * scale, y + GLYPH_ROWS * scale - 1}, legend[i].ink, 1);
        text(s, 14 * scale, y, legend[i].text, legend[i].ink, scale);
    }
    return s;
}

bool sheet_write_png(const Sheet &sheet, const std::string &path) {
    // Alpha is written only if some pixel needs it, so the whole sheet is looked through before
    // the first byte is stored: all pixels must have the same 3 or 4 channels.
    bool opaque = true;
    for (const Rgba &p : sheet.px) opaque = opaque && p.a == 255;
    std::vector<uint8_t> bytes;
    bytes.reserve(sheet.px.size() * 4);
    for (const Rgba &p : sheet.px) {
        bytes.insert(bytes.end(), {p.r, p.g, p.b});
        if (!opaque) bytes.push_back(p.a);
    }
    std::string error;
    // The error text stays here; the caller gets only success or failure.
    return art_png_write(path, sheet.width, sheet.height, opaque ? 3 : 4, bytes.data(), error);
}
