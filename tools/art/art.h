// A disk maker's art made into the disk's pictures: PNG files of any kind read as RGBA, palettes
// chosen by libimagequant (one for a set of pictures shown together), pictures mapped onto them,
// and GIF files written in the subset the disk's decoder reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// 8-bit RGBA, rows top to bottom, no padding.
struct ArtRgba {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
};

// An indexed picture and its palette (entries past `colours` are black).
struct ArtIndexed {
    int w = 0, h = 0;
    std::vector<uint8_t> index;
    uint8_t rgb[256][3] = {};
    int colours = 0;
};

// Opens PATH for reading when it is a regular file; a FIFO or a device is refused without
// waiting on it. Null with `error` saying why ("not a regular file", the system's error).
std::FILE *art_open_regular(const std::string &path, std::string &error);

// The largest PNG read, on either side: far beyond any picture of a disk (the background, the
// largest, is 350 x 250), and small enough to hold in memory.
constexpr int ART_PNG_MAX_SIDE = 4096;

// Reads the PNG at PATH (palette, grey, RGB, with or without alpha or tRNS, 1-16 bits) as RGBA;
// 16-bit channels are scaled to 8 bits with rounding, no gamma is applied. False with `error`
// saying what is wrong ("not a PNG file", "not a regular file", a size beyond ART_PNG_MAX_SIDE,
// libpng's message, the system's error).
bool art_read_png(const std::string &path, ArtRgba &out, std::string &error);

// The tools' one PNG writer (the program writes its own, system/art_png.cpp). PX holds W x H
// pixels of CHANNELS bytes each (1 grey, 3 RGB, 4 RGBA; 8 bits a channel), rows top to bottom,
// no padding. The same bytes for the same pixels: no time, no text chunk. Empty on failure.
std::vector<uint8_t> art_png_encode(int w, int h, int channels, const uint8_t *px);
// The same PNG written to the file PATH; false with `error` saying why.
bool art_png_write(const std::string &path, int w, int h, int channels, const uint8_t *px,
                   std::string &error);

// PIC (square) drawn at SIZE x SIZE for a desktop or a web page: each pixel the mean of 8 x 8
// points of PIC, colours weighted by their alpha, so transparent parts stay clear and edges come
// out smooth at every size. The disk's icon is its dial drawn so (disktool icons).
ArtRgba art_icon(const ArtRgba &pic, int size);

// Pixels with alpha below one half become black, the others opaque with their colour: what an
// opaque picture shows of a PNG with transparency.
void art_flatten(ArtRgba &pic);

// One palette of at most `colours` (<= 256) for all PICS together, each mapped onto it (with
// dithering when `dither`); libimagequant. Pixels are taken as opaque.
std::vector<ArtIndexed> art_quantize(const std::vector<const ArtRgba *> &pics, int colours,
                                     bool dither);

// PIC mapped onto the given palette: the nearest entry, or Floyd-Steinberg error diffusion when
// `dither`.
ArtIndexed art_remap(const ArtRgba &pic, const uint8_t (*rgb)[3], int colours, bool dither);

// The dial, into OUT: pixels with alpha below one half become entry 0 (transparent), the rest
// are quantized into entries 1..255. Entry 0 is black. False when libimagequant finds no palette.
bool art_quantize_dial(const ArtRgba &pic, bool dither, ArtIndexed &out);

// The GIF file of an indexed picture in the decoder's subset: GIF87a, a global table of 256
// entries, the image descriptor right after it, no extension, no local table, not interlaced,
// LZW with minimum code size 8.
std::vector<uint8_t> art_gif(int w, int h, const uint8_t *index, const uint8_t (*rgb)[3]);
