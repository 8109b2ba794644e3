// The JPEG bit input, inline for the block decoder: a 64-bit buffer whose lowest `count` bits
// are the entropy-coded bits not yet consumed, oldest highest. The block decoder works on a
// copy in registers and puts it back when the block is done.
#pragma once

#include "picture/jpeg/jpeg.h"

namespace jpeg {

extern uint64_t bit_buffer;
extern int32_t bit_count;

// Tops `buffer` up to at least 57 bits from the read position.
void refill(uint64_t &buffer, int32_t &count);
// The same on a copy, which stays in registers.
struct Bits;
Bits refilled(Bits b);

struct Bits {
    uint64_t buffer;
    int32_t count;

    // Enough bits for a code and its magnitude (at most 16 + 16).
    void need32() {
        if (count < 32) *this = refilled(*this);
    }
    uint32_t peek(int n) const {
        return static_cast<uint32_t>(buffer >> (count - n)) & ((1u << n) - 1);
    }
    // n = 1-16 bits as an unsigned value (the caller has made sure they are there).
    uint32_t take(int n) {
        count -= n;
        return static_cast<uint32_t>(buffer >> count) & ((1u << n) - 1);
    }
    // n = 1-16 bits sign-extended as JPEG magnitudes are.
    int32_t take_signed(int n) {
        int32_t v = static_cast<int32_t>(take(n));
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
    // One Huffman code (at least 16 bits present): an 8-bit lookup, longer codes by a search
    // over the first codes.
    int huf(const HuffTable &t) {
        int i = static_cast<int>(peek(8));
        if (int len = t.lookup_len[i]) {
            count -= len;
            return t.lookup_sym[i];
        }
        int32_t c = static_cast<int32_t>(peek(16));
        int d = 9;
        while (c >= t.first_code[d + 1]) d++;
        count -= d;
        int32_t offset = (c - t.first_code[d]) >> (16 - d);
        // Only a window past the last code of a table that does not fill the code space gets
        // here with an offset beyond its length's codes: it decodes as symbol 0, never past the
        // values.
        if (offset >= t.counts[d - 1]) return 0;
        return t.values[t.first_index[d] + offset];
    }
};

} // namespace jpeg
