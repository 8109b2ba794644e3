// Blocks: dequantisation, the range table, the inverse DCT and coefficient decoding.
#include "picture/jpeg/jpeg.h"
#include "tests/jpeg/jpeg_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct Block {
    uint8_t s[64];
    bool operator==(const Block &o) const { return std::memcmp(s, o.s, 64) == 0; }
};

Block reference(const int32_t *c, const double *dq) {
    Block b;
    jpeg::idct_block_reference(c, b.s, dq, 8);
    return b;
}

// Every transform this processor can run.
std::vector<const jpeg::IdctRoutines *> routines() {
    // SSE2 is part of every x86-64 processor and needs no check; AVX2 has to be asked for, because
    // running it without support would stop the test with an illegal instruction.
    std::vector<const jpeg::IdctRoutines *> list = {&jpeg::idct_sse2};
    if (jpeg::idct_avx2_usable()) list.push_back(&jpeg::idct_avx2);
    return list;
}

} // namespace

TEST(JpegBlock, DcOnlyBlockIsFlat) {
    // DC 40 with quantisation entry 16: 40 x 16 x 0.125 = 80, plus 128.
    jpeg::create_range();
    // qt is shared by the tests of this file, so entries left by another test are cleared before
    // create_dqt derives dqt from it.
    std::memset(jpeg::qt, 0, sizeof jpeg::qt);
    jpeg::qt[0][0] = 16;
    jpeg::create_dqt(0);
    int32_t c[64] = {40};
    Block full, sparse, dc;
    jpeg::idct_block(c, full.s, jpeg::dqt[0], 8);
    // The last argument is the zigzag position of the last nonzero coefficient; 0 means DC only.
    jpeg::idct_sparse(c, sparse.s, jpeg::dqt[0], 8, 0);
    jpeg::idct_dc(40, dc.s, jpeg::dqt[0], 8);
    Block expected;
    std::memset(expected.s, 208, 64);
    EXPECT_TRUE(full == expected);
    EXPECT_TRUE(sparse == expected);
    EXPECT_TRUE(dc == expected);
    EXPECT_TRUE(reference(c, jpeg::dqt[0]) == expected);
}

TEST(JpegBlock, DequantisationFoldsScaleAndEighth) {
    for (int i = 0; i < 64; i++) jpeg::qt[1][i] = static_cast<uint8_t>(i + 1);
    jpeg::create_dqt(1);
    EXPECT_EQ(jpeg::dqt[1][0], 0.125);
    EXPECT_EQ(jpeg::dqt[1][1], ((2 * 1.0) * 1.387039845) * 0.125);
    // Entries are in row order: entry 58 is row 7, column 2, its step is 59, and the factors of
    // that row and column follow. The comparison is exact, so the products keep this order of
    // multiplication.
    EXPECT_EQ(jpeg::dqt[1][8 * 7 + 2], ((59 * 0.275899379) * 1.306562965) * 0.125);
}

