// JPEG Huffman decoding tables and the bit input of the entropy-coded data.
#include "picture/jpeg/bits.h"

#include "system/panic.h"

#include <cstring>

namespace jpeg {

uint64_t bit_buffer;
int32_t bit_count;

void create_huf(HuffTable &t) {
    int32_t code = 0, k = 0;
    for (int l = 1; l <= 16; l++) {
        t.first_code[l] = code;
        t.first_index[l] = k;
        code += t.counts[l - 1] << (16 - l);
        k += t.counts[l - 1];
    }
    t.first_code[17] = 65536;
    if (code > 65536) s_panic("jpeg.create_huf: huffman table corrupted");

    // Codes of up to 8 bits fill the slots whose index begins with them, from slot 0 on.
    int j = 0, e = 0;
    k = 0;
    for (int l = 1; l <= 8; l++) {
        for (int n = 0; n < t.counts[l - 1]; n++, k++) {
            e += 1 << (8 - l);
            for (; j < e; j++) {
                t.lookup_len[j] = static_cast<uint8_t>(l);
                t.lookup_sym[j] = t.values[k];
            }
        }
    }
    for (; j < 256; j++) t.lookup_len[j] = t.lookup_sym[j] = 0;

    // The combined lookup: every code of up to FAST_BITS bits whose magnitude bits (the low four
    // bits of its symbol) also fit, with the magnitude already sign-extended. Canonical codes
    // of one length are consecutive, and each length continues from the last code shifted left.
    std::memset(t.fast, 0, sizeof t.fast);
    int32_t c = 0;
    k = 0;
    for (int l = 1; l <= FAST_BITS; l++, c <<= 1) {
        for (int n = 0; n < t.counts[l - 1]; n++, k++, c++) {
            int sym = t.values[k], s = sym & 15, free = FAST_BITS - l;
            if (l + s > FAST_BITS) continue;
            for (int extra = 0; extra < 1 << free; extra++) {
                int32_t v = 0;
                if (s) {
                    v = (extra >> (free - s)) & ((1 << s) - 1);
                    if (v < (1 << (s - 1))) v += 1 - (1 << s);
                }
                t.fast[(c << free) | extra] = static_cast<int32_t>(static_cast<uint32_t>(v) << 16 |
                                                                   static_cast<uint32_t>(sym) << 8 |
                                                                   static_cast<uint32_t>(l + s));
            }
        }
    }
}

void bits_reset() {
    bit_buffer = 0;
    bit_count = 0;
}

// Data bytes come from the read position: 0xFF 0x00 is a stuffed 0xFF, any other marker ends
// the data, and after the end every byte is 0.
void refill(uint64_t &buffer, int32_t &count) {
    // Eight bytes at once while none of them is 0xFF.
    if (in_pos <= in_size - 8) {
        uint64_t w;
        std::memcpy(&w, in_data + in_pos, 8);
        w = __builtin_bswap64(w);
        uint64_t x = ~w; // a 0xFF byte becomes a zero byte
        if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
            int n = (64 - count) >> 3;
            buffer = n == 8 ? w : (buffer << (8 * n)) | (w >> (64 - 8 * n));
            count += 8 * n;
            in_pos += n;
            return;
        }
    }
    while (count <= 56) {
        uint32_t byte = 0;
        if (in_pos < in_size) {
            byte = in_data[in_pos++];
            if (byte == 0xFF) {
                int next = 0xFF;
                while (in_pos < in_size && (next = in_data[in_pos++]) == 0xFF) {
                }
                if (next != 0x00) {
                    byte = 0; // a marker (or the end of the file) ends the data
                    in_pos = in_size;
                }
            }
        }
        buffer = (buffer << 8) | byte;
        count += 8;
    }
}

Bits refilled(Bits b) {
    refill(b.buffer, b.count);
    return b;
}

void fill_bits() {
    refill(bit_buffer, bit_count);
}

// The routines one at a time, on the process-wide bit buffer.
uint32_t get_bits(int n) {
    if (n > bit_count) fill_bits();
    Bits b{bit_buffer, bit_count};
    uint32_t v = b.take(n);
    bit_count = b.count;
    return v;
}

int32_t get_signed(int n) {
    if (n > bit_count) fill_bits();
    Bits b{bit_buffer, bit_count};
    int32_t v = b.take_signed(n);
    bit_count = b.count;
    return v;
}

int get_huf(const HuffTable &t) {
    if (bit_count < 16) fill_bits();
    Bits b{bit_buffer, bit_count};
    int v = b.huf(t);
    bit_count = b.count;
    return v;
}

} // namespace jpeg
