// LZSS decoder: reads the stream byte by byte from an open file into the caller's buffer.
//
// Output index t lands at ring position (4078 + t) mod 4096, so a reference to ring position p
// read while producing output index o copies from output index o - d, d = (r - p) mod 4096
// (4096 for d = 0). The decoder therefore copies straight within the output and reads the ring
// only for sources before the output's start: the space fill, or positions 4078-4095 as the
// previous decode left them. The ring is brought up to date when the decode ends, so it holds
// exactly what a byte-by-byte ring decoder would leave.
#include "archive/lzss.h"

#include "system/panic.h"

#include <cstring>

#if defined(_WIN32)
#define lzss_getc _getc_nolock
#else
#define lzss_getc getc_unlocked
#endif

namespace {

constexpr unsigned RING_MASK = LZSS_RING - 1;

// Module-wide: positions 4078-4095 keep what the previous decode left there.
uint8_t ring[LZSS_RING];

// Stores the last 4096 (or fewer) output bytes where the ring decoder would have put them.
void settle_ring(const uint8_t *out, int32_t produced) {
    int32_t from = produced > LZSS_RING ? produced - LZSS_RING : 0;
    for (int32_t t = from; t < produced; t++) ring[(LZSS_START + unsigned(t)) & RING_MASK] = out[t];
}

} // namespace

void lzss_decode(std::FILE *file, uint8_t *dest, int32_t unpacked, int32_t stored) {
    std::memset(ring, ' ', LZSS_START);
    // An empty entry yields nothing; the loop below would emit a byte before checking.
    if (unpacked <= 0) return;

    uint8_t *out = dest;
    uint8_t *const end = dest + unpacked;
    int32_t budget = stored; // input bytes that may still be read
    unsigned flags = 0;      // current flag byte in bits 0-7, bit 8 and up mark bits left

    auto next = [&]() -> unsigned {
        int c = budget > 0 ? lzss_getc(file) : EOF;
        if (c == EOF) {
            int32_t left = int32_t(end - out);
            settle_ring(dest, unpacked - left);
            s_panic("lzss_decode: premature end of input file (%d bytes left)", left);
        }
        budget--;
        return static_cast<unsigned>(c);
    };

    for (;;) {
        flags >>= 1;
        if (!(flags & 0x100)) flags = next() | 0xFF00;
        if (flags & 1) {
            *out++ = static_cast<uint8_t>(next());
            if (out == end) break;
            continue;
        }
        unsigned b1 = next();
        unsigned b2 = next();
        unsigned p = b1 | (b2 & 0xF0) << 4;
        unsigned n = (b2 & 0x0F) + LZSS_MIN;
        size_t left = size_t(end - out);
        size_t o = size_t(out - dest);
        size_t d = (LZSS_START + o - p) & RING_MASK;
        if (d == 0) d = LZSS_RING; // p == r: the byte written 4096 outputs ago
        if (d <= o && d >= 8 && left >= 24) {
            // Source within the output and at least 8 bytes back: 8-byte chunks, each read
            // before it is written; the few bytes past n are rewritten later.
            const uint8_t *src = out - d;
            std::memcpy(out, src, 8);
            std::memcpy(out + 8, src + 8, 8);
            if (n > 16) std::memcpy(out + 16, src + 16, 8);
            out += n;
            continue;
        }
        // The decode stops inside a reference that reaches the unpacked size.
        if (left < n) n = unsigned(left);
        if (d <= o) {
            // A source just behind the write position repeats a pattern, byte by byte.
            const uint8_t *src = out - d;
            for (unsigned k = 0; k < n; k++) out[k] = src[k];
        } else {
            // Starts before the output: the ring's initial bytes, then the output itself.
            for (unsigned k = 0; k < n; k++)
                out[k] = k < d - o ? ring[(p + k) & RING_MASK] : dest[o + k - d];
        }
        out += n;
        if (out == end) break;
    }
    settle_ring(dest, unpacked);
}
