// LZSS decoder: reads the stream byte by byte from an open file into the caller's buffer.
#include "archive/lzss.h"

#include "system/panic.h"

#if defined(_WIN32)
#define lzss_getc _getc_nolock
#else
#define lzss_getc getc_unlocked
#endif

namespace {
// The ring is module-wide: positions 4078-4095 keep what the previous decode left there.
uint8_t ring[LZSS_RING];
} // namespace

void lzss_decode(std::FILE *file, uint8_t *dest, int32_t unpacked, int32_t stored) {
    for (int i = 0; i < LZSS_START; i++) ring[i] = ' ';
    unsigned r = LZSS_START;
    int32_t left = unpacked;  // output still missing
    int32_t budget = stored;  // input bytes that may still be read
    unsigned flags = 0;       // current flag byte in bits 0-7, bit 8 and up mark bits left

    // An empty entry yields nothing; the loop below would emit a byte before checking.
    if (left <= 0) return;

    auto next = [&]() -> unsigned {
        int c = budget > 0 ? lzss_getc(file) : EOF;
        if (c == EOF) s_panic("lzss_decode: premature end of input file (%d bytes left)", left);
        budget--;
        return static_cast<unsigned>(c);
    };

    for (;;) {
        flags >>= 1;
        if (!(flags & 0x100)) flags = next() | 0xFF00;
        if (flags & 1) {
            uint8_t c = static_cast<uint8_t>(next());
            *dest++ = c;
            ring[r] = c;
            r = (r + 1) & (LZSS_RING - 1);
            if (--left == 0) return;
        } else {
            unsigned b1 = next();
            unsigned b2 = next();
            unsigned p = b1 | (b2 & 0xF0) << 4;
            int length = static_cast<int>(b2 & 0x0F) + LZSS_MIN;
            for (int k = 0; k < length; k++) {
                uint8_t c = ring[(p + k) & (LZSS_RING - 1)];
                *dest++ = c;
                ring[r] = c;
                r = (r + 1) & (LZSS_RING - 1);
                if (--left == 0) return;
            }
        }
    }
}
