// Video output: the frame buffer, its pixel format, presentation and the row converters.
#pragma once

#include <cstdint>

// Where the colour channels lie in a pixel.
struct PixelFormat {
    uint32_t bpp;
    uint8_t red_bits, green_bits, blue_bits;
    uint8_t red_shift, green_shift, blue_shift;
    uint32_t red_mask, green_mask, blue_mask, alpha_mask;
};

// The frame buffer formats: 5-6-5 at 16 bits per pixel, 8-8-8 at 32.
extern const PixelFormat v_format16;
extern const PixelFormat v_format32;

// Copies `rows` rows of 16-bit 5-6-5 pixels (src_pitch / 2 pixels each, rows contiguous) into a
// surface in the screen's format, rows dst_pitch bytes apart.
using RowConverter = void (*)(const uint8_t *src, uint8_t *dst, int32_t src_pitch,
                              int32_t dst_pitch, int32_t rows);

// The video layer's one record. Back-end objects are opaque here; each back-end keeps its own.
struct VideoState {
    int32_t width;
    int32_t height;
    int32_t bpp;
    int32_t pitch;
    PixelFormat buffer_format;
    RowConverter convert;  // surface path: the converter dx_pickconverter chose
    int32_t converter_row; // its row in the converter table, -1 for none
    uint8_t *v_buffers[2];
    int32_t buffer_size;
    void *frame_thread;
    uint8_t fullscreen;
    PixelFormat screen_format;
};
extern VideoState video;

// Converter table and channel masks.
void dx_decodemask(uint32_t mask, uint32_t *bits, uint32_t *shift);
// Picks the first converter row matching video.bpp / buffer_format and screen_format; sets
// video.convert and video.converter_row. Returns false when no row matches.
bool dx_pickconverter();
// Fills video.screen_format from a screen's bits per pixel and channel masks.
void dx_setscreenformat(uint32_t bpp, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
// The presentation paths' two frame buffers from the internal heap (released with it as a whole):
// they enter v_buffers only once both exist; fatal when the heap has no room.
void dx_heapbuffers();

// The shared first steps of v_openscreen: size, pitch and pixel format in `video`, and the
// full-screen flag after the "gdi", "windowed" and "fullscreen" options.
void v_setmode(int32_t width, int32_t height, int32_t bpp, uint8_t fullscreen);

// Back-end. v_openscreen opens the window and starts the frame thread, which runs `frame`.
void v_openscreen(int32_t width, int32_t height, int32_t bpp, uint8_t fullscreen,
                  int (*frame)(void *));
void v_present(uint8_t *buffer);
void v_closescreen();
