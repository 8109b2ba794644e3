// l_loadjpeg: loads a JPEG file, parses its header, picks the layout and decodes the scan into
// an 8-bit grey or 16-bit 5-6-5 picture in the internal heap.
#include "archive/archive.h"
#include "memory/heap.h"
#include "picture/jpeg/jpeg.h"
#include "picture/picture.h"
#include "system/panic.h"

namespace jpeg {

namespace {

// Header, then the layout; the bit input starts empty.
Layout start(const uint8_t *data, int32_t size) {
    reset(data, size);
    read_header();
    bits_reset();
    create_range();
    l_picwidth = frame.width;
    l_picheight = frame.height;
    return choose_layout();
}

// The picture buffer from the internal heap, bounded like every picture the loaders make.
uint8_t *picture_buffer(const char *name, int bytes_per_pixel, int32_t heap) {
    int64_t size = int64_t{frame.width} * frame.height * bytes_per_pixel;
    if (size > L_MAX_PICTURE_BYTES)
        s_panic("l_loadjpeg: %s is too large (%d x %d pixels)", name, frame.width, frame.height);
    return h_alloc(static_cast<int32_t>(size), heap);
}

} // namespace

int32_t decode(const uint8_t *data, int32_t size, const char *name, uint8_t **out, int32_t type,
               int32_t heap) {
    Layout layout = start(data, size);
    if (type == 0) type = layout == LAYOUT_GREY ? 1 : 3;
    if (type == 1) {
        uint8_t *pixels = picture_buffer(name, 1, heap);
        *out = pixels;
        switch (layout) {
        case LAYOUT_GREY: decode_grey(pixels); break;
        case LAYOUT_H2V1: decode_h2v1_grey(pixels); break;
        case LAYOUT_H2V2: decode_h2v2_grey(pixels); break;
        }
        l_greyramp();
        return 1;
    }
    if (type == 3 && layout != LAYOUT_GREY) {
        uint8_t *pixels = picture_buffer(name, 2, heap);
        *out = pixels;
        if (layout == LAYOUT_H2V1)
            decode_h2v1_565(pixels);
        else
            decode_h2v2_565(pixels);
        return 2;
    }
    s_panic("l_loadjpeg: %s cannot be converted", name);
}

void decode_channels(const uint8_t *data, int32_t size, const char *name, uint8_t **out,
                     int32_t heap) {
    Layout layout = start(data, size);
    if (layout == LAYOUT_GREY) s_panic("l_loadjpeg: %s cannot be converted", name);
    uint8_t *pixels = picture_buffer(name, 3, heap);
    *out = pixels;
    decode_rgb24(layout, pixels);
}

} // namespace jpeg

int32_t l_loadjpeg(const char *name, uint8_t **out, int32_t type, int32_t heap) {
    uint8_t *bytes;
    int32_t size = l_loadfile(name, &bytes, 0);
    l_owned hold(bytes);
    return jpeg::decode(bytes, size, name, out, type, heap);
}
