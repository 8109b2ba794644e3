// The eleven row converters and their table. The 16-bit rows work on two pixels per 32-bit word,
// with each mask doubled so no bit crosses from one pixel into the other; the 24- and 32-bit rows
// add one entry from a low-byte table and one from a high-byte table per pixel.
#include "video/convert.h"

#include <bit>
#include <cstring>

namespace {

// Scaling to 8 bits: red and blue exactly (31 -> 255); green in two parts, the low three bits
// through the low-byte table and the high three through the high-byte table (63 -> 254).
constexpr uint32_t f5(uint32_t c) {
    return c * 255 / 31;
}
constexpr uint32_t f6(uint32_t g) {
    return g * 255 / 63;
}

struct TablePair {
    uint32_t low[256];  // by the source pixel's low byte: blue, low green bits (and alpha)
    uint32_t high[256]; // by its high byte: red, high green bits
};

// Field positions are the bit of each field's lowest bit; alpha < 0 means no alpha field.
constexpr TablePair make_pair(int red, int green, int blue, int alpha) {
    TablePair t{};
    for (uint32_t b = 0; b < 256; b++) {
        t.low[b] = (f5(b & 31) << blue) + (f6(b >> 5) << green);
        if (alpha >= 0) t.low[b] += 0xFFu << alpha;
        t.high[b] = (f5(b >> 3) << red) + (f6((b & 7) * 8) << green);
    }
    return t;
}

constexpr TablePair pair1 = make_pair(16, 8, 0, -1); // X8R8G8B8
constexpr TablePair pair2 = make_pair(0, 8, 16, -1); // X8B8G8R8
constexpr TablePair pair3 = make_pair(24, 16, 8, 0); // R8G8B8A8
constexpr TablePair pair4 = make_pair(8, 16, 24, 0); // B8G8R8A8
constexpr TablePair pair5 = make_pair(0, 8, 16, 24); // A8B8G8R8: bytes R, G, B, A (a canvas)
static_assert(pair1.low[0xFF] + pair1.high[0xFF] == 0x00FFFEFF);

inline uint32_t load32(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline void store32(uint8_t *p, uint32_t w) {
    std::memcpy(p, &w, 4);
}
inline uint16_t load16(const uint8_t *p) {
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}
inline void store16(uint8_t *p, uint16_t w) {
    std::memcpy(p, &w, 2);
}

// Byte offsets of a 16-bit pixel's low and high byte in memory.
constexpr int LO = std::endian::native == std::endian::little ? 0 : 1, HI = 1 - LO;

// The table sums in closed form, so eight pixels can be converted at once: red and blue as
// (c x 1053) >> 7 = floor(c x 255 / 31) for c < 32, green as 4 x its low three bits plus
// floor(h x 2040 / 63) = 32h + ((h x 49) >> 7) for its high three bits h. All fits 16 bits.
constexpr uint32_t red8(uint32_t p) {
    return ((p >> 11) * 1053) >> 7;
}
constexpr uint32_t blue8(uint32_t p) {
    return ((p & 31) * 1053) >> 7;
}
constexpr uint32_t green8(uint32_t p) {
    uint32_t high = (p >> 8) & 7;
    return ((p >> 5) & 7) * 4 + high * 32 + ((high * 49) >> 7);
}
constexpr bool closed_form_matches_tables() {
    for (uint32_t p = 0; p < 65536; p++)
        if (pair1.low[p & 0xFF] + pair1.high[p >> 8] != (red8(p) << 16 | green8(p) << 8 | blue8(p)))
            return false;
    return true;
}
static_assert(closed_form_matches_tables());

// What each output byte holds, lowest first.
enum Field { ZERO, RED, GREEN, BLUE, OPAQUE };

using u16x8 = uint16_t __attribute__((vector_size(16)));

template <Field F> inline u16x8 field(u16x8 r, u16x8 g, u16x8 b) {
    if constexpr (F == RED) return r;
    if constexpr (F == GREEN) return g;
    if constexpr (F == BLUE) return b;
    if constexpr (F == OPAQUE) return r * 0 + 0xFF;
    return r * 0;
}

template <const TablePair &T, Field B0, Field B1, Field B2, Field B3>
void to32(const uint8_t *src, uint8_t *dst, int32_t src_pitch, int32_t dst_pitch, int32_t rows) {
    const int32_t pixels = src_pitch / 2;
    for (; rows > 0; rows--, src += src_pitch, dst += dst_pitch) {
        int32_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; i + 8 <= pixels; i += 8) {
                u16x8 p;
                std::memcpy(&p, src + 2 * i, 16);
                u16x8 high = (p >> 8) & 7;
                u16x8 r = ((p >> 11) * 1053) >> 7;
                u16x8 g = ((p >> 5) & 7) * 4 + high * 32 + ((high * 49) >> 7);
                u16x8 b = ((p & 31) * 1053) >> 7;
                u16x8 lo = field<B0>(r, g, b) | field<B1>(r, g, b) << 8;
                u16x8 hi = field<B2>(r, g, b) | field<B3>(r, g, b) << 8;
                u16x8 first = __builtin_shufflevector(lo, hi, 0, 8, 1, 9, 2, 10, 3, 11);
                u16x8 second = __builtin_shufflevector(lo, hi, 4, 12, 5, 13, 6, 14, 7, 15);
                std::memcpy(dst + 4 * i, &first, 16);
                std::memcpy(dst + 4 * i + 16, &second, 16);
            }
        }
        for (; i < pixels; i++)
            store32(dst + 4 * i, T.low[src[2 * i + LO]] + T.high[src[2 * i + HI]]);
    }
}

