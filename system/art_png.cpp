// s_art_png: a song's panel picture as a PNG for the desktop's media controls. The picture goes
// through its colour table to 5-6-5 and then through the frame's own RGBA row converter, so the
// file shows exactly the colours the window does. The image data is stored uncompressed (deflate's
// stored blocks): 148 KB for 160 x 230, written once per song, with no compressor to carry.
#include "system/system.h"
#include "video/convert.h"

#include <cstring>

namespace {

constexpr int RGBA_ROW = 10; // A8B8G8R8: bytes R, G, B, A in memory

struct CrcTable {
    uint32_t v[256];
};
constexpr CrcTable make_crc_table() {
    CrcTable t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}
constexpr CrcTable crc_table = make_crc_table();

uint32_t crc32(const uint8_t *p, size_t n) {
    uint32_t crc = ~0u;
    for (size_t i = 0; i < n; i++) crc = crc_table.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// A chunk: length, type, data, CRC of type and data.
void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

} // namespace

void s_art_png(const uint8_t *picture, const uint16_t *colors, std::vector<uint8_t> &png) {
    // The scanlines: filter byte 0 (none), then RGBA.
    constexpr size_t ROW = 1 + 4 * S_ART_W;
    std::vector<uint8_t> raw(ROW * S_ART_H);
    uint16_t line[S_ART_W];
    for (int y = 0; y < S_ART_H; y++) {
        for (int x = 0; x < S_ART_W; x++) line[x] = colors[picture[y * S_ART_W + x]];
        raw[ROW * size_t(y)] = 0;
        dx_converters[RGBA_ROW].convert(reinterpret_cast<const uint8_t *>(line),
                                        &raw[ROW * size_t(y) + 1], 2 * S_ART_W, 4 * S_ART_W, 1);
    }

    // zlib stream: header, stored blocks of at most 65,535 bytes, Adler-32.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size();) {
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    put32(z, b << 16 | a);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(signature, signature + 8);
    std::vector<uint8_t> header;
    put32(header, S_ART_W);
    put32(header, S_ART_H);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter choice, plain
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
}
