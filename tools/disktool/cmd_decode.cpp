// disktool decode: a picture through the disk's own loaders, written as PNG or described.
#include "tools/disktool/disktool.h"

#include "archive/archive.h"
#include "memory/heap.h"
#include "picture/picture.h"

#include "tools/art/art.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The JPEG loader always puts its output in the internal heap; 256 MiB holds a 16-bit picture
// of 8192 x 8192 pixels and costs nothing until it is touched.
constexpr int32_t DECODE_HEAP_BYTES = 256 << 20;

struct HeapScope {
    HeapScope() { h_init(DECODE_HEAP_BYTES); }
    ~HeapScope() { h_done(); }
};

// The extension as l_loadpic finds it (after the last dot, A-Z folded) equals `lower`.
bool has_extension(const char *name, const char *lower) {
    const char *dot = std::strrchr(name, '.');
    const char *ext = dot ? dot + 1 : name;
    for (; *ext || *lower; ext++, lower++) {
        char c = (*ext >= 'A' && *ext <= 'Z') ? char(*ext + ('a' - 'A')) : *ext;
        if (c != *lower) return false;
    }
    return true;
}

struct Decoded {
    int32_t result;
    bool sixteen_bit; // 5-6-5 pixels (the JPEG loader's colour output)
    const uint8_t *pixels;
    l_owned owner; // the general allocator's buffer of the RIX and GIF loaders
};

void decode(const char *name, Decoded &d) {
    uint8_t *pixels = nullptr;
    // Type 0, heap 0: each loader's default type; RIX and GIF pictures in the general allocator,
    // JPEG pictures in the internal heap without alignment.
    d.result = l_loadpic(name, &pixels, 0, 0);
    bool jpeg = has_extension(name, "jpg");
    d.sixteen_bit = d.result == 3 || (jpeg && d.result == 2);
    d.pixels = pixels;
    if (!jpeg) d.owner.reset(pixels);
}

// Entries of l_palette that describe the picture: a GIF's colour table, 256 for RIX pictures and
// grey ramps, none for 16-bit pixels.
int palette_entries(const char *name, const Decoded &d) {
    if (d.sixteen_bit) return 0;
    if (d.result == 2 && has_extension(name, "gif")) {
        uint8_t *bytes;
        int32_t size = l_loadfile(name, &bytes, 0);
        l_owned file(bytes);
        return size > 10 ? 2 << (bytes[10] & 7) : 0;
    }
    return 256;
}

const char *describe(const Decoded &d) {
    if (d.sixteen_bit) return "16-bit 5-6-5";
    return d.result == 1 ? "8-bit grey" : "8-bit palettized";
}

int write_png(const char *path, const Decoded &d) {
    size_t count = size_t(l_picwidth) * size_t(l_picheight);
    int channels = 1; // 8-bit grey: l_palette is the grey ramp, the pixels are the levels
    std::vector<uint8_t> rgb;
    const uint8_t *rows = d.pixels;
    if (d.result != 1 || d.sixteen_bit) {
        channels = 3;
        rgb.resize(count * 3);
        for (size_t i = 0; i < count; i++) {
            uint8_t *out = &rgb[3 * i];
            if (d.sixteen_bit) {
                uint16_t v;
                std::memcpy(&v, d.pixels + 2 * i, 2);
                int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
                out[0] = uint8_t(r << 3 | r >> 2);
                out[1] = uint8_t(g << 2 | g >> 4);
                out[2] = uint8_t(b << 3 | b >> 2);
            } else {
                std::memcpy(out, l_palette + 3 * d.pixels[i], 3);
            }
        }
        rows = rgb.data();
    }
    std::string error;
    if (!art_png_write(path, l_picwidth, l_picheight, channels, rows, error))
        return tool_fail(std::string("decode: cannot write ") + path + ": " + error);
    return 0;
}

} // namespace

int cmd_decode(int argc, char **argv) {
    bool info = argc == 3 && !std::strcmp(argv[1], "--info");
    if (argc != 3 || (!info && argv[1][0] == '-'))
        return tool_fail("usage: disktool decode [--info] FILE [OUT.png]");
    const char *name = info ? argv[2] : argv[1];

    HeapScope heap;
    if (has_extension(name, "gif")) {
        // A GIF outside the decoder's subset would decode to nonsense sizes; say why instead.
        uint8_t *bytes;
        int32_t size = l_loadfile(name, &bytes, 0);
        l_owned file(bytes);
        if (const char *rule = l_gifrule(bytes, size))
            return tool_fail(std::string("decode: ") + name + ": " + rule);
    }
    Decoded d;
    decode(name, d);
    if (info) {
        std::printf("width %d\nheight %d\npalette %d\nresult %d (%s)\n", l_picwidth, l_picheight,
                    palette_entries(name, d), d.result, describe(d));
        return 0;
    }
    return write_png(argv[2], d);
}