template <const TablePair &T>
void to24(const uint8_t *src, uint8_t *dst, int32_t src_pitch, int32_t dst_pitch, int32_t rows) {
    const int32_t pixels = src_pitch / 2;
    for (; rows > 0; rows--, src += src_pitch, dst += dst_pitch) {
        uint8_t *d = dst;
        for (int32_t i = 0; i < pixels; i++, d += 3) {
            uint16_t p = load16(src + 2 * i);
            uint32_t out = T.low[p & 0xFF] + T.high[p >> 8];
            d[0] = static_cast<uint8_t>(out);
            d[1] = static_cast<uint8_t>(out >> 8);
            d[2] = static_cast<uint8_t>(out >> 16);
        }
    }
}

// A 16-bit row: `Fn` maps a word of two pixels; a last odd pixel goes through it alone.
template <uint32_t (*Fn)(uint32_t)>
void to16(const uint8_t *src, uint8_t *dst, int32_t src_pitch, int32_t dst_pitch, int32_t rows) {
    const int32_t words = src_pitch / 4;
    const bool odd = (src_pitch / 2) & 1;
    for (; rows > 0; rows--, src += src_pitch, dst += dst_pitch) {
        for (int32_t i = 0; i < words; i++) store32(dst + 4 * i, Fn(load32(src + 4 * i)));
        if (odd) store16(dst + 4 * words, static_cast<uint16_t>(Fn(load16(src + 4 * words))));
    }
}

uint32_t swap_red_blue(uint32_t w) {
    return (w & 0x07E007E0) | ((w >> 11) & 0x001F001F) | ((w & 0x001F001F) << 11);
}
uint32_t to_555(uint32_t w) {
    return (w & 0x001F001F) | ((w & 0xFFC0FFC0) >> 1);
}
uint32_t to_555_swapped(uint32_t w) {
    return ((w >> 1) & 0x03E003E0) | ((w >> 11) & 0x001F001F) | ((w & 0x001F001F) << 10);
}

void copy16(const uint8_t *src, uint8_t *dst, int32_t src_pitch, int32_t dst_pitch, int32_t rows) {
    if (src_pitch <= 0) return;
    for (; rows > 0; rows--, src += src_pitch, dst += dst_pitch)
        std::memcpy(dst, src, static_cast<size_t>(src_pitch / 2 * 2));
}

} // namespace

// Source columns: 16 bits per pixel, 5-6-5, no alpha.
#define SRC565 16, 0xF800, 0x07E0, 0x001F, 0
const ConverterRow dx_converters[DX_CONVERTER_COUNT] = {
    {SRC565, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, to32<pair1, BLUE, GREEN, RED, ZERO>},
    {SRC565, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, to32<pair2, RED, GREEN, BLUE, ZERO>},
    {SRC565, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF,
     to32<pair3, OPAQUE, BLUE, GREEN, RED>},
    {SRC565, 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF,
     to32<pair4, OPAQUE, RED, GREEN, BLUE>},
    {SRC565, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, to24<pair1>},
    {SRC565, 24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, to24<pair2>},
    {SRC565, 16, 0xF800, 0x07E0, 0x001F, 0, copy16},
    {SRC565, 16, 0x001F, 0x07E0, 0xF800, 0, to16<swap_red_blue>},
    {SRC565, 16, 0x7C00, 0x03E0, 0x001F, 0, to16<to_555>},
    {SRC565, 16, 0x001F, 0x03E0, 0x7C00, 0, to16<to_555_swapped>},
    {SRC565, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000,
     to32<pair5, RED, GREEN, BLUE, OPAQUE>},
};
#undef SRC565
