// The disk's icon for the desktop: the dial, its disc cut out of the square (transparent outside
// the rim), scaled down to SIZE x SIZE and written as an RGBA PNG.
#include "tools/makepics/makepics.h"

#include <cmath>
#include <zlib.h>

namespace {

constexpr double C = 127.5, EDGE = 127.5; // the dial's centre and the disc's radius, in texels
constexpr int SAMPLES = 8;                // per output pixel and axis

void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    put32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    put32(out, uint32_t(crc));
}

uint8_t byte(float v) {
    return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255));
}

} // namespace

std::vector<uint8_t> icon_png(int size) {
    Canvas dial = draw_dial();
    // Each output pixel averages SAMPLES x SAMPLES points of the dial, colour weighted by whether
    // the point lies on the disc (premultiplied), so the rim's edge is smooth at every size.
    std::vector<uint8_t> raw;
    double step = 256.0 / size / SAMPLES;
    for (int y = 0; y < size; y++) {
        raw.push_back(0); // filter: none
        for (int x = 0; x < size; x++) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < SAMPLES; sy++)
                for (int sx = 0; sx < SAMPLES; sx++) {
                    double u = (x * SAMPLES + sx + 0.5) * step, v = (y * SAMPLES + sy + 0.5) * step;
                    if (std::hypot(u - C, v - C) > EDGE) continue;
                    const Rgb &c = dial.at(int(u), int(v));
                    r += c.r, g += c.g, b += c.b, a += 1;
                }
            float n = SAMPLES * SAMPLES;
            raw.push_back(a ? byte(r / a) : 0);
            raw.push_back(a ? byte(g / a) : 0);
            raw.push_back(a ? byte(b / a) : 0);
            raw.push_back(byte(a / n));
        }
    }
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9) != Z_OK)
        fail("icon: zlib could not compress the picture");
    packed.resize(packed_size);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put32(header, uint32_t(size));
    put32(header, uint32_t(size));
    header.insert(header.end(),
                  {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}
