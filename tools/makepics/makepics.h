// makepics: draws every picture of the disk and writes them as GIF files the disk's decoder reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/layout.h"
#include "tools/disktext/disk_text.h"

// ---- The disk's description (tools/disktext) and the one failure path.

// Prints "makepics: TEXT" and ends the program with exit code 1.
[[noreturn]] void fail(const std::string &text);

// ---- Drawing: a canvas of RGB floats (0..1), shapes antialiased by supersampling.

struct Rgb {
    float r, g, b;
};

Rgb rgb(uint32_t hex); // 0xRRGGBB
Rgb mix(Rgb a, Rgb b, float t);
Rgb hsv(float h, float s, float v); // h in turns (0..1)

struct Canvas {
    int w, h;
    std::vector<Rgb> px;
    std::vector<uint8_t> mask; // 1 where a pixel must not take palette index 0 (dial only)
    Canvas(int width, int height, Rgb fill);
    Rgb &at(int x, int y) { return px[size_t(y) * w + x]; }
    void blend(int x, int y, Rgb c, float alpha);
};

// Fills every pixel whose area lies inside `inside` with `paint`, weighted by the covered fraction
// (4 x 4 samples per pixel); only the box [x0, x1) x [y0, y1) is visited.
using InsideFn = bool (*)(double x, double y, const void *shape);
using PaintFn = Rgb (*)(double x, double y, const void *shape);
void fill(Canvas &c, double x0, double y0, double x1, double y1, InsideFn inside, PaintFn paint,
          const void *shape, float alpha = 1.0f);

void fill_rect(Canvas &c, double x0, double y0, double x1, double y1, Rgb colour, float alpha = 1);
void fill_round_rect(Canvas &c, double x0, double y0, double x1, double y1, double radius,
                     Rgb colour, float alpha = 1);
// Ring between radii r0 and r1 around (cx, cy), optionally only between the angles a0..a1
// (radians clockwise from straight up; a0 == a1 means the whole ring).
void fill_ring(Canvas &c, double cx, double cy, double r0, double r1, Rgb colour, float alpha = 1,
               double a0 = 0, double a1 = 0);
void fill_triangle(Canvas &c, double x0, double y0, double x1, double y1, double x2, double y2,
                   Rgb colour, float alpha = 1);
// A soft round light: alpha falls from `alpha` at the centre to 0 at `radius`.
void glow(Canvas &c, double cx, double cy, double radius, Rgb colour, float alpha);
// A raised button: body, lighter top edge, darker bottom edge.
void bevel_box(Canvas &c, double x0, double y0, double x1, double y1, double radius, Rgb face);

// Small deterministic random numbers (the same sequence on every machine).
struct Random {
    uint32_t state;
    uint32_t next();
    double unit(); // 0 <= x < 1
};

// ---- Text through FreeType.

enum Face { FACE_SANS, FACE_BOLD, FACE_CONDENSED, FACE_CONDENSED_BOLD, FACE_MONO_BOLD, FACE_COUNT };

void text_init(const std::string &font_dir);
void text_done();
// Width in pixels of `text` at `size` pixels per em.
int text_width(Face face, int size, const std::string &text);
// Draws `text` with its baseline starting at (x, baseline); returns the advance.
int text_draw(Canvas &c, Face face, int size, int x, int baseline, const std::string &text,
              Rgb colour, float alpha = 1);
// Draws `text` centred on (cx, cy), turned by `angle` radians clockwise.
void text_draw_turned(Canvas &c, Face face, int size, double cx, double cy, double angle,
                      const std::string &text, Rgb colour);
// Splits `text` into lines no wider than `width` at word boundaries.
std::vector<std::string> text_wrap(Face face, int size, const std::string &text, int width);

// ---- Indexed pictures, palettes and GIF output.

struct Picture {
    std::string name;
    int w, h;
    std::vector<uint8_t> index;
};

struct Palette {
    uint8_t rgb[256][3];
};

// Chooses a palette for all `canvases` together (median cut over their pixels); entry 0 is kept
// for transparency when `keep_zero` is set, and only pixels marked in the mask are then counted.
Palette palette_for(const std::vector<const Canvas *> &canvases, bool keep_zero);
// Maps every pixel to its nearest palette entry (never 0 where the canvas mask is set).
Picture quantize(const std::string &name, const Canvas &c, const Palette &pal, bool keep_zero);

// Writes a GIF87a with one global 256-entry colour table, the image descriptor right after it,
// no extension, no local table, no interlace, LZW with minimum code size 8.
std::vector<uint8_t> gif_encode(const Picture &pic, const Palette &pal);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);

// ---- The pictures.

// Sizes and places: the program's own (player/layout.h).

Canvas draw_background(const DiskText &disk);
Canvas draw_dial();
Canvas draw_song(const DiskText &disk, int row);
Canvas draw_hidden(const DiskText &disk, int which);
Canvas draw_greets(const DiskText &disk, int page);
Canvas draw_numbers();

// Colours shared by the panel pictures and the digit font (the clock's slot must match the
// font's background exactly so both become the same palette entry).
extern const Rgb PANEL_CLOCK_BG;
extern const Rgb PANEL_CLOCK_INK;
void draw_clock_slot(Canvas &c);

// A frame composed as the program composes it, for looking at the disk without running it.
std::vector<uint8_t> preview_frame(const Picture &bg, const Palette &bg_pal, const Picture &dial,
                                   const Palette &dial_pal, const Picture &panel,
                                   const Picture &font, const Palette &panel_pal, double angle);
