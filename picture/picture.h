// Pictures: dispatch by extension, the current-picture registers, palettes and colour tables,
// and the RIX, GIF and JPEG loaders.
#pragma once

#include <cstdint>

// Size and palette (256 x R, G, B, 8 bits each) of the picture loaded last.
extern int32_t l_picwidth;
extern int32_t l_picheight;
extern uint8_t l_palette[768];

// Picture types: 0 the loader's default, 1 8-bit grey, 2 8-bit palettized, 3 16-bit 5-6-5.
// Every loader: load `name` with l_loadfile, decode into a new buffer stored through `out`,
// set the registers and return its result (see each loader). Every failure is fatal.
int32_t l_loadpic(const char *name, uint8_t **out, int32_t type, int32_t heap);
int32_t l_loadrix(const char *name, uint8_t **out, int32_t type, int32_t heap);
int32_t l_loadgif(const char *name, uint8_t **out, int32_t type, int32_t heap);
int32_t l_loadjpeg(const char *name, uint8_t **out, int32_t type, int32_t heap);
// The GIF and RIX decoders on `size` bytes in memory (`name` only names them in messages); the
// loaders above read the file with l_loadfile and hand its bytes to these.
int32_t l_decodegif(const uint8_t *bytes, int32_t size, const char *name, uint8_t **out,
                    int32_t type, int32_t heap);
int32_t l_decoderix(const uint8_t *bytes, int32_t size, const char *name, uint8_t **out,
                    int32_t type, int32_t heap);

// The first rule of the GIF decoder's subset that the `size` bytes break, in words ("an extension
// block at byte 781 (...)", "a local colour table ...", "a PNG picture, not a GIF file"), or
// nullptr when they keep to it. The text lives until the next call.
const char *l_gifrule(const uint8_t *bytes, int32_t size);
// The rule the picture loaded last broke ("" when none): set by the GIF decoder, cleared by
// l_loadpic before each load, so a later check of the picture can say why it came out wrong.
const char *l_picrule();
void l_setpicrule(const char *rule);

// Largest picture (width x height pixels) a loader allocates from the general allocator.
constexpr int64_t L_MAX_PICTURE_BYTES = 64ll << 20;

void l_greyramp();
void l_greyscale(uint8_t *pixels);
void l_getpalette6(uint8_t *dst);
// Builds a ColorTable (256 5-6-5 values) in the internal heap at 2^align.
void l_colortable(const uint8_t *pal6, uint16_t **out, int32_t align);
