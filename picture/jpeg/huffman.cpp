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
    t.total = k;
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
}

void bits_reset() {
    bit_buffer = 0;
    bit_count = 0;
}

// Tops the buffer up to at least 57 bits. Data bytes come from the read position; 0xFF 0x00 is
// a stuffed 0xFF, any other marker ends the data, and after the end every byte is 0.
void fill_bits() {
    // Eight bytes at once while none of them is 0xFF.
    if (in_pos <= in_size - 8) {
        uint64_t w;
        std::memcpy(&w, in_data + in_pos, 8);
        w = __builtin_bswap64(w);
        uint64_t x = ~w; // a 0xFF byte becomes a zero byte
        if (((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) == 0) {
            int n = (64 - bit_count) >> 3;
            bit_buffer = n == 8 ? w : (bit_buffer << (8 * n)) | (w >> (64 - 8 * n));
            bit_count += 8 * n;
            in_pos += n;
            return;
        }
    }
    while (bit_count <= 56) {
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
        bit_buffer = (bit_buffer << 8) | byte;
        bit_count += 8;
    }
}

uint32_t get_bits(int n) {
    return bits_take(n);
}
int32_t get_signed(int n) {
    return bits_signed(n);
}
int get_huf(const HuffTable &t) {
    return huf_take(t);
}

} // namespace jpeg
