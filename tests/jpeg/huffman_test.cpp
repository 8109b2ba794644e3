// Huffman tables, the bit input and coefficient decoding.
#include "picture/jpeg/jpeg.h"
#include "tests/jpeg/jpeg_support.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Writes bits most significant first; pads the last byte with ones, as encoders do, and
// stuffs a zero after every 0xFF.
struct BitWriter {
    Bytes out;
    uint32_t acc = 0;
    int n = 0;
    void put(uint32_t v, int bits) {
        for (int i = bits - 1; i >= 0; i--) {
            acc = acc << 1 | ((v >> i) & 1);
            if (++n == 8) flush_byte();
        }
    }
    void flush_byte() {
        out.push_back(static_cast<uint8_t>(acc));
        if ((acc & 255) == 0xFF) out.push_back(0);
        acc = 0;
        n = 0;
    }
    Bytes finish() {
        while (n) put(1, 1);
        return out;
    }
};

// The canonical codes of a table: code and length of each value index.
struct Code {
    uint32_t code;
    int length;
};
std::vector<Code> canonical(const jpeg::HuffTable &t) {
    std::vector<Code> codes;
    uint32_t code = 0;
    for (int l = 1; l <= 16; l++, code <<= 1)
        for (int i = 0; i < t.counts[l - 1]; i++) codes.push_back({code++, l});
    return codes;
}

jpeg::HuffTable table(std::initializer_list<int> counts, int first_value = 0) {
    jpeg::HuffTable t{};
    int l = 0, k = 0;
    for (int c : counts) t.counts[l++] = static_cast<uint8_t>(c);
    for (int i = 0; i < 16; i++)
        for (int n = 0; n < t.counts[i]; n++, k++)
            t.values[k] = static_cast<uint8_t>(first_value + k);
    return t;
}

void start_input(const Bytes &b) {
    jpeg::reset(b.data(), static_cast<int32_t>(b.size()));
}

} // namespace

TEST(JpegHuffman, CodeSpaceFullOrOverfull) {
    jpeg::HuffTable two = table({2});
    EXPECT_EQ(panic_text([&] { jpeg::create_huf(two); }), "");
    jpeg::HuffTable three = table({3});
    EXPECT_EQ(panic_text([&] { jpeg::create_huf(three); }),
              "jpeg.create_huf: huffman table corrupted");
    // Exactly full at 16 bits: 1 + 1/2 + ... claimed down to two codes of length 16.
    jpeg::HuffTable deep = table({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2});
    EXPECT_EQ(panic_text([&] { jpeg::create_huf(deep); }), "");
    EXPECT_EQ(deep.first_code[16], 65534);
    EXPECT_EQ(deep.first_code[17], 65536);
    jpeg::HuffTable over = table({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3});
    EXPECT_EQ(panic_text([&] { jpeg::create_huf(over); }),
              "jpeg.create_huf: huffman table corrupted");
}

TEST(JpegHuffman, LookupAndFirstCodes) {
    jpeg::HuffTable t = table({0, 1, 5, 1, 1, 1, 1, 1, 1}); // the usual luminance DC table
    jpeg::create_huf(t);
    EXPECT_EQ(t.first_code[2], 0);
    EXPECT_EQ(t.first_code[3], 0x4000);
    EXPECT_EQ(t.first_index[3], 1);
    // Code 00 (value 0) fills slots 0-63; code 010 (value 1) slots 64-95.
    EXPECT_EQ(t.lookup_len[0], 2);
    EXPECT_EQ(t.lookup_len[63], 2);
    EXPECT_EQ(t.lookup_sym[64], 1);
    EXPECT_EQ(t.lookup_len[95], 3);
    // The 9-bit code 111111110 is not in the lookup.
    EXPECT_EQ(t.lookup_len[255], 0);
}

