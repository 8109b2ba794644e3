// The current-picture registers and the palette helpers.
#include "memory/heap.h"
#include "picture/picture.h"

int32_t l_picwidth;
int32_t l_picheight;
uint8_t l_palette[768];

void l_greyramp() {
    for (int i = 0; i < 256; i++)
        l_palette[3 * i] = l_palette[3 * i + 1] = l_palette[3 * i + 2] = uint8_t(i);
}

void l_greyscale(uint8_t *pixels) {
    uint8_t grey[256];
    for (int i = 0; i < 256; i++) {
        // Weighted in double precision and truncated, as the grey pictures have always been.
        double v =
            0.299 * l_palette[3 * i] + 0.587 * l_palette[3 * i + 1] + 0.114 * l_palette[3 * i + 2];
        grey[i] = static_cast<uint8_t>(v);
    }
    int64_t count = int64_t{l_picwidth} * l_picheight;
    for (int64_t i = 0; i < count; i++) pixels[i] = grey[pixels[i]];
    l_greyramp();
}

void l_getpalette6(uint8_t *dst) {
    for (int k = 0; k < 768; k++) dst[k] = l_palette[k] >> 2;
}

void l_colortable(const uint8_t *pal6, uint16_t **out, int32_t align) {
    // 16-bit entries need an even address even when the caller asks for none.
    auto *table = reinterpret_cast<uint16_t *>(h_alloc(512, align < 1 ? 1 : align));
    for (int i = 0; i < 256; i++) {
        const uint8_t *e = pal6 + 3 * i;
        table[i] = static_cast<uint16_t>((e[0] >> 1) << 11 | e[1] << 5 | e[2] >> 1);
    }
    *out = table;
}
