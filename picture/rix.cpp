// l_loadrix: uncompressed 256-colour RIX pictures (l_decoderix: the same from bytes in memory).
//
// Reads: "RIX" and any fourth byte, width and height (16 bits, little-endian), two bytes not
// examined, 256 palette entries in 6-bit units, then width x height pixel bytes, top row first.
// Rejects: a file shorter than 10 bytes or without the signature, and any file whose length is
// not exactly 778 + width x height. Types 1 (grey) and 2 (palettized, the default).
#include "archive/archive.h"
#include "picture/picalloc.h"
#include "picture/picture.h"
#include "system/panic.h"

#include <cstring>

namespace {
constexpr int32_t RIX_HEADER = 10;
constexpr int32_t RIX_PIXELS = RIX_HEADER + 768;
} // namespace

int32_t l_decoderix(const uint8_t *bytes, int32_t size, const char *name, uint8_t **out,
                    int32_t type, int32_t heap) {
    if (type == 0) type = 2;
    if (type != 1 && type != 2) s_panic("l_loadrix: %s cannot be converted", name);
    if (size < RIX_HEADER || std::memcmp(bytes, "RIX", 3) != 0)
        s_panic("l_loadrix: %s is not a RIX file", name);

    uint32_t width = bytes[4] | bytes[5] << 8;
    uint32_t height = bytes[6] | bytes[7] << 8;
    l_picwidth = static_cast<int32_t>(width);
    l_picheight = static_cast<int32_t>(height);
    if (int64_t{width} * height + RIX_PIXELS != size)
        s_panic("l_loadrix: %s is a damaged file", name);

    // 6-bit entries become 8-bit; of a larger value only the low 6 bits survive.
    for (int k = 0; k < 768; k++) l_palette[k] = static_cast<uint8_t>(bytes[RIX_HEADER + k] << 2);

    l_owned hold;
    uint8_t *pixels = l_picalloc("l_loadrix", name, width, height, heap, hold);
    std::memcpy(pixels, bytes + RIX_PIXELS, size_t{width} * height);
    if (type == 1) l_greyscale(pixels);
    hold.release();
    *out = pixels;
    return type;
}

int32_t l_loadrix(const char *name, uint8_t **out, int32_t type, int32_t heap) {
    // A type no decoder gives fails before the file is looked for.
    if (type != 0 && type != 1 && type != 2) s_panic("l_loadrix: %s cannot be converted", name);
    uint8_t *bytes;
    int32_t size = l_loadfile(name, &bytes, 0);
    l_owned file(bytes);
    return l_decoderix(bytes, size, name, out, type, heap);
}