// Every code of tables with short and long codes decodes through get_huf, and a second table
// with fewer short codes in the same record leaves nothing of the first behind.
TEST(JpegHuffman, DecodesShortAndLongCodes) {
    jpeg::HuffTable t[2] = {table({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}, 10),
                            table({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0)};
    t[1] = table({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 128}, 50); // 3 bits and 12 bits
    jpeg::HuffTable record{};
    for (const jpeg::HuffTable &src : t) {
        std::memcpy(record.counts, src.counts, sizeof src.counts);
        std::memcpy(record.values, src.values, sizeof src.values);
        jpeg::create_huf(record);
        std::vector<Code> codes = canonical(record);
        BitWriter w;
        for (const Code &c : codes) w.put(c.code, c.length);
        for (size_t i = codes.size(); i-- > 0;) w.put(codes[i].code, codes[i].length);
        Bytes data = w.finish();
        start_input(data);
        for (size_t i = 0; i < codes.size(); i++)
            EXPECT_EQ(jpeg::get_huf(record), record.values[i]);
        for (size_t i = codes.size(); i-- > 0;) EXPECT_EQ(jpeg::get_huf(record), record.values[i]);
    }
}

// A window that matches no code of a table that does not fill the code space gives symbol 0
// and consumes 16 bits; nothing is read past the values.
TEST(JpegHuffman, WindowWithoutCode) {
    jpeg::HuffTable t = table({1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 7); // codes 0 and 1000000000
    jpeg::create_huf(t);
    Bytes data = {0xFF, 0x00, 0xFF, 0x00, 0x40, 0x00, 0x00, 0x00};
    start_input(data);
    EXPECT_EQ(jpeg::get_huf(t), 0); // 16 ones
    EXPECT_EQ(jpeg::get_huf(t), 7); // 0
    EXPECT_EQ(jpeg::get_huf(t), 8); // 1000000000
}

TEST(JpegHuffman, BitInput) {
    // 0xFF 0x00 is a data byte 0xFF, fill bytes before a marker's code are skipped, and the
    // marker ends the data: every later bit is 0.
    Bytes data = {0xA5, 0xFF, 0x00, 0x3C, 0xFF, 0xFF, 0x00, 0x81, 0xFF, 0xD0, 0x77};
    start_input(data);
    EXPECT_EQ(jpeg::get_bits(8), 0xA5u);
    EXPECT_EQ(jpeg::get_bits(12), 0xFF3u);
    EXPECT_EQ(jpeg::get_bits(4), 0xCu);
    EXPECT_EQ(jpeg::get_bits(16), 0xFF81u); // 0xFF 0xFF 0x00: fill byte, then a stuffed 0xFF
    for (int i = 0; i < 10; i++) EXPECT_EQ(jpeg::get_bits(16), 0u);
    // Running out of data gives zeros too.
    Bytes end = {0x80};
    start_input(end);
    EXPECT_EQ(jpeg::get_bits(1), 1u);
    EXPECT_EQ(jpeg::get_bits(16), 0u);

    // Sign extension: n bits below 2^(n-1) are negative.
    const struct {
        uint32_t bits;
        int n, value;
    } cases[] = {{0, 1, -1},      {1, 1, 1},           {2, 3, -5},      {6, 3, 6},
                 {0, 15, -32767}, {0x7FFF, 15, 32767}, {0, 16, -65535}, {0xFFFF, 16, 65535}};
    for (const auto &c : cases) {
        BitWriter w;
        w.put(c.bits, c.n);
        Bytes b = w.finish();
        start_input(b);
        EXPECT_EQ(jpeg::get_signed(c.n), c.value) << c.bits << " " << c.n;
    }
}

namespace {

// get_block as written, one routine at a time.
int reference_block(const jpeg::HuffTable &dc, const jpeg::HuffTable &ac, int32_t *c) {
    std::memset(c, 0, 64 * sizeof *c);
    int s = jpeg::get_huf(dc);
    if (s > 16) s = 16;
    c[0] = s ? jpeg::get_signed(s) : 0;
    int last = 0;
    for (int k = 1; k < 64; k++) {
        int rs = jpeg::get_huf(ac), r = rs >> 4;
        s = rs & 15;
        if (s) {
            k += r;
            if (k >= 64) break;
            c[jpeg::zigzag[k]] = jpeg::get_signed(s);
            last = k;
        } else if (r == 15) {
            k += 15;
        } else {
            break;
        }
    }
    return last;
}

// A random table: random lengths that leave the code space full or not, random symbols.
jpeg::HuffTable random_table(std::mt19937 &rng, bool dc) {
    jpeg::HuffTable t{};
    int space = 1 << 16, k = 0;
    for (int l = 1; l <= 16 && k < 256; l++) {
        int cost = 1 << (16 - l);
        int most = std::min(space / cost, 256 - k);
        int n = most ? static_cast<int>(rng() % (most + 1)) : 0;
        if (l < 4) n = std::min(n, 1);
        t.counts[l - 1] = static_cast<uint8_t>(n);
        space -= n * cost;
        k += n;
    }
    for (int i = 0; i < k; i++)
        t.values[i] = static_cast<uint8_t>(dc ? rng() % 20 : (i == 0 ? 0 : rng() % 256));
    jpeg::create_huf(t);
    return t;
}

} // namespace

// The block decoder's combined lookups give what the routines give one at a time, on random
// tables (long codes, code spaces not full, DC categories above 16) and random data.
TEST(JpegHuffman, BlockDecoderMatchesTheRoutines) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; trial++) {
        jpeg::HuffTable dc = random_table(rng, true), ac = random_table(rng, false);
        Bytes data(2000);
        for (uint8_t &b : data) b = static_cast<uint8_t>(rng());
        if (trial % 3 == 0) data.resize(40); // runs out of data early
        std::vector<int32_t> expected, got;
        int32_t c[64];
        start_input(data);
        for (int b = 0; b < 60; b++) {
            expected.push_back(reference_block(dc, ac, c));
            expected.insert(expected.end(), c, c + 64);
        }
        start_input(data);
        for (int b = 0; b < 60; b++) {
            got.push_back(jpeg::get_block(dc, ac));
            got.insert(got.end(), jpeg::coef, jpeg::coef + 64);
        }
        ASSERT_EQ(got, expected) << trial;
    }
}

TEST(JpegHuffman, DcCategoryAbove16ReadsSixteenBits) {
    jpeg::HuffTable dc = table({1}, 200); // code 0: category 200
    jpeg::HuffTable ac = table({1}, 0);   // code 0: end of block
    jpeg::create_huf(dc);
    jpeg::create_huf(ac);
    BitWriter w;
    w.put(0, 1);
    w.put(0xC001, 16);
    w.put(0, 1);
    w.put(0, 1); // next block: category 200 again
    w.put(0x0000, 16);
    w.put(0, 1);
    Bytes data = w.finish();
    start_input(data);
    EXPECT_EQ(jpeg::get_block(dc, ac), 0);
    EXPECT_EQ(jpeg::coef[0], 0xC001);
    EXPECT_EQ(jpeg::get_block(dc, ac), 0);
    EXPECT_EQ(jpeg::coef[0], -65535);
}
