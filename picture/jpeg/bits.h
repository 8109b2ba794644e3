// The JPEG bit input, inline for the block decoder: a 64-bit buffer whose lowest `bit_count`
// bits are the entropy-coded bits not yet consumed, oldest highest.
#pragma once

#include "picture/jpeg/jpeg.h"

namespace jpeg {

extern uint64_t bit_buffer;
extern int32_t bit_count;
void fill_bits(); // tops the buffer up to at least 57 bits

// n = 1-16 bits as an unsigned value.
inline uint32_t bits_take(int n) {
    if (n > bit_count) fill_bits();
    bit_count -= n;
    return static_cast<uint32_t>(bit_buffer >> bit_count) & ((1u << n) - 1);
}

// n = 1-16 bits sign-extended as JPEG magnitudes are.
inline int32_t bits_signed(int n) {
    int32_t v = static_cast<int32_t>(bits_take(n));
    return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
}

// One Huffman code: an 8-bit lookup, longer codes by a search over the first codes.
inline int huf_take(const HuffTable &t) {
    if (bit_count < 16) fill_bits();
    int i = static_cast<int>(bit_buffer >> (bit_count - 8)) & 255;
    if (int len = t.lookup_len[i]) {
        bit_count -= len;
        return t.lookup_sym[i];
    }
    int32_t c = static_cast<int32_t>(bit_buffer >> (bit_count - 16)) & 65535;
    int d = 9;
    while (c >= t.first_code[d + 1]) d++;
    bit_count -= d;
    int32_t offset = (c - t.first_code[d]) >> (16 - d);
    // Only a window past the last code of a table that does not fill the code space gets here
    // with offset beyond its length's codes; it decodes as symbol 0, never past the values.
    if (offset >= t.counts[d - 1]) return 0;
    return t.values[t.first_index[d] + offset];
}

} // namespace jpeg