TEST(JpegBlock, RangeTableWrapsAndLimits) {
    jpeg::create_range();
    // Rounded row outputs before the level shift and the samples they give.
    const struct {
        // The value is rounded with halves going to the even number, then its low 9 bits index the
        // table: 1.5 gives 2 and sample 130, 400 gives entry 400 and sample 16, -300 wraps to
        // entry 212 and gives 255.
        double out;
        int sample;
    } cases[] = {{127.4, 255}, {200, 255}, {256, 0},     {-1, 127},  {-128, 0},  {-200, 0},
                 {384, 0},     {400, 16},  {-300, 255},  {0.5, 128}, {1.5, 130}, {-0.5, 128},
                 {-257, 255},  {127, 255}, {126.5, 254}, {-128.5, 0}};
    for (const auto &c : cases) {
        // A DC-only block with dequantisation 1 passes the value through both passes unchanged.
        double dq[64] = {c.out};
        int32_t coef[64] = {1};
        Block full, sparse;
        jpeg::idct_block(coef, full.s, dq, 8);
        jpeg::idct_sparse(coef, sparse.s, dq, 8, 0);
        Block ref = reference(coef, dq);
        EXPECT_EQ(ref.s[0], c.sample) << c.out;
        EXPECT_EQ(full.s[63], c.sample) << c.out;
        EXPECT_EQ(sparse.s[27], c.sample) << c.out;
    }
    // Entries 0 to 127 hold 128 to 255, then comes 255 up to entry 255, 0 up to entry 383, and 0
    // to 127 for the rest.
    EXPECT_EQ(jpeg::range_table[0], 128);
    EXPECT_EQ(jpeg::range_table[127], 255);
    EXPECT_EQ(jpeg::range_table[255], 255);
    EXPECT_EQ(jpeg::range_table[256], 0);
    EXPECT_EQ(jpeg::range_table[383], 0);
    EXPECT_EQ(jpeg::range_table[384], 0);
    EXPECT_EQ(jpeg::range_table[511], 127);
}

// The vector transform and its sparse variants give the reference's samples bit for bit, on
// blocks of every density and on coefficients far outside what an encoder makes.
TEST(JpegBlock, FastTransformsMatchTheReference) {
    jpeg::create_range();
    std::mt19937 rng(7);
    double dq[64];
    for (int trial = 0; trial < 20000; trial++) {
        for (int i = 0; i < 64; i++)
            dq[i] = ((rng() % 255 + 1) * (i % 3 ? 1.387039845 : 0.5411961)) * 0.125;
        int32_t c[64] = {};
        // No AC coefficient beyond zigzag position last is set, which is what idct_sparse is told
        // below.
        int last = static_cast<int>(rng() % 64);
        int range = trial % 4 == 0 ? 1 << 30 : trial % 4 == 1 ? 2048 : 64;
        for (int k = 0; k <= last; k++)
            if (k == last || rng() % 3 == 0)
                c[jpeg::zigzag[k]] = static_cast<int32_t>(rng() % (2 * range)) - range;
        if (trial % 5 == 0) c[0] = static_cast<int32_t>(rng()); // any DC predictor
        Block ref = reference(c, dq), full, sparse;
        jpeg::idct_block(c, full.s, dq, 8);
        jpeg::idct_sparse(c, sparse.s, dq, 8, last);
        ASSERT_TRUE(full == ref) << trial;
        ASSERT_TRUE(sparse == ref) << trial;
        for (const jpeg::IdctRoutines *r : routines()) {
            r->full(c, full.s, dq, 8);
            ASSERT_TRUE(full == ref) << r->name << " " << trial;
            // The first ten zigzag positions lie in the top left 4 x 4 corner, so quarter is tried
            // only when last is at most 9.
            if (last <= 9) {
                r->quarter(c, sparse.s, dq, 8);
                ASSERT_TRUE(sparse == ref) << r->name << " " << trial;
            }
        }
    }
}

TEST(JpegBlock, StrideLeavesOtherBytesAlone) {
    jpeg::create_range();
    double dq[64];
    for (double &d : dq) d = 1.0;
    int32_t c[64] = {100, 5, 0, 0, 0, 0, 0, 0, -7};
    uint8_t out[8 * 20];
    std::memset(out, 0xAB, sizeof out);
    // Row r of the block belongs at bytes 20r + 3 to 20r + 10; the 0xAB filling shows writes
    // outside them.
    jpeg::idct_block(c, out + 3, dq, 20);
    Block ref = reference(c, dq);
    for (int r = 0; r < 8; r++)
        for (int x = 0; x < 20; x++) {
            uint8_t v = out[r * 20 + x];
            if (x >= 3 && x < 11)
                EXPECT_EQ(v, ref.s[r * 8 + x - 3]);
            else
                EXPECT_EQ(v, 0xAB);
        }
}
